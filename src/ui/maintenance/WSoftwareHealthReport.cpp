/*
 * Shows the log generations on one tab and a system report on another, and lets both be printed or
 * saved. The constructor builds the controls first and then records their places, from which
 * resizeEvent lays them out again when the window's size changes. Choosing another log, pressing
 * refresh and ending a printout all lead to ReadLog, which rebuilds the viewer and the summary
 * from the file. The menus of the two task buttons pass a row number to a handler, so the order of
 * the captions and the handler's tests belong together.
 */
#include "ui/maintenance/WSoftwareHealthReport.h"

#include "core/FileTypes.h"
#include "platform/Clock.h"
#include "rules/Palette.h"
#include "rules/TextExport.h"
#include "settings/ConfigKeys.h"
#include "settings/MyLog.h"
#include "settings/MyStaticBasisTools.h"
#include "texts/Texts.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MyLine.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/TabSwitchKeys.h"
#include "ui/controls/TextColour.h"
#include "ui/controls/WindowSingleton.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/maintenance/MaintenanceControls.h"
#include "ui/maintenance/SystemReport.h"
#include "ui/maintenance/WindowPlacement.h"
#include "ui/preferences/ConfigurationTools.h"
#include "ui/resources/ProjectResources.h"

#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

// The level word of a log line starts after the date-time and " | ".
constexpr int kLevelColumn = 22;

// The colour of each level's word.
QColor levelColour(const QString& level)
{
    if (level == MyLog::Warning)
        return Palette::signRed;
    if (level == MyLog::Error)
        return Palette::red;
    return Palette::darkGreen;
}

const QColor kPlain = Palette::dimText;
const QColor kHeading = Palette::blue;

// The log generation a row of the log list stands for; the current log for any other text.
int generationOf(const QString& row)
{
    // The position in this list is the generation number, 0 to 3. The row number of the combo box
    // would not do, since its separator takes row 1 and puts the first older log on row 2. An
    // unknown text gives -1, which is raised to 0.
    const QStringList names{WSoftwareHealthReport::SayCurrentLog(),
                            WSoftwareHealthReport::SayLog1(), WSoftwareHealthReport::SayLog2(),
                            WSoftwareHealthReport::SayLog3()};
    return std::max(0, static_cast<int>(names.indexOf(row)));
}

// Prints a text as it is shown, on the printer chosen in the dialogue; the shown text keeps
// its own layout.
void printShown(const QTextDocument& shown, const QFont& font)
{
    std::unique_ptr<QTextDocument> copy(shown.clone());
    // The font goes on the clone, since setting it on the shown document would lay out the viewer
    // anew.
    copy->setDefaultFont(font);
    MyIdentity::PrintTextBlocksAsChosen(*copy, nullptr);
}

