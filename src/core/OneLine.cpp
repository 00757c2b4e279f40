/*
 * Replaces characters in a copy, so "a\r\nb" becomes "a¶¶b", still four characters long.
 */
#include "core/OneLine.h"

namespace GlobalFunctions {

QString OneLine(const QString& text)
{
    QString line = text;
    for (QChar& character : line) {
        if (character == QLatin1Char('\r') || character == QLatin1Char('\n'))
            character = QChar(0x00B6);
    }
    return line;
}

} // namespace GlobalFunctions
