#pragma once

#include <QString>
#include <QStringList>

#include <span>

// The table behind the resource editor's 185 controls: one row per control, in creation order.
// The window builds its controls and its typed accessors from this one table.
namespace EditorControls {

// The kind of a control, as its accessor's class is counted.
enum class Kind {
    Label,
    Canvas,
    PopupMenu,
    TextField,
    CheckBox,
    TextArea,
    RadioButton,
    BevelButton,
    PagePanel,
    Line
};

enum Flag : unsigned {
    None = 0,
    Disabled = 1u << 0,
    Ticked = 1u << 1, // check box ticked, radio button chosen
    Grey = 1u << 2,   // caption RGB(160,160,160)
    Bold = 1u << 3,
    Courier = 1u << 4, // the fixed-pitch font
    Size11 = 1u << 5,  // text size 11
    Dim = 1u << 6,     // text RGB(96,96,96)
    Opaque = 1u << 7,  // a label that paints its background
    Centred = 1u << 8,
    RightAligned = 1u << 9,
    Digits10 = 1u << 10,   // up to ten digits and nothing else
    Digits6 = 1u << 11,    // up to six digits and nothing else
    FlushRight = 1u << 12, // a bevel button's caption ends at its inset from the right
    NoFocus = 1u << 13,
    Multiline = 1u << 14, // a label of several lines
};

using Caption = QString (*)(const QString& language);

struct ControlRow
{
    const char* name;
    Kind kind;
    int page; // 0: the window itself; 1 to 6: the pages of PPResources
    int left, top, width, height;
    int tab;
    Caption caption;
    const char* start; // a fixed start text
    unsigned flags;
};

// Every control in creation order.
std::span<const ControlRow> all();
// The position of a control in the table; -1 for an unknown name.
int indexOf(const QString& name);
// The controls made by creation step 0 to 6: 30 each, the last 5.
std::span<const ControlRow> step(int number);

// The fixed rows of a pop-up menu (empty for those filled by their open rule) and the row
// chosen at creation.
QStringList fixedRows(const QString& name);
int fixedStartRow(const QString& name);

// "00:00" to "23:45" ascending, and "24:00" down to "01:00".
const QStringList& startTimes();
const QStringList& stopTimes();

} // namespace EditorControls
