/*
 * Shows one resource's recorded days in a list, the selected day's hours in a grid, and writes
 * both history and single days to text files or a printer. The constructor builds the controls,
 * and ShowStatisticsMain then reads the records and fills the list. Table rows and m_days share
 * their index, so a row number leads straight to the day's values. A selection change refreshes
 * the list from the store, then fills the hourly grid. Statistics reports are built from m_days,
 * raw logs from records read again at the time of the request.
 */
#include "ui/statistics/WStatisticsMain.h"

#include "core/AppState.h"
#include "core/FileTypes.h"
#include "platform/Guard.h"
#include "rules/Palette.h"
#include "rules/StatisticsFormat.h"
#include "rules/StatisticsReport.h"
#include "rules/TextExport.h"
#include "settings/ConfigKeys.h"
#include "settings/MyStaticBasisTools.h"
#include "store/Schemas.h"
#include "store/StatisticsRecords.h"
#include "texts/Texts.h"
#include "ui/controls/AccessibleNames.h"
#include "ui/controls/Anchors.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MyLine.h"
#include "ui/controls/PlainLabel.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/resources/ProjectResources.h"
#include "ui/statistics/StatisticsPrint.h"
#include "ui/statistics/StatisticsTable.h"
#include "ui/statistics/WStatisticsDailyChecks.h"

#include <QDate>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QChar kLineEnd = QLatin1Char('\n');
// The bars of the day list and the rows of the hourly grid take their colours from the same three
// constants, so a colour keeps its meaning between the two tables.
const QColor kSuccess = Palette::signGreen;
const QColor kOutage = Palette::signRed;
const QColor kError = Palette::errorYellow;
// Indexed by grid row. The painter checks a row against StatisticsFormat::kHourlyRows and not
// against this array, so the array needs an entry for each of those rows.
const QColor kHourlyRows[] = {Palette::lavender, kSuccess, kError, kOutage,
                              Palette::windowBackground};

// The object name is what the getters search for, so it has to match the name used there. The
// caption doubles as the accessible name.
BevelButton* makeButton(QWidget* parent, const QString& name, const QString& caption,
                        BevelButton::Picture face, int inset)
{
    auto* button = new BevelButton(caption, face, inset, parent);
    button->setObjectName(name);
    button->setAccessibleName(caption);
    return button;
}

// A bar's width: the share of the cell that the count takes of the day's total.
int barWidth(int cellWidth, const QString& total, double count)
{
    // Text that is no number converts to 0, so an empty total gives no bar instead of a division
    // by zero.
    const double all = total.toDouble();
    if (all <= 0 || count <= 0)
        return 0;
    // With a cell of 200 pixels, a total of 50 and a count of 10, the bar is 200 / 50 * 10 = 40
    // pixels wide. A count above the total is held at the full cell.
    return std::clamp(static_cast<int>(std::floor(cellWidth / all * count)), 0, cellWidth);
}

} // namespace

WStatisticsMain::WStatisticsMain()
{
    setObjectName(u"WStatisticsMain"_s);
    // Qt deletes the window after it closes, so it has to be created with new, and a pointer to it
    // must not be used once the event loop has run after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(SayTitle());
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowTitleHint);
    // The controls come first: the Open methods below find them by object name and use the result
    // unchecked.
    CreateControls();
    AccessibleNames::apply(this);
    LBStatistics_Open();
    LBHourlyActivity_Open();
    BBSave_Open();
    BBPrint_Open();
    Event_Open();
    show();
}

