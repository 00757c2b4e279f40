/*
 * Puts monitoring tests in a controlled setting: the clock stands still, the link counts as up,
 * and check starts and notifications are recorded instead of carried out. These hooks are set
 * through static functions, the constructor installing them and the destructor taking them out, so
 * two fixtures must not overlap. What happened is read from the `started` and `sent` lists, while
 * a test fills `results` beforehand to decide how a check ends. The window class logs its refresh
 * calls in order, and the test case class gives each test function a fresh fixture.
 */
#include "support/MonitorFixture.h"

#include "settings/WriteReport.h"

#include "monitor/CheckOutputQueue.h"
#include "monitor/Scheduler.h"
#include "platform/Clock.h"
#include "platform/NetworkState.h"
#include "platform/SqlDate.h"
#include "store/StatisticsWriter.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Turns each delivery into one row of the fixture's `sent`: the method's name, then its arguments
// as text, so that tests can compare plain string lists.
class NotificationRecorder : public Notifications::Delivery
{
public:
    explicit NotificationRecorder(MonitorFixture& fixture) : m_fixture(fixture) {}

    bool PlaySound() override
    {
        m_fixture.sent.append({u"PlaySound"_s});
        return true;
    }
    void Speak(const QString& label, AlertKind kind) override
    {
        m_fixture.sent.append({u"Speak"_s, label, QString::number(alertKindNumber(kind))});
    }
    void ShowPopUp(const QString& text, int autoCloseMs, AlertKind kind) override
    {
        m_fixture.sent.append({u"ShowPopUp"_s, text, QString::number(autoCloseMs),
                               QString::number(alertKindNumber(kind))});
    }
    void SendMail(const QString& recipients, const QString& subject, const QString& body) override
    {
        m_fixture.sent.append({u"SendMail"_s, recipients, subject, body});
    }
    void SendSMS(const QString& recipients, const QString& message,
                 Notifications::SendSMSContinuation then) override
    {
        m_fixture.sent.append({u"SendSMS"_s, recipients, message});
        // Runs before SendSMS returns, with the answer set at that moment. The row is added first,
        // so whatever the continuation delivers comes after it in `sent`.
        if (then)
            then(m_fixture.smsAnswer);
    }
    void CallURL(const QString& url, int port, bool mailFallback, const QString& fallbackRecipients,
                 const QString& fallbackSubject, const QString& fallbackMessage) override
    {
        m_fixture.sent.append({u"CallURL"_s, url, QString::number(port),
                               mailFallback ? u"true"_s : u"false"_s, fallbackRecipients,
                               fallbackSubject, fallbackMessage});
    }

private:
    // Not owned; the fixture's destructor removes this recorder before the fixture is gone.
    MonitorFixture& m_fixture;
};

} // namespace

void RecordingWindow::RefreshWMainAllResources()
{
    // The count is taken before the base class acts, so it shows what was pending when the refresh
    // began.
    calls.append(u"refresh %1"_s.arg(pendingActivity().size()));
    MonitorWindow::RefreshWMainAllResources();
}

void RecordingWindow::RefreshWMainCheckStarted(const QString& idTag)
{
    // Only noted, not passed on to the base class. Two pending entries for resource 7 give
    // `started:7 2`.
    calls.append(u"started:%1 %2"_s.arg(idTag).arg(pendingActivity().size()));
}

MonitorFixture::MonitorFixture()
{
    Clock::setFixedNow(at(u"2025-03-03 10:00:00"_s));
    NetworkState::setLinkOverride(true);
    Notifications::setDelivery(std::make_unique<NotificationRecorder>(*this));
    // Imitates a check in the order started, running flag, result, all within the call.
    Scheduler::setCheckStarter([this](const QString& type, const QString& idTag) {
        started.append({type, idTag});
        CheckOutput::postStarted(idTag);
        reportWrite(
            app().DBResources.execute(
                u"UPDATE Resources SET CheckRunningFlag = 'TRUE' WHERE IDTag = ?"_s, {idTag}),
            app().DBResources, u"FakeCheck"_s, u"running flag of "_s + idTag);
        // Without an entry the check stays open: the flag remains TRUE and no result is posted,
        // though the start still counts as successful.
        if (results.contains(idTag))
            CheckOutput::postResult(idTag, results.value(idTag).first, 153,
                                    results.value(idTag).second);
        return true;
    });
}

