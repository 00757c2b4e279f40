#include "platform/DisplayText.h"

namespace DisplayText {

QString shortened(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    qsizetype keep = qMax<qsizetype>(0, length - 1);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString withoutControls(const QString& text, QStringView kept)
{
    QString clean = text;
    for (QChar& character : clean) {
        // C0, DEL and C1, and the Unicode line and paragraph separators.
        const char16_t code = character.unicode();
        const bool control =
            code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
        if (control && !kept.contains(character))
            character = QLatin1Char(' ');
    }
    return clean;
}

QString peerLine(const QString& text, qsizetype length)
{
    // Cut first, with room for blanks that go at the start: a peer may have sent megabytes.
    const QString head = text.left(4 * length + 1);
    return shortened(withoutControls(head).trimmed(), length);
}

} // namespace DisplayText
