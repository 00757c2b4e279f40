/*
 * Lays text entries out on printer pages and draws them. printEntries wraps each entry into
 * printed lines, gives pageBreaks only the line counts, and then draws the pages of entry indexes
 * it gets back, noting per entry how many lines are already drawn. Planning and drawing share one
 * lines-per-page limit, and wrapping and drawing share one font and device; if either pair
 * differed, lines would fall off the planned pages.
 */
#include "ui/statistics/StatisticsPrint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double kLeft = 20;
constexpr double kFirstBaseline = 20;
constexpr double kWrapWidth = 520;

QFont printFont()
{
    QFont font(u"Courier New"_s);
    font.setPointSizeF(8);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// The printed lines of an entry: its own lines, each wrapped at the block width.
QStringList wrappedLines(const QString& entry, const QFont& font, QPaintDevice* device)
{
    // An empty entry splits into one empty string, which the size check below keeps, so it still
    // takes one blank line; "a\nb\n" gives just a and b.
    QStringList lines = entry.split(QLatin1Char('\n'));
    // Every entry ends with a line end, which closes its last line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    QStringList printed;
    for (const QString& line : lines) {
        if (line.isEmpty()) {
            printed.append(QString());
            continue;
        }
        QTextLayout layout(line, font, device);
        layout.beginLayout();
        for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
            // Setting the width is what breaks the text, so it has to come before the piece's
            // start and length are read.
            piece.setLineWidth(kWrapWidth);
            printed.append(line.mid(piece.textStart(), piece.textLength()));
        }
        layout.endLayout();
    }
    return printed;
}

} // namespace

namespace StatisticsPrint {

QList<QList<int>> pageBreaks(const QList<int>& entryLines, int linesPerPage)
{
    // With a limit of 0 the inner loop below would subtract nothing and never end.
    linesPerPage = std::max(1, linesPerPage);
    QList<QList<int>> pages;
    QList<int> page;
    int used = 0;
    for (int entry = 0; entry < entryLines.size(); ++entry) {
        const int lines = entryLines.at(entry);
        // With a limit of 10, counts of 4, 5 and 3 give pages {0, 1} and {2}, since 9 + 3 is over
        // 10. The check for an empty page keeps a long first entry from leaving a blank page
        // before it.
        if (!page.isEmpty() && (page.size() == kEntriesPerPage || used + lines > linesPerPage)) {
            pages.append(page);
            page.clear();
            used = 0;
        }
        page.append(entry);
        used += lines;
        // Only an entry longer than a page runs on over further pages.
        while (used > linesPerPage) {
            // An entry of 25 lines at 10 a page closes two pages and leaves 5 in used, so the next
            // entries can share its last page.
            pages.append(page);
            page = {entry};
            used -= linesPerPage;
        }
    }
    if (!page.isEmpty())
        pages.append(page);
    return pages;
}

void prepare(QPrinter& printer)
{
    // At 72 dots per inch one device unit is one point, which the position and width constants
    // rely on.
    printer.setResolution(72);
}

QList<PrintedPage> printEntries(QPrinter& printer, const QStringList& entries)
{
    // This has to precede the painter, as a printer's resolution cannot change once painting has
    // begun.
    if (printer.resolution() != 72)
        printer.setResolution(72);
    QPainter painter(&printer);
    const QFont font = printFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font, &printer);
    const double spacing = metrics.lineSpacing();
    const double height = printer.height();
    // The first line needs no spacing above it, hence the + 1. A height of 800, a descent of 2 and
    // a spacing of 9 give 778 / 9, rounded down to 86, so 87 lines.
    const int linesPerPage = std::max(
        1,
        static_cast<int>(std::floor((height - kFirstBaseline - metrics.descent()) / spacing)) + 1);

    QList<QStringList> lines;
    QList<int> counts;
    for (const QString& entry : entries) {
        lines.append(wrappedLines(entry, font, &printer));
        counts.append(static_cast<int>(lines.last().size()));
    }

    QList<PrintedPage> printed;
    // Lines of an entry already drawn on earlier pages, for an entry longer than a page.
    QList<int> done(entries.size(), 0);
    const QList<QList<int>> pages = pageBreaks(counts, linesPerPage);
    for (const QList<int>& page : pages) {
        if (!printed.isEmpty())
            printer.newPage();
        PrintedPage drawn;
        for (int entry : page) {
            const QStringList& own = lines.at(entry);
            // The size of drawn is both the count against the limit and the line's place on the
            // page. A long entry stops at a full page and resumes from done on the next page that
            // names it.
            while (done[entry] < own.size() && drawn.size() < linesPerPage) {
                const double baseline = kFirstBaseline + drawn.size() * spacing;
                painter.drawText(QPointF(kLeft, baseline), own.at(done[entry]));
                drawn.append({own.at(done[entry]), baseline});
                ++done[entry];
            }
        }
        printed.append(drawn);
    }
    return printed;
}

} // namespace StatisticsPrint
