/*
 * Tests which resources a scheduler pass starts, and that no check is started twice while its
 * result is outstanding. Each test writes rows to the Resources table, sets or advances the fixed
 * clock, runs passes and compares the pairs of type and IDTag collected in m_monitor->started. A
 * started check is marked by CheckRunningFlag in its row, so many tests disturb that mark: a
 * second connection locks the file, a trigger refuses the write, or the start itself throws. Tests
 * that need results to reach the scheduler use a MonitoringEngine and its scheduler, post the
 * results and call the interface tick by hand.
 */
#include "support/MonitorFixture.h"

#include "core/CheckOutputLine.h"
#include "monitor/CheckResults.h"
#include "monitor/MonitoringEngine.h"
#include "monitor/Scheduler.h"
#include "platform/Clock.h"
#include "platform/RuntimeError.h"
#include "store/StatisticsWriter.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"2025-03-01 08:00:00...123456"_s;
const QString kOther = u"2025-03-01 08:00:01...654321"_s;

// Builds a CheckWeekdays value: seven fields parted by "|", Monday first and Sunday last. With
// "08:00-17:00" and an empty Sunday the value holds six equal windows and ends in a bar, which
// keeps the seventh field present though empty.
QString week(const QString& weekday, const QString& sunday)
{
    return (QStringList(6, weekday) << sunday).join(QLatin1Char('|'));
}

} // namespace

// m_monitor is inherited from MonitorTestCase; the tests here add their own rows to it and take
// their baselines for commits and log lines after that setup.
class Test_scheduler : public MonitorTestCase
{
    Q_OBJECT

private slots:
    void dueRules_data();
    void dueRules();
    void unusableRowsAreSkippedWithOneWarning_data();
    void unusableRowsAreSkippedWithOneWarning();
    void mendedRowIsCheckedAndWarnedAgainWhenBroken();
    void secretsInTheWarningAreMaskedWhole_data();
    void secretsInTheWarningAreMaskedWhole();
    void runningCheckIsNotStartedAgain();
    void dueResourcesStartInTableOrderWithOneCommit();
    void storedTypeInAnyLetterCaseStarts_data();
    void storedTypeInAnyLetterCaseStarts();
    void emptyTableStartsNothing();
    void writerElsewhere_data();
    void writerElsewhere();
    void readerElsewhereStartsNoCheckTwice();
    void unwritableMarkStartsNoCheckTwice_data();
    void unwritableMarkStartsNoCheckTwice();
    void startThatThrowsStartsNoCheckTwice();
    void rowWrittenByAnotherConnectionIsReadAgain();
    void passInSlicesSkipsRowsNoLongerDue();
    void everyRowIsReadInSlices();
};

