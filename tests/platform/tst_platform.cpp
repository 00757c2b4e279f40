#include "platform/Clock.h"
#include "platform/DisplayText.h"
#include "platform/Guard.h"
#include "platform/LocalisedText.h"
#include "platform/NetworkState.h"
#include "platform/RuntimeError.h"
#include "platform/SingleInstanceLock.h"
#include "platform/SqlDate.h"
#include "platform/TimeoutWatcher.h"
#include "platform/TimerRearm.h"
#include "support/StandInPing.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

#include <utime.h>

using namespace Qt::StringLiterals;

namespace {

// startHolder() passes this to the child and main() compares it, so both sides must use this one
// constant.
const char kHoldLockArgument[] = "--hold-lock";
// Parent and child must use the same name, or they would not compete for one lock.
const QString kLockName = u"velmoran-test"_s;

// Reads the literal as UTF-8, which the texts with umlauts in these tests depend on.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Puts the zone of the C library back as it was when a case ends.
class KeptZone
{
public:
    // qgetenv() gives an empty array both for an unset and for an empty variable, so m_set records
    // the difference and the destructor can restore either state.
    KeptZone() : m_zone(qgetenv("TZ")), m_set(qEnvironmentVariableIsSet("TZ")) {}
    ~KeptZone()
    {
        if (m_set)
            qputenv("TZ", m_zone);
        else
            qunsetenv("TZ");
        // The C library keeps the zone it has read; without this call it could go on using the one
        // set by the case.
        tzset();
    }
    Q_DISABLE_COPY_MOVE(KeptZone)

private:
    QByteArray m_zone;
    bool m_set;
};

// The child side of the lock tests: takes the lock, says so, and waits to be killed.
int holdLock(int argc, char** argv)
{
    // Runs in the child process. argv[2] exists because main() comes here only with at least three
    // arguments.
    QCoreApplication app(argc, argv);
    SingleInstanceLock lock(QString::fromLocal8Bit(argv[2]));
    if (!lock.tryEnter()) {
        // startHolder() looks for the words "busy" and "held" in this output, so they must stay
        // the same on both sides.
        std::fputs("busy\n", stdout);
        return 3;
    }
    std::fputs("held\n", stdout);
    // Standard output to a pipe is buffered in blocks. Without the flush the word would stay in
    // this process during the sleep, and the parent would give up waiting.
    std::fflush(stdout);
    // Limits the life of a holder whose parent has gone without killing it. The sleep must outlast
    // the time the parent needs for its checks, since the lock is released when this function
    // returns.
    QThread::sleep(60);
    return 0;
}

// What the guarded action does in guardReportsEachErrorOnce(): end normally, or throw one of three
// kinds of exception.
enum class Throw { Nothing, Runtime, Standard, NonStandard };

} // namespace

// Lets a test data column hold the type. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Throw)

class Test_platform : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sqlDateForms_data();
    void sqlDateForms();
    void parseDateTime_data();
    void parseDateTime();
    void parseDateTimeAgreesAcrossClockChanges_data();
    void parseDateTimeAgreesAcrossClockChanges();
    void pinnedTimeZoneKeepsLocalTime();
    void sqlDateFollowsTheClock();

    void clockFixedAndAdvanced();
    void clockAdvanceFromSystemTime();
    void microsecondsNeverGoBack();
    void microsecondsCanBeHeldAndAdvanced();
    void heldUpTimeDoesNotCountAgainstTheLimit();

    void localisedText();
    void displayTextShortened_data();
    void displayTextShortened();
    void displayTextUnhidden_data();
    void displayTextUnhidden();

    void guardReportsEachErrorOnce_data();
    void guardReportsEachErrorOnce();
    void guardSurvivesAFailingHandler();
    void guardFromAnotherThreadReportsOnMainThread();
    void timerRearmRestartsTimer_data();
    void timerRearmRestartsTimer();

    void lockInOneProcess();
    void lockOfKilledHolderIsTakenOver_data();
    void lockOfKilledHolderIsTakenOver();

    void linkOverride();
    void linkAsTheInterfaceListSaysIt();
    void pingLoopback();
    void pingRejectsOptionLikeAddress_data();
    void pingRejectsOptionLikeAddress();
    void pingRunsNoShell_data();
    void pingRunsNoShell();
    void pingExitStatus_data();
    void pingExitStatus();
    void reliableTarget();

