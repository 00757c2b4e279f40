/*
 * Makes outside text fit to show: masks secrets, limits length, and blanks or spells out
 * characters that would break or disguise a line. The functions build on each other:
 * quotedPeerLine() runs peerLine(), unhidden() and shortened() in turn. Masking comes before any
 * cut, and no state is kept between calls.
 */
#include "platform/DisplayText.h"

#include "platform/SecretMask.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

QString cut(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    // The ellipsis takes one place: at length 200, 199 units stay, or 198 when the 199th opens a
    // surrogate pair.
    qsizetype keep = qMax<qsizetype>(0, length - 1);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

} // namespace

namespace DisplayText {

QString shortened(const QString& text, qsizetype length)
{
    return cut(SecretMask::masked(text), length);
}

bool isControl(QChar character)
{
    const char16_t code = character.unicode();
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

QString withoutControls(const QString& text, QStringView kept)
{
    QString clean = text;
    for (QChar& character : clean) {
        if (isControl(character) && !kept.contains(character))
            character = QLatin1Char(' ');
    }
    return clean;
}

QString unhidden(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const char32_t code : text.toUcs4()) {
        const bool blankLike = code != u' ' && QChar::isSpace(code);
        // The range check guards the narrowing: U+1000A would otherwise become U+000A and count as
        // a line feed.
        const bool hidden = (code < 0x10000 && isControl(QChar(char16_t(code)))) || blankLike ||
                            QChar::category(code) == QChar::Other_Format;
        if (hidden)
            shown +=
                u"[U+"_s + QString::number(code, 16).toUpper().rightJustified(4, u'0') + u"]"_s;
        else
            shown += QString::fromUcs4(&code, 1);
    }
    return shown;
}

QString peerLine(const QString& text, qsizetype length)
{
    // Cut early, with room for blanks that go at the start: a peer may have sent megabytes.
    // The mask reads the whole text first, so that the cut cannot hide what it looks for.
    const QString head = SecretMask::masked(text).left(4 * length + 1);
    // Controls turn blank before the trim, so line ends at either end go too.
    return cut(withoutControls(head).trimmed(), length);
}

QString quotedPeerLine(const QString& text, qsizetype length)
{
    // One character can grow to eight, as "[U+00A0]" does, hence the second cut.
    return shortened(unhidden(peerLine(text, length)), length);
}

} // namespace DisplayText
