#include "monitor/MonitoringEngine.h"

#include "core/AppState.h"
#include "monitor/CheckOutputQueue.h"
#include "monitor/MonitorWindow.h"
#include "monitor/NetworkRecovery.h"
#include "monitor/Scheduler.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/SqlDate.h"
#include "platform/TimerRearm.h"
#include "settings/ConfigKeys.h"
#include "settings/MyLog.h"
#include "settings/MyStaticBasisTools.h"
#include "texts/Texts.h"

#include <QScopeGuard>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCheckPeriodMs = 1000;
// How long after a whole second of the clock the check tick comes. Stored dates carry whole
// seconds, so rows fall due at whole seconds: a tick just after one starts them at once instead
// of wherever in the second the tick happens to fall. Far enough after it that a coarse timer,
// which may come a twentieth of its interval early, still comes after it.
constexpr int kAfterWholeSecondMs = 60;
constexpr int kRefreshPeriodMs = 500;
// The platform's line end, as in the log.
const QChar kLineEnd = QLatin1Char('\n');

} // namespace

MonitoringEngine::MonitoringEngine(MonitorWindow& window, QObject* parent)
    : QObject(parent), m_window(window), m_turn(new QTimer(this)), m_foldSlice(new QTimer(this))
{
    for (QTimer* slice : {m_turn, m_foldSlice}) {
        slice->setSingleShot(true);
        slice->setInterval(0);
    }
    connect(m_turn, &QTimer::timeout, this, &MonitoringEngine::takeTurn);
    connect(m_foldSlice, &QTimer::timeout, this, [this] {
        // Results that came meanwhile go first.
        if (!m_monitoring || m_drainPending || drainWanted())
            return;
        runGuarded(
            [this] {
                StatisticsWriter writer = StatisticsWriter::ofWorkspace();
                m_folding.step(writer, kFoldSliceMs);
            },
            m_refreshErrors);
    });
}

void MonitoringEngine::attachTimers(QTimer* checks, QTimer* refresh)
{
    m_checks = checks;
    m_refresh = refresh;
    m_checks->setInterval(kCheckPeriodMs);
    m_refresh->setInterval(kRefreshPeriodMs);
    connect(m_checks, &QTimer::timeout, this,
            [this] { runTick(m_checks, &MonitoringEngine::checkTick, m_checkErrors); });
    connect(m_refresh, &QTimer::timeout, this, [this] {
        runTick(m_refresh, &MonitoringEngine::TimerAutoRefreshUserInterface_Action,
                m_refreshErrors);
    });
}

void MonitoringEngine::runTick(QTimer* timer, void (MonitoringEngine::*action)(),
                               FailureEpisode& errors)
{
    // Re-armed however the action ends: an error inside one tick never stops monitoring. The
    // window may have closed during the tick (a quit chosen in an error window).
    const TimerRearm rearm(timer, [this] { return m_monitoring; });
    runGuarded([&] { (this->*action)(); }, errors);
}

void MonitoringEngine::runGuarded(const std::function<void()>& action, FailureEpisode& errors)
{
    // An error that comes back on every tick is reported when it first appears, and its end
    // once it stops, not twice a second.
    QString message;
    try {
        action();
        if (const int ticks = errors.recover())
            MyLog::Write(MyLog::Info, u"Monitoring: the error of the last "_s +
                                          QString::number(ticks) + u" ticks has ended."_s);
        return;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
    }
    if (errors.fail())
        Guard::reportUnhandled(message);
}

void MonitoringEngine::windowOpened()
{
    m_window.RefreshWMainAllResources();
    const bool reliable = Config::readBool(ConfigKey::ReliableWANCheck);
    const bool linkDown = MyStaticBasisTools::NetworkCheck(reliable) == -1;
    const QDateTime now = Clock::now();
    // A start that could not open its databases (a full disk at the first start) is not ready.
    const bool usable = AppState::current().DBResources.isConnected();
    m_window.setActivityBackground(linkDown || !usable ? MonitorWindow::kOutageColour
                                                       : MonitorWindow::kReadyColour);
    m_window.appendActivity(usable ? SayProject::OverallStatsReadyToUse()
                                   : SayProject::OverallStatsDatabasesUnusable(),
                            now);
    if (linkDown)
        m_window.appendActivity(SayProject::OverallStatsNetworkConnectionUnavailable(), now);
    QVariantMap& exchange = AppState::current().DataExchange;
    exchange.insert(ExchangeKey::NetworkStatus, !linkDown);
    // The recovery notice reports the outage from its start, also one found at opening.
    if (linkDown)
        exchange.insert(ExchangeKey::LastNetworkOutageStartDate, SqlDate::dateTime(now));

    setMonitoring(true);
}