private:
    // Starts this executable as a lock holder and waits until it holds the lock.
    bool startHolder();

    // The lock directory of the running case; its path is in the environment, where the holder
    // process finds it too.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Null unless startHolder() was called in this case; cleanup() kills the process if it is
    // still there.
    std::unique_ptr<QProcess> m_holder;
    // PATH as it was before the case, since a case may point it to a directory without ping.
    QByteArray m_path;
    QString m_reliableTarget;
};

// The directory must be in the environment before a case creates a lock or starts the holder,
// because the child inherits the environment at its start.
void Test_platform::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("VELMORAN_LOCK_DIR", m_dir->path().toLocal8Bit());
    m_path = qgetenv("PATH");
    m_reliableTarget = NetworkState::reliableTarget();
}

// Also runs after a failed check, which leaves the test function early. That is why settings are
// restored here and not at the end of the cases.
void Test_platform::cleanup()
{
    // The holder has to end before m_dir is reset below, because its lock file lies in that
    // directory.
    if (m_holder) {
        m_holder->kill();
        m_holder->waitForFinished(30000);
        m_holder.reset();
    }
    qputenv("PATH", m_path);
    Clock::useSystemClock();
    LocalisedText::setTranslation({});
    // The handlers installed by the cases capture local variables by reference. Those are gone by
    // now, so the handler must not outlive its case.
    Guard::setUnhandledErrorHandler({});
    NetworkState::setLinkOverride(std::nullopt);
    NetworkState::setReliableTarget(m_reliableTarget);
    m_dir.reset();
}

// --- SqlDate ---------------------------------------------------------------------------------

void Test_platform::sqlDateForms_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("date");
    QTest::newRow("single digits padded") << QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))
                                          << s("2024-03-05 07:08:09") << s("2024-03-05");
    QTest::newRow("midnight") << QDateTime(QDate(2024, 1, 1), QTime(0, 0))
                              << s("2024-01-01 00:00:00") << s("2024-01-01");
    // The fraction is cut, not rounded: rounding 23:59:59.999 up would give 2024-01-01 00:00:00,
    // another day and another year.
    QTest::newRow("afternoon, milliseconds dropped")
        << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999)) << s("2023-12-31 23:59:59")
        << s("2023-12-31");
    // Ties the constant to the moment it stands for, 1977-09-01 12:30:00, and shows that it can be
    // read back like any other date.
    QTest::newRow("never checked") << QDateTime(QDate(1977, 9, 1), QTime(12, 30))
                                   << s(SqlDate::NeverChecked) << s("1977-09-01");
    // A year below 1000 gets a leading zero, so that the text keeps its fixed length.
    QTest::newRow("year of three digits") << QDateTime(QDate(999, 12, 31), QTime(1, 2, 3))
                                          << s("0999-12-31 01:02:03") << s("0999-12-31");
    QTest::newRow("last year of four digits") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))
                                              << s("9999-12-31 23:59:59") << s("9999-12-31");
}

// Each row is checked in both directions: the moment is written and compared with the expected
// text, then that text is read and compared with the moment.
void Test_platform::sqlDateForms()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, dateTime);
    QFETCH(QString, date);
    QCOMPARE(SqlDate::dateTime(moment), dateTime);
    // Ten characters for the date, one blank and eight for the time.
    QCOMPARE(SqlDate::dateTime(moment).size(), 19);
    // Written as the general formatter writes it.
    QCOMPARE(SqlDate::dateTime(moment), moment.toString(u"yyyy-MM-dd HH:mm:ss"_s));
    QCOMPARE(SqlDate::date(moment.date()), moment.date().toString(u"yyyy-MM-dd"_s));
    QCOMPARE(SqlDate::date(moment.date()), date);
    QCOMPARE(SqlDate::date(moment.date()).size(), 10);
    const auto parsed = SqlDate::parseDateTime(dateTime);
    QVERIFY(parsed);
    // The text has no milliseconds, so they are taken off the original before comparing:
    // 23:59:59.999 is expected back as 23:59:59.000.
    QCOMPARE(*parsed, moment.addMSecs(-moment.time().msec()));
}

