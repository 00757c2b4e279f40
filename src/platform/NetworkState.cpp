#include "platform/NetworkState.h"

#include "platform/PingCommand.h"

#include <QNetworkInterface>
#include <QProcess>

#include <cstring>
#include <mutex>

#include <dirent.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

std::optional<bool> g_linkOverride;
QString g_reliableTarget = u"198.41.0.4"_s; // a.root-servers.net

bool counts(bool up, bool running, bool loopback)
{
    return up && running && !loopback;
}

// Whether the named interface is up, running and not loopback; not when there is none of that
// name (gone since it was listed).
bool countsByName(int probe, const char* name)
{
    ifreq request{};
    std::strncpy(request.ifr_name, name, sizeof request.ifr_name - 1);
    if (::ioctl(probe, SIOCGIFFLAGS, &request) != 0)
        return false;
    const auto flags = request.ifr_flags;
    return counts(flags & IFF_UP, flags & IFF_RUNNING, flags & IFF_LOOPBACK);
}

// The kernel's flags of each interface by name, the interfaces as the system folder lists
// them: asked every second, this costs a small part of a dump of every interface and address
// over netlink. None when either cannot be had here (another system, no such folder). The
// interface found up last time is asked first: while it stays up, one call answers, without
// listing the folder.
std::optional<bool> linkUpByName()
{
    static const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    static std::mutex lastUpGuard;
    static char lastUp[IFNAMSIZ] = {};
    if (probe < 0)
        return std::nullopt;
    const std::lock_guard lock(lastUpGuard);
    if (lastUp[0] != 0 && countsByName(probe, lastUp))
        return true;
    lastUp[0] = 0;
    DIR* names = ::opendir("/sys/class/net");
    if (!names)
        return std::nullopt;
    std::optional<bool> up = false;
    while (const dirent* entry = ::readdir(names)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::size_t length = std::strlen(entry->d_name);
        if (length >= sizeof lastUp) {
            up = std::nullopt;
            break;
        }
        if (countsByName(probe, entry->d_name)) {
            std::memcpy(lastUp, entry->d_name, length + 1);
            up = true;
            break;
        }
    }
    ::closedir(names);
    return up;
}

} // namespace

namespace NetworkState {

bool linkUp()
{
    if (g_linkOverride)
        return *g_linkOverride;
    if (const auto up = linkUpByName())
        return *up;
    return linkUpByInterfaceList();
}

bool linkUpByInterfaceList()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        if (counts(flags.testFlag(QNetworkInterface::IsUp),
                   flags.testFlag(QNetworkInterface::IsRunning),
                   flags.testFlag(QNetworkInterface::IsLoopBack)))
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
