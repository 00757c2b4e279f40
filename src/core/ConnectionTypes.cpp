#include "core/ConnectionTypes.h"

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

} // namespace ConnectionTypes