void Test_platform::parseDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: no value
    QTest::newRow("valid") << s("2024-02-29 13:14:15")
                           << QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15));
    QTest::newRow("end of day") << s("1999-12-31 23:59:59")
                                << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59));
    // From here on the rows have an invalid expected date, meaning that the text must be refused
    // as a whole rather than corrected or read in part.
    QTest::newRow("empty") << QString() << QDateTime();
    QTest::newRow("words") << s("yesterday") << QDateTime();
    QTest::newRow("date only") << s("2024-02-29") << QDateTime();
    QTest::newRow("no leap day") << s("2023-02-29 10:00:00") << QDateTime();
    QTest::newRow("month 13") << s("2024-13-01 10:00:00") << QDateTime();
    // Hour 24 is not taken as midnight of the following day.
    QTest::newRow("hour 24") << s("2024-01-01 24:00:00") << QDateTime();
    QTest::newRow("minute 60") << s("2024-01-01 10:60:00") << QDateTime();
    QTest::newRow("ISO separator") << s("2024-01-01T10:00:00") << QDateTime();
    QTest::newRow("other order") << s("01.01.2024 10:00:00") << QDateTime();
    QTest::newRow("trailing text") << s("2024-01-01 10:00:00 extra") << QDateTime();
}

void Test_platform::parseDateTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const auto parsed = SqlDate::parseDateTime(text);
    // An invalid expected date stands for "no value", so one comparison serves the good and the
    // bad rows.
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (parsed) {
        QCOMPARE(*parsed, expected);
        // An accepted text must come back unchanged when it is written again.
        QCOMPARE(SqlDate::dateTime(*parsed), text);
    }
}

// The stored form is read without the general parser; around a zone's clock changes (a skipped
// and a repeated hour) both must give the same moment, or none.
void Test_platform::parseDateTimeAgreesAcrossClockChanges_data()
{
    // In Berlin the clocks went from 02:00 to 03:00 on 31 March 2024 and from 03:00 back to 02:00
    // on 27 October. So 02:30 does not exist on the first day and comes twice on the second.
    QTest::addColumn<QString>("text");
    QTest::newRow("before the spring change") << s("2024-03-31 01:59:59");
    QTest::newRow("in the skipped hour") << s("2024-03-31 02:30:00");
    QTest::newRow("after the spring change") << s("2024-03-31 03:00:00");
    QTest::newRow("in the repeated hour") << s("2024-10-27 02:30:00");
    QTest::newRow("after the autumn change") << s("2024-10-27 03:00:00");
    QTest::newRow("ordinary") << s("2024-06-15 12:00:00");
}

void Test_platform::parseDateTimeAgreesAcrossClockChanges()
{
    QFETCH(QString, text);
    // Declared before the zone is changed, so that its destructor restores the zone even when a
    // comparison below leaves the function early.
    const KeptZone keptZone;
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Qt's own parser supplies the expected value. The test therefore fixes no rule for the
    // skipped or repeated hour, only that both ways agree.
    const QDateTime general = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
    const auto parsed = SqlDate::parseDateTime(text);
    QCOMPARE(parsed.has_value(), general.isValid());
    if (parsed)
        QCOMPARE(parsed->toMSecsSinceEpoch(), general.toMSecsSinceEpoch());
}

// The zone file named once gives the same local times as the system default, and a zone the
// user chose stays.
void Test_platform::pinnedTimeZoneKeepsLocalTime()
{
    if (!QFile::exists(u"/etc/localtime"_s))
        QSKIP("this system has no /etc/localtime");
    const KeptZone keptZone;
    const QDateTime moment(QDate(2024, 7, 1), QTime(12, 0));

    // First half: a zone that is already set must not be replaced by the pinning.
    qputenv("TZ", "Europe/Berlin");
    Clock::pinSystemTimeZone();
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));

    // Second half: without TZ the system default applies, and noon in that zone is noted as the
    // value to compare with after the pinning.
    qunsetenv("TZ");
    tzset();
    const qint64 unpinned = QDateTime(moment.date(), moment.time()).toMSecsSinceEpoch();
    Clock::pinSystemTimeZone();
    QCOMPARE(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    // The date and time are combined anew, so that the conversion is done under the pinned zone.
    // The same noon must give the same number of milliseconds.
    QCOMPARE(QDateTime(moment.date(), moment.time()).toMSecsSinceEpoch(), unpinned);
}

// Two seconds after 23:59:58 is midnight, so the date has to change together with the time.
void Test_platform::sqlDateFollowsTheClock()
{
    Clock::setFixedNow(QDateTime(QDate(2030, 1, 2), QTime(23, 59, 58)));
    QCOMPARE(SqlDate::nowDateTime(), s("2030-01-02 23:59:58"));
    QCOMPARE(SqlDate::today(), s("2030-01-02"));
    Clock::advance(2);
    QCOMPARE(SqlDate::nowDateTime(), s("2030-01-03 00:00:00"));
    QCOMPARE(SqlDate::today(), s("2030-01-03"));
}

