#pragma once

#include <QString>
#include <QStringView>

// The editor's rules on web addresses and connection-type families. Every comparison
// ignores letter case, as the editor's other text comparisons do.
namespace SchemeRules {

inline constexpr QStringView kHttp = u"http://";
inline constexpr QStringView kHttps = u"https://";

// True when `text` begins with `prefix`; a text shorter than the prefix never does.
bool beginsWith(QStringView text, QStringView prefix);

// The address without one leading "https://" or, failing that, "http://".
QString stripScheme(const QString& address);

// The address brought to the scheme `own`: an empty address becomes `own`, a leading
// `other` is swapped for `own`, and any other text not beginning with `own` gets `own` put
// in front of it (another scheme is not recognised and stays behind `own`).
QString applyScheme(const QString& address, QStringView own, QStringView other);

// The port of a URL call after its address changed: "80" follows an "https://" address to
// "443" and "443" follows an "http://" address to "80"; any other port is the user's own.
QString urlPort(const QString& address, const QString& port);

// True when both connection types begin with the same four characters; the family of a
// text shorter than four characters is the whole text.
bool sameFamily(QStringView connectionType, QStringView family);

} // namespace SchemeRules
