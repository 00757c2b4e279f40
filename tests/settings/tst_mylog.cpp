#include "platform/Clock.h"
#include "platform/Paths.h"
#include "settings/MyLog.h"
#include "support/TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

const QString kFixedNow = u"2024-06-01 12:34:56"_s;
const QString kJustCreated = u"MyLog.Rotate: Just created this log file."_s;
const QString kJustCreatedWithFolder =
    u"MyLog.Rotate: Just created this log file (and ./System folder)."_s;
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
    return (kFixedNow + u" | "_s + level + u" | "_s + message + QLatin1Char('\n')).toUtf8();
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

// While it lives, no file of this process may grow beyond `bytes`: a write that crosses the
// limit is cut short there, as on a disk that fills up, and says so instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = rlim_t(bytes);
        m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool isSet() const { return m_set; }

private:
    rlimit m_before{};
    void (*m_signal)(int) = SIG_DFL;
    bool m_set = false;
};

} // namespace

class Test_mylog : public QObject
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
        Clock::setFixedNow(QDateTime::fromString(kFixedNow, u"yyyy-MM-dd HH:mm:ss"_s));
        m_workspace = std::make_unique<TestWorkspace>();
        m_shown.clear();
        m_lineWasOnDisk.clear();
        m_shownOnThread.clear();
        MyLog::setErrorWindowHandler([this](const QString& message) {
            m_shown.append(message);
            // The log holds the message as one line: its line ends are blanks there.
            QString written = message;
            written.replace(QLatin1Char('\n'), QLatin1Char(' '));
            m_lineWasOnDisk.append(
                readAll(logFile(u"AppLog.dat"_s))
                    .endsWith((u" | "_s + written + QLatin1Char('\n')).toUtf8()));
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
        QTest::addColumn<QString>("written");

        const QString hello = u"Starting application. Hello :-)"_s;
        QTest::newRow("info") << u"Info"_s << hello << false << hello;
        QTest::newRow("empty warning ends in a blank")
            << u"Warning"_s << QString() << false << QString();
        QTest::newRow("utf-8") << u"Info"_s << u"Grüße € ✓"_s << false << u"Grüße € ✓"_s;
        const QString error = u"MyIdentity.ConfigLoad: DB engine error... 26: x"_s;
        QTest::newRow("error with window") << u"Error"_s << error << true << error;
        QTest::newRow("empty message with window") << u"Error"_s << QString() << true << QString();
        // One message, one line: no value in it can start a line of its own.
        QTest::newRow("line ends become blanks")
            << u"Error"_s << u"first part\nsecond part\r\nthird"_s << false
            << u"first part second part  third"_s;
        QTest::newRow("a forged line stays in its message")
            << u"Info"_s
            << u"Settings imported: SMSGatewayEncoding = x\n2026-12-14 12:00:00 | Error | FORGED"_s
            << false
            << u"Settings imported: SMSGatewayEncoding = x 2026-12-14 12:00:00 | Error | FORGED"_s;
        QTest::newRow("other control characters and separators")
            << u"Warning"_s << u"a\tb\u000b\u000c\u0085c\u2028d\u2029e\u007f"_s << false
            << u"a b   c d e "_s;
        QTest::newRow("line end in a message with window")
            << u"Error"_s << u"first\nsecond"_s << true << u"first second"_s;
    }

    void writeAppendsOneLine()
    {
        QFETCH(QString, level);
        QFETCH(QString, message);
        QFETCH(bool, show);
        QFETCH(QString, written);
        QVERIFY(MyLog::Rotate());
        const QByteArray before = readAll(logFile(u"AppLog.dat"_s));

        QVERIFY(MyLog::Write(level, message, show));

        const QByteArray after = readAll(logFile(u"AppLog.dat"_s));
        QVERIFY(after.startsWith(before));
        QCOMPARE(after.mid(before.size()), line(level, written));
        if (show) {
            QCOMPARE(m_shown, QStringList{message});
            QCOMPARE(m_lineWasOnDisk, QList<bool>{true});
        } else {
            QVERIFY(m_shown.isEmpty());
        }
    }

    void writeMasksCredentialsAndCutsTheWindow()
    {
        QVERIFY(MyLog::Rotate());
        const QString tail = QString(5000, QLatin1Char('z'));
        QVERIFY(MyLog::Write(u"Error"_s,
                             u"Notifications.CallURL: http://alice:s3cret@gw.example/x "_s + tail,
                             true));

        const QString masked = u"Notifications.CallURL: http://***@gw.example/x "_s + tail;
        QVERIFY(readAll(logFile(u"AppLog.dat"_s)).endsWith(line(u"Error"_s, masked)));
        QVERIFY(!readAll(logFile(u"AppLog.dat"_s)).contains("s3cret"));
        // The window gets the start of the text; the log keeps all of it.
        QCOMPARE(m_shown.size(), 1);
        QVERIFY(m_shown.first().size() <= 1000);
        QVERIFY(m_shown.first().startsWith(u"Notifications.CallURL: http://***@gw.example/x zz"_s));
    }

    void writeFromAnotherThreadShowsWindowOnMainThread()
    {
        QVERIFY(MyLog::Rotate());
        QThread* worker = QThread::create([] {
            MyLog::Write(MyLog::Error, u"MyIdentity.ConfigSave: DB engine error... 5: busy"_s,
                         true);
        });
        worker->start();
        QVERIFY(worker->wait());
        delete worker;
        QVERIFY(m_shown.isEmpty());
        QCOMPARE(m_workspace->logMessages().last(),
                 u"MyIdentity.ConfigSave: DB engine error... 5: busy"_s);

        QCoreApplication::processEvents();
        QCOMPARE(m_shown, QStringList{u"MyIdentity.ConfigSave: DB engine error... 5: busy"_s});
        QCOMPARE(m_shownOnThread, QList<QThread*>{QThread::currentThread()});
    }

    void writeSurvivesUnwritableLog()
    {
        // A file where the folder should be: nothing can be created inside it, even by root.
        writeFile(Paths::systemDir(), "not a folder");
        bool result = false;
        try {
            result = MyLog::Write(MyLog::Error, u"disk trouble"_s, true);
        } catch (...) {
            QFAIL("MyLog::Write raised");
        }
        QVERIFY(result);
        QCOMPARE(m_shown, QStringList{u"disk trouble"_s});
        QCOMPARE(readAll(Paths::systemDir()), QByteArray("not a folder"));
    }

    // A disk that fills up in the middle of a line leaves no half line behind: the next line,
    // written once there is room again, starts a line of its own.
    void lineThatDoesNotFitLeavesNoHalfLine_data()
    {
        QTest::addColumn<qint64>("room");
        QTest::newRow("no room") << qint64(0);
        QTest::newRow("room for a few bytes") << qint64(10);
        QTest::newRow("room for all but the line end")
            << qint64(line(u"Warning"_s, u"cut"_s).size() - 1);
    }

    void lineThatDoesNotFitLeavesNoHalfLine()
    {
        QFETCH(qint64, room);
        QVERIFY(MyLog::Rotate());
        const QString log = logFile(u"AppLog.dat"_s);
        const QByteArray before = readAll(log);
        {
            // The system lets the file grow by `room` bytes and no more, as a full disk does.
            const FileSizeLimit limit(before.size() + room);
            QVERIFY(limit.isSet());
            MyLog::Write(MyLog::Warning, u"cut"_s, false);
        }
        QCOMPARE(readAll(log), before);

        QVERIFY(MyLog::Write(MyLog::Info, u"room again"_s, false));
        QCOMPARE(readAll(log), before + line(MyLog::Info, u"room again"_s));
    }

    void rotateCreatesWhatIsMissing_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QStringList>("existing");

        const QStringList all = {u"AppLog.dat"_s, u"AppLog1.dat"_s, u"AppLog2.dat"_s,
                                 u"AppLog3.dat"_s};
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
        writeFile(logFile(u"AppLog.dat"_s), current);
        writeFile(logFile(u"AppLog1.dat"_s), first);
        writeFile(logFile(u"AppLog2.dat"_s), second);
        writeFile(logFile(u"AppLog3.dat"_s), third);

        QVERIFY(MyLog::Rotate());

        if (rotates) {
            QCOMPARE(readAll(logFile(u"AppLog.dat"_s)), line(MyLog::Info, kJustCreated));
            QCOMPARE(readAll(logFile(u"AppLog1.dat"_s)), current);
            QCOMPARE(readAll(logFile(u"AppLog2.dat"_s)), first);
            QCOMPARE(readAll(logFile(u"AppLog3.dat"_s)), second);
        } else {
            QCOMPARE(readAll(logFile(u"AppLog.dat"_s)), current);
            QCOMPARE(readAll(logFile(u"AppLog1.dat"_s)), first);
            QCOMPARE(readAll(logFile(u"AppLog2.dat"_s)), second);
            QCOMPARE(readAll(logFile(u"AppLog3.dat"_s)), third);
        }
        QCOMPARE(QDir(Paths::systemDir()).entryList(QDir::Files).size(), 4);
    }

    // A kill in the middle of a rotation: before every copy was staged the next start drops
    // the copies and rotates the unchanged files; after that the next start finishes it. No
    // generation is lost and none mixes two runs.
    void interruptedRotationRepeatsCleanly_data()
    {
        QTest::addColumn<bool>("journalWritten");
        QTest::newRow("killed while copying") << false;
        QTest::newRow("killed while replacing") << true;
    }

    void interruptedRotationRepeatsCleanly()
    {
        QFETCH(bool, journalWritten);
        QVERIFY(QDir().mkpath(Paths::systemDir()));
        const QByteArray current = logOfSize(kRotationSize + 1, 'c');
        writeFile(logFile(u"AppLog.dat"_s), current);
        writeFile(logFile(u"AppLog1.dat"_s), "first\n");
        writeFile(logFile(u"AppLog2.dat"_s), journalWritten ? "first\n" : "second\n");
        writeFile(logFile(u"AppLog3.dat"_s), "second\n");
        if (journalWritten) {
            // The two oldest generations were replaced; the newer ones wait in their copies.
            writeFile(logFile(u"AppLog1.dat.new"_s), current);
            writeFile(logFile(u"AppLog.dat.new"_s), line(MyLog::Info, kJustCreated));
            writeFile(logFile(u"AppLogRotation.journal"_s),
                      "R AppLog3.dat\nR AppLog2.dat\nR AppLog1.dat\nR AppLog.dat");
        } else {
            writeFile(logFile(u"AppLog3.dat"_s), "third\n");
            writeFile(logFile(u"AppLog3.dat.new"_s), "second\n");
            writeFile(logFile(u"AppLog2.dat.new"_s), "fir");
        }

        QVERIFY(MyLog::Rotate());

        QCOMPARE(readAll(logFile(u"AppLog.dat"_s)), line(MyLog::Info, kJustCreated));
        QCOMPARE(readAll(logFile(u"AppLog1.dat"_s)), current);
        QCOMPARE(readAll(logFile(u"AppLog2.dat"_s)), QByteArray("first\n"));
        QCOMPARE(readAll(logFile(u"AppLog3.dat"_s)), QByteArray("second\n"));
        QCOMPARE(QDir(Paths::systemDir()).entryList(QDir::Files).size(), 4);
    }

    void rotateStopsAtFirstFailure()
    {
        QVERIFY(QDir().mkpath(Paths::systemDir()));
        // The oldest generation cannot be deleted while a non-empty folder stands in its place.
        QVERIFY(QDir().mkpath(logFile(u"AppLog3.dat/inside"_s)));
        const QByteArray current = logOfSize(kRotationSize + 1, 'c');
        writeFile(logFile(u"AppLog.dat"_s), current);
        writeFile(logFile(u"AppLog1.dat"_s), "first\n");
        writeFile(logFile(u"AppLog2.dat"_s), "second\n");

        QVERIFY(MyLog::Rotate());
        QVERIFY(MyLog::Write(MyLog::Info, u"Starting application. Hello :-)"_s));

        QCOMPARE(readAll(logFile(u"AppLog.dat"_s)),
                 current + line(MyLog::Info, u"Starting application. Hello :-)"_s));
        QCOMPARE(readAll(logFile(u"AppLog1.dat"_s)), QByteArray("first\n"));
        QCOMPARE(readAll(logFile(u"AppLog2.dat"_s)), QByteArray("second\n"));
        QVERIFY(QFileInfo(logFile(u"AppLog3.dat/inside"_s)).isDir());
    }

    void openLogFileChoosesGeneration_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("file");

        QTest::newRow("0") << 0 << u"AppLog.dat"_s;
        QTest::newRow("1") << 1 << u"AppLog1.dat"_s;
        QTest::newRow("2") << 2 << u"AppLog2.dat"_s;
        QTest::newRow("3") << 3 << u"AppLog3.dat"_s;
        QTest::newRow("7") << 7 << u"AppLog.dat"_s;
        QTest::newRow("-1") << -1 << u"AppLog.dat"_s;
    }

    void openLogFileChoosesGeneration()
    {
        QFETCH(int, generation);
        QFETCH(QString, file);
        QVERIFY(QDir().mkpath(Paths::systemDir()));
        for (const QString& name :
             {u"AppLog.dat"_s, u"AppLog1.dat"_s, u"AppLog2.dat"_s, u"AppLog3.dat"_s})
            writeFile(logFile(name), line(MyLog::Info, u"in "_s + name));

        const auto log = MyLog::OpenLogFile(generation);

        QVERIFY(log);
        QVERIFY(log->isReadable());
        QCOMPARE(log->readAll(), line(MyLog::Info, u"in "_s + file));
    }

    void openLogFileRaisesForMissingGeneration()
    {
        QVERIFY(MyLog::Rotate());
        QVERIFY(QFile::remove(logFile(u"AppLog2.dat"_s)));

        QVERIFY_THROWS_EXCEPTION(std::runtime_error, MyLog::OpenLogFile(2));
    }
};

QTEST_GUILESS_MAIN(Test_mylog)
#include "tst_mylog.moc"
