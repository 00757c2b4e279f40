#pragma once

#include "platform/Database.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// The resource editor's form as plain values, read from its controls by their names: what the
// store writes into a `Resources` row and what it reads back out of one. No window is needed.
struct ResourceForm
{
    QHash<QString, QString> texts;    // text fields and text areas
    QHash<QString, bool> ticks;       // check boxes and radio buttons
    QHash<QString, int> rows;         // the chosen row of a pop-up menu, -1 for none
    QHash<QString, QString> rowTexts; // the chosen row's text of a pop-up menu
};

// One step of filling the form from a stored row, in the order that lets the stored values win
// over what the editor's rules put into other controls.
struct FormAssignment
{
    enum class Kind {
        Text,    // the control's text
        Tick,    // the box ticked or cleared, a radio button chosen
        Row,     // the pop-up's row of that position
        RowText, // the first pop-up row, from the top, showing that text; none: unchanged
        Weekdays // the seven weekday rows from a "CheckWeekdays" text
    };
    Kind kind;
    QString control;
    QString text;
    bool tick = false;
    int row = -1;
};

namespace ResourceFormMapping {

// The settings columns of a row, in table order. A pop-up read by its text that shows no known
// text gives no column.
Record settingsColumns(const ResourceForm& form);
// "CheckWeekdays" from the seven weekday rows.
QString checkWeekdays(const ResourceForm& form);
// The steps that fill the form from the columns of a stored row.
QList<FormAssignment> assignments(const RecordSet& rows, int row);
// The steps that fill the seven weekday rows from a "CheckWeekdays" text.
QList<FormAssignment> weekdayAssignments(const QString& checkWeekdays);
// The day names of the weekday controls, Monday first.
const QStringList& dayNames();
// The rows of a pop-up whose rows stand for stored values (its chosen row's position, text or
// value), in row order; none for another control. Saving and loading both count on these rows.
QStringList menuTexts(const QString& control);

} // namespace ResourceFormMapping

// Writing and reading editor rows of `Resources` on the application's resources database.
namespace ResourceStore {

enum class SaveResult {
    Saved,
    Vanished, // an update found no row with its key
    Refused   // the database did not take the row
};

struct SaveOutcome
{
    SaveResult result = SaveResult::Refused;
    QString idTag;
    QString error;
};

// A new row with a new key; a key already taken draws another number.
SaveOutcome insertResource(const ResourceForm& form);
// Rewrites the row of the key.
SaveOutcome updateResource(const QString& idTag, const ResourceForm& form);
// The row of the key: none when the select failed, no rows when there is none.
std::optional<RecordSet> selectResource(const QString& idTag);
// The number behind "..." of a new key, 100000 to 999999; tests may fix it.
void setKeyNumberSource(std::function<int()> source);

} // namespace ResourceStore