MonitorFixture::~MonitorFixture()
{
    // The starter and the recorder both refer to this fixture, so neither may stay installed after
    // it.
    Scheduler::setCheckStarter(nullptr);
    Notifications::setDelivery(nullptr);
    NetworkState::setLinkOverride(std::nullopt);
    Clock::useSystemClock();
}

bool MonitorFixture::addResource(const QString& idTag, const Record& fields)
{
    Record record = {
        {u"Label"_s, u"Web server"_s},
        {u"StatusFlag"_s, u"TRUE"_s},
        {u"CheckRunningFlag"_s, u"FALSE"_s},
        {u"ConnectionType"_s, u"TCP"_s},
        {u"Address"_s, u"10.0.0.5"_s},
        {u"CheckPeriod"_s, u"300000"_s},
        {u"CheckThresholdValue"_s, u"1"_s},
        {u"RepeatAlertDuringDowntime"_s, u"FALSE"_s},
        {u"ShorterDelayDuringDowntime"_s, u"FALSE"_s},
        {u"AlertWhenBackAvailable"_s, u"FALSE"_s},
        {u"Timeout"_s, u"30000"_s},
        {u"CheckWeekdays"_s,
         u"00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|"
         "00:00-24:00"_s},
        {u"DailyMaintenance"_s, QString()},
        {u"LocalNotifications"_s, QString()},
        {u"RemoteNotifications"_s, QString()},
        {u"ConsecutiveFailedChecks"_s, QString()},
        {u"LastCheckDate"_s, QString::fromLatin1(SqlDate::NeverChecked)},
    };
    // A given field replaces the default of the same name in place, so no column is named twice;
    // others are appended. Passing Timeout as 5000 leaves one Timeout entry, no longer 30000.
    for (const auto& [name, value] : fields) {
        const auto same = std::find_if(record.begin(), record.end(),
                                       [&](const auto& entry) { return entry.first == name; });
        if (same == record.end())
            record.append({name, value});
        else
            same->second = value;
    }
    return m_store.addResource(idTag, record);
}

QString MonitorFixture::field(const QString& idTag, const QString& column)
{
    return m_store.resourceField(idTag, column);
}

QStringList MonitorFixture::statistics(const QString& idTag, const QString& day)
{
    // Read as the program's own readers read it: with the results still pending folded in.
    StatisticsWriter::ofWorkspace().settle(idTag);
    // The record's key joins day and resource, as in `2025-03-03|7`. The result holds the six
    // columns in the order selected, or is empty when there is no such row.
    const auto rows =
        StoreFixture::rows(app().DBResourcesStats,
                           u"SELECT ChecksTotal, ChecksSuccesses, ChecksErrors, ChecksFatalErrors, "
                           "ChecksFatalErrorHours, RawLogs FROM Statistics WHERE RecordID = ? AND "
                           "LogDate = ? AND Resource = ?"_s,
                           {day + QLatin1Char('|') + idTag, day, idTag});
    return rows.isEmpty() ? QStringList() : rows.first();
}

QDateTime MonitorFixture::at(const QString& sqlDateTime)
{
    // The text must be a date and time that SqlDate can parse, as the result is dereferenced
    // without a check.
    return *SqlDate::parseDateTime(sqlDateTime);
}

void MonitorTestCase::init()
{
    m_monitor = std::make_unique<MonitorFixture>();
    QVERIFY(m_monitor->isReady());
}

void MonitorTestCase::cleanup()
{
    // Needed before the next init(): make_unique builds the new fixture before the assignment
    // destroys an old one, whose destructor would then remove the hooks just installed.
    m_monitor.reset();
}
