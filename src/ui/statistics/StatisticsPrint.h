#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QPrinter;

// Printing of the statistics reports: every entry a run of lines, each ending with a line
// end, set in 8-point "Courier New" from the baseline at 20, 20 (points) and wrapped at 520.
namespace StatisticsPrint {

constexpr int kEntriesPerPage = 85;

// One printed line and the baseline it was drawn on.
struct PrintedLine
{
    QString text;
    double baseline;
};
using PrintedPage = QList<PrintedLine>;

// How the entries of the given line counts share pages: at most kEntriesPerPage entries and
// linesPerPage lines a page, no entry split unless it is longer than a page by itself. The
// pages hold indexes of entries; an entry spread over pages is named on each of them.
QList<QList<int>> pageBreaks(const QList<int>& entryLines, int linesPerPage);

// A printer for the reports: measured in points.
void prepare(QPrinter& printer);

// Draws the entries page by page; returns what went on each page. No empty sheet follows
// the last page.
QList<PrintedPage> printEntries(QPrinter& printer, const QStringList& entries);

} // namespace StatisticsPrint
