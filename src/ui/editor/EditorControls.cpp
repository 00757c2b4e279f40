/*
 * Builds a constant array of controls from an included table and looks rows up by position, name
 * or creation step. Array order is creation order, which is why a step is a plain slice and an
 * index is a stable position. Menu rows are kept apart from the array and chosen by control name,
 * either from ResourceFormMapping or from time lists built on first use.
 */
#include "ui/editor/EditorControls.h"

#include "store/ResourceForm.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace EditorControls {

namespace {

constexpr Kind Label = Kind::Label;
constexpr Kind Canvas = Kind::Canvas;
constexpr Kind PopupMenu = Kind::PopupMenu;
constexpr Kind TextField = Kind::TextField;
constexpr Kind CheckBox = Kind::CheckBox;
constexpr Kind TextArea = Kind::TextArea;
constexpr Kind RadioButton = Kind::RadioButton;
constexpr Kind BevelButton = Kind::BevelButton;
constexpr Kind PagePanel = Kind::PagePanel;
constexpr Kind Line = Kind::Line;

// Each table entry expands to one ControlRow, with #name turning the identifier into the lookup
// string; the cls argument is not used here.
const ControlRow kControlRows[] = {
#define VLM_CONTROL(cls, name, kind, page, left, top, width, height, tab, caption, start, flags)   \
    ControlRow{#name, kind, page, left, top, width, height, tab, caption, start, flags},
#include "ui/editor/EditorControls.def"
#undef VLM_CONTROL
};

constexpr int kStepSize = 30;

// Both ends are included. The sign of step selects the end test, so it must not be zero; 1440 down
// to 60 by -15 runs from "24:00" to "01:00".
QStringList quarterHours(int fromMinutes, int toMinutes, int step)
{
    QStringList rows;
    for (int minutes = fromMinutes; step > 0 ? minutes <= toMinutes : minutes >= toMinutes;
         minutes += step)
        rows.append(
            u"%1:%2"_s.arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0')));
    return rows;
}

} // namespace

std::span<const ControlRow> all()
{
    return kControlRows;
}

int indexOf(const QString& name)
{
    for (std::size_t i = 0; i < std::size(kControlRows); ++i)
        if (name == QLatin1StringView(kControlRows[i].name))
            return int(i);
    return -1;
}

std::span<const ControlRow> step(int number)
{
    // A negative number wraps to a huge value here, so it is tested separately before first is
    // used. With 185 controls, step 6 starts at 180 and the std::min cuts it to 5 rows.
    const std::size_t first = std::size_t(number * kStepSize);
    if (number < 0 || first >= std::size(kControlRows))
        return {};
    return std::span<const ControlRow>(kControlRows)
        .subspan(first, std::min<std::size_t>(kStepSize, std::size(kControlRows) - first));
}

const QStringList& startTimes()
{
    static const QStringList rows = quarterHours(0, 23 * 60 + 45, 15);
    return rows;
}

const QStringList& stopTimes()
{
    static const QStringList rows = quarterHours(24 * 60, 60, -15);
    return rows;
}

QStringList fixedRows(const QString& name)
{
    // The rows that stand for stored values are the store's own.
    if (name == u"PMConnectionType" || name == u"PMHTTPMaxResponseSize" ||
        name == u"PMTCPMaxResponseSize" || name == u"PMTCPLineEndingsType")
        return ResourceFormMapping::menuTexts(name);
    if (name.endsWith(u"Start"))
        return startTimes();
    if (name.endsWith(u"Stop"))
        return stopTimes();
    return {};
}

// Gives -1, no selection, for a menu without fixed rows. The 1 matches the row that the connection
// switch sets for the same menu.
int fixedStartRow(const QString& name)
{
    if (name == u"PMHTTPMaxResponseSize")
        return 1;
    return fixedRows(name).isEmpty() ? -1 : 0;
}

} // namespace EditorControls