void WStatisticsMain::CreateControls()
{
    auto* content = new QWidget(this);
    content->setObjectName(u"Content"_s);
    content->setMinimumSize(500, 400);
    content->setMaximumSize(32000, 32000);
    content->resize(kDesignSize);
    content->setAutoFillBackground(true);
    QPalette background = content->palette();
    background.setColor(QPalette::Window, Palette::windowBackground);
    content->setPalette(background);
    setCentralWidget(content);
    // The rectangles below are positions in a content area of kDesignSize, 910 by 550. The sides
    // named with each one are the edges it keeps its distance to when the window is resized.
    auto* anchors = new Anchors(content, kDesignSize);
    using A = Anchors;

    // The group box is a sibling of the other controls, not their parent. Being created first it
    // lies below them in the stacking order; made later, it would cover them.
    auto* group = new QGroupBox(content);
    group->setObjectName(u"GB1"_s);
    anchors->add(group, {10, 10, 890, 530}, A::Left | A::Top | A::Right | A::Bottom);

    auto* details = makeButton(content, u"BBShowDetailedChecks"_s, SayBBShowDetailedChecks(),
                               &ProjectResources::Button_General_138x20, 20);
    // Stays disabled until LBStatistics_Change sees a selected row.
    details->setEnabled(false);
    anchors->add(details, {26, 458, 140, 22}, A::Left | A::Bottom);

    auto* headline = plainLabel(content, SayHeadline1Part1());
    headline->setObjectName(u"LHeadline1"_s);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    anchors->add(headline, {26, 20, 858, 20}, A::Left | A::Top);

    auto* days = new StatisticsTable({15, 20, 20, 20, 25}, content);
    days->setObjectName(u"LBStatistics"_s);
    days->setAccessibleName(SayInfoLBStatistics());
    days->setTextSize(11);
    // selectedRow accepts one range of one row and nothing else, so a mode that selects several
    // rows would make the day's actions unavailable.
    days->setSelectionMode(QAbstractItemView::SingleSelection);
    days->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    days->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    days->horizontalHeader()->setSectionsClickable(false);
    days->setContextMenuPolicy(Qt::CustomContextMenu);
    days->setCellPainter([this](QPainter* painter, const QRect& cell, int row, int column) {
        LBStatistics_CellBackgroundPaint(painter, cell, row, column);
    });
    anchors->add(days, {26, 53, 858, 301}, A::Left | A::Top | A::Right | A::Bottom);

    // The braces make a list with the single value 10; parentheses would make ten zeros. Together
    // with 24 hours of 3.75 the widths add up to 100, as the five widths of the day list do.
    QList<double> hourly{10};
    for (int hour = 0; hour < 24; ++hour)
        hourly.append(3.75);
    auto* hours = new StatisticsTable(hourly, content);
    hours->setObjectName(u"LBHourlyActivity"_s);
    hours->setAccessibleName(SayInfoLBHourlyActivity());
    QFont hoursFont = hours->font();
    hoursFont.setPixelSize(10);
    hours->setFont(hoursFont);
    hours->horizontalHeader()->setFont(hoursFont);
    // A read-only breakdown: nothing in it is selected, and a click does not take the focus.
    // Tab does, so that the keys walk its cells and a screen reader reads them.
    hours->setSelectionMode(QAbstractItemView::NoSelection);
    hours->setFocusPolicy(Qt::TabFocus);
    hours->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hours->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    hours->horizontalHeader()->setSectionsClickable(false);
    // The header's own minimum could be wider than an hour column: 3.75 percent of 858 pixels is
    // about 32.
    hours->horizontalHeader()->setMinimumSectionSize(1);
    hours->horizontalHeader()->setFixedHeight(13);
    hours->verticalHeader()->setMinimumSectionSize(1);
    // A header of 13 pixels and five rows of 13 take 78 pixels, which fits the height of 80 given
    // below. That matters because the vertical scroll bar is switched off.
    hours->verticalHeader()->setDefaultSectionSize(13);
    hours->setCellPainter([this](QPainter* painter, const QRect& cell, int row, int column) {
        LBHourlyActivity_CellBackgroundPaint(painter, cell, row, column);
    });
    // An average of five digits and more is wider than its hour column at the grid's size.
    hours->setWholeTexts(true);
    anchors->add(hours, {26, 366, 858, 80}, A::Left | A::Right | A::Bottom);

    auto* save =
        makeButton(content, u"BBSave"_s, SayBBSave(), &ProjectResources::Button_Action_138x20, 35);
    anchors->add(save, {26, 504, 140, 22}, A::Left | A::Bottom);
    auto* print =
        makeButton(content, u"BBPrint"_s, SayBBPrint(), &ProjectResources::Button_Print_138x20, 30);
    anchors->add(print, {178, 504, 140, 22}, A::Left | A::Bottom);
    auto* close = makeButton(content, u"BBClose"_s, Say1::Close(),
                             &ProjectResources::Button_Cancel_138x20, 35);
    anchors->add(close, {744, 504, 140, 22}, A::Right | A::Bottom);

    auto* info = plainLabel(content);
    info->setObjectName(u"LInfoMessages"_s);
    QFont infoFont = info->font();
    infoFont.setPixelSize(11);
    info->setFont(infoFont);
    QPalette grey = info->palette();
    grey.setColor(QPalette::WindowText, Palette::dimText);
    info->setPalette(grey);
    info->setAutoFillBackground(true);
    anchors->add(info, {178, 458, 706, 20}, A::Left | A::Right | A::Bottom);

    auto* line1 = new MyStaticBasisTools::MyLine(content);
    line1->setObjectName(u"MyLine1"_s);
    anchors->add(line1, {26, 41, 859, 1}, A::Left | A::Top | A::Right);
    auto* line2 = new MyStaticBasisTools::MyLine(content);
    line2->setObjectName(u"MyLine2"_s);
    anchors->add(line2, {26, 492, 859, 1}, A::Left | A::Right | A::Bottom);

    // Each call places the second control right after the first, so the chain has to be built from
    // front to back. It follows the layout from top to bottom and then along the button row.
    setTabOrder(days, hours);
    setTabOrder(hours, details);
    setTabOrder(details, save);
    setTabOrder(save, print);
    setTabOrder(print, close);

    // Wraps a handler so that it runs inside Guard::run. The returned lambda takes no arguments,
    // which lets it connect to signals that carry some, such as the row and column of
    // cellDoubleClicked.
    const auto guarded = [this](void (WStatisticsMain::*handler)()) {
        return [this, handler] { Guard::run([this, handler] { (this->*handler)(); }); };
    };
    connect(details, &QPushButton::clicked, this,
            guarded(&WStatisticsMain::BBShowDetailedChecks_Action));
    connect(days, &QTableWidget::itemSelectionChanged, this,
            guarded(&WStatisticsMain::LBStatistics_Change));
    connect(days, &QTableWidget::cellDoubleClicked, this,
            guarded(&WStatisticsMain::LBStatistics_DoubleClick));
    // The position arrives in viewport coordinates, hence the mapping through the viewport and not
    // through the table. Without a selected row the menu stays empty and is not shown.
    connect(days, &QWidget::customContextMenuRequested, this, [this, days](const QPoint& at) {
        QMenu menu(this);
        LBStatistics_ConstructContextualMenu(&menu);
        if (menu.actions().isEmpty())
            return;
        // A dismissed menu yields null. The choice is handed on by its text, and the action
        // belongs to the local menu, so it has to be handled before this lambda ends.
        if (QAction* chosen = menu.exec(days->viewport()->mapToGlobal(at)))
            Guard::run([this, &chosen] { LBStatistics_ContextualMenuAction(chosen->text()); });
    });
    // Both tables write their hint to the same label on entry and empty it on leaving.
    connect(days, &StatisticsTable::pointerEntered, this,
            [this] { LInfoMessages()->setText(SayInfoLBStatistics()); });
    connect(days, &StatisticsTable::pointerLeft, this, [this] { LInfoMessages()->clear(); });
    connect(hours, &StatisticsTable::pointerEntered, this,
            [this] { LInfoMessages()->setText(SayInfoLBHourlyActivity()); });
    connect(hours, &StatisticsTable::pointerLeft, this, [this] { LInfoMessages()->clear(); });
    connect(close, &QPushButton::clicked, this, [this] { BBClose_Action(); });
}

