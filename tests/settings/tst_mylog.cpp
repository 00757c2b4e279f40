#include "platform/Clock.h"
#include "platform/Paths.h"
#include "settings/MyLog.h"
#include "support/TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

namespace {

const QString kFixedNow = QStringLiteral("2024-06-01 12:34:56");
const QString kJustCreated = QStringLiteral("MyLog.Rotate: Just created this log file.");
const QString kJustCreatedWithFolder =
    QStringLiteral("MyLog.Rotate: Just created this log file (and ./System folder).");
constexpr qint64 kRotationSize = 102400;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray line(const QString& level, const QString& message)
{
    return (kFixedNow + QStringLiteral(" | ") + level + QStringLiteral(" | ") + message +
            QLatin1Char('\n'))
        .toUtf8();
}

// A log of exactly `size` bytes made of whole lines, so a reader still finds lines in it.
QByteArray logOfSize(qint64 size, char mark)
{
    QByteArray bytes(size, mark);
    for (qint64 i = 99; i < size; i += 100)
        bytes[i] = '\n';
    bytes[size - 1] = '\n';
    return bytes;
}

} // namespace

class TestMyLog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> m_workspace;
    QStringList m_shown;
    // Whether the shown message's line was already in the log when the window opened.
    QList<bool> m_lineWasOnDisk;
    QList<QThread*> m_shownOnThread;

    QString logFile(const QString& name) const { return Paths::systemFile(name); }