// Each row gives the fields that differ from the fixture's default resource, the time of the pass
// and whether the check must start. The rows come mostly in pairs one second apart, to pin down on
// which side of a limit the limit itself falls.
void Test_scheduler::dueRules_data()
{
    QTest::addColumn<Record>("fields");
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("due");

    // The last check is fixed at 10:00:00, so the times below read as elapsed time. The default
    // resource has a period of five minutes; after a failure with the shorter delay on, half of it
    // counts, which is 150 seconds, so 10:02:29 is too early and 10:02:30 is due.
    const auto last = [](const QString& result, const QString& shorter) {
        return Record{{u"LastCheckDate"_s, u"2025-03-03 10:00:00"_s},
                      {u"LastCheckResult"_s, result},
                      {u"ShorterDelayDuringDowntime"_s, shorter}};
    };
    const QString success = u"TRUE"_s;
    const QString failure = u"FALSE"_s;
    const QString on = u"TRUE"_s;
    const QString off = u"FALSE"_s;

    QTest::newRow("never checked") << Record{} << "2025-03-03 10:00:00" << true;
    QTest::newRow("success, 4:59 after") << last(success, on) << "2025-03-03 10:04:59" << false;
    QTest::newRow("success, 5:00 after") << last(success, on) << "2025-03-03 10:05:00" << true;
    QTest::newRow("failure, half period, 2:29")
        << last(failure, on) << "2025-03-03 10:02:29" << false;
    QTest::newRow("failure, half period, 2:30")
        << last(failure, on) << "2025-03-03 10:02:30" << true;
    QTest::newRow("failure, full period, 2:30")
        << last(failure, off) << "2025-03-03 10:02:30" << false;
    QTest::newRow("failure, full period, 5:00")
        << last(failure, off) << "2025-03-03 10:05:00" << true;
    // An empty result counts like a failure here: the half period applies, though no check has
    // failed yet.
    QTest::newRow("no result yet, half period")
        << last(QString(), on) << "2025-03-03 10:02:30" << true;
    QTest::newRow("last check in the future")
        << Record{{u"LastCheckDate"_s, u"2025-03-03 12:00:00"_s}} << "2025-03-03 12:04:59" << false;
    // A date that cannot be parsed is treated like no date at all, so the resource is checked at
    // once instead of waiting on a time nobody can compute.
    QTest::newRow("unreadable last check date")
        << Record{{u"LastCheckDate"_s, u"soon"_s}} << "2025-03-03 10:00:00" << true;

    QTest::newRow("paused") << Record{{u"StatusFlag"_s, u"FALSE"_s}} << "2025-03-03 10:00:00"
                            << false;
    // The _DONEXT ending overrides three obstacles at once: the pause, a week without any window,
    // and a last check only one second ago.
    QTest::newRow("paused with check-now, no window")
        << Record{{u"StatusFlag"_s, u"FALSE_DONEXT"_s},
                  {u"CheckWeekdays"_s, u"||||||"_s},
                  {u"LastCheckDate"_s, u"2025-03-03 09:59:59"_s}}
        << "2025-03-03 10:00:00" << true;
    QTest::newRow("check-now in maintenance")
        << Record{{u"StatusFlag"_s, u"TRUE_DONEXT"_s}, {u"DailyMaintenance"_s, u"09:00-11:00"_s}}
        << "2025-03-03 10:00:00" << true;
    // The running mark is the one thing check-now does not override; otherwise a second check of
    // the same resource would run beside the first.
    QTest::newRow("running, even with check-now")
        << Record{{u"CheckRunningFlag"_s, u"TRUE"_s}, {u"StatusFlag"_s, u"TRUE_DONEXT"_s}}
        << "2025-03-03 10:00:00" << false;

    // These rows have no last check date, so the period cannot be what holds them back. The
    // maintenance span includes its start and excludes its end: 12:59:59 is still blocked,
    // 13:00:00 is free.
    const Record maintenance{{u"DailyMaintenance"_s, u"12:00-13:00"_s}};
    QTest::newRow("maintenance starts") << maintenance << "2025-03-03 12:00:00" << false;
    QTest::newRow("maintenance last minute") << maintenance << "2025-03-03 12:59:59" << false;
    QTest::newRow("maintenance over") << maintenance << "2025-03-03 13:00:00" << true;

    // 9 March 2025 is a Sunday. The rows check both ends of the day without a window and the
    // neighbouring minutes of Saturday and Monday, where an error in the weekday index or in
    // reading 24:00 would show.
    const Record noSunday{{u"CheckWeekdays"_s, week(u"00:00-24:00"_s, QString())}};
    QTest::newRow("empty Sunday at 00:00") << noSunday << "2025-03-09 00:00:00" << false;
    QTest::newRow("empty Sunday at 23:59") << noSunday << "2025-03-09 23:59:00" << false;
    QTest::newRow("whole Monday at 00:00") << noSunday << "2025-03-10 00:00:00" << true;
    QTest::newRow("whole Saturday at 23:59") << noSunday << "2025-03-08 23:59:59" << true;

    // A check window is half open like the maintenance span: 08:00:00 is inside, 17:00:00 is
    // outside. 4 March is a Tuesday, so the weekday value applies.
    const Record office{{u"CheckWeekdays"_s, week(u"08:00-17:00"_s, u"08:00-17:00"_s)}};
    QTest::newRow("window, 07:59:59") << office << "2025-03-04 07:59:59" << false;
    QTest::newRow("window, 08:00:00") << office << "2025-03-04 08:00:00" << true;
    QTest::newRow("window, 16:59:59") << office << "2025-03-04 16:59:59" << true;
    QTest::newRow("window, 17:00:00") << office << "2025-03-04 17:00:00" << false;

    // Six bars are seven empty fields: the format is right and every day is closed. The empty
    // string further down has no seven fields and so fails the format instead; neither row starts
    // a check.
    QTest::newRow("no day has a window")
        << Record{{u"CheckWeekdays"_s, u"||||||"_s}} << "2025-03-03 10:00:00" << false;
    // A span whose end lies before its start is not wrapped into the next day, so 20:00 is outside
    // it, although it comes after 17:00.
    QTest::newRow("window across midnight covers nothing")
        << Record{{u"CheckWeekdays"_s, week(u"17:00-08:00"_s, QString())}} << "2025-03-03 20:00:00"
        << false;
    QTest::newRow("weekdays outside the format")
        << Record{{u"CheckWeekdays"_s, QString()}} << "2025-03-03 10:00:00" << false;

    // Numbers that do not convert: the largest the field can mean, or its default.
    const auto period = [&](const QString& text) {
        Record record = last(success, off);
        record.append({u"CheckPeriod"_s, text});
        return record;
    };
    // The number has twenty digits and does not fit in 64 bits. It is taken as a very long period,
    // not as a small or default one: a day later the check is still not due. A resource never
    // checked starts all the same, as the next row shows.
    QTest::newRow("period too large, a day later")
        << period(u"99999999999999999999"_s) << "2025-03-04 10:00:00" << false;
    QTest::newRow("period too large, never checked")
        << Record{{u"CheckPeriod"_s, u"99999999999999999999"_s}} << "2025-03-03 10:00:00" << true;
    // A negative or unreadable period falls back to ten minutes. That differs from the fixture's
    // five, so 9:59 not being due proves that the fallback was used and the fixture's value was
    // not.
    QTest::newRow("negative period, 9:59 after")
        << period(u"-5"_s) << "2025-03-03 10:09:59" << false;
    QTest::newRow("negative period, 10:00 after")
        << period(u"-5"_s) << "2025-03-03 10:10:00" << true;
    QTest::newRow("nonsense period, 9:59 after")
        << period(u"abc"_s) << "2025-03-03 10:09:59" << false;
    QTest::newRow("nonsense period, 10:00 after")
        << period(u"abc"_s) << "2025-03-03 10:10:00" << true;
}

