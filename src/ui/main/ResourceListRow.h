#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>

class RecordSet;

// One row of the main window's resource list: the resource's key and the four texts the list
// shows, worked out once from the stored row, with the colour of the status word.
struct ResourceListRow
{
    static constexpr int kColumns = 4;

    QString idTag;
    std::array<QString, kColumns> texts;
    // Invalid when the status text holds none of the status words.
    QColor statusColour;

    bool operator==(const ResourceListRow& other) const = default;
};

namespace ResourceListRows {

// The statement that reads the rows in their stored order.
QString selectStatement();
// The rows worked out by the last call, by the stored values they came from: a row whose values
// did not change is taken from here instead of being worked out again.
struct Cached
{
    QStringList record;
    ResourceListRow row;
};
using Cache = QHash<QString, Cached>;

// Every row of a selection made with selectStatement(), in its order. The cache is brought to
// these rows.
QList<ResourceListRow> fromRecords(const RecordSet& records, Cache& cache);

// The colour of the first status word found in a status text, ignoring case.
QColor statusColour(const QString& statusText);
// A check period in milliseconds as minutes: a point as separator, no trailing zeros.
QString minutes(const QString& periodMs);
// An SQL date-time as the list shows it: short date and long time of the locale, no zone.
QString lastCheckDate(const QString& sqlDateTime);

} // namespace ResourceListRows
