/*
 * Checks what one check result leaves behind: the columns of the resource row, the statistics row
 * of the day, the line for the activity view and the window's changed mark. Each test prepares a
 * row, calls ProcessCheckResults with a code, a duration and a message, and reads the traces back
 * through the fixture. Code 0 is a success and any other code used here is a failure. Tests that
 * depend on the time move the fixture's clock before the call, because the result is dated by that
 * clock.
 */
#include "support/MonitorFixture.h"

#include "monitor/CheckResults.h"
#include "platform/Clock.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"2025-03-01 08:00:00...123456"_s;
// Must be the day of the fixture's fixed clock, since statistics are stored by day.
const QString kToday = u"2025-03-03"_s;

} // namespace

class Test_checkresults : public MonitorTestCase
{
    Q_OBJECT

private slots:
    void firstSuccessOfTheDay();
    void secondResultAppendsToTheDay();
    void resultAfterMidnightCountsForTheNewDay();
    void failureCounting_data();
    void failureCounting();
    void fatalHoursAreListedInOrder();
    void recordedDuration_data();
    void recordedDuration();
    void checkNowRequestIsConsumed_data();
    void checkNowRequestIsConsumed();
    void activityLine_data();
    void activityLine();
    void hugeTextsAreCutInTheActivityLine();
    void lineEndsStayInTheActivityLine();
    void unknownResourceChangesNothing();
    void statisticsCountersSaturate();

private:
    // Reads the store on each call, so it shows the state after the latest result.
    QString column(const QString& name) { return m_monitor->field(kTag, name); }
};

void Test_checkresults::firstSuccessOfTheDay()
{
    // The row starts as running and with an old message, so the test can see that a success resets
    // both.
    QVERIFY(m_monitor->addResource(
        kTag, {{u"CheckRunningFlag"_s, u"TRUE"_s}, {u"LastCheckErrorMessage"_s, u"old"_s}}));
    GlobalFunctions::ProcessCheckResults(kTag, 0, 153, QString());

    QCOMPARE(column(u"StatusFlag"_s), u"TRUE"_s);
    QCOMPARE(column(u"CheckRunningFlag"_s), u"FALSE"_s);
    QCOMPARE(column(u"LastCheckResult"_s), u"TRUE"_s);
    QCOMPARE(column(u"LastCheckErrorMessage"_s), QString());
    QCOMPARE(column(u"LastCheckDuration"_s), u"153"_s);
    QCOMPARE(column(u"FatalErrorNotifiedFlag"_s), u"FALSE"_s);
    QCOMPARE(column(u"ConsecutiveFailedChecks"_s), u"0"_s);
    QCOMPARE(column(u"LastCheckDate"_s), u"2025-03-03 10:00:00"_s);
    // A log entry holds the time, 1 for success or 0 for failure, and the duration, and is closed
    // by a bar.
    QCOMPARE(m_monitor->statistics(kTag, kToday),
             QStringList({u"1"_s, u"1"_s, u"0"_s, u"0"_s, u""_s, u"2025-03-03 10:00:00,1,153|"_s}));
    QVERIFY(m_monitor->window.resourcesChanged());
}

void Test_checkresults::secondResultAppendsToTheDay()
{
    // Threshold 3 keeps the one failure below it, so it counts as an error but not as a fatal one.
    QVERIFY(m_monitor->addResource(kTag, {{u"CheckThresholdValue"_s, u"3"_s}}));
    GlobalFunctions::ProcessCheckResults(kTag, 0, 184, QString());
    // 629 seconds are 10 minutes and 29 seconds, so the second entry is dated 10:10:29.
    Clock::advance(629);
    GlobalFunctions::ProcessCheckResults(kTag, 1, 31000, u"refused"_s);

    // Entries are joined by a line feed, with none after the last. The failure took 31000 but is
    // logged with 30000, the resource's time-out.
    QCOMPARE(m_monitor->statistics(kTag, kToday),
             QStringList({u"2"_s, u"1"_s, u"1"_s, u"0"_s, u""_s,
                          u"2025-03-03 10:00:00,1,184|\n2025-03-03 10:10:29,0,30000|"_s}));
    QCOMPARE(column(u"LastCheckErrorMessage"_s), u"refused"_s);
    QCOMPARE(column(u"LastCheckResult"_s), u"FALSE"_s);
}