void MonitoringEngine::windowClosed()
{
    setMonitoring(false);
}

void MonitoringEngine::suspend()
{
    m_suspended = m_monitoring;
    setMonitoring(false);
}

void MonitoringEngine::resume()
{
    if (m_suspended)
        setMonitoring(true);
    m_suspended = false;
}

void MonitoringEngine::setMonitoring(bool on)
{
    m_monitoring = on;
    for (QTimer* timer : {m_checks, m_refresh}) {
        if (timer && on)
            timer->start();
        else if (timer)
            timer->stop();
    }
}

void MonitoringEngine::checkTick()
{
    // The next tick, counted from the re-arming at the end of this one.
    const auto nextTick = qScopeGuard([this] {
        if (m_checks)
            m_checks->setInterval(kCheckPeriodMs + kAfterWholeSecondMs -
                                  Clock::now().time().msec());
    });
    const QDateTime now = Clock::now();
    const bool linkUp = MyStaticBasisTools::NetworkCheck(false) != -1;
    QVariantMap& exchange = AppState::current().DataExchange;
    const bool knownUp = exchange.value(ExchangeKey::NetworkStatus, true).toBool();

    if (!linkUp) {
        // While the workstation is offline no resource is checked, so none raises a false alarm.
        if (knownUp) {
            m_window.setActivityBackground(MonitorWindow::kOutageColour);
            m_window.appendActivity(SayProject::OverallStatsNetworkConnectionUnavailable(), now);
            exchange.insert(ExchangeKey::NetworkStatus, false);
            exchange.insert(ExchangeKey::LastNetworkOutageStartDate, SqlDate::dateTime(now));
        }
        return;
    }
    if (!knownUp) {
        m_window.setActivityBackground(MonitorWindow::kReadyColour);
        m_window.appendActivity(SayProject::OverallStatsNetworkConnectionRestored(), now);
        exchange.insert(ExchangeKey::NetworkStatus, true);
        exchange.insert(ExchangeKey::LastNetworkOutageEndDate, SqlDate::dateTime(now));
        if (Config::readBool(ConfigKey::NetworkRecoveryNotificationEMail) ||
            Config::readBool(ConfigKey::NetworkRecoveryNotificationSMS))
            startRecoveryNotice();
    }

    if (m_passRunning) {
        m_passMissed = true;
        return;
    }
    m_passRunning = true;
    m_passDecided = false;
    // The first slice runs in this tick; an error in it ends the pass like one in the tick.
    auto passEnd = qScopeGuard([this] { endPass(); });
    if (!passSlice(kStartSliceMs))
        return;
    passEnd.dismiss();
    continuePassSoon();
}

bool MonitoringEngine::passSlice(int sliceMs)
{
    if (!m_passDecided) {
        // Reading every row (at the first pass, or after changes that cannot be named) goes on
        // over several slices; the due list is made once all are read.
        if (!m_scheduler.readRows(sliceMs))
            return true;
        m_passDecided = true;
        if (!m_scheduler.beginPass(Scheduler::Rows::UpToDate))
            return false;
    }
    m_scheduler.continuePass(sliceMs);
    return m_scheduler.passUnderWay();
}

void MonitoringEngine::takeTurn()
{
    // Each turn commits once: while both wait, starting checks and applying results alternate.
    if (m_passPending && !(m_drainPending && m_lastTurnStarted)) {
        m_passPending = false;
        m_lastTurnStarted = true;
        continuePass();
    } else if (m_drainPending) {
        m_drainPending = false;
        m_lastTurnStarted = false;
        if (m_monitoring && drainWanted()) {
            bool done = true;
            runGuarded([this, &done] { done = drain(kTurnMs); }, m_refreshErrors);
            // The list and the activity view follow at the next tick.
            if (!done)
                continueDrainSoon();
        }
    }
    if (m_passPending || m_drainPending)
        m_turn->start();
}

void MonitoringEngine::continuePass()
{
    // Ends the pass however the slice ends; an error leaves the rest for the next pass.
    auto passEnd = qScopeGuard([this] { endPass(); });
    // The window has closed meanwhile: no check starts any more.
    if (!m_passRunning || !m_monitoring)
        return;
    bool more = false;
    runGuarded([this, &more] { more = passSlice(kTurnMs); }, m_checkErrors);
    if (!m_monitoring || !more)
        return;
    passEnd.dismiss();
    continuePassSoon();
}