void Test_scheduler::dueRules()
{
    QFETCH(Record, fields);
    QFETCH(QString, now);
    QFETCH(bool, due);

    QVERIFY(m_monitor->addResource(kTag, fields));
    // The clock is set after the row is added and before the pass, because the pass judges the row
    // by the time it finds then.
    Clock::setFixedNow(MonitorFixture::at(now));
    m_monitor->scheduler.runPass();

    QCOMPARE(m_monitor->started.size(), due ? 1 : 0);
    // "TCP" is the connection type of the fixture's default resource, which no row of the table
    // above changes.
    if (due)
        QCOMPARE(m_monitor->started.first(), qMakePair(u"TCP"_s, kTag));
}

// Each row makes one resource unusable, either through its fields or by setting nullColumn to NULL
// afterwards. The reason is matched as a part of the log line, so the wording around it is free.
void Test_scheduler::unusableRowsAreSkippedWithOneWarning_data()
{
    QTest::addColumn<QString>("idTag");
    QTest::addColumn<Record>("fields");
    QTest::addColumn<QString>("nullColumn");
    QTest::addColumn<QString>("reason");

    QTest::newRow("unknown connection type") << kTag << Record{{u"ConnectionType"_s, u"FTP"_s}}
                                             << QString() << u"ConnectionType \"FTP\" is unknown"_s;
    QTest::newRow("connection type NULL")
        << kTag << Record{} << u"ConnectionType"_s << u"ConnectionType \"\" is unknown"_s;
    QTest::newRow("weekdays malformed")
        << kTag << Record{{u"CheckWeekdays"_s, u"Mo-Fr 08:00-17:00"_s}} << QString()
        << u"CheckWeekdays \"Mo-Fr 08:00-17:00\""_s;
    // Check-now skips the windows but not the format check: one field instead of seven still makes
    // the row unusable. Compare the value of bars alone in dueRules, which is well formed and does
    // start with check-now.
    QTest::newRow("weekdays malformed, check-now")
        << kTag
        << Record{{u"CheckWeekdays"_s, u"08:00-17:00"_s}, {u"StatusFlag"_s, u"TRUE_DONEXT"_s}}
        << QString() << u"CheckWeekdays \"08:00-17:00\""_s;
    QTest::newRow("weekdays NULL")
        << kTag << Record{} << u"CheckWeekdays"_s << u"CheckWeekdays \"\""_s;
    QTest::newRow("period NULL") << kTag << Record{} << u"CheckPeriod"_s
                                 << u"CheckPeriod is empty"_s;
    QTest::newRow("IDTag NULL") << kTag << Record{} << u"IDTag"_s << u"IDTag is empty"_s;
    // Queued output lines part their fields by TABs, so a TAB inside the IDTag would shift every
    // field after it and the result could not find its row.
    QTest::newRow("IDTag with a TAB") << u"2025-03-01 08:00:00...12\t3456"_s << Record{}
                                      << QString() << u"IDTag contains a TAB"_s;
}