// --- Clock -----------------------------------------------------------------------------------

void Test_platform::clockFixedAndAdvanced()
{
    const QDateTime moment(QDate(2001, 6, 15), QTime(10, 0));
    Clock::setFixedNow(moment);
    QCOMPARE(Clock::now(), moment);
    QCOMPARE(Clock::now(), moment); // it does not run on by itself
    Clock::advance(90);
    QCOMPARE(Clock::now(), moment.addSecs(90));
    // Steps add up and may be negative: 10:00:00 becomes 10:01:30 and then 09:01:30.
    Clock::advance(-3600);
    QCOMPARE(Clock::now(), moment.addSecs(90 - 3600));

    // The exact system time cannot be predicted, so the reading is enclosed between two others
    // taken directly from Qt.
    const QDateTime before = QDateTime::currentDateTime();
    Clock::useSystemClock();
    const QDateTime now = Clock::now();
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(before <= now);
    QVERIFY(now <= after);
}

void Test_platform::clockAdvanceFromSystemTime()
{
    const QDateTime before = QDateTime::currentDateTime();
    // No fixed time is set here, so the step starts from the system time at this call. The result
    // must lie one hour after some moment between "before" and "after".
    Clock::advance(3600);
    const QDateTime after = QDateTime::currentDateTime();
    const QDateTime now = Clock::now();
    QVERIFY(before.addSecs(3600) <= now);
    QVERIFY(now <= after.addSecs(3600));
    // From here on "now" is fixed.
    QCOMPARE(Clock::now(), now);
}

void Test_platform::microsecondsNeverGoBack()
{
    // The loop changes the calendar clock while it measures: at 100 it is fixed in 1990, at 200 it
    // is moved back a day, and at 300 it returns to the system time.
    qint64 previous = Clock::microseconds();
    for (int i = 0; i < 10000; ++i) {
        // A fixed or moved "now" must not disturb the measuring clock.
        if (i == 100)
            Clock::setFixedNow(QDateTime(QDate(1990, 1, 1), QTime(0, 0)));
        if (i == 200)
            Clock::advance(-86400);
        if (i == 300)
            Clock::useSystemClock();
        const qint64 current = Clock::microseconds();
        // On failure the message shows by how many microseconds the clock fell back.
        QVERIFY2(current >= previous, qPrintable(QString::number(previous - current)));
        previous = current;
    }
}

void Test_platform::microsecondsCanBeHeldAndAdvanced()
{
    // With the measuring clock held, elapsed time is exactly what the test adds, and the
    // comparisons below need no tolerance.
    Clock::freezeMicroseconds();
    const qint64 held = Clock::microseconds();
    QCOMPARE(Clock::microseconds(), held);

    TimeoutWatcher watcher(nullptr);
    watcher.markStart();
    Clock::advanceMicroseconds(153900);
    QCOMPARE(Clock::microseconds(), held + 153900);
    QCOMPARE(watcher.elapsedMs(), 153.9);
    // 153900 microseconds are 153.9 ms, and whole milliseconds are cut, not rounded up to 154.
    QCOMPARE(TimeoutWatcher::wholeMs(watcher.elapsedMs()), 153);

    Clock::useSystemClock();
    const qint64 first = Clock::microseconds();
    QVERIFY(Clock::microseconds() >= first);
}

// A tick that comes long after its period finds the event loop was busy: that time is not
// judged against a limit; a tick on time leaves the judged time equal to the elapsed one.
void Test_platform::heldUpTimeDoesNotCountAgainstTheLimit()
{
    // The real event loop delivers the ticks, but the time they see comes from the held clock. A
    // long hold-up can thus be played without waiting for it.
    Clock::freezeMicroseconds();
    TimeoutWatcher watcher(nullptr);
    watcher.markStart();
    watcher.start();
    QSignalSpy ticks(&watcher, &TimeoutWatcher::tick);

    Clock::advanceMicroseconds(3000000);
    QVERIFY(ticks.wait());
    QCOMPARE(watcher.elapsedMs(), 3000.0);
    // The tick finds 3000 ms gone since the start, far more than its period, and counts just 100
    // ms of them.
    QCOMPARE(watcher.judgedMs(), 100.0);

    Clock::advanceMicroseconds(110000);
    QVERIFY(ticks.wait());
    QCOMPARE(watcher.elapsedMs(), 3110.0);
    // The next step of 110 ms is near enough to the period to count in full: 100 + 110 = 210,
    // while the elapsed time goes from 3000 to 3110.
    QCOMPARE(watcher.judgedMs(), 210.0);
    watcher.stop();
    Clock::useSystemClock();
}