void WStatisticsMain::LBStatistics_Open()
{
    LBStatistics()->setHorizontalHeaderLabels({SayLBStatistics0(), SayLBStatistics1(),
                                               SayLBStatistics2(), SayLBStatistics3(),
                                               SayLBStatistics4()});
}

void WStatisticsMain::LBHourlyActivity_Open()
{
    StatisticsTable* hours = LBHourlyActivity();
    QStringList headings{SayLBHoursActivity1()};
    // Hours are padded to two digits, so 7 becomes 07. Column 0 holds the row label, which puts
    // hour 7 in column 8.
    for (int hour = 0; hour < 24; ++hour)
        headings.append(u"%1"_s.arg(hour, 2, 10, QLatin1Char('0')));
    hours->setHorizontalHeaderLabels(headings);
    const QStringList labels = StatisticsReport::hourlyLabels();
    for (const QString& label : labels) {
        const int row = hours->rowCount();
        hours->insertRow(row);
        hours->setItem(row, 0, new QTableWidgetItem(label));
        // Each hour cell gets its item here, once. CreateHourlyStatistics and
        // ClearHourlyStatistics set texts on these items without a null check.
        for (int column = 1; column < hours->columnCount(); ++column)
            hours->setItem(row, column, new QTableWidgetItem());
    }
    // The row header is hidden, but a screen reader reads each cell with it: it names the row
    // as its first cell shows, not by its number.
    hours->setVerticalHeaderLabels(labels);
}

