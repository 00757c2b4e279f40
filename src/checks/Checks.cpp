#include "checks/Checks.h"

#include "checks/CCheckHTTPSocket.h"
#include "checks/CCheckPing.h"
#include "checks/CCheckTCPSocket.h"

#include <QStringList>

#include <memory>

namespace {

// Holds a new check until it has started; a check whose row is gone, or whose start threw,
// is dropped here, a started one owns itself.
template <typename Check> bool launch(const QString& idTag)
{
    auto check = std::make_unique<Check>(idTag);
    if (check->begin())
        check.release();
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

bool isConnectionType(const QString& connectionType)
{
    static const QStringList known = {
        QStringLiteral("Ping (ICMP 8)"),   QStringLiteral("TCP"),
        QStringLiteral("HTTP"),            QStringLiteral("HTTPS (SSL 2/3)"),
        QStringLiteral("HTTPS (TLS 1)"),   QStringLiteral("HTTPS (TLS 1.1)"),
        QStringLiteral("HTTPS (TLS 1.2)"), QStringLiteral("POP3"),
        QStringLiteral("POP3S (SSL 2/3)"), QStringLiteral("POP3S (TLS 1)"),
        QStringLiteral("POP3S (TLS 1.1)"), QStringLiteral("POP3S (TLS 1.2)"),
        QStringLiteral("SMTP"),            QStringLiteral("SMTPS (SSL 2/3)"),
        QStringLiteral("SMTPS (TLS 1)"),   QStringLiteral("SMTPS (TLS 1.1)"),
        QStringLiteral("SMTPS (TLS 1.2)"),
    };
    return known.contains(connectionType);
}

} // namespace Checks
