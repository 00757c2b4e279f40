/*
 * Builds the main window around a resource list, an activity log and a toolbar, lays the controls
 * out by hand, and turns keys, clicks and menu choices into calls on the selected resources. Rows
 * travel from the database through a reader into the list's model; after each successful refresh
 * the selection is put back by resource tag and the toolbar is set to match it. A non-empty
 * m_commandText marks a command in progress, and the list's keys, its context menu, the toolbar
 * and the hint line all look at it. Closing takes two passes: the first asks and is refused, and
 * only a close that arrives while the program is quitting is accepted.
 */
#include "ui/main/WMain.h"

#include "core/AppState.h"
#include "core/QuitRequest.h"
#include "monitor/MonitoringEngine.h"
#include "platform/Guard.h"
#include "rules/Palette.h"
#include "settings/ConfigKeys.h"
#include "settings/MyLog.h"
#include "store/WorkspaceDatabases.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/controls/AccessibleNames.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/FixedPitchFont.h"
#include "ui/controls/MyLine.h"
#include "ui/controls/MyProgressBar.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/PushButton.h"
#include "ui/controls/SteadyScrollBar.h"
#include "ui/controls/WindowSingleton.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/WAppQuitConfirmation.h"
#include "ui/main/PreferencesMark.h"
#include "ui/main/ResourceCommands.h"
#include "ui/main/ResourceListModel.h"
#include "ui/main/ResourceListView.h"
#include "ui/main/ToolbarMain.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/resources/ProjectResources.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QColor kWindowBackground = Palette::windowBackground;
const QColor kHintColour = Palette::dimText;
// Has to equal the top-left corner of GB1 in placeControls. GB1 is anchored left and top, so this
// corner stays put at every window size and one constant serves all the controls inside the group.
const QPoint kGroupOrigin(10, 10);

// The content area: it tells the window when its size changes, so the controls keep their
// distances to the edges they are anchored to.
class ContentArea : public QWidget
{
public:
    // Empty until _CreateControls0 has made the controls; resize events that come before then must
    // not reach placeControls, which follows pointers to each of them.
    std::function<void(QSize)> resized;

    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (resized)
            resized(size());
    }
};

// One control's design rectangle and the edges it follows. Two opposite edges stretch it, the
// right or bottom edge alone moves it, and the left or top edge alone, or neither of a pair,
// leaves it where the design put it.
struct Anchored
{
    QWidget* widget;
    QRect design; // content coordinates at the design size
    bool left, top, right, bottom;
    bool inGroup;
};

// Keeps the design's distance to each anchored edge. In a content area 100 pixels wider than the
// design, the list (left and right) grows from 890 to 990 pixels, while the quit button (right
// only) keeps its 140 and moves from x 775 to 875. The group's offset then makes that 865.
QRect anchoredGeometry(const Anchored& control, QSize content)
{
    const QSize design = WMain::kDesignSize;
    const QRect& at = control.design;
    const int rightMargin = design.width() - (at.x() + at.width());
    const int bottomMargin = design.height() - (at.y() + at.height());
    QRect placed = at;
    if (control.left && control.right)
        placed.setWidth(content.width() - at.x() - rightMargin);
    else if (control.right)
        placed.moveLeft(content.width() - rightMargin - at.width());
    if (control.top && control.bottom)
        placed.setHeight(content.height() - at.y() - bottomMargin);
    else if (control.bottom)
        placed.moveTop(content.height() - bottomMargin - at.height());
    // Qt places a child relative to its parent, whereas the design rectangles are in content
    // coordinates even for controls inside the group box. The list's design corner (25, 23) thus
    // becomes (15, 13) within the group.
    if (control.inGroup)
        placed.translate(-kGroupOrigin);
    return placed;
}

QFont sizedFont(const QFont& base, int pointSize)
{
    QFont font = base;
    font.setPointSize(pointSize);
    return font;
}

// The window was laid out for its platform's system font at 11 units, which are pixels there;
// in points the list and the hint would not fit their columns and their line.
QFont layoutFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(11);
    return font;
}

} // namespace