// --- LocalisedText ---------------------------------------------------------------------------

void Test_platform::localisedText()
{
    // Without a translation the default text comes back, here with characters outside ASCII to
    // show that it is read as UTF-8.
    QCOMPARE(LocalisedText::lookup("Main.Greeting", "Grüße §"), s("Grüße §"));

    LocalisedText::setTranslation({{s("Main.Greeting"), s("Hallo")}});
    QCOMPARE(LocalisedText::lookup("Main.Greeting", "Greeting"), s("Hallo"));
    QCOMPARE(LocalisedText::lookup("Main.Other", "Other"), s("Other"));
    // The key is matched whole and exactly.
    QCOMPARE(LocalisedText::lookup("Main.greeting", "lower"), s("lower"));
    QCOMPARE(LocalisedText::lookup("Other.Greeting", "owner"), s("owner"));

    // An empty table takes the earlier translation away, so the default text applies again.
    LocalisedText::setTranslation({});
    QCOMPARE(LocalisedText::lookup("Main.Greeting", "Greeting"), s("Greeting"));
}

// --- Guard -----------------------------------------------------------------------------------

void Test_platform::guardReportsEachErrorOnce_data()
{
    QTest::addColumn<Throw>("thrown");
    QTest::addColumn<QString>("message"); // what the handler receives
    QTest::newRow("success") << Throw::Nothing << QString();
    // The umlaut checks that the message reaches the handler undamaged.
    QTest::newRow("runtime error") << Throw::Runtime << s("disk full: Übersicht.dat (28)");
    QTest::newRow("standard exception") << Throw::Standard << s("index out of range");
    // A thrown number carries no message: the handler is still called, with an empty text.
    QTest::newRow("anything else") << Throw::NonStandard << QString();
}

void Test_platform::guardReportsEachErrorOnce()
{
    QFETCH(Throw, thrown);
    QFETCH(QString, message);
    QStringList received;
    Guard::setUnhandledErrorHandler([&received](const QString& text) { received.append(text); });

    // Shows that the action was really called; a result of true alone would not prove it.
    bool ran = false;
    const bool ok = Guard::run([&] {
        ran = true;
        switch (thrown) {
        case Throw::Nothing:
            break;
        case Throw::Runtime:
            throw RuntimeError(message);
        case Throw::Standard:
            throw std::out_of_range(message.toStdString());
        case Throw::NonStandard:
            throw 42;
        }
    });
    QVERIFY(ran);
    QCOMPARE(ok, thrown == Throw::Nothing);
    if (thrown == Throw::Nothing) {
        QVERIFY(received.isEmpty());
    } else {
        // One error must give exactly one report.
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first(), message);
    }
}

void Test_platform::guardSurvivesAFailingHandler()
{
    int calls = 0;
    // The handler throws as well, and that second exception must stay inside Guard::run like the
    // first.
    Guard::setUnhandledErrorHandler([&calls](const QString&) {
        ++calls;
        throw std::runtime_error("the handler failed too");
    });
    // Starts as true, so that the check for false below can pass only if run() returned false.
    bool ok = true;
    try {
        ok = Guard::run([] { throw RuntimeError(s("first")); });
    } catch (...) {
        QFAIL("an exception left Guard::run");
    }
    QVERIFY(!ok);
    // The handler's own failure is not reported to the handler again, which could go on without
    // end.
    QCOMPARE(calls, 1);
}

void Test_platform::guardFromAnotherThreadReportsOnMainThread()
{
    QStringList received;
    QList<QThread*> threads;
    Guard::setUnhandledErrorHandler([&](const QString& text) {
        received.append(text);
        threads.append(QThread::currentThread());
    });
    bool ok = true;
    std::unique_ptr<QThread> worker(QThread::create(
        [&ok] { ok = Guard::run([] { throw RuntimeError(s("from a worker")); }); }));
    worker->start();
    // This wait runs no event loop in the main thread. Guard::run in the worker must therefore
    // return without waiting for its report to be handled, or the wait would time out. It also
    // makes reading "ok" below free of a race.
    QVERIFY(worker->wait(30000));
    QVERIFY(!ok);
    // The report is delivered once the main thread runs its event loop, which this macro does
    // while it waits.
    QTRY_COMPARE(received, QStringList{s("from a worker")});
    QCOMPARE(threads, QList<QThread*>{QThread::currentThread()});
}

