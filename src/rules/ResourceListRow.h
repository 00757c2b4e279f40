#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <utility>

class QLocale;

// One row of the main window's resource list: the resource's key and the four texts the list
// shows, worked out once from the stored row, with the colour of the status word.
struct ResourceListRow
{
    static constexpr int kColumns = 4;

    QString idTag;
    std::array<QString, kColumns> texts;
    // The resource's label, or its address when it has none: what a screen reader names the
    // row by (ResourceListRows::spokenCell).
    QString name;
    // Invalid when the status text holds none of the status words.
    QColor statusColour;

    bool operator==(const ResourceListRow& other) const = default;
};

namespace ResourceListRows {

// The columns the list reads, in the order RowBuilder takes them; the rowid comes last.
QString columns();
// The statement that reads every row in stored order (by rowid, whatever index the table has:
// the list shows the rows as they were added).
QString selectStatement();
// Where a selection made with columns() holds the IDTag and the rowid.
constexpr int kIDTagColumn = 0;
constexpr int kRowIdColumn = 12;

// Works out a row from a record selected with columns(); the localised words are looked up
// once per builder, not once per row.
class RowBuilder
{
public:
    RowBuilder();
    ~RowBuilder();
    RowBuilder(const RowBuilder&) = delete;
    RowBuilder& operator=(const RowBuilder&) = delete;

    ResourceListRow operator()(const QStringList& record) const;

    // The localised words a row is made of.
    struct Words;

private:
    std::unique_ptr<const Words> m_words;
};

// A cell as a screen reader reads it: the row's resource and its status text, then, beside the
// status cell, what the cell shows. A reader hears the current cell alone as the keys move it
// up and down a column: by a status or a date alone the rows could not be told apart, and the
// state of the row the keyboard is on is heard in every column.
QString spokenCell(const ResourceListRow& row, int column);
// The status words, each with its colour, in the order they are looked for.
std::array<std::pair<QString, QColor>, 5> statusColours();
// The colour of the first status word found in a status text, ignoring case.
QColor statusColour(const QString& statusText);
// A check period in milliseconds as minutes: a point as separator, no trailing zeros.
QString minutes(const QString& periodMs);
// The locale's long time format without the zone.
QString timeFormat(const QLocale& locale);

} // namespace ResourceListRows
