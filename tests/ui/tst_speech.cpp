#include "ui/alerts/SpeechOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextToSpeech>
#include <QtTest>

using namespace Qt::StringLiterals;

// Speech through the real engine into a sound server of the test's own, which plays into a
// null sink: nothing is heard, but the engine goes through its states as it would aloud.
class Test_speech : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_runtime;
    QProcess m_soundServer;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"pulseaudio"_s).isEmpty())
            QSKIP("pulseaudio is not installed");
        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Before the engine exists: it and the speech server it starts find the sound
        // server through this folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, m_runtime.path());
        m_soundServer.setProcessEnvironment(environment);
        m_soundServer.start(u"pulseaudio"_s, {u"--daemonize=no"_s, u"--exit-idle-time=-1"_s,
                                              u"-n"_s, u"--load=module-null-sink"_s,
                                              u"--load=module-native-protocol-unix"_s});
        QVERIFY(m_soundServer.waitForStarted());
        const QString socket = QDir(m_runtime.path()).filePath(u"pulse/native"_s);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 20000);
    }

    void cleanupTestCase()
    {
        if (m_soundServer.state() != QProcess::NotRunning) {
            m_soundServer.terminate();
            m_soundServer.waitForFinished();
        }
    }

    // Two sentences in a row are both spoken, one after the other.
    void twoSentencesAreSpoken()
    {
        SpeechOutput speech;
        QSignalSpy states(&speech, &SpeechOutput::stateChanged);
        speech.say(u"Important note: The resource Web does not work as specified."_s);
        speech.say(u"Important note: The resource Web returned to normal operation."_s);
        const auto readyAfterSpeaking = [&] {
            int done = 0;
            bool speaking = false;
            for (const QList<QVariant>& state : states) {
                const int value = state.first().toInt();
                if (value == QTextToSpeech::Speaking)
                    speaking = true;
                else if (value == QTextToSpeech::Ready && speaking) {
                    speaking = false;
                    ++done;
                }
            }
            return done;
        };
        QTRY_VERIFY_WITH_TIMEOUT(readyAfterSpeaking() >= 2, 90000);
    }
};

QTEST_GUILESS_MAIN(Test_speech)
#include "tst_speech.moc"
