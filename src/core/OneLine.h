#pragma once

#include <QString>

namespace GlobalFunctions {

// The text with every CR and every LF, each on its own, made a "¶": one line of the same
// length.
QString OneLine(const QString& text);

} // namespace GlobalFunctions
