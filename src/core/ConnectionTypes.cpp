/*
 * Holds the fixed list of connection types, built on first use and shared by reference. Every
 * lookup goes through indexOf(), so all of them follow the same matching rule.
 */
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

int indexOf(const QString& connectionType)
{
    const QStringList& types = all();
    for (int i = 0; i < types.size(); ++i) {
        // The whole text must match: "pop3" finds "POP3", never "POP3S (TLS 1)", and surrounding
        // blanks make a text unknown.
        if (types[i].compare(connectionType, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString canonical(const QString& connectionType)
{
    // For an unknown text the index is -1, and value() answers that with an empty string.
    return all().value(indexOf(connectionType));
}

bool isKnown(const QString& connectionType)
{
    return indexOf(connectionType) >= 0;
}

} // namespace ConnectionTypes
