#include "MonitorFixture.h"

#include "monitor/CheckOutputQueue.h"
#include "monitor/Scheduler.h"
#include "platform/Clock.h"
#include "platform/NetworkState.h"
#include "platform/SqlDate.h"

#include <QtTest>

namespace {

// Every entry starts with the method name, followed by the arguments as text in parameter order.
// Tests pick arguments by index, so the order matters: index 2 is the kind for Speak but the
// auto-close time for ShowPopUp.
class NotificationRecorder : public Notifications::Delivery
{
public:
    explicit NotificationRecorder(MonitorFixture& fixture) : m_fixture(fixture) {}

    bool PlaySound() override
    {
        m_fixture.sent.append({QStringLiteral("PlaySound")});
        return true;
    }
    void Speak(const QString& label, int kind) override
    {
        m_fixture.sent.append({QStringLiteral("Speak"), label, QString::number(kind)});
    }
    void ShowPopUp(const QString& text, int autoCloseMs, int kind) override
    {
        m_fixture.sent.append({QStringLiteral("ShowPopUp"), text, QString::number(autoCloseMs),
                               QString::number(kind)});
    }
    void SendMail(const QString& recipients, const QString& subject, const QString& body) override
    {
        m_fixture.sent.append({QStringLiteral("SendMail"), recipients, subject, body});
    }
    Notifications::SendSMSResult SendSMS(const QString& recipients, const QString& message) override
    {
        m_fixture.sent.append({QStringLiteral("SendSMS"), recipients, message});
        // A test has to set smsAnswer before it processes the result that raises the alert.
        return m_fixture.smsAnswer;
    }
    void CallURL(const QString& url, int port, bool mailFallback, const QString& fallbackRecipients,
                 const QString& fallbackSubject, const QString& fallbackMessage) override
    {
        m_fixture.sent.append({QStringLiteral("CallURL"), url, QString::number(port),
                               mailFallback ? QStringLiteral("true") : QStringLiteral("false"),
                               fallbackRecipients, fallbackSubject, fallbackMessage});
    }

private:
    MonitorFixture& m_fixture;
};

} // namespace

void RecordingWindow::RefreshWMainAllResources()
{
    // The size is taken before the base class runs, so the entry shows the contents as the refresh
    // found them.
    calls.append(QStringLiteral("refresh %1").arg(OverallStatsContents.size()));
    MonitorWindow::RefreshWMainAllResources();
}

void RecordingWindow::RefreshWMainCheckStarted(const QString& idTag)
{
    // Recorded only; unlike the refresh above, the call is not passed on to MonitorWindow.
    calls.append(QStringLiteral("started:%1 %2").arg(idTag).arg(OverallStatsContents.size()));
}

MonitorFixture::MonitorFixture()
{
    Clock::setFixedNow(at(QStringLiteral("2025-03-03 10:00:00")));
    NetworkState::setLinkOverride(true);
    Notifications::setDelivery(std::make_unique<NotificationRecorder>(*this));
    // Plays a check without running one: the start is posted first, then the row is marked as
    // running, then a result follows if the test scripted one for this tag. Without an entry in
    // results the check stays open, which is how a test gets a check that does not finish.
    Scheduler::setCheckStarter([this](const QString& type, const QString& idTag) {
        started.append({type, idTag});
        CheckOutput::postStarted(idTag);
        app().DBResources.execute(
            QStringLiteral("UPDATE Resources SET CheckRunningFlag = 'TRUE' WHERE IDTag = ?"),
            {idTag});
        if (results.contains(idTag))
            CheckOutput::postResult(idTag, results.value(idTag).first, 153,
                                    results.value(idTag).second);
        return true;
    });
}

MonitorFixture::~MonitorFixture()
{
    // The starter and the recorder both point into this fixture, so they are removed here, while
    // its members still exist.
    Scheduler::setCheckStarter(nullptr);
    Notifications::setDelivery(nullptr);
    NetworkState::setLinkOverride(std::nullopt);
    Clock::useSystemClock();
}

bool MonitorFixture::addResource(const QString& idTag, const Record& fields)
{
    Record record = {
        {QStringLiteral("Label"), QStringLiteral("Web server")},
        {QStringLiteral("StatusFlag"), QStringLiteral("TRUE")},
        {QStringLiteral("CheckRunningFlag"), QStringLiteral("FALSE")},
        {QStringLiteral("ConnectionType"), QStringLiteral("TCP")},
        {QStringLiteral("Address"), QStringLiteral("10.0.0.5")},
        {QStringLiteral("CheckPeriod"), QStringLiteral("300000")},
        {QStringLiteral("CheckThresholdValue"), QStringLiteral("1")},
        {QStringLiteral("RepeatAlertDuringDowntime"), QStringLiteral("FALSE")},
        {QStringLiteral("ShorterDelayDuringDowntime"), QStringLiteral("FALSE")},
        {QStringLiteral("AlertWhenBackAvailable"), QStringLiteral("FALSE")},
        {QStringLiteral("Timeout"), QStringLiteral("30000")},
        {QStringLiteral("CheckWeekdays"),
         QStringLiteral("00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|"
                        "00:00-24:00")},
        {QStringLiteral("DailyMaintenance"), QString()},
        {QStringLiteral("LocalNotifications"), QString()},
        {QStringLiteral("RemoteNotifications"), QString()},
        {QStringLiteral("ConsecutiveFailedChecks"), QString()},
        {QStringLiteral("LastCheckDate"), QString::fromLatin1(SqlDate::NeverChecked)},
    };
    // A given field replaces the default of the same name, so each column appears once:
    // CheckThresholdValue "2" overwrites the "1" above. Other names are appended, and if a name is
    // given twice the last value wins.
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
    // The list follows the SELECT: 0 total, 1 successes, 2 errors, 3 fatal errors, 4 fatal hours,
    // 5 raw log. RecordID is the day, a bar and the tag. A day without a row gives an empty list,
    // so callers that index into it need a processed result first.
    const auto rows = StoreFixture::rows(
        app().DBResourcesStats,
        QStringLiteral("SELECT ChecksTotal, ChecksSuccesses, ChecksErrors, ChecksFatalErrors, "
                       "ChecksFatalErrorHours, RawLogs FROM Statistics WHERE RecordID = ? AND "
                       "LogDate = ? AND Resource = ?"),
        {day + QLatin1Char('|') + idTag, day, idTag});
    return rows.isEmpty() ? QStringList() : rows.first();
}

QDateTime MonitorFixture::at(const QString& sqlDateTime)
{
    // The text must be a date and time that SqlDate can parse, as the result is dereferenced
    // directly.
    return *SqlDate::parseDateTime(sqlDateTime);
}

void MonitorTestCase::init()
{
    // Qt Test calls init before every test function and every data row, so no rows or recorded
    // calls carry over.
    m_monitor = std::make_unique<MonitorFixture>();
    QVERIFY(m_monitor->isReady());
}

void MonitorTestCase::cleanup()
{
    // The reset has to happen here and not through the assignment in init: that would build the
    // new fixture first and then destroy the old one, whose destructor would remove the hooks just
    // installed.
    m_monitor.reset();
}