// The order matters: the accessible names are applied to controls that have to exist by then, and
// the engine is handed two timers that _CreateControls0 makes. Those two are not started in this
// class; only the visibility timer is.
WMain::WMain()
{
    setObjectName(u"WMain"_s);
    setWindowTitle(SayTitle());
    setAccessibleName(SayTitle());
    MenuBarMain::instance()->install(this);
    MenuBarMain::instance()->setMenuUpdateHandler(this, [this] { Event_EnableMenuItems(); });
    QPalette background = palette();
    background.setColor(QPalette::Window, kWindowBackground);
    setPalette(background);
    setAutoFillBackground(true);

    _CreateControls0();
    AccessibleNames::apply(this);

    m_engine = new MonitoringEngine(*this, this);
    m_engine->attachTimers(TimerThreadPerformChecks, TimerAutoRefreshUserInterface);
}

void WMain::_CreateControls0()
{
    TimerThreadPerformChecks = new QTimer(this);
    TimerThreadPerformChecks->setObjectName(u"TimerThreadPerformChecks"_s);
    TimerAutoRefreshUserInterface = new QTimer(this);
    TimerAutoRefreshUserInterface->setObjectName(u"TimerAutoRefreshUserInterface"_s);
    TimerSetWMainVisibility = new QTimer(this);
    TimerSetWMainVisibility->setObjectName(u"TimerSetWMainVisibility"_s);
    TimerSetWMainVisibility->setSingleShot(true);
    // Counts from the end of _CreateControls0, not from the moment the window is shown. It fires
    // once, and its action may then minimise the window.
    TimerSetWMainVisibility->setInterval(2000);
    connect(TimerSetWMainVisibility, &QTimer::timeout, this,
            [this] { Guard::run([this] { TimerSetWMainVisibility_Action(); }); });

    auto* content = new ContentArea(this);
    content->setObjectName(u"CentralArea"_s);
    content->setMinimumSize(kMinimumSize);
    content->setMaximumSize(32000, 32000);
    m_content = content;

    GB1 = new QGroupBox(content);
    GB1->setObjectName(u"GB1"_s);
    GB1->setAccessibleName(u"Resources and activity"_s);
    GB1->setFocusPolicy(Qt::NoFocus);

    TAOverallStats = new QPlainTextEdit(GB1);
    TAOverallStats->setObjectName(u"TAOverallStats"_s);
    TAOverallStats->setAccessibleName(SayInfoTAOverallStats());
    // Read-only: the user can select and scroll, but no key changes the log.
    TAOverallStats->setReadOnly(true);
    // The program itself edits this text at every update; with undo enabled the document would
    // store each of those edits and grow without end.
    TAOverallStats->setUndoRedoEnabled(false);
    // Long lines wrap because there is no horizontal bar to reach their ends. One line of the log
    // can therefore take several lines on screen, which showActivityPrepended has to allow for
    // when it keeps the scroll position.
    TAOverallStats->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    TAOverallStats->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A line on top every second would otherwise paint the bar and the frame behind it anew.
    TAOverallStats->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
    // Always shown, so the text width, and with it the wrapping, does not jump when the log first
    // grows past the visible height.
    TAOverallStats->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TAOverallStats->setTabChangesFocus(true);
    TAOverallStats->setFont(sizedFont(fixedPitchFont(), 10));
    TAOverallStats->installEventFilter(this);
    showActivityBackground(activityBackground());

    LInfoMessages = plainLabel(GB1);
    LInfoMessages->setObjectName(u"LInfoMessages"_s);
    LInfoMessages->setFont(layoutFont(font()));
    QPalette hint = LInfoMessages->palette();
    hint.setColor(QPalette::WindowText, kHintColour);
    LInfoMessages->setPalette(hint);
    LInfoMessages->setAutoFillBackground(true);
    LInfoMessages->setTextInteractionFlags(Qt::NoTextInteraction);

    LBRecords = new ResourceListView(GB1);
    LBRecords->setObjectName(u"LBRecords"_s);
    LBRecords->setAccessibleName(u"Resources"_s);
    LBRecords->setFont(layoutFont(font()));
    m_rows = new ResourceListModel(LBRecords);
    LBRecords->setModel(m_rows);
    m_rows->setHeadings({SayLBRecords0(), SayLBRecords1(), SayLBRecords2(), SayLBRecords3()});
    connect(LBRecords, &ResourceListView::commandKeyReleased, this,
            [this](int key) { Guard::run([&] { LBRecords_KeyUp(key); }); });
    // Has to come after setModel: the view gets a new selection model with each model it is given,
    // and a connection to an earlier one would hear nothing of this list.
    connect(LBRecords->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { LBRecords_Change(); });
    connect(LBRecords, &QAbstractItemView::doubleClicked, this,
            [this] { Guard::run([this] { LBRecords_DoubleClick(); }); });
    connect(LBRecords, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        Guard::run([&] { LBRecords_ConstructContextualMenu(at); });
    });
    connect(LBRecords, &ResourceListView::pointerEntered, this, [this] { LBRecords_MouseEnter(); });
    connect(LBRecords, &ResourceListView::pointerLeft, this, [this] { showHint(QString()); });

    BBQuit =
        new BevelButton(Say1::QuitAppShort(), &ProjectResources::Button_QuitApp_138x20, 35, GB1);
    BBQuit->setObjectName(u"BBQuit"_s);
    BBQuit->setAccessibleName(Say1::QuitAppShort());
    connect(BBQuit, &QPushButton::clicked, this,
            [this] { Guard::run([this] { BBQuit_Action(); }); });

    BBPreferences = new PushButton(Say1::MenuAdminMyPreferences(), GB1);
    BBPreferences->setObjectName(u"BBPreferences"_s);
    connect(BBPreferences, &QPushButton::clicked, this,
            [this] { Guard::run([this] { BBPreferences_Action(); }); });

    MyLine1 = new MyStaticBasisTools::MyLine(GB1);
    MyLine1->setObjectName(u"MyLine1"_s);

    PBCommandStatus = new MyStaticBasisTools::MyProgressBar(GB1);
    PBCommandStatus->setObjectName(u"PBCommandStatus"_s);
    PBCommandStatus->setAccessibleName(SayPBCommandStatus());
    PBCommandStatus->hide();

    TBWMain = new ToolbarMain(this);
    addToolBar(Qt::TopToolBarArea, TBWMain);
    connect(TBWMain, &ToolbarMain::itemClicked, this,
            [this](const QString& name) { Guard::run([&] { TBWMain_Action(name); }); });

    // The toolbar's buttons are no Tab stops, so this chain runs from the list through the log and
    // the preferences button to the quit button.
    setTabOrder(LBRecords, TAOverallStats);
    setTabOrder(TAOverallStats, BBPreferences);
    setTabOrder(BBPreferences, BBQuit);

    // Set only now that each control placeControls touches has been created. The direct call below
    // gives them their places without waiting for a first resize event.
    content->resized = [this](QSize size) { placeControls(size); };
    setCentralWidget(content);
    placeControls(kDesignSize);
    // The design size covers the content area alone. The heights of the menu bar and the toolbar
    // are added so that the content starts out at that size.
    const int above = menuBar()->sizeHint().height() + TBWMain->sizeHint().height();
    resize(kDesignSize.width(), kDesignSize.height() + above);

    TimerSetWMainVisibility->start();
}