void Test_scheduler::unusableRowsAreSkippedWithOneWarning()
{
    QFETCH(QString, idTag);
    QFETCH(Record, fields);
    QFETCH(QString, nullColumn);
    QFETCH(QString, reason);

    Record labelled = fields;
    labelled.append({u"Label"_s, u"Row under test"_s});
    QVERIFY(m_monitor->addResource(idTag, labelled));
    Database& db = m_monitor->app().DBResources;
    // No WHERE is needed, and none by IDTag would do for the row that loses its IDTag: the table
    // holds this one resource only.
    if (!nullColumn.isEmpty())
        QVERIFY(db.execute(u"UPDATE Resources SET "_s + nullColumn + u" = NULL"_s));
    const TestWorkspace& workspace = m_monitor->store().workspace();
    const qsizetype before = workspace.logMessages().size();

    // Never checked, at any pass, and reported once.
    for (int pass = 0; pass < 3; ++pass) {
        // An hour passes after each pass, far more than the five-minute period, so a usable row
        // would be due again; the later passes therefore test the skipping and the single warning,
        // not the waiting.
        QCOMPARE(m_monitor->scheduler.runPass(), 0);
        Clock::advance(3600);
    }
    QVERIFY(m_monitor->started.isEmpty());
    QVERIFY(m_monitor->app().CheckOutputQueue.isEmpty());
    // Read without an IDTag, since one row of the table has set it to NULL. The flag must still be
    // FALSE: a skipped row that was marked as running would stay blocked after it is mended.
    QCOMPARE(StoreFixture::rows(db, u"SELECT CheckRunningFlag FROM Resources"_s),
             QList<QStringList>{{u"FALSE"_s}});

    // The count was taken from logMessages() and is used as an offset into logLines(), so this
    // relies on both lists having one entry for each log line.
    const QStringList added = workspace.logLines().mid(before);
    QCOMPARE(added.size(), 1);
    QVERIFY2(added.first().contains(u" | Warning | "_s), qPrintable(added.first()));
    QVERIFY2(added.first().contains(u"\"Row under test\""_s), qPrintable(added.first()));
    QVERIFY2(added.first().contains(reason), qPrintable(added.first()));
}

// The memory of having warned lasts only as long as the row stays unusable. The pass that finds it
// mended forgets the warning, so the second break is reported again and two lines are expected in
// total.
void Test_scheduler::mendedRowIsCheckedAndWarnedAgainWhenBroken()
{
    QVERIFY(m_monitor->addResource(kTag, {{u"ConnectionType"_s, u"FTP"_s}}));
    const TestWorkspace& workspace = m_monitor->store().workspace();
    const qsizetype before = workspace.logMessages().size();
    Database& db = m_monitor->app().DBResources;

    QCOMPARE(m_monitor->scheduler.runPass(), 0);
    QVERIFY(db.execute(u"UPDATE Resources SET ConnectionType = 'TCP'"_s));
    QCOMPARE(m_monitor->scheduler.runPass(), 1);
    // The flag is set back as well because the pass before started the check and no result arrives
    // in this test; left at TRUE, the row would also count as running.
    QVERIFY(
        db.execute(u"UPDATE Resources SET ConnectionType = 'FTP', CheckRunningFlag = 'FALSE'"_s));
    QCOMPARE(m_monitor->scheduler.runPass(), 0);

    QCOMPARE(workspace.logMessages().size() - before, 2);
}

void Test_scheduler::secretsInTheWarningAreMaskedWhole_data()
{
    QTest::addColumn<Record>("fields");
    QTest::addColumn<QString>("shown");
    // 300 characters make the password long enough that a cut made before masking would fall
    // inside it.
    const QString password(300, QLatin1Char('p'));
    QTest::newRow("link with a long password as the label")
        << Record{{u"ConnectionType"_s, u"FTP"_s},
                  {u"Label"_s, u"https://admin:"_s + password + u"@web.test/"_s}}
        << u"resource \"https://***@web.test/\""_s;
    QTest::newRow("link with a long password as the connection type")
        << Record{{u"ConnectionType"_s, u"ftp://admin:"_s + password + u"@files.test"_s}}
        << u"its ConnectionType \"ftp://***@files.test\" is unknown"_s;
}

// The warning is cut to a sane length after the mask has read it whole: cut first, a long
// password loses the "@" that the mask looks for.
void Test_scheduler::secretsInTheWarningAreMaskedWhole()
{
    QFETCH(Record, fields);
    QFETCH(QString, shown);
    QVERIFY(m_monitor->addResource(kTag, fields));
    const TestWorkspace& workspace = m_monitor->store().workspace();
    const qsizetype before = workspace.logMessages().size();
    QCOMPARE(m_monitor->scheduler.runPass(), 0);
    const QStringList added = workspace.logLines().mid(before);
    QCOMPARE(added.size(), 1);
    QVERIFY2(added.first().contains(shown), qPrintable(added.first()));
    // Three letters in a row are enough to find a leftover piece of the password; the expected
    // texts contain no such run.
    QVERIFY2(!added.first().contains(u"ppp"_s), qPrintable(added.first()));
}

