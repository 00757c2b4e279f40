#include "core/ConnectionTypes.h"

using namespace Qt::StringLiterals;

namespace ConnectionTypes {

const QStringList& all()
{
    static const QStringList types = {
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
    return types;
}

bool isKnown(const QString& connectionType)
{
    return all().contains(connectionType);
}

} // namespace ConnectionTypes