// Runs at construction and again at each resize of the content area, each time from the design
// rectangles and never from the current geometry, so rounding or repeated resizing cannot make the
// controls drift. The progress bar deliberately shares the hint's line and covers its right end: x
// 715 to 915 within 30 to 915.
void WMain::placeControls(QSize content)
{
    const Anchored controls[] = {
        {GB1, {10, 10, 920, 530}, true, true, true, true, false},
        {LBRecords, {25, 23, 890, 288}, true, true, true, true, true},
        {LInfoMessages, {30, 316, 885, 20}, true, false, true, true, true},
        {PBCommandStatus, {715, 319, 200, 14}, false, false, true, true, true},
        {TAOverallStats, {25, 341, 890, 140}, true, false, true, true, true},
        {MyLine1, {25, 493, 891, 1}, true, false, true, true, true},
        {BBPreferences, {25, 506, 200, 22}, false, false, false, true, true},
        {BBQuit, {775, 506, 140, 22}, false, false, true, true, true},
    };
    for (const Anchored& control : controls)
        control.widget->setGeometry(anchoredGeometry(control, content));
}

// Centres the content, 40 pixels below the middle, then pushes the whole window into the available
// area. With content 940x560, window 950x660, a screen of 1024x768 at the origin and 1024x728 of
// it available, left is 512 - 470 = 42 and stays; top is 384 - 280 + 40 = 144 and is pulled up to
// 728 - 660 = 68. The size tests also keep the lower bound of std::clamp from exceeding the upper,
// which would be undefined behaviour. The + 1 is there because QRect's right() and bottom() name
// the last pixel inside.
QPoint WMain::openingPosition(QSize content, QSize window, QRect screen, QRect available)
{
    int left = qRound(screen.width() / 2.0 - content.width() / 2.0) + screen.x();
    int top = qRound(screen.height() / 2.0 - content.height() / 2.0 + 40) + screen.y();
    // A window larger than the screen stays centred across; its title bar stays reachable.
    if (window.width() <= available.width())
        left = std::clamp(left, available.left(), available.right() + 1 - window.width());
    if (window.height() <= available.height())
        top = std::clamp(top, available.top(), available.bottom() + 1 - window.height());
    else
        top = available.top();
    return {left, top};
}