void Test_checkresults::resultAfterMidnightCountsForTheNewDay()
{
    QVERIFY(m_monitor->addResource(kTag));
    // Gives the previous day a row of its own, so that a result added to the wrong day would show.
    QVERIFY(m_monitor->store().addStatistics(kTag, u"2025-03-02"_s));
    // The clock at processing decides the day; the duration of 5000 does not move the result back
    // before midnight.
    Clock::setFixedNow(MonitorFixture::at(u"2025-03-03 00:00:03"_s));
    GlobalFunctions::ProcessCheckResults(kTag, 0, 5000, QString());

    QCOMPARE(
        m_monitor->statistics(kTag, kToday),
        QStringList({u"1"_s, u"1"_s, u"0"_s, u"0"_s, u""_s, u"2025-03-03 00:00:03,1,5000|"_s}));
    // Would read 2 if the result had been added to the older row.
    QCOMPARE(m_monitor->statistics(kTag, u"2025-03-02"_s).first(), u"1"_s);
}

void Test_checkresults::failureCounting_data()
{
    // The first three columns are stored in the row before the run, codes are the results, and the
    // last three are what must be found afterwards.
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("notified");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("newCount");
    QTest::addColumn<QString>("newNotified");
    QTest::addColumn<QString>("fatalErrors");

    QTest::newRow("threshold 1, first failure is fatal") << "1"
                                                         << ""
                                                         << "" << QList<int>{1} << "1"
                                                         << "TRUE"
                                                         << "1";
    // Codes 1 and 2 both count as failures. Two of them stay below three, so nothing is fatal yet.
    QTest::newRow("threshold 3, two failures") << "3"
                                               << ""
                                               << "" << QList<int>{1, 2} << "2"
                                               << "FALSE"
                                               << "0";
    // Every failure from the threshold on is fatal, not just the one that reaches it: the third
    // and the fourth give 2.
    QTest::newRow("threshold 3, four failures") << "3"
                                                << ""
                                                << "" << QList<int>{1, 1, 1, 1} << "4"
                                                << "TRUE"
                                                << "2";
    // A success sets the count from 5 to 0 and clears the flag.
    QTest::newRow("success ends the run") << "2"
                                          << "5"
                                          << "TRUE" << QList<int>{0} << "0"
                                          << "FALSE"
                                          << "0";
    // After a save the count is empty while the flag may still be set.
    QTest::newRow("saved while down, below threshold") << "3"
                                                       << ""
                                                       << "TRUE" << QList<int>{1} << "1"
                                                       << "FALSE"
                                                       << "0";
    // The largest count stays the largest instead of wrapping below every threshold.
    QTest::newRow("count at the largest number stays there")
        << "3"
        << "2147483647"
        << "TRUE" << QList<int>{1, 1} << "2147483647"
        << "TRUE"
        << "2";
    // 99999999999 does not fit into 32 bits. It is read as 2147483647, stays there after the
    // failure and is past the threshold of 3, so the failure is fatal.
    QTest::newRow("count beyond the range reads as the largest")
        << "3"
        << "99999999999"
        << "TRUE" << QList<int>{1} << "2147483647"
        << "TRUE"
        << "1";
    // With a threshold of 0 the first failure already reaches it. Code 7 shows that failure does
    // not depend on a particular number.
    QTest::newRow("empty threshold counts as 0") << ""
                                                 << ""
                                                 << "" << QList<int>{7} << "1"
                                                 << "TRUE"
                                                 << "1";
}

void Test_checkresults::failureCounting()
{
    QFETCH(QString, threshold);
    QFETCH(QString, count);
    QFETCH(QString, notified);
    QFETCH(QList<int>, codes);
    QFETCH(QString, newCount);
    QFETCH(QString, newNotified);
    QFETCH(QString, fatalErrors);

    QVERIFY(m_monitor->addResource(kTag, {{u"CheckThresholdValue"_s, threshold},
                                          {u"ConsecutiveFailedChecks"_s, count},
                                          {u"FatalErrorNotifiedFlag"_s, notified}}));
    for (int code : codes)
        GlobalFunctions::ProcessCheckResults(kTag, code, 100, QString());

    QCOMPARE(column(u"ConsecutiveFailedChecks"_s), newCount);
    QCOMPARE(column(u"FatalErrorNotifiedFlag"_s), newNotified);
    // Index 3 is ChecksFatalErrors. The row exists because every data row processes at least one
    // result.
    QCOMPARE(m_monitor->statistics(kTag, kToday).at(3), fatalErrors);
}