void WStatisticsMain::BBSave_Open()
{
    auto* menu = new QMenu(BBSave());
    menu->setObjectName(u"BBSaveMenu"_s);
    // The position in this array is the index passed to BBSave_Action, so reordering the captions
    // means reordering the cases there. The lambda copies the index, since the loop variable is
    // gone when the item is chosen.
    const QString items[] = {SayBBSaveAction1(), SayBBSaveAction2()};
    for (int index = 0; index < 2; ++index) {
        connect(menu->addAction(items[index]), &QAction::triggered, this,
                [this, index] { Guard::run([this, index] { BBSave_Action(index); }); });
    }
    BBSave()->setMenu(menu);
}

void WStatisticsMain::BBPrint_Open()
{
    auto* menu = new QMenu(BBPrint());
    menu->setObjectName(u"BBPrintMenu"_s);
    // As with the save menu, the position is the index that BBPrint_Action expects.
    const QString items[] = {SayBBPrintAction1(), SayBBPrintAction2()};
    for (int index = 0; index < 2; ++index) {
        connect(menu->addAction(items[index]), &QAction::triggered, this,
                [this, index] { Guard::run([this, index] { BBPrint_Action(index); }); });
    }
    BBPrint()->setMenu(menu);
}

void WStatisticsMain::Event_Open()
{
    MenuBarMain::instance()->install(this);
    // The menu bar takes its height from the window, so that height is added to leave the content
    // its full design size. The menu has to be installed first for the size hint to count it.
    resize(kDesignSize.width(), kDesignSize.height() + menuBar()->sizeHint().height());
}

// This getter and those below search the children by object name on each call. A name that differs
// from the one set in CreateControls gives null, which the callers do not expect.
QGroupBox* WStatisticsMain::GB1() const
{
    return findChild<QGroupBox*>(u"GB1"_s);
}

BevelButton* WStatisticsMain::BBShowDetailedChecks() const
{
    return findChild<BevelButton*>(u"BBShowDetailedChecks"_s);
}

QLabel* WStatisticsMain::LHeadline1() const
{
    return findChild<QLabel*>(u"LHeadline1"_s);
}

StatisticsTable* WStatisticsMain::LBStatistics() const
{
    return findChild<StatisticsTable*>(u"LBStatistics"_s);
}

StatisticsTable* WStatisticsMain::LBHourlyActivity() const
{
    return findChild<StatisticsTable*>(u"LBHourlyActivity"_s);
}

BevelButton* WStatisticsMain::BBSave() const
{
    return findChild<BevelButton*>(u"BBSave"_s);
}

BevelButton* WStatisticsMain::BBPrint() const
{
    return findChild<BevelButton*>(u"BBPrint"_s);
}

BevelButton* WStatisticsMain::BBClose() const
{
    return findChild<BevelButton*>(u"BBClose"_s);
}

QLabel* WStatisticsMain::LInfoMessages() const
{
    return findChild<QLabel*>(u"LInfoMessages"_s);
}

MyStaticBasisTools::MyLine* WStatisticsMain::MyLine1() const
{
    return findChild<MyStaticBasisTools::MyLine*>(u"MyLine1"_s);
}

MyStaticBasisTools::MyLine* WStatisticsMain::MyLine2() const
{
    return findChild<MyStaticBasisTools::MyLine*>(u"MyLine2"_s);
}