void Test_platform::timerRearmRestartsTimer_data()
{
    QTest::addColumn<bool>("throws");
    QTest::addColumn<bool>("startedBefore");
    QTest::newRow("action succeeds") << false << true;
    QTest::newRow("action throws") << true << true;
    // The timer runs afterwards even if it was stopped before: the helper starts it and does not
    // restore an earlier state.
    QTest::newRow("action throws, timer was stopped") << true << false;
}

void Test_platform::timerRearmRestartsTimer()
{
    QFETCH(bool, throws);
    QFETCH(bool, startedBefore);
    int reported = 0;
    Guard::setUnhandledErrorHandler([&reported](const QString&) { ++reported; });

    QTimer timer;
    // Long enough that the timer does not fire during the test.
    timer.setInterval(60000);
    if (startedBefore)
        timer.start();
    // Starts as true, so the check below also fails if the action was never run.
    bool activeDuringAction = true;
    const bool ok = Guard::run([&] {
        // The constructor stops the timer and the destructor starts it when the action is left.
        // Because a destructor also runs while an exception passes through, the timer is restarted
        // in the throwing rows too.
        TimerRearm rearm(&timer);
        activeDuringAction = timer.isActive();
        if (throws)
            throw RuntimeError(s("action failed"));
    });
    QCOMPARE(ok, !throws);
    QCOMPARE(reported, throws ? 1 : 0);
    QVERIFY(!activeDuringAction);
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 60000);
}

// --- SingleInstanceLock ----------------------------------------------------------------------

bool Test_platform::startHolder()
{
    // Returns true only after the child has reported that it holds the lock. A started process
    // alone would not be enough, as it may not have reached the lock yet.
    m_holder = std::make_unique<QProcess>();
    // The child's error messages appear among those of the test, while its standard output stays
    // readable here.
    m_holder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_holder->start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kHoldLockArgument), kLockName});
    if (!m_holder->waitForStarted(30000))
        return false;
    QByteArray output;
    const QDeadlineTimer deadline(30000);
    // The output is collected over several reads, because the word may arrive in pieces.
    while (!output.contains("held")) {
        if (deadline.hasExpired() || output.contains("busy"))
            return false;
        // Time may run out between the check above and this call, so the wait is kept at 1 ms or
        // more.
        m_holder->waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        output += m_holder->readAllStandardOutput();
        // Checked after reading, so that the last words of a child that has just ended are still
        // taken into account.
        if (m_holder->state() == QProcess::NotRunning && !output.contains("held"))
            return false;
    }
    return true;
}

void Test_platform::lockInOneProcess()
{
    SingleInstanceLock first(kLockName);
    QVERIFY(!first.isHeld());
    QVERIFY(first.tryEnter());
    QVERIFY(first.isHeld());
    QVERIFY(first.tryEnter()); // entering again while holding it
    QVERIFY(QFile::exists(first.fileName()));
    // Shows that the directory set in init() is used.
    QVERIFY(first.fileName().startsWith(m_dir->path()));

    // Locks with different names do not get in each other's way.
    SingleInstanceLock other(s("velmoran-other"));
    QVERIFY(other.tryEnter());

    {
        // The lock belongs to the object, not to the process: a second object with the same name
        // is refused until the first one releases it, and then the roles are exchanged.
        SingleInstanceLock second(kLockName);
        QVERIFY(!second.tryEnter());
        QVERIFY(!second.isHeld());
        first.release();
        QVERIFY(!first.isHeld());
        QVERIFY(second.tryEnter());
        QVERIFY(!first.tryEnter());
    } // the destructor lets go
    QVERIFY(first.tryEnter());
}

void Test_platform::lockOfKilledHolderIsTakenOver_data()
{
    QTest::addColumn<bool>("aged");
    QTest::newRow("fresh lock file") << false;
    // Age alone never frees a lock: a live holder keeps it however old its file is.
    QTest::newRow("lock file two minutes old") << true;
}

