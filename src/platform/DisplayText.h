#pragma once

#include <QString>

// Texts that come from outside (server answers, stored labels and messages) can be of any
// length; a view lays out what it is given, and a megabyte in one line keeps the window busy
// for many seconds. Views show such texts cut; the full text stays where it is kept.
namespace DisplayText {

// Characters of one line in a view: enough for any message worth reading.
inline constexpr qsizetype LineLength = 1000;

// The text itself when it is no longer than `length`, else its first characters and "…",
// `length` characters in all; a character made of two UTF-16 units is never split.
QString shortened(const QString& text, qsizetype length = LineLength);

// What a peer sent, fit for one line of a log, a list or a view: every control character
// (line ends and tabs included) a blank, blanks at both ends dropped, and cut as shortened()
// cuts to `length`.
inline constexpr qsizetype PeerLineLength = 200;
QString peerLine(const QString& text, qsizetype length = PeerLineLength);
// Only the control characters (other than those listed in `kept`) made blanks.
QString withoutControls(const QString& text, QStringView kept = {});

} // namespace DisplayText