int countMatches(const QString& text, const QString& pattern)
{
    // Inverted greediness makes .+ take as little as it can, but a $ after it still stretches the
    // match to the end of the line. The pattern ^.+$ thus counts each non-empty line once: two
    // lines that both end in a break give 2, as the empty rest after the last break has no
    // character to match.
    const QRegularExpression expression(pattern, QRegularExpression::MultilineOption |
                                                     QRegularExpression::InvertedGreedinessOption);
    int count = 0;
    for (auto it = expression.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

QTextEdit* makeViewer(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* viewer = new QTextEdit(parent);
    nameAndPlace(viewer, name, geometry);
    viewer->setReadOnly(true);
    viewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewer->setFont(QFont(u"Courier"_s, 10));
    return viewer;
}

} // namespace

WSoftwareHealthReport::WSoftwareHealthReport() : QWidget(nullptr, Qt::Window)
{
    frameMaintenanceWindow(this, u"WSoftwareHealthReport"_s, SayWindowHeadline());
    resize(700, 500);
    setMinimumSize(600, 400);
    setMaximumSize(32000, 32000);
    // Event_Open looks the controls up by name and stores their places, so they must exist by
    // then.
    CreateControls();
    Event_Open();
}

void WSoftwareHealthReport::CreateControls()
{
    auto* tabs = new QTabWidget(this);
    nameAndPlace(tabs, u"TabPanel1"_s, QRect(20, 14, 660, 432));
    auto* logPage = new QWidget;
    auto* dataPage = new QWidget;
    tabs->addTab(logPage, SayTab0());
    tabs->addTab(dataPage, SayTab1());
    TabSwitchKeys::install(this, tabs->tabBar());

    // The pages lie inside the panel; their controls are placed in window coordinates.
    const QPoint origin(20 + 2, 14 + tabs->tabBar()->sizeHint().height() + 2);
    // Turns window coordinates into page coordinates. With a tab bar 24 pixels high the origin is
    // (22, 40), and the log list at (31, 52) lands at (9, 12) of its page.
    const auto at = [origin](int left, int top, int width, int height) {
        return QRect(QPoint(left, top) - origin, QSize(width, height));
    };

    m_summary = plainLabel(logPage, SayLSummary1());
    nameAndPlace(m_summary, u"Tab0LSummary"_s, at(243, 53, 317, 20));
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_logs = new QComboBox(logPage);
    nameAndPlace(m_logs, u"Tab0PMAvailableLogs"_s, at(31, 52, 200, 20));
    // No caption stands beside the list: it is read by what it chooses from, the tab's logs.
    m_logs->setAccessibleName(SayTab0());

    auto* refresh =
        new BevelButton(SayRefreshView(), &ProjectResources::Button_Choice_98x18, 20, logPage);
    nameAndPlace(refresh, u"Tab0BBRefreshView"_s, at(572, 55, 100, 18));
    QFont smaller = refresh->font();
    // Text sizes count in pixels, as the layout does.
    smaller.setPixelSize(10);
    refresh->setFont(smaller);
    connect(refresh, &QPushButton::clicked, this, &WSoftwareHealthReport::ReadLog);

    m_viewer = makeViewer(logPage, u"Tab0TALogContents"_s, at(31, 97, 638, 303));
    QPushButton* logTasks = makeTasksButton(logPage, u"Tab0BBTasks"_s, {Say1::Print(), SaySave()},
                                            &WSoftwareHealthReport::Tab0BBTasks_Action);
    logTasks->setGeometry(at(31, 412, 140, 22));
    m_dataTasks =
        makeTasksButton(dataPage, u"Tab1BBTasks"_s, {Say1::Print(), SaySave(), SayClipboardCopy()},
                        &WSoftwareHealthReport::Tab1BBTasks_Action);
    m_dataTasks->setGeometry(at(31, 412, 140, 22));
    // Lets eventFilter see the mouse enter and leave this button, which shows and clears the
    // notice beside it.
    m_dataTasks->installEventFilter(this);
    m_systemData = makeViewer(dataPage, u"Tab1TASystemData"_s, at(31, 84, 638, 316));

    auto* headline = plainLabel(dataPage, SayTab1Headline());
    nameAndPlace(headline, u"LTab1Headline"_s, at(31, 52, 638, 20));
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);

    m_infoMessages = plainLabel(dataPage);
    nameAndPlace(m_infoMessages, u"Tab1LInfoMessages"_s, at(183, 412, 486, 20));
    QFont small = m_infoMessages->font();
    small.setPixelSize(11);
    m_infoMessages->setFont(small);
    setTextColour(m_infoMessages, kPlain);
    m_infoMessages->setTextInteractionFlags(Qt::TextSelectableByMouse);

    for (const auto& [name, page, top] :
         {std::tuple{u"Tab0MyLine1"_s, logPage, 85}, std::tuple{u"Tab1MyLine1"_s, dataPage, 73}}) {
        auto* line = new MyStaticBasisTools::MyLine(page);
        nameAndPlace(line, name, at(31, top, 638, 1));
    }

    auto* close = new BevelButton(Say1::Close(), &ProjectResources::Button_Cancel_138x20, 35, this);
    nameAndPlace(close, u"BBClose"_s, QRect(540, 458, 140, 22));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    setTabOrder(m_logs, refresh);
    setTabOrder(refresh, m_viewer);
    setTabOrder(m_viewer, logTasks);
    setTabOrder(m_systemData, m_dataTasks);
    setTabOrder(tabs, close);

    // The list is filled before its signal is connected. The first item becomes the current one as
    // it is added, which would otherwise run ReadLog while the other rows are still missing.
    m_logs->addItem(SayCurrentLog());
    m_logs->insertSeparator(1);
    m_logs->addItems({SayLog1(), SayLog2(), SayLog3()});
    connect(m_logs, &QComboBox::currentIndexChanged, this, &WSoftwareHealthReport::ReadLog);
    m_logs->setCurrentIndex(0);
    // Row 0 is already current, so setCurrentIndex sends no signal and the first reading has to be
    // asked for. It needs the viewer and the summary made above.
    ReadLog();
    Tab1TASystemData_Open();
}