void Test_checkresults::fatalHoursAreListedInOrder()
{
    QVERIFY(m_monitor->addResource(kTag, {{u"CheckThresholdValue"_s, u"2"_s}}));
    // Sets an absolute time, here two minutes before the fixture's start, so that the run crosses
    // a full hour.
    Clock::setFixedNow(MonitorFixture::at(u"2025-03-03 09:58:00"_s));
    GlobalFunctions::ProcessCheckResults(kTag, 1, 100, QString()); // below the threshold
    Clock::setFixedNow(MonitorFixture::at(u"2025-03-03 09:59:00"_s));
    GlobalFunctions::ProcessCheckResults(kTag, 1, 100, QString());
    Clock::setFixedNow(MonitorFixture::at(u"2025-03-03 10:01:00"_s));
    GlobalFunctions::ProcessCheckResults(kTag, 1, 100, QString());

    const QStringList stats = m_monitor->statistics(kTag, kToday);
    // All three are errors, but only the last two are fatal, one in hour 09 and one in hour 10.
    // Each hour has two digits and a comma after it, even the last. mid(0, 5) leaves out the raw
    // log.
    QCOMPARE(stats.mid(0, 5), QStringList({u"3"_s, u"0"_s, u"3"_s, u"2"_s, u"09,10,"_s}));
}

void Test_checkresults::recordedDuration_data()
{
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("recorded");

    // For code 1 the time-out is the upper limit of what is recorded: 45000 becomes 30000, while a
    // value equal to the limit stays.
    QTest::newRow("time-out capped") << "30000" << 1 << 45000.0 << "30000";
    QTest::newRow("time-out within limit") << "30000" << 1 << 30000.0 << "30000";
    // A negative duration is recorded as the full time-out, not as 0.
    QTest::newRow("negative capped") << "30000" << 1 << -5.0 << "30000";
    // An empty time-out reads as 0, which caps every duration to 0.
    QTest::newRow("empty time-out") << "" << 1 << 45000.0 << "0";
    // Too large to convert: the largest limit, so nothing is capped; nonsense: the default.
    QTest::newRow("time-out beyond 32 bits") << "99999999999" << 1 << 45000.0 << "45000";
    QTest::newRow("nonsense time-out") << "abc" << 1 << 45000.0 << "30000";
    // Codes 2 and 0 keep 45000 although the limit is 30000, unlike code 1 above.
    QTest::newRow("ping without answer") << "30000" << 2 << 45000.0 << "45000";
    QTest::newRow("success keeps its time") << "30000" << 0 << 45000.0 << "45000";
    // The fraction is dropped and not rounded, otherwise 153.9 would become 154.
    QTest::newRow("fraction cut off") << "30000" << 0 << 153.9 << "153";
}

void Test_checkresults::recordedDuration()
{
    QFETCH(QString, timeout);
    QFETCH(int, code);
    QFETCH(double, duration);
    QFETCH(QString, recorded);

    QVERIFY(m_monitor->addResource(kTag, {{u"Timeout"_s, timeout}}));
    GlobalFunctions::ProcessCheckResults(kTag, code, duration, QString());

    QCOMPARE(column(u"LastCheckDuration"_s), recorded);
    // The log must agree with the column. The comma in front makes the match cover the whole
    // number, so 130000 would not pass for 30000.
    QVERIFY(m_monitor->statistics(kTag, kToday)
                .last()
                .endsWith(QLatin1Char(',') + recorded + QLatin1Char('|')));
}

void Test_checkresults::checkNowRequestIsConsumed_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("after");

    // The suffix asks for one check out of turn. The result removes it and leaves the monitoring
    // state in front of it as it was.
    QTest::newRow("monitored") << "TRUE_DONEXT"
                               << "TRUE";
    QTest::newRow("paused") << "FALSE_DONEXT"
                            << "FALSE";
    // Without a request there is nothing to remove, and the result must not switch monitoring back
    // on.
    QTest::newRow("paused while running") << "FALSE"
                                          << "FALSE";
}

void Test_checkresults::checkNowRequestIsConsumed()
{
    QFETCH(QString, status);
    QFETCH(QString, after);

    // Sound is the only channel and the default threshold is 1, so the one failure shows up as
    // exactly one entry in sent.
    QVERIFY(m_monitor->addResource(
        kTag, {{u"StatusFlag"_s, status}, {u"LocalNotifications"_s, u"sound"_s}}));
    GlobalFunctions::ProcessCheckResults(kTag, 1, 100, QString());

    QCOMPARE(column(u"StatusFlag"_s), after);
    // Counted and alerted all the same.
    QCOMPARE(m_monitor->statistics(kTag, kToday).first(), u"1"_s);
    QCOMPARE(m_monitor->sent, QList<QStringList>({{u"PlaySound"_s}}));
}

void Test_checkresults::activityLine_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");

    QTest::newRow("success") << 0 << ""
                             << "2025-03-03 10:00:00... Web server \u2192 Online";
    QTest::newRow("failure with message")
        << 1 << "Server not found"
        << "2025-03-03 10:00:00... Web server \u2192 Offline | Server not found";
    // Without a message the line ends after the state, with no bar left over.
    QTest::newRow("failure without message") << 2 << ""
                                             << "2025-03-03 10:00:00... Web server \u2192 Offline";
}

