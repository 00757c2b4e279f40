#include "core/ConnectionTypes.h"

#include <QStringList>

namespace ConnectionTypes {

bool isKnown(const QString& connectionType)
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

} // namespace ConnectionTypes
