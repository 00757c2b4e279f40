#include "platform/SingleInstanceLock.h"
#include "support/TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

const QString kLockName = u"VLM198314122015"_s;

} // namespace

// The real program in an application folder of its own, ended by a signal as a logout or
// `kill` would end it.
class TestQuitSignals : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_workspace = std::make_unique<TestWorkspace>();
        QVERIFY(QFile::copy(QString::fromUtf8(VLM_PROGRAM), m_workspace->file(u"velmoran"_s)));
        QVERIFY(QFile::setPermissions(m_workspace->file(u"velmoran"_s),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(QFile::link(QString::fromUtf8(VLM_RESOURCES), m_workspace->file(u"Resources"_s)));
        m_runtime = m_workspace->file(u"runtime"_s);
        QVERIFY(QDir().mkpath(m_runtime));
        QVERIFY(QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner));
    }
    void cleanup()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(30000);
        }
        m_workspace.reset();
    }

    void signalQuitsInOrder_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("TERM") << int(SIGTERM) << u"SIGTERM"_s;
        QTest::newRow("INT") << int(SIGINT) << u"SIGINT"_s;
        QTest::newRow("HUP") << int(SIGHUP) << u"SIGHUP"_s;
    }

    void signalQuitsInOrder()
    {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // The lock goes to the user's runtime folder when nothing moves it.
        environment.remove(u"VELMORAN_LOCK_DIR"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start(m_workspace->file(u"velmoran"_s), {});
        QVERIFY(m_program.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_workspace->logMessages().contains(
                u"My first time here... the software has been initialized successfully."_s),
            60000);
        QVERIFY(QFile::exists(QDir(m_runtime).filePath(kLockName + u".lock"_s)));

        QCOMPARE(::kill(static_cast<pid_t>(m_program.processId()), signal), 0);
        QVERIFY(m_program.waitForFinished(60000));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);

        const QStringList messages = m_workspace->logMessages();
        const qsizetype quit =
            messages.indexOf(u"Quit requested by the system ("_s + name + u")."_s);
        QVERIFY2(quit >= 0, qPrintable(messages.join(u'\n')));
        // Housekeeping and the first backup run as at a confirmed quit; "Goodbye." is last.
        QCOMPARE(messages.mid(quit),
                 QStringList({u"Quit requested by the system ("_s + name + u")."_s,
                              u"Internal database backup successfully "
                              "completed."_s,
                              u"Goodbye."_s}));
        qputenv("VELMORAN_LOCK_DIR", m_runtime.toLocal8Bit());
        SingleInstanceLock next(kLockName);
        QVERIFY(next.tryEnter());
    }

private:
    std::unique_ptr<TestWorkspace> m_workspace;
    QString m_runtime;
    QProcess m_program;
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
