#include "checks/Checks.h"

#include "checks/CCheckHTTPSecureSocket.h"
#include "checks/CCheckHTTPSocket.h"
#include "checks/CCheckPOP3SSocket.h"
#include "checks/CCheckPOP3Socket.h"
#include "checks/CCheckPing.h"
#include "checks/CCheckSMTPSSocket.h"
#include "checks/CCheckSMTPSocket.h"
#include "checks/CCheckTCPSocket.h"

#include <QPointer>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace {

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
    return true;
}

bool isOneOf(const QString& connectionType, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&connectionType](const char* name) {
        return connectionType.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    });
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
    if (isOneOf(connectionType,
                {"HTTPS (SSL 2/3)", "HTTPS (TLS 1)", "HTTPS (TLS 1.1)", "HTTPS (TLS 1.2)"}))
        return launch<CCheckHTTPSecureSocket>(idTag, connectionType);
    if (connectionType == QLatin1String("POP3"))
        return launch<CCheckPOP3Socket>(idTag);
    if (isOneOf(connectionType,
                {"POP3S (SSL 2/3)", "POP3S (TLS 1)", "POP3S (TLS 1.1)", "POP3S (TLS 1.2)"}))
        return launch<CCheckPOP3SSocket>(idTag, connectionType);
    if (connectionType == QLatin1String("SMTP"))
        return launch<CCheckSMTPSocket>(idTag);
    if (isOneOf(connectionType,
                {"SMTPS (SSL 2/3)", "SMTPS (TLS 1)", "SMTPS (TLS 1.1)", "SMTPS (TLS 1.2)"}))
        return launch<CCheckSMTPSSocket>(idTag, connectionType);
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