WMain* WMain::Instance()
{
    // None is made while the program quits.
    return WindowSingleton::openOrCreate<WMain>(
        [](const WMain&) { return true; },
        []() -> WMain* { return QuitRequest::isQuitting() ? nullptr : new WMain(); });
}

int WMain::rowCount() const
{
    return m_rows->rowCount();
}

QString WMain::rowTag(int row) const
{
    return m_rows->row(row).idTag;
}

QString WMain::cellText(int row, int column) const
{
    return m_rows->row(row).texts.at(column);
}

// Answers tags rather than row numbers, so the result still fits after the list has been
// reordered. The selection model promises no order of rows, hence the sort into the order shown.
QStringList WMain::selectedResourceTags() const
{
    QModelIndexList selected = LBRecords->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList tags;
    tags.reserve(selected.size());
    for (const QModelIndex& index : selected)
        tags.append(m_rows->row(index.row()).idTag);
    return tags;
}

int WMain::selectedRowCount() const
{
    return static_cast<int>(LBRecords->selectionModel()->selectedRows().size());
}

// The one row a single-resource command acts on: the current row if it is selected, else the
// topmost selected one, else -1. The two can differ, since Ctrl+click can deselect a row and leave
// it current: with rows 3 and 7 selected and row 5 current, the answer is 3.
int WMain::ListIndex() const
{
    const QItemSelectionModel* selection = LBRecords->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row()))
        return current.row();
    int first = -1;
    for (const QModelIndex& index : selection->selectedRows()) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first;
}

void WMain::RefreshWMainAllResources()
{
    refreshList(ResourceListReader::Catching::AllAtOnce);
}

void WMain::refreshResourcesInStep()
{
    refreshList(ResourceListReader::Catching::InSteps);
}

// Reads first and touches the list only when the read succeeded. Selection, current row and scroll
// position are noted before the model is updated, because a rebuilt model loses them, and the
// first two are noted by tag, because a resource may come back in another row. Does nothing while
// the program quits.
void WMain::refreshList(ResourceListReader::Catching catching)
{
    if (QuitRequest::isQuitting())
        return;
    AppState& app = AppState::current();
    const auto rows = m_reader.read(app.DBResources, catching, &app.Unwritten);
    if (!rows) {
        // The list keeps what it shows; the flag brings the next tick back to try again.
        // Damage named already closed the databases: nothing more to say.
        if (!m_refreshFailing && !failsForNamedDamage(app.DBResources))
            MyLog::Write(MyLog::Warning,
                         u"GlobalFunctions.RefreshWMainAllResources: DB engine error... "_s +
                             m_reader.errorString());
        // Set after the test above, so a run of failing ticks writes one log line instead of one
        // per tick. The next successful read clears it, and a later failure is logged again.
        m_refreshFailing = true;
        setResourcesChanged(true);
        return;
    }
    m_refreshFailing = false;

    QItemSelectionModel* selection = LBRecords->selectionModel();
    const QStringList selected = selectedResourceTags();
    const QModelIndex current = selection->currentIndex();
    const QString currentTag = current.isValid() ? m_rows->row(current.row()).idTag : QString();
    const int scrolled = LBRecords->verticalScrollBar()->value();

    if (m_rows->update(*rows)) {
        // A new order rebuilt the rows: the same resources come out selected.
        QItemSelection restored;
        // A resource that has gone has no row (-1) and drops out of the selection. The ranges span
        // all columns because selectedRows() and isRowSelected() count only rows selected in full.
        for (const QString& tag : selected) {
            const int row = m_rows->rowOf(tag);
            if (row >= 0)
                restored.select(m_rows->index(row, 0),
                                m_rows->index(row, ResourceListRow::kColumns - 1));
        }
        selection->select(restored, QItemSelectionModel::ClearAndSelect);
        // NoUpdate moves the current cell without disturbing the selection just restored; a
        // selecting flag here would change it.
        if (const int row = m_rows->rowOf(currentTag); row >= 0)
            selection->setCurrentIndex(m_rows->index(row, 0), QItemSelectionModel::NoUpdate);
        // Comes last, since making a row current can scroll the view to it.
        LBRecords->verticalScrollBar()->setValue(scrolled);
    }
    // Rows left for a later step bring the next tick back.
    setResourcesChanged(m_reader.hasLeftovers());
    // Called outright and not left to selectionChanged: a model reset clears the selection without
    // that signal, so if the selected resources were all gone the toolbar would keep commands
    // enabled for nothing.
    LBRecords_Change();
}