void Test_platform::lockOfKilledHolderIsTakenOver()
{
    QFETCH(bool, aged);
    QVERIFY(startHolder());

    SingleInstanceLock lock(kLockName);
    QVERIFY(QFile::exists(lock.fileName()));
    if (aged) {
        // Moves the access and modification times of the file 120 seconds into the past.
        const time_t past = QDateTime::currentDateTime().addSecs(-120).toSecsSinceEpoch();
        utimbuf times{past, past};
        QCOMPARE(::utime(QFile::encodeName(lock.fileName()).constData(), &times), 0);
        // Confirms that the new time took effect. The limit of 100 leaves some room below the 120
        // seconds that were set.
        QVERIFY(QFileInfo(lock.fileName()).lastModified().secsTo(QDateTime::currentDateTime()) >=
                100);
    }
    QVERIFY(!lock.tryEnter());
    QVERIFY(!lock.isHeld());
    QVERIFY(QFile::exists(lock.fileName()));

    // A killed process runs no destructors, so it cannot release the lock or remove the file
    // itself.
    m_holder->kill();
    // kill() merely sends the signal; the lock may be tried only after the process has really
    // ended.
    QVERIFY(m_holder->waitForFinished(30000));
    // Proves that the signal ended the holder and that it did not return from holdLock() by
    // itself.
    QCOMPARE(m_holder->exitStatus(), QProcess::CrashExit);
    // The dead holder's file is still there; the next start takes it over.
    QVERIFY(QFile::exists(lock.fileName()));
    QVERIFY(lock.tryEnter());

    // The lock taken over must be a full one that keeps others out.
    SingleInstanceLock another(kLockName);
    QVERIFY(!another.tryEnter());
}

// --- NetworkState ----------------------------------------------------------------------------

void Test_platform::linkOverride()
{
    // Setting both values makes the result independent of the real network of the machine, and a
    // later call replaces the earlier one.
    NetworkState::setLinkOverride(false);
    QVERIFY(!NetworkState::linkUp());
    NetworkState::setLinkOverride(true);
    QVERIFY(NetworkState::linkUp());
    NetworkState::setLinkOverride(false);
    QVERIFY(!NetworkState::linkUp());
}

// The link test asks the kernel by interface name; its answer is the one of Qt's full list.
void Test_platform::linkAsTheInterfaceListSaysIt()
{
    NetworkState::setLinkOverride(std::nullopt);
    QCOMPARE(NetworkState::linkUp(), NetworkState::linkUpByInterfaceList());
    // Asked again, the interface found up the first time answers alone.
    QCOMPARE(NetworkState::linkUp(), NetworkState::linkUpByInterfaceList());
}

void Test_platform::pingLoopback()
{
    // Runs the real ping program, so it has to be installed and allowed to reach the loopback
    // address.
    QVERIFY(NetworkState::pingOnce(s("127.0.0.1"), 2500));
}

void Test_platform::pingRejectsOptionLikeAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("option") << s("-f");
    QTest::newRow("long option") << s("--help");
    QTest::newRow("dash before an address") << s("-127.0.0.1");
    QTest::newRow("option with value") << s("-c 100 127.0.0.1");
}

void Test_platform::pingRejectsOptionLikeAddress()
{
    QFETCH(QString, address);
    StandInPing ping;
    QVERIFY(ping.isReady());
    QVERIFY(!NetworkState::pingOnce(address, 2500));
    // A false result could also come from ping refusing its arguments. The empty list of runs
    // shows that the address was turned down before any process was started.
    QVERIFY2(ping.runs().isEmpty(), "ping was run");
}

void Test_platform::pingRunsNoShell_data()
{
    QTest::addColumn<QString>("suffix");
    // %1 becomes the path of a marker file. If a shell read the address, touch would create that
    // file.
    QTest::newRow("semicolon") << s("; touch %1");
    QTest::newRow("and") << s(" && touch %1");
    QTest::newRow("pipe") << s(" | touch %1");
    QTest::newRow("command substitution") << s("$(touch %1)");
    QTest::newRow("backticks") << s("`touch %1`");
    QTest::newRow("line break") << s("\ntouch %1");
}

void Test_platform::pingRunsNoShell()
{
    QFETCH(QString, suffix);
    // The directory is new for each row, so a marker cannot be left over from an earlier one.
    const QString marker = m_dir->filePath(s("marker"));
    const QString address = s("127.0.0.1") + suffix.arg(marker);
    // The real ping would look the text up as a host name; the stand-in fails it as it does.
    StandInPing ping;
    QVERIFY(ping.answer(2));

    QVERIFY(!NetworkState::pingOnce(address, 2500));
    QVERIFY(!QFile::exists(marker));
    // The whole text reaches ping as one argument, the last one.
    const QList<QStringList> runs = ping.runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().last(), address);
    // If the address had been split at its blanks, the marker path could appear as an argument of
    // its own.
    QVERIFY(!runs.first().contains(marker));
}