// Places the window and then records, for each control that has to follow a resize, its geometry
// and the way it moves or grows. A control left out, such as the log list, keeps its place.
void WSoftwareHealthReport::Event_Open()
{
    placeMaintenanceWindow(this);

    const auto anchor = [this](const QString& name, bool moveX, bool moveY, bool growX,
                               bool growY) {
        // The names must be those given in CreateControls, as the found widget is used at once.
        // Controls on a tab page are found too, and their stored places are page coordinates.
        auto* widget = findChild<QWidget*>(name);
        m_anchored.append({widget, widget->geometry(), moveX, moveY, growX, growY});
    };
    anchor(u"TabPanel1"_s, false, false, true, true);
    anchor(u"Tab0LSummary"_s, false, false, true, false);
    anchor(u"Tab0BBRefreshView"_s, true, false, false, false);
    anchor(u"Tab0TALogContents"_s, false, false, true, true);
    anchor(u"Tab1TASystemData"_s, false, false, true, true);
    anchor(u"Tab0MyLine1"_s, false, false, true, false);
    anchor(u"Tab1MyLine1"_s, false, false, true, false);
    anchor(u"Tab0BBTasks"_s, false, true, false, false);
    anchor(u"Tab1BBTasks"_s, false, true, false, false);
    anchor(u"Tab1LInfoMessages"_s, false, true, true, false);
    anchor(u"BBClose"_s, true, true, false, false);
    // Set last, since resizeEvent does nothing while this is empty. It has to be the size at which
    // the places above were taken, or every later offset would be wrong.
    m_baseSize = size();
}

void WSoftwareHealthReport::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_baseSize.isEmpty())
        return;
    // The offsets count from the first size and not from the last one, so repeated resizing adds
    // up no error. From 700 x 500 to 800 x 560 they are 100 and 60: the close button goes from
    // (540, 458) to (640, 518), and the log viewer grows from 638 x 303 to 738 x 363. A smaller
    // window gives negative offsets.
    const int dx = width() - m_baseSize.width();
    const int dy = height() - m_baseSize.height();
    for (const Anchored& control : m_anchored) {
        QRect place = control.base;
        place.translate(control.moveX ? dx : 0, control.moveY ? dy : 0);
        place.setWidth(place.width() + (control.growX ? dx : 0));
        place.setHeight(place.height() + (control.growY ? dy : 0));
        control.widget->setGeometry(place);
    }
}

WSoftwareHealthReport* WSoftwareHealthReport::Instance()
{
    return WindowSingleton::openOrCreate<WSoftwareHealthReport>(
        [](const WSoftwareHealthReport& open) { return !open.m_closed; },
        [] { return new WSoftwareHealthReport(); });
}

void WSoftwareHealthReport::closeEvent(QCloseEvent* event)
{
    // From here on Instance passes this window over, even if it has not been deleted yet.
    m_closed = true;
    QWidget::closeEvent(event);
}

// Rebuilds the viewer from the file: each accepted line is appended in the plain format, then its
// level word is coloured in place. The result is true in every case.
bool WSoftwareHealthReport::ReadLog()
{
    const int generation = generationOf(m_logs->currentText());

    // Read by the log it shows; the summary above it changes with every read.
    m_viewer->setAccessibleName(m_logs->currentText());
    m_viewer->clear();
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Normal);
    plain.setForeground(kPlain);
    QTextCursor cursor(m_viewer->document());
    // A file that is not open counts as at its end, so the loop is skipped and the summary shows
    // zeros.
    std::unique_ptr<QFile> file = MyLog::OpenLogFile(generation);
    int warnings = 0;
    int errors = 0;
    while (!file->atEnd()) {
        // With its line break characters gone an entry takes one paragraph, ended by the break
        // added below.
        const QString line = QString::fromUtf8(file->readLine()).remove(u'\n').remove(u'\r');
        // Only lines of the log's own form are its entries, each of the level in its level's
        // place: the continuation of a message that an older release wrote over several lines
        // is none, and a message that names a level adds no entry of that level.
        const std::optional<QString> level = MyLog::levelOf(line);
        if (!level)
            continue;
        warnings += *level == MyLog::Warning ? 1 : 0;
        errors += *level == MyLog::Error ? 1 : 0;
        cursor.movePosition(QTextCursor::End);
        // Taken before the insertion, so that the level word can be found from it. For a line that
        // starts at 100 and a level of seven letters the selection runs from 122 to 129.
        const int start = cursor.position();
        cursor.insertText(line + u"\n"_s, plain);
        QTextCursor word(m_viewer->document());
        word.setPosition(start + kLevelColumn);
        word.setPosition(start + kLevelColumn + static_cast<int>(level->size()),
                         QTextCursor::KeepAnchor);
        QTextCharFormat styled;
        styled.setFontWeight(QFont::Bold);
        styled.setForeground(levelColour(*level));
        word.mergeCharFormat(styled);
    }
    cursor.movePosition(QTextCursor::End);
    m_viewer->setTextCursor(cursor);

    // The total counts the shown lines and so leaves out what was skipped above; the other two
    // figures come from the loop.
    const QString shown = m_viewer->toPlainText();
    m_summary->setText(SayLSummary1() + u" "_s + QString::number(countMatches(shown, u"^.+$"_s)) +
                       u" | "_s + SayLSummary2() + u" "_s + QString::number(warnings) + u" | "_s +
                       SayLSummary3() + u" "_s + QString::number(errors));
    return true;
}

