/*
 * Moves the application's settings out of and into files and puts them on paper. Export, import
 * and saving as text each begin with a file dialogue opened at the last used folder, and a
 * cancelled dialogue ends the task with false before anything is written or loaded. Printing
 * builds the sheet as a text document, lets the user choose a printer and then paints fixed-size
 * blocks, one for each page.
 */
#include "ui/preferences/ConfigurationTools.h"

#include "core/FileTypes.h"
#include "settings/ConfigFiles.h"
#include "settings/MyStaticBasisTools.h"
#include "texts/Texts.h"
#include "ui/controls/WindowWait.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// Printer units: at the 72 dpi set in PrintTextBlocksAsChosen() one unit is a point, so 520 is
// about 7.2 inches. Another resolution would scale the block on paper.
constexpr double kBlockLeft = 20;
constexpr double kBlockTop = 20;
constexpr double kBlockWidth = 520;
constexpr double kBlockHeight = 760;

} // namespace

namespace MyIdentity {

bool ConfigExport(QWidget* preferences)
{
    const QString chosen = SystemDialogs::saveFileName(
        preferences, SayConfiguration::BBTasksMenu5(), MyStaticBasisTools::LastFolderGet(),
        u"VLM.AppSettings.db"_s, ConfigFileTypes::InternalDatabase());
    // The copy runs only after a name was chosen, and a failed copy returns here, so the
    // remembered folder changes only after a successful export.
    if (chosen.isEmpty() || !ConfigExportTo(chosen))
        return false;
    MyStaticBasisTools::LastFolderRemember(chosen);
    return true;
}

bool ConfigImport(QWidget* preferences)
{
    // Created before the dialogue opens, so that afterwards it can tell whether the preferences
    // window still exists; the pointer must not be used again until that is known.
    const WindowWait wait(preferences);
    const QString chosen =
        SystemDialogs::openFileName(preferences, SayConfiguration::BBTasksMenu6(),
                                    MyStaticBasisTools::LastFolderGet(), u"VLM.AppSettings.db"_s);
    // The window closed while the file was chosen: nothing is imported for it.
    if (wait.windowGone() || chosen.isEmpty() || !QFileInfo::exists(chosen))
        return false;
    // Only a failed authenticity check is explained to the user here; a plain failure returns
    // false without a message.
    switch (ConfigImportFrom(chosen)) {
    case ImportResult::Loaded:
        return true;
    case ImportResult::NotAuthentic:
        WGenericOneButtonDialogue::Instance()->ShowMe(
            preferences, SayConfiguration::ImportConfigErrorHeadline(),
            SayConfiguration::ImportConfigErrorMessage(), Say1::Okay());
        return false;
    case ImportResult::Failed:
        break;
    }
    return false;
}

bool ConfigPrint(QWidget* preferences)
{
    // The print buffer: plain black 10-point Courier New, as the sheet is printed.
    QTextDocument sheet;
    QFont font(u"Courier New"_s, 10);
    font.setStyleHint(QFont::TypeWriter);
    sheet.setDefaultFont(font);
    sheet.setPlainText(ConfigSheetText());
    PrintTextBlocksAsChosen(sheet, preferences);
    return true;
}

bool ConfigSaveAsText(QWidget* preferences)
{
    const QString chosen = SystemDialogs::saveFileName(
        preferences, SayConfiguration::BBTasksMenu4(), MyStaticBasisTools::LastFolderGet(),
        u"VLM.Configuration.txt"_s, ConfigFileTypes::UnicodeText());
    if (chosen.isEmpty())
        return false;
    ConfigWriteSheet(chosen);
    MyStaticBasisTools::LastFolderRemember(chosen);
    return true;
}

bool PrintTextBlocksAsChosen(QTextDocument& text, QWidget* parent)
{
    QPrinter printer;
    // Points, as the fixed block layout is measured.
    printer.setResolution(72);
    if (!SystemDialogs::choosePrinter(printer, parent))
        return false;
    PrintTextBlocks(text, printer);
    return true;
}

void PrintTextBlocks(QTextDocument& text, QPrinter& printer)
{
    // The layout must measure with the printer before the page count is read, otherwise line
    // widths and page breaks would follow the screen's metrics.
    text.documentLayout()->setPaintDevice(&printer);
    text.setDocumentMargin(0);
    // The layout moves a line that would cross a block's bottom onto the next block.
    text.setPageSize(QSizeF(kBlockWidth, kBlockHeight));
    QPainter painter(&printer);
    for (int page = 0; page < text.pageCount(); ++page) {
        // The painter already starts on a first page, so a new one is requested only from the
        // second onwards; otherwise the print would begin with a blank sheet.
        if (page > 0)
            printer.newPage();
        painter.save();
        // The document is one tall column, shifted up by a block per page. For page index 1 the
        // offset is 20 - 760 = -740, so text at height 760 lands at 20 again.
        painter.translate(kBlockLeft, kBlockTop - page * kBlockHeight);
        text.drawContents(&painter, QRectF(0, page * kBlockHeight, kBlockWidth, kBlockHeight));
        painter.restore();
    }
}

} // namespace MyIdentity