void Test_scheduler::runningCheckIsNotStartedAgain()
{
    QVERIFY(m_monitor->addResource(kTag));
    QCOMPARE(m_monitor->scheduler.runPass(), 1);
    // The check marked its row and has not reported: hours later it is still not started again.
    Clock::advance(6 * 3600);
    QCOMPARE(m_monitor->scheduler.runPass(), 0);
    QCOMPARE(m_monitor->started.size(), 1);
}

// The three rows are two that are due with a paused one between them. The marks of both started
// checks must share a single commit, so that a pass costs one write to the disk however many
// checks it starts.
void Test_scheduler::dueResourcesStartInTableOrderWithOneCommit()
{
    QVERIFY(m_monitor->addResource(kTag, {{u"ConnectionType"_s, u"Ping (ICMP 8)"_s}}));
    QVERIFY(
        m_monitor->addResource(u"2025-03-01 08:00:02...111111"_s, {{u"StatusFlag"_s, u"FALSE"_s}}));
    QVERIFY(m_monitor->addResource(kOther, {{u"ConnectionType"_s, u"HTTPS (TLS 1.2)"_s}}));

    Database& db = m_monitor->app().DBResources;
    // Counted after the rows are added, so that only commits made by the pass enter the
    // difference.
    const int commits = db.commitCount();
    QCOMPARE(m_monitor->scheduler.runPass(), 2);

    const QList<QPair<QString, QString>> expected = {{u"Ping (ICMP 8)"_s, kTag},
                                                     {u"HTTPS (TLS 1.2)"_s, kOther}};
    QCOMPARE(m_monitor->started, expected);
    QCOMPARE(db.commitCount() - commits, 1);
    QCOMPARE(m_monitor->field(kOther, u"CheckRunningFlag"_s), u"TRUE"_s);
}

// The stored text is matched without regard to letter case, but the starter must receive the exact
// spelling of the second column: "https (tls 1.1)" arrives as "HTTPS (TLS 1.1)".
void Test_scheduler::storedTypeInAnyLetterCaseStarts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("started");
    QTest::newRow("https lower case") << u"https (tls 1.1)"_s << u"HTTPS (TLS 1.1)"_s;
    QTest::newRow("smtps lower case") << u"smtps (tls 1.2)"_s << u"SMTPS (TLS 1.2)"_s;
    QTest::newRow("ping upper case") << u"PING (ICMP 8)"_s << u"Ping (ICMP 8)"_s;
    QTest::newRow("tcp") << u"tcp"_s << u"TCP"_s;
}

// The check is started by the type's own name, so every check reads it alike.
void Test_scheduler::storedTypeInAnyLetterCaseStarts()
{
    QFETCH(QString, stored);
    QFETCH(QString, started);
    QVERIFY(m_monitor->addResource(kTag, {{u"ConnectionType"_s, stored}}));
    QCOMPARE(m_monitor->scheduler.runPass(), 1);
    const QList<QPair<QString, QString>> expected = {{started, kTag}};
    QCOMPARE(m_monitor->started, expected);
}

// With nothing to mark, the pass must not commit either; an idle monitor would otherwise write to
// the disk at every pass.
void Test_scheduler::emptyTableStartsNothing()
{
    const int commits = m_monitor->app().DBResources.commitCount();
    QCOMPARE(m_monitor->scheduler.runPass(), 0);
    QCOMPARE(m_monitor->app().DBResources.commitCount(), commits);
}

void Test_scheduler::writerElsewhere_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("heldBack");
    QTest::newRow("Resources.db") << u"Resources.db"_s << true;
    // The marks are written to the resource file alone.
    QTest::newRow("ResourcesStats.db") << u"ResourcesStats.db"_s << false;
}