void WMain::RefreshWMainCheckStarted(const QString& idTag)
{
    if (QuitRequest::isQuitting())
        return;
    m_rows->markCheckStarted(idTag);
}

void WMain::Event_EnableMenuItems()
{
    MenuBarMain::instance()->applySelectionRule(selectedRowCount());
}

// Non-empty text starts or continues a command's display; empty text ends it. m_commandText has to
// be stored before LBRecords_Change runs, since that method reads it to decide whether the
// toolbar's commands are off.
void WMain::showCommandProgress(const QString& text, int percent)
{
    m_commandText = text;
    PBCommandStatus->setValue(percent);
    PBCommandStatus->setVisible(!text.isEmpty());
    // The bar lies over the right end of the hint label, so it has to be on top to be seen.
    PBCommandStatus->raise();
    BBPreferences->setEnabled(text.isEmpty());
    LInfoMessages->setText(text);
    LBRecords_Change();
}

bool WMain::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Guard::run([this] { Event_Activate(); });
    return QMainWindow::event(event);
}

bool WMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TAOverallStats && event->type() == QEvent::Enter)
        showHint(SayInfoTAOverallStats());
    else if (watched == TAOverallStats && event->type() == QEvent::Leave)
        showHint(QString());
    return QMainWindow::eventFilter(watched, event);
}

void WMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Opening, not every show: a window restored from the task bar is still open.
    if (m_opened)
        return;
    // Set before Event_Open, so that a show event raised during the opening cannot start it again.
    // closeEvent clears it on an accepted close, and a later show then counts as a new opening.
    m_opened = true;
    Guard::run([this] { Event_Open(); });
}

// The frame's size, title bar included, decides whether the window fits the screen, while the
// content's size decides the centring. m_canAdd has to be settled before the engine is told: a
// list refresh ends in LBRecords_Change, which reads it to set the add button.
void WMain::Event_Open()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        move(openingPosition(kDesignSize, frameGeometry().size(), screen->geometry(),
                             screen->availableGeometry()));
    // Without the resource database a new resource could never be saved: adding stays off for
    // the run, whatever turns the items on again.
    m_canAdd = AppState::current().DBResources.isConnected();
    if (QAction* add = TBWMain->item(u"TIResourceAdd"_s))
        add->setEnabled(m_canAdd);
    MenuBarMain::instance()->setAutoEnabled(MenuBarMain::Item::MIResourcesAdd, m_canAdd);
    m_engine->windowOpened();
}

void WMain::Event_Activate()
{
    SayMe::SetPreferencesStatusMark();
}

// Answers whether the window must stay open. Outside a quit that is true even when the user has
// just agreed to leave: the agreement only files a quit request, and the window goes with the
// close that follows from it.
bool WMain::Event_CancelClose(bool quitting)
{
    if (quitting)
        return false;
    askToQuit();
    return true;
}

void WMain::closeEvent(QCloseEvent* event)
{
    // Read before the question is asked, because a yes changes the answer. A user's close thus
    // runs with false, asks and is ignored whatever was chosen; the close that comes with the quit
    // runs with true and is accepted.
    const bool quitting = QuitRequest::isQuitting();
    // Starts as true, so the window stays if the call below ends before it assigns a result.
    bool keepOpen = true;
    Guard::run([&] { keepOpen = Event_CancelClose(quitting); });
    // A confirmed quit closes this window too: it must not ask a second time.
    if (quitting && !keepOpen) {
        GlobalFunctions::EndCommandInProgress(u"the quit"_s);
        GlobalFunctions::EndPurgeInProgress();
        m_engine->windowClosed();
        m_opened = false;
        event->accept();
        return;
    }
    event->ignore();
}