void Test_checkresults::activityLine()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, line);

    QVERIFY(m_monitor->addResource(kTag));
    GlobalFunctions::ProcessCheckResults(kTag, code, 10, message);
    // Comparing the whole list also proves that one result adds one line.
    QCOMPARE(m_monitor->window.pendingActivity(), QStringList{line});
}

void Test_checkresults::hugeTextsAreCutInTheActivityLine()
{
    // Each text is over a million characters long, so either one left uncut would break the limit
    // checked below.
    const QString label = u"Label "_s + QString(1024 * 1024, QLatin1Char('l'));
    const QString message = u"Message "_s + QString(1024 * 1024, QLatin1Char('m'));
    QVERIFY(m_monitor->addResource(kTag, {{u"Label"_s, label}}));
    GlobalFunctions::ProcessCheckResults(kTag, 1, 10, message);

    // The view gets a line of sensible length that still says what happened.
    const QStringList lines = m_monitor->window.pendingActivity();
    QCOMPARE(lines.size(), 1);
    // The limit covers the whole line: time, label, state and message together.
    QVERIFY(lines.first().size() <= 1100);
    // Both texts are cut at their end, so their beginnings must still be readable.
    QVERIFY(lines.first().contains(u"Label lll"_s));
    QVERIFY(lines.first().contains(u"\u2192 Offline | Message mmm"_s));
    // The row keeps the full text.
    QCOMPARE(column(u"LastCheckErrorMessage"_s), message);
}

// One result, one line of the view: a label or a message cannot start a line of its own.
void Test_checkresults::lineEndsStayInTheActivityLine()
{
    QVERIFY(m_monitor->addResource(kTag, {{u"Label"_s, u"Web\nserver"_s}}));
    // Carriage return with line feed, and U+2028, the Unicode line separator, all of which a view
    // could take as the end of a line.
    GlobalFunctions::ProcessCheckResults(
        kTag, 1, 10, u"refused\r\n2026-12-14 12:00:00... Forged \u2192 Online\u2028x"_s);
    // Each such character becomes one space: the line feed in the label gives one, the pair after
    // "refused" gives two, and U+2028 gives one before the x.
    QCOMPARE(m_monitor->window.pendingActivity(),
             QStringList{u"2025-03-03 10:00:00... Web server \u2192 Offline | refused  2026-12-14 "
                         "12:00:00... Forged \u2192 Online x"_s});
}

void Test_checkresults::unknownResourceChangesNothing()
{
    QVERIFY(m_monitor->addResource(kTag));
    // The tag differs from the stored one in its last digits, so no row matches.
    GlobalFunctions::ProcessCheckResults(u"2025-03-01 08:00:00...000000"_s, 1, 10, u"gone"_s);

    QVERIFY(m_monitor->window.pendingActivity().isEmpty());
    QVERIFY(!m_monitor->window.resourcesChanged());
    QVERIFY(StoreFixture::rows(m_monitor->app().DBResourcesStats, u"SELECT * FROM Statistics"_s)
                .isEmpty());
    // The date the fixture gives to a resource that was never checked; the stored row has not been
    // touched.
    QCOMPARE(column(u"LastCheckDate"_s), u"1977-09-01 12:30:00"_s);
}

void Test_checkresults::statisticsCountersSaturate()
{
    QVERIFY(m_monitor->addResource(kTag));
    // The first failure creates the day's row, which the UPDATE below needs.
    GlobalFunctions::ProcessCheckResults(kTag, 1, 100, QString());
    QCOMPARE(m_monitor->statistics(kTag, kToday).value(0), u"1"_s);
    const QString largest = u"2147483647"_s;
    // No WHERE is needed, as this is the only statistics row.
    QVERIFY(m_monitor->app().DBResourcesStats.execute(
        u"UPDATE Statistics SET ChecksTotal = ?, ChecksErrors = ?, ChecksFatalErrors = ?"_s,
        {largest, largest, largest}));
    // A failure at threshold 1 raises all three counters at once, each already at 2147483647, the
    // largest signed 32-bit number. They must stay there instead of wrapping to a negative value.
    GlobalFunctions::ProcessCheckResults(kTag, 1, 100, QString());
    const QStringList stats = m_monitor->statistics(kTag, kToday);
    QCOMPARE(stats.at(0), largest);
    QCOMPARE(stats.at(2), largest);
    QCOMPARE(stats.at(3), largest);
}

QTEST_GUILESS_MAIN(Test_checkresults)
#include "tst_checkresults.moc"