bool WStatisticsMain::ShowStatisticsMain(const QString& IDTag)
{
    // The whole hash is replaced, so a label and address from an earlier call are gone until they
    // are inserted again below. If no records are found, only the key remains.
    m_dataExchange = QHash<QString, QString>{{u"KeyField"_s, IDTag}};
    // A resource row missing beside its statistics leaves label and address empty.
    const StatisticsRecords::ResourceNames names = StatisticsRecords::resourceNames(IDTag);
    const RecordSet stats = StatisticsRecords::days(IDTag);
    if (stats.isEmpty()) {
        // Closing only schedules the deletion, so returning from here through the window's own
        // methods still works.
        close();
        return false;
    }
    const QString label = names.label;
    m_dataExchange->insert(u"Label"_s, label);
    m_dataExchange->insert(u"Address"_s, names.address);
    setWindowTitle(u"Velmoran | "_s + SayTitle() + u": "_s + label);
    LHeadline1()->setText(SayHeadline1Part1() + QLatin1Char(' ') +
                          Config::readText(ConfigKey::LogPeriod) + QLatin1Char(' ') +
                          SayHeadline1Part2());

    StatisticsTable* days = LBStatistics();
    // An empty table marks the first call. Each later call, including those made by a selection
    // change, takes the refresh path below.
    if (days->rowCount() == 0) {
        for (int i = 0; i < stats.rowCount(); ++i) {
            days->insertRow(days->rowCount());
            writeDayRow(days->rowCount() - 1, StatisticsReport::day(stats, i));
        }
        // The window opens on the newest day, its hours shown and its actions at hand, and the
        // arrows move on from there.
        days->setCurrentCell(newestRow(), 0);
        return true;
    }
    // The last listed day is rewritten from its own record, and days stored since it was
    // listed (a window left open past midnight) get rows of their own.
    const int last = days->rowCount() - 1;
    // A copy, because writeDayRow changes m_days inside the loop. If the list ends on the 9th, the
    // record of the 9th is written over its row, that of the 10th gets a new row and that of the
    // 8th is skipped.
    const QString lastDay = m_days.at(last).logDate;
    for (int i = 0; i < stats.rowCount(); ++i) {
        const StatisticsReport::Day day = StatisticsReport::day(stats, i);
        if (day.logDate == lastDay) {
            writeDayRow(last, day);
        } else if (day.logDate > lastDay) {
            days->insertRow(days->rowCount());
            writeDayRow(days->rowCount() - 1, day);
        }
    }
    return true;
}

// Rows must be filled without gaps: a row beyond the end of m_days is appended, so it may be at
// most the current size for the two indexes to stay equal.
void WStatisticsMain::writeDayRow(int row, const StatisticsReport::Day& day)
{
    // The list and the reports show the same values: those written here.
    if (row < m_days.size())
        m_days[row] = day;
    else
        m_days.append(day);
    StatisticsTable* days = LBStatistics();
    // Creates the item on the first write and reuses it afterwards, so a refresh changes texts and
    // tags without replacing items.
    const auto set = [days, row](int column, const QString& text, const QVariant& tag) {
        QTableWidgetItem* item = days->item(row, column);
        if (!item) {
            item = new QTableWidgetItem();
            days->setItem(row, column, item);
        }
        item->setText(text);
        item->setData(StatisticsTable::TagRole, tag);
    };
    // The first column is written once. On a rewrite the shown text is copied back into m_days
    // instead, so that the reports keep the wording of the list.
    if (!days->item(row, 0))
        set(0, day.texts[0], day.logDate);
    else
        m_days[row].texts[0] = days->item(row, 0)->text();
    // The total also goes into columns 2 and 3 as their tag, because the cell painter measures
    // their bars against it.
    const QString& total = day.texts[1];
    set(1, total, QVariant());
    set(2, day.texts[2], total);
    set(3, day.texts[3], total);
    set(4, day.texts[4], QVariant());
}