void Test_platform::pingExitStatus_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("reply");
    QTest::newRow("reply") << s("exit 0") << true;
    QTest::newRow("no reply") << s("exit 1") << false;
    QTest::newRow("error") << s("exit 2") << false;
    QTest::newRow("killed") << s("kill -9 $$") << false;
    // exec puts sleep in the place of the shell, so ending the ping process ends the sleep as well
    // and leaves no child behind.
    QTest::newRow("never answers") << s("exec sleep 60") << false;
    QTest::newRow("not installed") << QString() << false;
}

void Test_platform::pingExitStatus()
{
    QFETCH(QString, then);
    QFETCH(bool, reply);
    std::unique_ptr<StandInPing> ping;
    if (then.isEmpty()) {
        // A PATH without any ping: the process fails to start.
        qputenv("PATH", QFile::encodeName(m_dir->path()));
    } else {
        ping = std::make_unique<StandInPing>();
        QVERIFY(ping->endWith(then));
    }
    // In the row that never answers, false shows that the call gave up at its limit: had it waited
    // for the sleep to end, it would have seen exit status 0.
    QCOMPARE(NetworkState::pingOnce(s("127.0.0.1"), 1000), reply);
    if (ping) {
        const QList<QStringList> runs = ping->runs();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().last(), s("127.0.0.1"));
        // On Linux "-t" is the TTL, not a time limit.
        QVERIFY(!runs.first().contains(s("-t")));
    }
}

void Test_platform::reliableTarget()
{
    // A target is set from the start; the value that was found is put back by cleanup().
    QVERIFY(!NetworkState::reliableTarget().isEmpty());
    NetworkState::setReliableTarget(s("127.0.0.1"));
    QCOMPARE(NetworkState::reliableTarget(), s("127.0.0.1"));
    QVERIFY(NetworkState::pingOnce(NetworkState::reliableTarget(), 2500));
}

void Test_platform::displayTextShortened_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("shown");

    QTest::newRow("short") << "Server down" << 20 << "Server down";
    QTest::newRow("exactly the length") << "12345" << 5 << "12345";
    // The ellipsis counts towards the length: four characters and the ellipsis make five.
    QTest::newRow("one more") << "123456" << 5 << u"1234\u2026"_s;
    QTest::newRow("megabyte") << QString(1024 * 1024, QLatin1Char('x')) << 1000
                              << QString(999, QLatin1Char('x')) + QChar(0x2026);
    // A character outside the basic plane is two UTF-16 units: never cut in half.
    QTest::newRow("surrogate pair at the cut") << u"abc\U0001F600def"_s << 5 << u"abc\u2026"_s;
}

void Test_platform::displayTextShortened()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QString, shown);
    QCOMPARE(DisplayText::shortened(text, length), shown);
}

// What shows no ink, or looks like a blank and is none, is shown by its number; everything else,
// the blank included, as it is.
void Test_platform::displayTextUnhidden_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // Letters with accents, angle brackets and the ellipsis are visible and must stay untouched.
    QTest::newRow("plain") << u"J\u00f6rg M\u00fcller <a@example.org> \u2026"_s
                           << u"J\u00f6rg M\u00fcller <a@example.org> \u2026"_s;
    QTest::newRow("line ends, tab, DEL")
        << u"a\r\n\tb\x7f"_s << u"a[U+000D][U+000A][U+0009]b[U+007F]"_s;
    QTest::newRow("C1 and separators")
        << u"\u0085\u009f\u2028\u2029"_s << u"[U+0085][U+009F][U+2028][U+2029]"_s;
    QTest::newRow("blanks that are no U+0020")
        << u"a\u00a0b\u2009c\u3000"_s << u"a[U+00A0]b[U+2009]c[U+3000]"_s;
    // The last character is stored as two UTF-16 units but must appear as one number with five
    // digits, not as two halves.
    QTest::newRow("format characters")
        << u"a\u200bb\u00adc\ufeff\U000E0041"_s << u"a[U+200B]b[U+00AD]c[U+FEFF][U+E0041]"_s;
}

void Test_platform::displayTextUnhidden()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(DisplayText::unhidden(text), shown);
}

int main(int argc, char** argv)
{
    // Decided before Qt Test sees the arguments, since it would not know this option. The third
    // argument is the lock name that holdLock() reads.
    if (argc >= 3 && qstrcmp(argv[1], kHoldLockArgument) == 0)
        return holdLock(argc, argv);
    QCoreApplication app(argc, argv);
    Test_platform test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform.moc"
