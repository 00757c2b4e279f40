#include "platform/NetworkState.h"

#include "platform/PingCommand.h"

#include <QNetworkInterface>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

std::optional<bool> g_linkOverride;
QString g_reliableTarget = u"198.41.0.4"_s; // a.root-servers.net

} // namespace

namespace NetworkState {

bool linkUp()
{
    if (g_linkOverride)
        return *g_linkOverride;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack))
            return true;
    }
    return false;
}

void setLinkOverride(std::optional<bool> up)
{
    g_linkOverride = up;
}

bool pingOnce(const QString& address, int timeoutMs)
{
    if (address.isEmpty() || !PingCommand::acceptsAddress(address))
        return false;
    // Blocks the thread for at most about twice the limit: no event is served meanwhile. Kept
    // short and off the ticks, which ask only linkUp().
    QProcess ping;
    ping.start(PingCommand::program(), PingCommand::arguments(address, timeoutMs / 1000));
    if (!ping.waitForStarted(timeoutMs))
        return false;
    if (!ping.waitForFinished(timeoutMs)) {
        ping.kill();
        ping.waitForFinished(500);
        return false;
    }
    return ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0;
}

QString reliableTarget()
{
    return g_reliableTarget;
}

void setReliableTarget(const QString& address)
{
    g_reliableTarget = address;
}

} // namespace NetworkState