void WStatisticsMain::LBStatistics_CellBackgroundPaint(QPainter* painter, const QRect& cell,
                                                       int row, int column) const
{
    // The stripe is painted first and the bar over it. A row past the last record, or a column
    // without a bar, gets the stripe alone.
    painter->fillRect(cell, row % 2 == 0 ? Palette::evenRow : Palette::white);
    const StatisticsTable* days = LBStatistics();
    if (row >= days->rowCount() || (column != 2 && column != 3))
        return;
    const QTableWidgetItem* item = days->item(row, column);
    if (!item)
        return;
    const QString text = item->text();
    const QString total = item->data(StatisticsTable::TagRole).toString();
    if (column == 2 && text != u"0"_s) {
        const int width = barWidth(cell.width(), total, text.toDouble());
        painter->fillRect(QRect(cell.left(), cell.top(), width, cell.height()), kSuccess);
    } else if (column == 3 && !text.startsWith(QLatin1Char('0'))) {
        // Static, so that the patterns are not built again for each painted cell.
        static const QRegularExpression digits(u"\\d+"_s);
        static const QRegularExpression bracketed(u"\\((\\d+)"_s);
        // The first run of digits gives the bar's length, the digits after an opening bracket its
        // colour. A text of "12 (3)" with a total of 60 in a cell of 120 pixels gives a bar of 24
        // pixels in the outage colour; "12 (0)" gives the same length in the error colour. Without
        // a bracket the outages count as 0.
        const double errors = digits.match(text).captured(0).toDouble();
        const double outages = bracketed.match(text).captured(1).toDouble();
        const int width = barWidth(cell.width(), total, errors);
        painter->fillRect(QRect(cell.left(), cell.top(), width, cell.height()),
                          outages != 0 ? kOutage : kError);
    }
}

void WStatisticsMain::LBHourlyActivity_CellBackgroundPaint(QPainter* painter, const QRect& cell,
                                                           int row, int) const
{
    painter->fillRect(cell, row >= 0 && row < StatisticsFormat::kHourlyRows ? kHourlyRows[row]
                                                                            : Palette::white);
}

// The distance from the start of m_days is also the table row. Of several equal dates the first is
// taken, and an empty list gives 0, so call it only once rows exist.
int WStatisticsMain::newestRow() const
{
    // Stored dates ("yyyy-MM-dd") sort as text.
    return int(std::ranges::max_element(m_days, {}, &StatisticsReport::Day::logDate) -
               m_days.begin());
}

// Gives -1 unless exactly one range covering one row is selected. Callers treat a negative row as
// no selection.
int WStatisticsMain::selectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = LBStatistics()->selectedRanges();
    return ranges.size() == 1 && ranges.first().rowCount() == 1 ? ranges.first().topRow() : -1;
}

QString WStatisticsMain::selectedDay() const
{
    const int row = selectedRow();
    return row < 0 ? QString() : m_days.at(row).logDate;
}

void WStatisticsMain::LBStatistics_Change()
{
    if (selectedRow() >= 0) {
        // The selected day is kept by its key: a refresh may add rows, never move them.
        const QString day = selectedDay();
        // Refreshing first means that the hours and the list row come from records read for this
        // same click.
        if (!ShowStatisticsMain(value(u"KeyField"_s)))
            return; // closed; the window goes once the event is over
        CreateHourlyStatistics(day);
        BBShowDetailedChecks()->setEnabled(true);
    } else {
        ClearHourlyStatistics();
        BBShowDetailedChecks()->setEnabled(false);
    }
}

