#include "platform/ExitDeadline.h"

#include <QProcess>
#include <QtTest>

#include <chrono>
#include <cstring>
#include <thread>

using namespace Qt::StringLiterals;

// The process ends at its deadline though a thread of it never comes back: the test runs
// itself as such a process.
class Test_exitdeadline : public QObject
{
    Q_OBJECT

private slots:
    void stuckProcessEndsAtItsDeadline()
    {
        QProcess stuck;
        stuck.start(QCoreApplication::applicationFilePath(), {u"--stuck"_s});
        QVERIFY(stuck.waitForStarted(30000));
        QVERIFY(stuck.waitForFinished(60000));
        QCOMPARE(stuck.exitStatus(), QProcess::NormalExit);
        QCOMPARE(stuck.exitCode(), 7);
    }
};

int main(int argc, char* argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--stuck") == 0) {
        ExitDeadline::arm(std::chrono::milliseconds(200), 7);
        // Stands for a thread that waits on a server that never answers.
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    QCoreApplication application(argc, argv);
    Test_exitdeadline test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exitdeadline.moc"
