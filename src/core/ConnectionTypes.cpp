#include "core/ConnectionTypes.h"

#include <QPair>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace ConnectionTypes {

bool isKnown(const QString& connectionType)
{
    static const QStringList known = {
        u"Ping (ICMP 8)"_s,
        u"TCP"_s,
        u"HTTP"_s,
        u"HTTPS (SSL 2/3)"_s,
        u"HTTPS (TLS 1)"_s,
        u"HTTPS (TLS 1.1)"_s,
        u"HTTPS (TLS 1.2)"_s,
        u"POP3"_s,
        u"POP3S (SSL 2/3)"_s,
        u"POP3S (TLS 1)"_s,
        u"POP3S (TLS 1.1)"_s,
        u"POP3S (TLS 1.2)"_s,
        u"SMTP"_s,
        u"SMTPS (SSL 2/3)"_s,
        u"SMTPS (TLS 1)"_s,
        u"SMTPS (TLS 1.1)"_s,
        u"SMTPS (TLS 1.2)"_s,
    };
    return known.contains(connectionType);
}

std::optional<int> secureConnectionType(const QString& connectionType, const QString& protocol)
{
    static const QPair<QString, int> kVersions[] = {
        {u" (SSL 2/3)"_s, 1}, {u" (TLS 1)"_s, 3}, {u" (TLS 1.1)"_s, 4}, {u" (TLS 1.2)"_s, 5}};
    for (const auto& [suffix, type] : kVersions) {
        if (connectionType == protocol + suffix)
            return type;
    }
    return std::nullopt;
}

} // namespace ConnectionTypes
