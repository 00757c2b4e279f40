#pragma once

#include <QString>
#include <QStringList>

#include <span>

class QPixmap;

// The table behind the preferences window's controls (PreferencesControls.def): one row per
// control, in creation order, with its place, caption, focus order and the rule by which it
// edits its setting. The window builds its controls and their live editing from it.
namespace PreferencesControls {

enum class Kind {
    TabPanel,
    Label,
    Section, // a bold label over a separator line
    Hint,    // grey text of size 11, two lines where it is 30 high
    CheckBox,
    Sign,
    TextField,
    PopupMenu,
    PictureButton,
    RestoreButton,
    Rectangle,
    Line,
    PrintArea
};

// The tab panel's pages by their position from the left, or the window itself.
enum Panel : int { Window = -1, General = 0, Gateways = 1, Global = 2 };

enum Flag : unsigned {
    None = 0,
    Disabled = 1u << 0,
    Ticked = 1u << 1,
    Bold = 1u << 2,
    RowsAtOpen = 1u << 3, // a pop-up whose rows its open handler puts in
};

// How a control edits its setting: each change writes the key at once and judges the signs.
enum class Rule {
    NoRule,
    Tick,     // a check box's state
    MailText, // a field of the mail gateway: a change also renews its test button
    SmsText,  // a field of the SMS gateway: likewise
    SmsTick,  // a check box of the SMS gateway
    RowIndex, // the chosen row of a pop-up, stored as its position
    Own       // a handler of the window's own
};

using Caption = QString (*)(const QString& language);
using Picture = const QPixmap* (*)();
using Rows = QStringList (*)();

struct ControlRow
{
    const char* name;
    Kind kind;
    int panel;
    int left, top, width, height;
    int focus; // the place in its tab's focus order, 0 for none
    Caption caption;
    unsigned flags;
    Picture face;
    int inset;
    Rows rows;
    const QString* setting;
    Rule rule;
};

// Every control in creation order.
std::span<const ControlRow> all();
// The controls that take the focus, in focus order: the window's own, then each tab's from the
// left one.
QStringList focusOrder();

} // namespace PreferencesControls