// Another program writing a workspace file: when it holds the resource file, no check starts
// without its mark being written, and the pass after the writer has finished starts them all.
void Test_scheduler::writerElsewhere()
{
    QFETCH(QString, file);
    QFETCH(bool, heldBack);
    QVERIFY(m_monitor->addResource(kTag));
    // Without the attached statistics file the second data row would prove little: the test asks
    // whether a lock on that file can hold back a transaction of the connection that has it
    // attached.
    QVERIFY(m_monitor->addResource(kOther));
    // Attached to the resource connection, as after the first results.
    QVERIFY(StatisticsWriter::ofWorkspace().attach());
    const QString path =
        QFileInfo(m_monitor->app().DBResources.file()).absoluteDir().filePath(file);
    Database writer(path, StoreFixture::builtInKey());
    QVERIFY(writer.connect());
    // IMMEDIATE takes SQLite's write lock at once; a plain BEGIN would take no lock before its
    // first statement, and the passes below would meet no resistance.
    QVERIFY(writer.execute(u"BEGIN IMMEDIATE TRANSACTION"_s));

    // The number of checks the first pass may start: none when the resource file is locked, both
    // otherwise. The second pass starts none in either case, because the checks are still held
    // back or already running.
    const int first = heldBack ? 0 : 2;
    QCOMPARE(m_monitor->scheduler.runPass(), first);
    QCOMPARE(m_monitor->scheduler.runPass(), 0);
    QCOMPARE(m_monitor->started.size(), first);
    QVERIFY(!m_monitor->app().DBResources.inTransaction());
    const QStringList log = m_monitor->store().workspace().logMessages();
    // Two passes failed on the lock, yet one line is logged: the wait is reported when it begins
    // and once more when it ends, with the count of 2 attempts.
    QCOMPARE(log.filter(u"due checks wait"_s).size(), heldBack ? 1 : 0);

    QVERIFY(writer.rollback());
    // What the first pass could not start is started now: 2 - 0 = 2 after a lock, 2 - 2 = 0
    // without one. Either way the total is two.
    QCOMPARE(m_monitor->scheduler.runPass(), 2 - first);
    QCOMPARE(m_monitor->started.size(), 2);
    QCOMPARE(m_monitor->field(kTag, u"CheckRunningFlag"_s), u"TRUE"_s);
    QCOMPARE(m_monitor->field(kOther, u"CheckRunningFlag"_s), u"TRUE"_s);
    QCOMPARE(
        m_monitor->store().workspace().logMessages().filter(u"checks run again after 2"_s).size(),
        heldBack ? 1 : 0);
}

// Another program reading Resources.db while the marks are committed: the checks already
// started run on, none starts again before its result, and each is checked again when due.
void Test_scheduler::readerElsewhereStartsNoCheckTwice()
{
    QVERIFY(m_monitor->addResource(kTag));
    QVERIFY(m_monitor->addResource(kOther));
    Database reader(m_monitor->app().DBResources.file(), StoreFixture::builtInKey());
    QVERIFY(reader.connect());
    QVERIFY(reader.beginTransaction());
    // The SELECT matters: a plain SQLite transaction takes its read lock only with the first read.
    // That lock leaves other connections free to prepare changes and stops them at the commit, so
    // the checks have started before their marks fail.
    QVERIFY(reader.select(u"SELECT IDTag FROM Resources"_s));

    // The engine's passes, which hear of the results its drains write.
    MonitoringEngine engine(m_monitor->window);
    Scheduler& scheduler = engine.scheduler();
    scheduler.runPass();
    QCOMPARE(scheduler.runPass(), 0);
    const QList<QPair<QString, QString>> once = {{u"TCP"_s, kTag}, {u"TCP"_s, kOther}};
    QCOMPARE(m_monitor->started, once);
    QVERIFY(!m_monitor->app().DBResources.inTransaction());
    QCOMPARE(m_monitor->store().workspace().logMessages().filter(u"due checks wait"_s).size(), 1);

    QVERIFY(reader.rollback());
    // The file is free again, but both checks still have no result. The scheduler must remember
    // them by itself, since the failed commit left no mark in the rows.
    QCOMPARE(scheduler.runPass(), 0);
    for (const QString& tag : {kTag, kOther})
        CheckOutput::postResult(tag, 0, 5);
    // The tick drains the queue, and the written results end the scheduler's memory of the running
    // checks. The clock then moves 300 seconds, exactly one period, and both are started again,
    // which makes four starts.
    engine.TimerAutoRefreshUserInterface_Action();
    QCOMPARE(m_monitor->field(kTag, u"LastCheckResult"_s), u"TRUE"_s);
    QCOMPARE(m_monitor->field(kOther, u"LastCheckResult"_s), u"TRUE"_s);
    Clock::advance(300);
    QCOMPARE(scheduler.runPass(), 2);
    QCOMPARE(m_monitor->started.size(), 4);
    QCOMPARE(m_monitor->field(kTag, u"CheckRunningFlag"_s), u"TRUE"_s);
    QCOMPARE(m_monitor->field(kOther, u"CheckRunningFlag"_s), u"TRUE"_s);
}