void MonitoringEngine::continuePassSoon()
{
    m_passPending = true;
    m_turn->start();
}

void MonitoringEngine::continueDrainSoon()
{
    if (m_drainPending)
        return;
    m_drainPending = true;
    m_turn->start();
}

bool MonitoringEngine::drainWanted()
{
    const AppState& app = AppState::current();
    return !app.CheckOutputQueue.isEmpty() || !app.Unwritten.isEmpty();
}

bool MonitoringEngine::drain(int budgetMs)
{
    const AppState& app = AppState::current();
    const auto unwritten = [&app] { return app.Unwritten.entryCount() + app.Unwritten.rowCount(); };
    const qsizetype lines = app.CheckOutputQueue.size();
    const qsizetype waiting = unwritten();
    QStringList applied;
    const bool done = GlobalFunctions::ProcessCheckOutputQueue(budgetMs, &applied);
    for (const QString& idTag : std::as_const(applied))
        m_scheduler.resultApplied(idTag);
    // A drain held back (another program reads the file) put every line back and wrote
    // nothing: trying again at once would only spin until the next tick.
    return done || (app.CheckOutputQueue.size() >= lines && unwritten() >= waiting);
}

void MonitoringEngine::endPass()
{
    m_scheduler.endPass();
    m_passRunning = false;
    if (!std::exchange(m_passMissed, false) || !m_monitoring)
        return;
    // A tick came while this pass ran: what became due meanwhile starts in the next turn, not
    // up to a second later at the next tick (under load, every other pass would wait so).
    m_passRunning = true;
    m_passDecided = false;
    continuePassSoon();
}

void MonitoringEngine::startRecoveryNotice()
{
    // One notice at a time: an outage that ends while the previous notice is still being
    // sent gets its own notice right after it.
    if (m_noticeRunning) {
        m_noticePending = true;
        return;
    }
    m_noticeRunning = true;
    // Sending an SMS waits for the gateway; the tick does not wait for it.
    QTimer::singleShot(0, this, [this] {
        const auto noticeEnd = qScopeGuard([this] { m_noticeRunning = false; });
        do {
            m_noticePending = false;
            Guard::run([] { NetworkRecovery::ThreadNetworkRecoveryNotification_Run(); });
        } while (m_noticePending);
    });
}

void MonitoringEngine::TimerAutoRefreshUserInterface_Action()
{
    // A drain that goes on in turns has its next turn coming; one more here would only lengthen
    // this turn of the event loop. While a pass goes on, the drain takes turns with it: applying
    // here as well could make this turn commit twice.
    if (!m_drainPending && drainWanted() && (m_passRunning || !drain(kDrainSliceMs)))
        continueDrainSoon();
    if (m_window.resourcesChanged())
        m_window.refreshResourcesInStep();
    // Not in this turn, which has the drain and the list already; nor while results wait in
    // memory, which go to the files first.
    if (!m_drainPending && !drainWanted() && m_folding.wantsStep(StatisticsWriter::ofWorkspace()))
        m_foldSlice->start();

    if (m_window.pendingActivity().isEmpty() &&
        m_window.activityText().size() <= kActivityViewLimit)
        return;
    // Newest on top: each line goes above the ones before it, so the oldest are cut first.
    const QStringList lines = m_window.takePendingActivity();
    QString shown;
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        shown += statusPrefix(lines.at(i)) + QLatin1Char(' ') + lines.at(i) + kLineEnd;
    m_window.prependActivityText(shown, kActivityViewLimit);
}

QString MonitoringEngine::statusPrefix(const QString& line)
{
    static const QString arrow = u" \u2192 "_s;
    static const QString separator = u" | "_s;
    const QString online = SayProject::Online();
    const QString offline = SayProject::Offline();
    // The label before the arrow and the message after the word may hold either word; the
    // status word is the one that follows an arrow and ends the line or meets the message.
    for (qsizetype at = line.indexOf(arrow); at >= 0; at = line.indexOf(arrow, at + 1)) {
        const QStringView rest = QStringView(line).mid(at + arrow.size());
        for (const QString& word : {online, offline}) {
            if (!rest.startsWith(word))
                continue;
            const QStringView after = rest.mid(word.size());
            if (after.isEmpty() || after.startsWith(separator))
                return word == online ? SayProject::StatusOkay() : SayProject::StatusError();
        }
    }
    return SayProject::StatusInfo();
}
