/*
 * Recognises, strips and swaps the two web schemes on address text through one prefix test that
 * ignores letter case, and picks the port that fits the scheme.
 */
#include "rules/SchemeRules.h"

using namespace Qt::StringLiterals;

namespace SchemeRules {

bool beginsWith(QStringView text, QStringView prefix)
{
    return text.size() >= prefix.size() &&
           text.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

QString stripScheme(const QString& address)
{
    for (const QStringView scheme : {kHttps, kHttp}) {
        if (beginsWith(address, scheme))
            return address.mid(scheme.size());
    }
    return address;
}

QString applyScheme(const QString& address, QStringView own, QStringView other)
{
    if (address.isEmpty())
        return own.toString();
    if (beginsWith(address, other))
        return own.toString() + address.mid(other.size());
    if (!beginsWith(address, own))
        return own.toString() + address;
    return address;
}

QString urlPort(const QString& address, const QString& port)
{
    if (beginsWith(address, kHttps) && port == u"80"_s)
        return u"443"_s;
    if (beginsWith(address, kHttp) && port == u"443"_s)
        return u"80"_s;
    return port;
}

bool sameFamily(QStringView connectionType, QStringView family)
{
    // Four characters put "HTTP" and "HTTPS" in one family.
    return connectionType.left(4).compare(family.left(4), Qt::CaseInsensitive) == 0;
}

} // namespace SchemeRules
