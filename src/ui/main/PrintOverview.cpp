/*
 * Prints the rows of the main window's list as text blocks on a chosen printer. The rows become
 * blocks first, paginate then packs them into page strings through a height function passed in,
 * and the last loop draws one string per page. Measuring and drawing must share the same
 * rectangle, font and wrap option, or the page breaks would not fit the drawn text.
 */
#include "ui/main/PrintOverview.h"

#include "ui/controls/FixedPitchFont.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/main/ResourceCommands.h"
#include "ui/main/WMain.h"

#include <QPainter>
#include <QPrinter>
#include <QTextOption>

using namespace Qt::StringLiterals;

namespace {

const QChar kLineEnd = QLatin1Char('\n');
// Positions are in points: the painter is scaled to 72 units per inch.
constexpr double kLeft = 20;
constexpr double kTop = 20;
constexpr double kWrapWidth = 520;
constexpr int kFontPoints = 8;

QTextOption wrapping()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

} // namespace

namespace PrintOverview {

QString header()
{
    return u"Velmoran"_s + kLineEnd + kLineEnd + kLineEnd;
}

QString block(const QString& status, const QString& resource, const QString& connection,
              const QString& lastCheck)
{
    return status + u" ("_s + WMain::SayLBRecords3() + u": "_s + lastCheck + QLatin1Char(')') +
           kLineEnd + u"  "_s + resource + kLineEnd + u"  "_s + connection + kLineEnd + kLineEnd;
}

// Runs from the last row to the first, so the bottom row of the list is printed first.
QStringList blocks(const WMain& window)
{
    QStringList printed;
    for (int row = window.rowCount() - 1; row >= 0; --row)
        printed.append(block(window.cellText(row, 0), window.cellText(row, 1),
                             window.cellText(row, 2), window.cellText(row, 3)));
    return printed;
}

// Blocks are kept whole and the header takes room on the first page only. With a page height of
// 100, a header of 30 and three blocks of 40, page one holds one block (70, a second would make
// 110) and page two the other two (80).
QStringList paginate(const QStringList& blocks, const std::function<double(const QString&)>& height,
                     double pageHeight)
{
    QStringList pages;
    QString page = header();
    bool pageHasBlock = false;
    for (const QString& next : blocks) {
        // The first block of a page is added unmeasured, so a block taller than the page cannot
        // leave an empty page before it.
        if (pageHasBlock && height(page + next) > pageHeight) {
            pages.append(page);
            page.clear();
        }
        page += next;
        pageHasBlock = true;
    }
    if (pageHasBlock)
        pages.append(page);
    return pages;
}

} // namespace PrintOverview

namespace GlobalFunctions {

bool PrintResourcesOverview()
{
    WMain* main = WMain::Instance();
    // The list is read before the dialogue: what changes meanwhile is not printed.
    const QStringList blocks = main ? PrintOverview::blocks(*main) : QStringList();
    QPrinter printer(QPrinter::HighResolution);
    if (!SystemDialogs::choosePrinter(printer, nullptr))
        return false;
    if (blocks.isEmpty())
        return true;

    QPainter painter;
    if (!painter.begin(&printer))
        return true;
    const double scale = printer.resolution() / 72.0;
    painter.scale(scale, scale);
    QFont font = fixedPitchFont();
    // The painter is already scaled to points, so 8 pixels are 8 points on paper; a point size
    // would be scaled twice.
    font.setPixelSize(kFontPoints);
    painter.setFont(font);
    const QTextOption option = wrapping();
    const double pageHeight = printer.pageLayout().paintRect(QPageLayout::Point).height() - kTop;
    const auto height = [&](const QString& text) {
        return painter.boundingRect(QRectF(kLeft, kTop, kWrapWidth, pageHeight), text, option)
            .height();
    };
    const QStringList pages = PrintOverview::paginate(blocks, height, pageHeight);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            printer.newPage();
        painter.drawText(QRectF(kLeft, kTop, kWrapWidth, pageHeight), pages.at(i), option);
    }
    painter.end();
    return true;
}

} // namespace GlobalFunctions
