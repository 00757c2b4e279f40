#include "platform/DomainNames.h"

#include <idn2.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct Freed
{
    void operator()(char* text) const { idn2_free(text); }
};

QString faultOf(int code)
{
    switch (code) {
    case IDN2_HYPHEN_STARTEND:
        return u"a label begins or ends with \"-\""_s;
    case IDN2_2HYPHEN:
        return u"a label holds \"--\" in its third and fourth place"_s;
    case IDN2_CONTEXTJ:
    case IDN2_CONTEXTJ_NO_RULE:
        return u"it holds a joiner (U+200C or U+200D) where none may stand"_s;
    case IDN2_BIDI:
        return u"it mixes right-to-left and left-to-right writing as a domain name may not"_s;
    case IDN2_DISALLOWED:
    case IDN2_UNASSIGNED:
        return u"it holds a character that domain names do not allow"_s;
    case IDN2_TOO_BIG_LABEL:
    case IDN2_PUNYCODE_BIG_OUTPUT:
        return u"a label is longer than 63 octets in its ASCII form"_s;
    case IDN2_TOO_BIG_DOMAIN:
        return u"it is longer than 253 octets in its ASCII form"_s;
    case IDN2_LEADING_COMBINING:
        return u"a label begins with a combining mark"_s;
    default:
        return QString::fromUtf8(idn2_strerror(code));
    }
}

// Whether the domain has an empty label: two dots in a row, or one at either end. `dots` are
// what separates labels: IDNA maps the ideographic full stops to ".".
bool hasEmptyLabel(QStringView domain, QStringView dots)
{
    qsizetype length = 0;
    for (const QChar character : domain) {
        if (dots.contains(character)) {
            if (length == 0)
                return true;
            length = 0;
        } else {
            ++length;
        }
    }
    return length == 0;
}

} // namespace

namespace DomainNames {

Forms lookUp(const QString& domain)
{
    if (std::all_of(domain.begin(), domain.end(), [](QChar c) { return c.unicode() < 128; }))
        return {domain, domain, {}};
    // The library looks up "a..b" and "a.b." as they stand; a mail address has no such domain.
    if (hasEmptyLabel(domain, u".\u3002\uff0e\uff61"))
        return {{}, {}, u"a label is empty"_s};
    const QByteArray input = domain.toUtf8();
    char* asciiOut = nullptr;
    // Nontransitional: "ß" and the joiners stay what they are, as IDNA 2008 has them.
    const int looked = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(input.constData()),
                                      reinterpret_cast<uint8_t**>(&asciiOut),
                                      IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    const std::unique_ptr<char, Freed> ascii(asciiOut);
    if (looked != IDN2_OK)
        return {{}, {}, faultOf(looked)};
    char* unicodeOut = nullptr;
    const int decoded = idn2_to_unicode_8z8z(ascii.get(), &unicodeOut, 0);
    const std::unique_ptr<char, Freed> unicode(unicodeOut);
    if (decoded != IDN2_OK)
        return {{}, {}, faultOf(decoded)};
    // A domain of soft hyphens alone maps to nothing.
    if (*ascii == '\0')
        return {{}, {}, u"nothing is left of it once mapped"_s};
    // A label of soft hyphens alone maps to nothing as well.
    const QString asciiForm = QString::fromLatin1(ascii.get());
    if (hasEmptyLabel(asciiForm, u"."))
        return {{}, {}, u"nothing is left of a label once mapped"_s};
    return {asciiForm, QString::fromUtf8(unicode.get()), {}};
}

} // namespace DomainNames
