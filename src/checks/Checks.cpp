#include "checks/Checks.h"

#include "checks/CCheckHTTPSocket.h"
#include "checks/CCheckPing.h"
#include "checks/CCheckTCPSocket.h"

#include <QPointer>

#include <memory>

namespace {

QPointer<QObject>& currentOwner()
{
    static QPointer<QObject> owner;
    return owner;
}

// Holds a new check until it has started; a check whose row is gone, or whose start threw,
// is dropped here, a started one goes to the owner.
template <typename Check> bool launch(const QString& idTag)
{
    auto check = std::make_unique<Check>(idTag);
    if (check->begin())
        check.release()->setParent(currentOwner());
    return true;
}

} // namespace

namespace Checks {

bool start(const QString& connectionType, const QString& idTag)
{
    if (connectionType == QLatin1String("Ping (ICMP 8)"))
        return launch<CCheckPing>(idTag);
    if (connectionType == QLatin1String("TCP"))
        return launch<CCheckTCPSocket>(idTag);
    if (connectionType == QLatin1String("HTTP"))
        return launch<CCheckHTTPSocket>(idTag);
    // HTTPS, POP3(S) and SMTP(S) have no check yet.
    return false;
}

void setOwner(QObject* owner)
{
    currentOwner() = owner;
}

QObject* owner()
{
    return currentOwner();
}

} // namespace Checks