QPushButton* WSoftwareHealthReport::makeTasksButton(QWidget* page, const QString& name,
                                                    const QStringList& rows,
                                                    void (WSoftwareHealthReport::*action)(int row))
{
    auto* button =
        new BevelButton(Say1::MoreTasks(), &ProjectResources::Button_TasksMenu_138x20, 30, page);
    button->setObjectName(name);
    // The button becomes the menu's parent because setMenu does not take ownership; the two are
    // deleted together.
    auto* menu = new QMenu(button);
    for (int row = 0; row < rows.size(); ++row)
        connect(menu->addAction(rows.at(row)), &QAction::triggered, this,
                [this, action, row] { (this->*action)(row); });
    button->setMenu(menu);
    return button;
}

void WSoftwareHealthReport::Tab0BBTasks_Action(int row)
{
    if (row == 0) {
        PrintLog();
    } else if (row == 1) {
        // The current log is saved without a number, while the name for generation 2 ends in
        // AppLog2.txt.
        const int generation = generationOf(m_logs->currentText());
        SaveShownText(m_viewer, SaySaveDialogTitle1(),
                      u"VLM.AppLog"_s + (generation > 0 ? QString::number(generation) : QString()) +
                          u".txt"_s);
    }
}

void WSoftwareHealthReport::Tab1BBTasks_Action(int row)
{
    if (row == 0)
        printShown(*m_systemData->document(), m_systemData->font());
    else if (row == 1)
        SaveShownText(m_systemData, SaySaveDialogTitle2(), u"VLM.SystemData.txt"_s);
    else if (row == 2)
        QGuiApplication::clipboard()->setText(m_systemData->toPlainText());
}

void WSoftwareHealthReport::PrintLog()
{
    // The header exists only for the printout: reading the log again removes it.
    const auto reread = qScopeGuard([this] { ReadLog(); });
    const QString header =
        kProductName + u" | "_s + kReleaseCode + u"\n"_s + m_logs->currentText() + u"...\n\n"_s;
    QTextCursor cursor(m_viewer->document());
    cursor.setPosition(0);
    cursor.insertText(header);
    cursor.setPosition(0);
    // Each line break in the header takes one document position, like any other character, so the
    // header's length is also the end of its selection.
    cursor.setPosition(static_cast<int>(header.size()), QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
    printShown(*m_viewer->document(), m_viewer->font());
}

// Writes the area's text, without its formatting, to the file chosen in the dialogue. An empty
// name means no choice, and nothing is written.
void WSoftwareHealthReport::SaveShownText(QTextEdit* area, const QString& title,
                                          const QString& fileName)
{
    const QString chosen = SystemDialogs::saveFileName(
        this, title, MyStaticBasisTools::LastFolderGet(), fileName, ConfigFileTypes::UnicodeText());
    if (!chosen.isEmpty()) {
        TextExport file(chosen);
        file.write(area->toPlainText());
        file.finish();
    }
    MyStaticBasisTools::LastFolderRemember(chosen);
}

// Fills the report while the window is built; no later step renews it, so it keeps the state of
// that moment. The pieces are joined as they come, so line breaks must be part of their texts.
void WSoftwareHealthReport::Tab1TASystemData_Open()
{
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Normal);
    plain.setForeground(kPlain);
    QTextCharFormat heading;
    heading.setFontWeight(QFont::Bold);
    heading.setForeground(kHeading);
    QTextCursor cursor(m_systemData->document());
    for (const SystemReport::Piece& piece : SystemReport::build(Clock::now()))
        cursor.insertText(piece.text, piece.heading ? heading : plain);
    cursor.setPosition(0);
    m_systemData->setTextCursor(cursor);
}

// Only watches: the base class result is passed on, so the button still handles the events itself.
bool WSoftwareHealthReport::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dataTasks) {
        if (event->type() == QEvent::Enter)
            m_infoMessages->setText(SayInfoSensitiveData());
        else if (event->type() == QEvent::Leave)
            m_infoMessages->clear();
    }
    return QWidget::eventFilter(watched, event);
}
