#pragma once

#include <QColor>

// The colours of the program's windows, each value named once by what it shows. Windows, lists,
// signs and reports take their colours from here.
namespace Palette {

// Text and backgrounds
inline constexpr QColor black(0, 0, 0);
inline constexpr QColor white(255, 255, 255);
inline constexpr QColor windowBackground(232, 232, 232);
inline constexpr QColor evenRow(244, 244, 244);  // every other row of a list
inline constexpr QColor greyText(160, 160, 160); // captions of fields not in use, frames
inline constexpr QColor dimText(96, 96, 96);     // hints, a status without a verdict
inline constexpr QColor releaseText(77, 77, 77);
inline constexpr QColor blue(22, 62, 255);      // "Online", headings, a link under the pointer
inline constexpr QColor red(255, 0, 0);         // "Offline", errors
inline constexpr QColor darkGreen(0, 153, 114); // info lines, the latest release

// Verdicts: the validity signs and the figures they share their colours with
inline constexpr QColor signGreen(178, 243, 226);  // valid, success, recovery
inline constexpr QColor signRed(255, 112, 112);    // missing or invalid, warning, failure, outage
inline constexpr QColor errorYellow(255, 232, 64); // errors without an outage
inline constexpr QColor lavender(200, 208, 255);   // totals, a fair password
inline constexpr QColor paleYellow(255, 250, 138); // a weak password

// Frames and lines
inline constexpr QColor lightGrey(200, 200, 200); // boxes around buttons, the pop-up's frame
inline constexpr QColor gridLine(192, 192, 192);
inline constexpr QColor wheelGrey(64, 64, 64);
inline constexpr QColor pressedShade(0, 0, 0, 40);

} // namespace Palette