// The text is added to the trigger's WHEN clause. Empty, it lets the trigger refuse every mark;
// with the IDTag it refuses the second check's mark alone.
void Test_scheduler::unwritableMarkStartsNoCheckTwice_data()
{
    QTest::addColumn<QString>("failing");
    QTest::newRow("every mark") << QString();
    // The first check's mark was written, and is undone with the rest of the slice.
    QTest::newRow("the second mark") << u" AND NEW.IDTag = '%1'"_s.arg(kOther);
}

// Marks that cannot be written (a full disk): every due check starts all the same, in the same
// pass, and no pass starts one again before its result; the episode is said once.
void Test_scheduler::unwritableMarkStartsNoCheckTwice()
{
    QFETCH(QString, failing);
    QVERIFY(m_monitor->addResource(kTag));
    QVERIFY(m_monitor->addResource(kOther));
    Database& db = m_monitor->app().DBResources;
    // The trigger fires only when the flag becomes TRUE, so setting it back to FALSE is still
    // possible. RAISE(ABORT) undoes the one statement and leaves the transaction open, which is
    // how the first mark can exist for a while in the second data row.
    QVERIFY(db.execute(u"CREATE TRIGGER full BEFORE UPDATE OF CheckRunningFlag ON Resources "
                       "WHEN NEW.CheckRunningFlag = 'TRUE'"_s +
                       failing + u" BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"_s));
    // The engine's passes, which hear of the results its drains apply.
    MonitoringEngine engine(m_monitor->window);
    Scheduler& scheduler = engine.scheduler();
    // Unlike a lock held by another program, a refused mark does not delay the checks: both start
    // although neither row ends up marked, and the later passes rely on what the scheduler
    // remembers.
    QCOMPARE(scheduler.runPass(), 2);
    for (int pass = 0; pass < 3; ++pass)
        QCOMPARE(scheduler.runPass(), 0);
    const QList<QPair<QString, QString>> once = {{u"TCP"_s, kTag}, {u"TCP"_s, kOther}};
    QCOMPARE(m_monitor->started, once);
    QCOMPARE(m_monitor->field(kTag, u"CheckRunningFlag"_s), u"FALSE"_s);
    const QStringList log = m_monitor->store().workspace().logMessages();
    // One line for the whole episode, naming the first lost mark.
    const QStringList refused = log.filter(u"running marks cannot be written now"_s);
    QCOMPARE(refused.size(), 1);
    // Both filters must find the same single line, so no further message about a lost mark hides
    // under another wording.
    QCOMPARE(log.filter(u"not written"_s), refused);
    QVERIFY(refused.first().contains(u"disk is full"_s));
    QVERIFY(log.filter(u"due checks wait"_s).isEmpty());

    // Once its result is in, the resource is checked again when it is due.
    QVERIFY(db.execute(u"DROP TRIGGER full"_s));
    CheckOutput::postResult(kTag, 0, 5);
    engine.TimerAutoRefreshUserInterface_Action();
    Clock::advance(300);
    // Only the first resource reported a result. The second is past its period too but still
    // counts as running, so one check starts and not two.
    QCOMPARE(scheduler.runPass(), 1);
    QCOMPARE(m_monitor->started.last(), qMakePair(u"TCP"_s, kTag));
    QCOMPARE(m_monitor->field(kTag, u"CheckRunningFlag"_s), u"TRUE"_s);
    QVERIFY(!m_monitor->store()
                 .workspace()
                 .logMessages()
                 .filter(u"running marks are written again after 1 failed attempts."_s)
                 .isEmpty());
}

// A start that throws ends the slice: the check started before it keeps running without its
// mark, and no pass starts it again before its result.
void Test_scheduler::startThatThrowsStartsNoCheckTwice()
{
    QVERIFY(m_monitor->addResource(kTag));
    QVERIFY(m_monitor->addResource(kOther));
    QStringList started;
    // Stands in for the fixture's starter. It marks the first resource as a working start would
    // and throws for the second, so that a mark already written is there to be undone when the
    // slice ends.
    Scheduler::setCheckStarter([this, &started](const QString&, const QString& idTag) -> bool {
        started.append(idTag);
        if (idTag == kOther)
            throw RuntimeError(u"check exploded"_s);
        return m_monitor->app().DBResources.execute(
            u"UPDATE Resources SET CheckRunningFlag = 'TRUE' WHERE IDTag = ?"_s, {idTag});
    });
    // The exception must reach the caller at each pass. The first resource is started in the first
    // pass only; the second never got under way, so it is tried again every time, which gives the
    // counts 1 and 3.
    for (int pass = 0; pass < 3; ++pass)
        QVERIFY_THROWS_EXCEPTION(RuntimeError, m_monitor->scheduler.runPass());
    QCOMPARE(started.count(kTag), 1);
    QCOMPARE(started.count(kOther), 3);
    // A transaction left open by the exception would keep the file locked and block the next pass.
    QVERIFY(!m_monitor->app().DBResources.inTransaction());
}

