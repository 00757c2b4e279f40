/*
 * Turns a connection type into a running check. start() brings the type to its canonical form,
 * picks the check class by the first word and lets launch() create and begin it. A started check
 * becomes a child of the current owner, so setOwner() belongs before the first start(). From then
 * on the check ends itself through finish(), or goes with its owner.
 */
#include "checks/Checks.h"

#include "checks/CCheckHTTPSecureSocket.h"
#include "checks/CCheckHTTPSocket.h"
#include "checks/CCheckPOP3SSocket.h"
#include "checks/CCheckPOP3Socket.h"
#include "checks/CCheckPing.h"
#include "checks/CCheckSMTPSSocket.h"
#include "checks/CCheckSMTPSocket.h"
#include "checks/CCheckTCPSocket.h"
#include "core/ConnectionTypes.h"

#include <QPointer>

#include <memory>

namespace {

// The QPointer turns null when the owner is destroyed. A check started then has no parent and
// lives until its own finish().
QPointer<QObject>& currentOwner()
{
    static QPointer<QObject> owner;
    return owner;
}

// Holds a new check until it has started; a check whose row is gone, or whose start threw,
// is dropped here, a started one goes to the owner.
template <typename Check, typename... Args> bool launch(const Args&... args)
{
    auto check = std::make_unique<Check>(args...);
    if (check->begin())
        check.release()->setParent(currentOwner());
    // Also true when begin() found no row: the result tells only that the type is known, not that
    // a check is running.
    return true;
}

} // namespace

namespace Checks {

bool start(const QString& connectionType, const QString& idTag)
{
    const QString type = ConnectionTypes::canonical(connectionType);
    // "Ping (ICMP 8)" gives "Ping". The secure checks get the whole type as well, since the words
    // after the family choose their protocol versions.
    const QString family = type.section(QLatin1Char(' '), 0, 0);
    if (family == u"Ping")
        return launch<CCheckPing>(idTag);
    if (family == u"TCP")
        return launch<CCheckTCPSocket>(idTag);
    if (family == u"HTTP")
        return launch<CCheckHTTPSocket>(idTag);
    if (family == u"HTTPS")
        return launch<CCheckHTTPSecureSocket>(idTag, type);
    if (family == u"POP3")
        return launch<CCheckPOP3Socket>(idTag);
    if (family == u"POP3S")
        return launch<CCheckPOP3SSocket>(idTag, type);
    if (family == u"SMTP")
        return launch<CCheckSMTPSocket>(idTag);
    if (family == u"SMTPS")
        return launch<CCheckSMTPSSocket>(idTag, type);
    // An unknown family creates no check and posts nothing.
    return false;
}

void setOwner(QObject* owner)
{
    // Affects later starts only; checks already running keep the parent they were given.
    currentOwner() = owner;
}

QObject* owner()
{
    return currentOwner();
}

} // namespace Checks