// Needs the grid items made by LBHourlyActivity_Open. Without a record for the day it returns
// false and leaves the cells as they were.
bool WStatisticsMain::CreateHourlyStatistics(const QString& LogDate)
{
    const QString key = value(u"KeyField"_s);
    const RecordSet stats = StatisticsRecords::day(key, LogDate);
    if (stats.isEmpty())
        return false;
    const QList<QStringList> cells = StatisticsFormat::hourlyBreakdown(
        stats.field(0, Schemas::Statistics::RawLogs),
        stats.field(0, Schemas::Statistics::ChecksFatalErrorHours));
    StatisticsTable* hours = LBHourlyActivity();
    for (int row = 0; row < StatisticsFormat::kHourlyRows; ++row) {
        for (int hour = 0; hour < 24; ++hour) {
            // Shifted by one for the label column: hour 0 goes to column 1 and hour 23 to column
            // 24.
            QTableWidgetItem* item = hours->item(row, hour + 1);
            item->setText(cells.at(row).at(hour));
            // Numbers line up on the right: the nearest there is to decimal alignment.
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    return true;
}

bool WStatisticsMain::ClearHourlyStatistics()
{
    StatisticsTable* hours = LBHourlyActivity();
    // Starts at column 1 to keep the row labels. Only the texts are emptied; the items stay for
    // the next day shown.
    for (int column = 1; column < hours->columnCount(); ++column) {
        for (int row = 0; row < StatisticsFormat::kHourlyRows; ++row)
            hours->item(row, column)->setText(QString());
    }
    return true;
}

// Callers check first that a row is selected, since the day would otherwise be an empty string.
void WStatisticsMain::openDailyChecks()
{
    const QString day = selectedDay();
    auto* checks = new WStatisticsDailyChecks();
    checks->ShowStatisticsDaily(value(u"KeyField"_s), day);
}

void WStatisticsMain::BBShowDetailedChecks_Action()
{
    if (selectedRow() >= 0)
        openDailyChecks();
}

void WStatisticsMain::LBStatistics_DoubleClick()
{
    if (selectedRow() >= 0)
        openDailyChecks();
}

bool WStatisticsMain::LBStatistics_ConstructContextualMenu(QMenu* menu)
{
    if (selectedRow() < 0)
        return false;
    menu->addAction(SayDailyStatsMenu1());
    menu->addSeparator();
    // Here the two raw log captions stand for the selected day, while in the button menus the same
    // captions stand for the whole history.
    menu->addAction(SayBBSaveAction2());
    menu->addAction(SayBBPrintAction2());
    menu->addSeparator();
    menu->addAction(SayDailyStatsMenu2());
    menu->addAction(SayDailyStatsMenu3());
    return false;
}

bool WStatisticsMain::LBStatistics_ContextualMenuAction(const QString& chosen)
{
    if (selectedRow() < 0)
        return false;
    // Entries are told apart by their text alone, from the same functions that built the menu. The
    // captions have to differ from each other, or the first match would run for both.
    if (chosen == SayDailyStatsMenu1())
        openDailyChecks();
    else if (chosen == SayBBSaveAction2())
        saveDayRawLog();
    else if (chosen == SayBBPrintAction2())
        printDayRawLog();
    else if (chosen == SayDailyStatsMenu2())
        saveDailyStatistics();
    else if (chosen == SayDailyStatsMenu3())
        printDailyStatistics();
    return false;
}

void WStatisticsMain::BBSave_Action(int index)
{
    if (index == 0)
        saveStatistics();
    else if (index == 1)
        saveRawLog();
}

void WStatisticsMain::BBPrint_Action(int index)
{
    if (index == 0)
        printStatistics();
    else if (index == 1)
        printRawLog();
}

void WStatisticsMain::BBClose_Action()
{
    close();
}

QString WStatisticsMain::saveName(const QString& suffix) const
{
    return StatisticsReport::fileName(value(u"Label"_s), suffix);
}

// Returns a copy, which matters to LBStatistics_Change: it passes the key to ShowStatisticsMain,
// which replaces the hash while still using that key.
QString WStatisticsMain::value(const QString& key) const
{
    return m_dataExchange ? m_dataExchange->value(key) : QString();
}

QStringList WStatisticsMain::statisticsLines() const
{
    // Headed by the window title, which carries the resource's label once ShowStatisticsMain has
    // run, and built from m_days, so it matches the list even if the store has changed since.
    return StatisticsReport::allDaysLines(windowTitle(), value(u"Address"_s), m_days);
}

QStringList WStatisticsMain::statisticsEntries() const
{
    return StatisticsReport::allDaysEntries(windowTitle(), value(u"Address"_s), m_days);
}

void WStatisticsMain::saveStatistics()
{
    const QString chosen =
        SystemDialogs::saveFileName(this, SayBBSaveAction2(), MyStaticBasisTools::LastFolderGet(),
                                    saveName(u"_Stats_All.txt"_s), ProjectFileTypes::UnicodeText());
    // An empty name means that no file was chosen; nothing is written and the remembered folder
    // stays as it was.
    if (chosen.isEmpty())
        return;
    TextExport file(chosen);
    for (const QString& line : statisticsLines())
        file.write(line + kLineEnd);
    file.finish();
    MyStaticBasisTools::LastFolderRemember(chosen);
}

void WStatisticsMain::saveRawLog()
{
    // Read before the dialog, so that no file name is asked for when there is nothing to save. The
    // file then holds the logs as they were at this point.
    const RecordSet stats = StatisticsRecords::days(value(u"KeyField"_s));
    if (stats.isEmpty())
        return;
    const QString chosen =
        SystemDialogs::saveFileName(this, SayBBSaveAction2(), MyStaticBasisTools::LastFolderGet(),
                                    saveName(u"_RawLog.txt"_s), ProjectFileTypes::UnicodeText());
    if (chosen.isEmpty())
        return;
    TextExport file(chosen);
    for (int i = 0; i < stats.rowCount(); ++i)
        file.write(stats.field(i, Schemas::Statistics::RawLogs) + kLineEnd);
    file.finish();
    MyStaticBasisTools::LastFolderRemember(chosen);
}

void WStatisticsMain::printStatistics()
{
    QPrinter printer;
    // Prepared before the dialog, so that the user's choices there come last.
    StatisticsPrint::prepare(printer);
    if (!SystemDialogs::choosePrinter(printer, nullptr))
        return;
    StatisticsPrint::printEntries(printer, statisticsEntries());
}

void WStatisticsMain::printRawLog()
{
    QPrinter printer;
    StatisticsPrint::prepare(printer);
    if (!SystemDialogs::choosePrinter(printer, nullptr))
        return;
    // Read after the dialog, unlike in saveRawLog, so the printout has the logs stored when the
    // printer was confirmed.
    const RecordSet stats = StatisticsRecords::days(value(u"KeyField"_s));
    if (stats.isEmpty())
        return;
    QStringList rawLogs;
    for (int i = 0; i < stats.rowCount(); ++i)
        rawLogs.append(stats.field(i, Schemas::Statistics::RawLogs));
    StatisticsPrint::printEntries(printer, StatisticsReport::rawLogEntries(windowTitle(), rawLogs));
}

void WStatisticsMain::saveDayRawLog()
{
    // The day is taken once and used for both the record and the file name, so the two agree.
    const QString day = selectedDay();
    const RecordSet stats = StatisticsRecords::day(value(u"KeyField"_s), day);
    if (stats.isEmpty())
        return;
    const QString chosen = SystemDialogs::saveFileNameAnyType(
        this, SayBBSaveAction2(), MyStaticBasisTools::LastFolderGet(),
        saveName(u"_RawLog_"_s + day + u".txt"_s));
    if (chosen.isEmpty())
        return;
    TextExport file(chosen);
    file.write(stats.field(0, Schemas::Statistics::RawLogs) + kLineEnd);
    file.finish();
    MyStaticBasisTools::LastFolderRemember(chosen);
}

void WStatisticsMain::printDayRawLog()
{
    const QString day = selectedDay();
    QPrinter printer;
    StatisticsPrint::prepare(printer);
    if (!SystemDialogs::choosePrinter(printer, nullptr))
        return;
    const RecordSet stats = StatisticsRecords::day(value(u"KeyField"_s), day);
    if (stats.isEmpty())
        return;
    // One day's log goes through the same formatting as the whole history, as a list of one.
    StatisticsPrint::printEntries(
        printer, StatisticsReport::rawLogEntries(windowTitle(),
                                                 {stats.field(0, Schemas::Statistics::RawLogs)}));
}

QStringList WStatisticsMain::dailyStatisticsLines() const
{
    // Without a selected row the result is empty, and the entries made from it start from an empty
    // list.
    const int row = selectedRow();
    if (row < 0)
        return {};
    return StatisticsReport::dayLines(value(u"Label"_s), value(u"Address"_s), m_days.at(row));
}

QStringList WStatisticsMain::dailyStatisticsEntries() const
{
    // Built from the lines that are saved to a file, so both outputs of a day start from the same
    // text.
    return StatisticsReport::dayEntries(dailyStatisticsLines());
}

void WStatisticsMain::saveDailyStatistics()
{
    // Reached from the context menu, which has checked the selection, so the day in the file name
    // is not empty.
    const QString chosen = SystemDialogs::saveFileNameAnyType(
        this, SayBBSaveAction2(), MyStaticBasisTools::LastFolderGet(),
        saveName(u"_Stats_"_s + selectedDay() + u".txt"_s));
    if (chosen.isEmpty())
        return;
    TextExport file(chosen);
    for (const QString& line : dailyStatisticsLines())
        file.write(line + kLineEnd);
    file.finish();
    MyStaticBasisTools::LastFolderRemember(chosen);
}

void WStatisticsMain::printDailyStatistics()
{
    QPrinter printer;
    StatisticsPrint::prepare(printer);
    if (!SystemDialogs::choosePrinter(printer, nullptr))
        return;
    // The selected day is looked up here, after the dialog, through dailyStatisticsLines.
    StatisticsPrint::printEntries(printer, dailyStatisticsEntries());
}