// The rows are kept between passes; a commit by another connection makes the next pass read
// them again.
void Test_scheduler::rowWrittenByAnotherConnectionIsReadAgain()
{
    QVERIFY(m_monitor->addResource(kTag));
    QCOMPARE(m_monitor->scheduler.runPass(), 1);
    QCOMPARE(m_monitor->scheduler.runPass(), 0);

    Database other(m_monitor->app().DBResources.file(), StoreFixture::builtInKey());
    QVERIFY(other.connect());
    // Only the file changes here, behind the scheduler's back. Working from its kept rows it would
    // still see the check as running and start nothing; the row has no last check date, so once
    // read again it is due at once.
    QVERIFY(other.execute(u"UPDATE Resources SET CheckRunningFlag = 'FALSE'"_s));
    QCOMPARE(m_monitor->scheduler.runPass(), 1);
    QCOMPARE(m_monitor->started.size(), 2);
}

// A slice starts at least one check; a row paused between two slices is no longer started.
void Test_scheduler::passInSlicesSkipsRowsNoLongerDue()
{
    const QString third = u"2025-03-01 08:00:02...111111"_s;
    for (const QString& tag : {kTag, kOther, third})
        QVERIFY(m_monitor->addResource(tag));

    QVERIFY(m_monitor->scheduler.beginPass());
    // A budget of 0 is spent at once, so the slice ends after its guaranteed single check and the
    // pass stays open for the other two rows.
    QCOMPARE(m_monitor->scheduler.continuePass(0), 1);
    QVERIFY(m_monitor->scheduler.passUnderWay());
    QVERIFY(m_monitor->app().DBResources.execute(
        u"UPDATE Resources SET StatusFlag = 'FALSE' WHERE IDTag = ?"_s, {kOther}));
    // The list of due rows is not trusted across slices: the paused row is looked at again and
    // passed over, and the slice goes on to the third row for its one check. With no row left the
    // pass is finished.
    QCOMPARE(m_monitor->scheduler.continuePass(0), 1);
    QVERIFY(!m_monitor->scheduler.passUnderWay());

    const QList<QPair<QString, QString>> expected = {{u"TCP"_s, kTag}, {u"TCP"_s, third}};
    QCOMPARE(m_monitor->started, expected);
    QCOMPARE(m_monitor->field(kOther, u"CheckRunningFlag"_s), u"FALSE"_s);
}

// Reading every row goes on over several slices, a thousand rows at least in each; a row
// written meanwhile counts as written when the pass decides.
void Test_scheduler::everyRowIsReadInSlices()
{
    Database& db = m_monitor->app().DBResources;
    // One transaction around all the inserts saves a commit for each of the 2100 rows. The tags
    // run from 100000 to 102099, so all are different and have six digits at the end.
    QVERIFY(db.beginTransaction());
    for (int n = 0; n < 2100; ++n)
        QVERIFY(m_monitor->addResource(u"2025-03-01 08:00:00...%1"_s.arg(100000 + n)));
    QVERIFY(db.commit());

    Scheduler& scheduler = m_monitor->scheduler;
    // With a budget of 0 each call reads its minimum of a thousand rows: 1000, then 2000, then the
    // last 100, so only the third call returns true.
    QVERIFY(!scheduler.readRows(0));
    // This row is the sixth and was already read by the first slice. Its change must still count,
    // so the pass starts 2100 - 1 = 2099 checks and not this one.
    QVERIFY(db.execute(u"UPDATE Resources SET StatusFlag = 'FALSE' WHERE IDTag = ?"_s,
                       {u"2025-03-01 08:00:00...100005"_s}));
    QVERIFY(!scheduler.readRows(0));
    QVERIFY(scheduler.readRows(0));
    QCOMPARE(scheduler.runPass(), 2099);
    QVERIFY(!m_monitor->started.contains(qMakePair(u"TCP"_s, u"2025-03-01 08:00:00...100005"_s)));
    // Up to date now: nothing left to read.
    QVERIFY(scheduler.readRows(0));
}

// No GUI application is needed: no window is shown, and the tests call passes and ticks themselves
// instead of waiting for timers.
QTEST_GUILESS_MAIN(Test_scheduler)
#include "tst_scheduler.moc"