private slots:
    void init()
    {
        Clock::setFixedNow(QDateTime::fromString(kFixedNow, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        m_workspace = std::make_unique<TestWorkspace>();
        m_shown.clear();
        m_lineWasOnDisk.clear();
        m_shownOnThread.clear();
        MyLog::setErrorWindowHandler([this](const QString& message) {
            m_shown.append(message);
            m_lineWasOnDisk.append(
                readAll(logFile(QStringLiteral("AppLog.dat")))
                    .endsWith((QStringLiteral(" | ") + message + QLatin1Char('\n')).toUtf8()));
            m_shownOnThread.append(QThread::currentThread());
        });
    }

    void cleanup()
    {
        MyLog::setErrorWindowHandler({});
        m_workspace.reset();
        Clock::useSystemClock();
    }

    void writeAppendsOneLine_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("show");

        QTest::newRow("info") << QStringLiteral("Info")
                              << QStringLiteral("Starting application. Hello :-)") << false;
        QTest::newRow("empty warning ends in a blank")
            << QStringLiteral("Warning") << QString() << false;
        QTest::newRow("line end kept")
            << QStringLiteral("Error") << QStringLiteral("first part\nsecond part") << false;
        QTest::newRow("utf-8") << QStringLiteral("Info") << QStringLiteral("Grüße € ✓") << false;
        QTest::newRow("error with window")
            << QStringLiteral("Error")
            << QStringLiteral("MyIdentity.ConfigLoad: DB engine error... 26: x") << true;
        QTest::newRow("empty message with window") << QStringLiteral("Error") << QString() << true;
    }

    void writeAppendsOneLine()
    {
        QFETCH(QString, level);
        QFETCH(QString, message);
        QFETCH(bool, show);
        QVERIFY(MyLog::Rotate());
        const QByteArray before = readAll(logFile(QStringLiteral("AppLog.dat")));

        QVERIFY(MyLog::Write(level, message, show));

        const QByteArray after = readAll(logFile(QStringLiteral("AppLog.dat")));
        QVERIFY(after.startsWith(before));
        QCOMPARE(after.mid(before.size()), line(level, message));
        if (show) {
            QCOMPARE(m_shown, QStringList{message});
            QCOMPARE(m_lineWasOnDisk, QList<bool>{true});
        } else {
            QVERIFY(m_shown.isEmpty());
        }
    }

    void writeFromAnotherThreadShowsWindowOnMainThread()
    {
        QVERIFY(MyLog::Rotate());
        QThread* worker = QThread::create([] {
            MyLog::Write(MyLog::Error,
                         QStringLiteral("MyIdentity.ConfigSave: DB engine error... 5: busy"), true);
        });
        worker->start();
        QVERIFY(worker->wait());
        delete worker;
        QVERIFY(m_shown.isEmpty());
        QCOMPARE(m_workspace->logMessages().last(),
                 QStringLiteral("MyIdentity.ConfigSave: DB engine error... 5: busy"));

        QCoreApplication::processEvents();
        QCOMPARE(m_shown,
                 QStringList{QStringLiteral("MyIdentity.ConfigSave: DB engine error... 5: busy")});
        QCOMPARE(m_shownOnThread, QList<QThread*>{QThread::currentThread()});
    }

    void writeSurvivesUnwritableLog()
    {
        // A file where the folder should be: nothing can be created inside it, even by root.
        writeFile(Paths::systemDir(), "not a folder");
        bool result = false;
        try {
            result = MyLog::Write(MyLog::Error, QStringLiteral("disk trouble"), true);
        } catch (...) {
            QFAIL("MyLog::Write raised");
        }
        QVERIFY(result);
        QCOMPARE(m_shown, QStringList{QStringLiteral("disk trouble")});
        QCOMPARE(readAll(Paths::systemDir()), QByteArray("not a folder"));
    }

    void rotateCreatesWhatIsMissing_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QStringList>("existing");

        const QStringList all = {QStringLiteral("AppLog.dat"), QStringLiteral("AppLog1.dat"),
                                 QStringLiteral("AppLog2.dat"), QStringLiteral("AppLog3.dat")};
        QTest::newRow("first start") << false << QStringList();
        QTest::newRow("empty System folder") << true << QStringList();
        QTest::newRow("AppLog2.dat deleted")
            << true << QStringList{all.at(0), all.at(1), all.at(3)};
        QTest::newRow("all there") << true << all;
    }

    void rotateCreatesWhatIsMissing()
    {
        QFETCH(bool, folderExists);
        QFETCH(QStringList, existing);
        if (folderExists)
            QVERIFY(QDir().mkpath(Paths::systemDir()));
        QMap<QString, QByteArray> before;
        for (const QString& name : existing) {
            before.insert(name, "2024-01-01 00:00:00 | Info | kept " + name.toUtf8() + "\n");
            writeFile(logFile(name), before.value(name));
        }

        QVERIFY(MyLog::Rotate());

        QVERIFY(QFileInfo(Paths::systemDir()).isDir());
        for (int generation = 0; generation <= 3; ++generation) {
            const QString name = QFileInfo(MyLog::fileName(generation)).fileName();
            QByteArray expected = before.value(name);
            if (!before.contains(name)) {
                expected =
                    line(MyLog::Info,
                         generation == 0 && !folderExists ? kJustCreatedWithFolder : kJustCreated);
            }
            QCOMPARE(readAll(logFile(name)), expected);
        }
        QCOMPARE(QDir(Paths::systemDir()).entryList(QDir::Files).size(), 4);
    }

    void rotateBySize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotates");

        QTest::newRow("exactly the limit") << kRotationSize << false;
        QTest::newRow("one byte more") << kRotationSize + 1 << true;
    }

    void rotateBySize()
    {
        QFETCH(qint64, size);
        QFETCH(bool, rotates);
        QVERIFY(QDir().mkpath(Paths::systemDir()));
        const QByteArray current = logOfSize(size, 'c');
        const QByteArray first = "first\n";
        const QByteArray second = "second\n";
        const QByteArray third = "third\n";
        writeFile(logFile(QStringLiteral("AppLog.dat")), current);
        writeFile(logFile(QStringLiteral("AppLog1.dat")), first);
        writeFile(logFile(QStringLiteral("AppLog2.dat")), second);
        writeFile(logFile(QStringLiteral("AppLog3.dat")), third);

        QVERIFY(MyLog::Rotate());

        if (rotates) {
            QCOMPARE(readAll(logFile(QStringLiteral("AppLog.dat"))),
                     line(MyLog::Info, kJustCreated));
            QCOMPARE(readAll(logFile(QStringLiteral("AppLog1.dat"))), current);
            QCOMPARE(readAll(logFile(QStringLiteral("AppLog2.dat"))), first);
            QCOMPARE(readAll(logFile(QStringLiteral("AppLog3.dat"))), second);
        } else {
            QCOMPARE(readAll(logFile(QStringLiteral("AppLog.dat"))), current);
            QCOMPARE(readAll(logFile(QStringLiteral("AppLog1.dat"))), first);
            QCOMPARE(readAll(logFile(QStringLiteral("AppLog2.dat"))), second);
            QCOMPARE(readAll(logFile(QStringLiteral("AppLog3.dat"))), third);
        }
        QCOMPARE(QDir(Paths::systemDir()).entryList(QDir::Files).size(), 4);
    }

    void rotateStopsAtFirstFailure()
    {
        QVERIFY(QDir().mkpath(Paths::systemDir()));
        // The oldest generation cannot be deleted while a non-empty folder stands in its place.
        QVERIFY(QDir().mkpath(logFile(QStringLiteral("AppLog3.dat/inside"))));
        const QByteArray current = logOfSize(kRotationSize + 1, 'c');
        writeFile(logFile(QStringLiteral("AppLog.dat")), current);
        writeFile(logFile(QStringLiteral("AppLog1.dat")), "first\n");
        writeFile(logFile(QStringLiteral("AppLog2.dat")), "second\n");

        QVERIFY(MyLog::Rotate());
        QVERIFY(MyLog::Write(MyLog::Info, QStringLiteral("Starting application. Hello :-)")));

        QCOMPARE(readAll(logFile(QStringLiteral("AppLog.dat"))),
                 current + line(MyLog::Info, QStringLiteral("Starting application. Hello :-)")));
        QCOMPARE(readAll(logFile(QStringLiteral("AppLog1.dat"))), QByteArray("first\n"));
        QCOMPARE(readAll(logFile(QStringLiteral("AppLog2.dat"))), QByteArray("second\n"));
        QVERIFY(QFileInfo(logFile(QStringLiteral("AppLog3.dat/inside"))).isDir());
    }

    void openLogFileChoosesGeneration_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("file");

        QTest::newRow("0") << 0 << QStringLiteral("AppLog.dat");
        QTest::newRow("1") << 1 << QStringLiteral("AppLog1.dat");
        QTest::newRow("2") << 2 << QStringLiteral("AppLog2.dat");
        QTest::newRow("3") << 3 << QStringLiteral("AppLog3.dat");
        QTest::newRow("7") << 7 << QStringLiteral("AppLog.dat");
        QTest::newRow("-1") << -1 << QStringLiteral("AppLog.dat");
    }

    void openLogFileChoosesGeneration()
    {
        QFETCH(int, generation);
        QFETCH(QString, file);
        QVERIFY(QDir().mkpath(Paths::systemDir()));
        for (const QString& name : {QStringLiteral("AppLog.dat"), QStringLiteral("AppLog1.dat"),
                                    QStringLiteral("AppLog2.dat"), QStringLiteral("AppLog3.dat")})
            writeFile(logFile(name), line(MyLog::Info, QStringLiteral("in ") + name));

        const auto log = MyLog::OpenLogFile(generation);

        QVERIFY(log);
        QVERIFY(log->isReadable());
        QCOMPARE(log->readAll(), line(MyLog::Info, QStringLiteral("in ") + file));
    }

    void openLogFileRaisesForMissingGeneration()
    {
        QVERIFY(MyLog::Rotate());
        QVERIFY(QFile::remove(logFile(QStringLiteral("AppLog2.dat"))));

        QVERIFY_THROWS_EXCEPTION(std::runtime_error, MyLog::OpenLogFile(2));
    }
};

QTEST_GUILESS_MAIN(TestMyLog)
#include "tst_mylog.moc"
