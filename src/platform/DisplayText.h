#pragma once

#include <QString>

// Texts that come from outside (server answers, stored labels and messages) can be of any
// length; a view lays out what it is given, and a megabyte in one line keeps the window busy
// for many seconds. Views show such texts cut; the full text stays where it is kept.
namespace DisplayText {

// Characters of one line in a view: enough for any message worth reading.
inline constexpr qsizetype LineLength = 1000;

// The text with its secrets masked (SecretMask::masked) and, when that is longer than
// `length`, its first characters and "…", `length` characters in all; a character made of two
// UTF-16 units is never split. The mask reads the text before it is cut: a cut could take
// away the "@" of a link's password or the name of a value and leave its first characters.
QString shortened(const QString& text, qsizetype length = LineLength);

// What a peer sent, fit for one line of a log, a list or a view: its secrets masked, every
// control character (line ends and tabs included) a blank, blanks at both ends dropped, and
// cut as shortened() cuts to `length`.
inline constexpr qsizetype PeerLineLength = 200;
QString peerLine(const QString& text, qsizetype length = PeerLineLength);
// Only the control characters (other than those listed in `kept`) made blanks.
QString withoutControls(const QString& text, QStringView kept = {});
// C0 (line ends and tabs included), DEL and C1, and the Unicode line and paragraph separators:
// what would start a new line, or move or hide text, where one line is meant.
bool isControl(QChar character);
// What a peer sent, quoted in a line of the program's own words: peerLine() with what shows no
// ink or turns the line around written by its number (unhidden()), cut again to `length`.
QString quotedPeerLine(const QString& text, qsizetype length = PeerLineLength);
// The text with every character that shows no ink, or looks like a blank and is none (controls,
// blanks other than U+0020 such as the no-break space, format characters such as the zero-width
// space) written as its number, "[U+00A0]": an address shown so never looks right when it is
// not.
QString unhidden(const QString& text);

} // namespace DisplayText
