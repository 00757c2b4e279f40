#include "support/SoundServer.h"
#include "ui/alerts/SpeechOutput.h"

#include <QSignalSpy>
#include <QTextToSpeech>
#include <QtTest>

using namespace Qt::StringLiterals;

// Speech through the real engine into a sound server of the test's own.
class Test_speech : public QObject
{
    Q_OBJECT

private:
    SoundServer m_soundServer;

private slots:
    void initTestCase()
    {
        if (!SoundServer::isInstalled())
            QSKIP("pulseaudio is not installed");
        QVERIFY(m_soundServer.start());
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