void WMain::showActivityText(const QString& text)
{
    TAOverallStats->setPlainText(text);
}

// Puts new lines on top and keeps only the first `keep` characters of the old text. With "b\nc\n"
// shown, keep 2 and lines "a\n", the cut leaves "b\n" and the result is "a\nb\n". The lines have
// to end in a newline, or the last of them would run into the old first line.
void WMain::showActivityPrepended(const QString& lines, qsizetype keep)
{
    QScrollBar* bar = TAOverallStats->verticalScrollBar();
    const int scrolled = bar->value();
    QTextDocument* document = TAOverallStats->document();
    // The bar counts lines as shown, a wrapped line as several: the line on top is kept by its
    // block, which the new lines push down by their number.
    const QTextBlock top = document->findBlockByLineNumber(scrolled);
    const int topBlock = top.blockNumber();
    const int withinTop = scrolled - top.firstLineNumber();
    QTextCursor cursor(document);
    // The text widget tells a screen reader each edit as the whole span it touched: the cut at
    // the end and the lines on top in one edit would be the whole text told again, at every
    // update. While one listens they are two edits, each told as what it changed; else one.
    const bool oneEdit = !QAccessible::isActive();
    if (oneEdit)
        cursor.beginEditBlock();
    // Plain text maps one to one onto document positions; the last position is the end mark.
    const int end = document->characterCount() - 1;
    // The cut comes before the insertion because `keep` counts positions in the old text.
    if (keep < end) {
        cursor.setPosition(static_cast<int>(keep));
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // Counted between the cut and the insertion, so the difference taken later is the number of
    // blocks added on top, unaffected by those removed at the end.
    const int blocksKept = document->blockCount();
    cursor.setPosition(0);
    cursor.insertText(lines);
    if (oneEdit)
        cursor.endEditBlock();
    // At the top the newest lines show; further down the lines being read stay in place.
    if (scrolled <= 0) {
        bar->setValue(0);
        return;
    }
    const int added = document->blockCount() - blocksKept;
    const QTextBlock kept = document->findBlockByNumber(topBlock + added);
    // The block that was on top may have been cut off the end. The position is then only
    // estimated, and the scroll bar limits it to its range.
    bar->setValue(kept.isValid() ? kept.firstLineNumber() + withinTop : scrolled + added);
}

void WMain::showActivityBackground(quint32 rgb)
{
    QPalette palette = TAOverallStats->palette();
    palette.setColor(QPalette::Base, QColor::fromRgb(rgb));
    TAOverallStats->setPalette(palette);
}

void WMain::TimerSetWMainVisibility_Action()
{
    if (!Config::readBool(ConfigKey::MainWindowVisibility))
        showMinimized();
}

// Takes the character codes that the list's commandKeyReleased sends; a double click comes in as
// 13. Return opens the editor for the one row ListIndex picks, whereas Space, Delete and Backspace
// call functions for the whole selection and refresh the list at once instead of waiting for a
// tick.
void WMain::LBRecords_KeyUp(int keyCharacter)
{
    const int current = ListIndex();
    if (current < 0 || !m_commandText.isEmpty())
        return;
    if (keyCharacter == 13) {
        WindowAccess::sharedResourceEditor(rowTag(current));
    } else if (keyCharacter == 32) {
        GlobalFunctions::CheckSelectedResourcesNow();
        RefreshWMainAllResources();
    } else if (keyCharacter == 127 || keyCharacter == 8) {
        GlobalFunctions::DeleteSelectedResources();
        RefreshWMainAllResources();
    }
}

// The order of the tests decides. A running command turns off everything named TIResource...,
// adding included. Adding is tested before the general prefix, which it shares, or it would need a
// selection. With nothing selected only adding can be on, with one row all commands, with two or
// more all but cloning. Separators and spaces match no test and are left alone.
void WMain::LBRecords_Change()
{
    const int selected = selectedRowCount();
    for (QAction* item : TBWMain->items()) {
        const QString name = item->objectName();
        if (!m_commandText.isEmpty() && name.startsWith(u"TIResource"_s))
            item->setEnabled(false);
        else if (name == u"TIResourceClone"_s)
            item->setEnabled(selected == 1);
        else if (name == u"TIResourceAdd"_s)
            item->setEnabled(m_canAdd);
        else if (name.startsWith(u"TIResource"_s))
            item->setEnabled(selected > 0);
    }
}

void WMain::LBRecords_DoubleClick()
{
    LBRecords_KeyUp(13);
}

void WMain::LBRecords_ConstructContextualMenu(const QPoint& at)
{
    if (ListIndex() < 0 || !m_commandText.isEmpty())
        return;
    QMenu menu(this);
    menu.setObjectName(u"LBRecordsContextMenu"_s);
    for (const QString& text : {SayProject::MIResourceEdit(), SayProject::MIResourcesClone(),
                                SayProject::MIResourceStatusFlagSwitch(), u"-"_s,
                                SayProject::MIResourceReset(), SayProject::MIResourceDelete()}) {
        if (text == u"-"_s)
            menu.addSeparator();
        else
            menu.addAction(text);
    }
    ModalSeam::armFor(&menu);
    // The position arrives in coordinates of the list's viewport, not of the list with its
    // heading. exec() returns once the menu has closed, with null when nothing was chosen.
    if (QAction* chosen = menu.exec(LBRecords->viewport()->mapToGlobal(at)))
        LBRecords_ContextualMenuAction(chosen->text());
}

// Recognises the entry by its caption, so the captions have to differ from one another: of two
// equal ones, the first branch would take both.
void WMain::LBRecords_ContextualMenuAction(const QString& text)
{
    if (text == SayProject::MIResourceEdit())
        GlobalFunctions::EditSelectedResources();
    else if (text == SayProject::MIResourcesClone())
        GlobalFunctions::CloneSelectedResource();
    else if (text == SayProject::MIResourceStatusFlagSwitch())
        GlobalFunctions::SwitchSelectedResourcesStatus();
    else if (text == SayProject::MIResourceReset())
        GlobalFunctions::ResetSelectedResources();
    else if (text == SayProject::MIResourceDelete())
        GlobalFunctions::DeleteSelectedResources();
}

void WMain::LBRecords_MouseEnter()
{
    // Where no resource can be added, no hint asks for one.
    if (rowCount() == 0)
        showHint(m_canAdd ? SayInfoLBRecords1() : QString());
    else
        showHint(SayInfoLBRecords2());
}

void WMain::showHint(const QString& text)
{
    // What a command going on does stays in view.
    LInfoMessages->setText(m_commandText.isEmpty() ? text : m_commandText);
}

void WMain::BBQuit_Action()
{
    askToQuit();
}

void WMain::askToQuit()
{
    // Text that is no number converts to 0 and so counts as a no. The window is not closed here;
    // closeEvent does its part once the quit is under way.
    if (WAppQuitConfirmation::Instance()->ShowMe(QString(), QString(), QString()).toInt() != 0)
        QuitRequest::request();
}

void WMain::BBPreferences_Action()
{
    WindowAccess::showPreferences();
}

// Looks the clicked item up by object name, so the names here have to match those ToolbarMain
// gives its buttons; a name without an entry does nothing. There is no test for a running command,
// since LBRecords_Change keeps the buttons disabled during one.
void WMain::TBWMain_Action(const QString& itemName)
{
    using Command = void (*)();
    const std::pair<QString, Command> commands[] = {
        {u"TIResourceAdd"_s, &GlobalFunctions::AddResource},
        {u"TIResourceClone"_s, &GlobalFunctions::CloneSelectedResource},
        {u"TIResourceDelete"_s, &GlobalFunctions::DeleteSelectedResources},
        {u"TIResourceEdit"_s, &GlobalFunctions::EditSelectedResources},
        {u"TIResourceCheckNow"_s, &GlobalFunctions::CheckSelectedResourcesNow},
        {u"TIResourcePause"_s, &GlobalFunctions::SwitchSelectedResourcesStatus},
        {u"TIResourceReset"_s, &GlobalFunctions::ResetSelectedResources},
        {u"TIResourceStats"_s, &GlobalFunctions::ShowSelectedResourcesStatistics},
    };
    for (const auto& [name, command] : commands) {
        if (name == itemName) {
            command();
            return;
        }
    }
}
