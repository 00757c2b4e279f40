/*
 * Shows one day's checks of a resource in a sortable list that can be saved or printed. The
 * constructor builds the controls and shows the window empty; ShowStatisticsDaily then reads the
 * record, writes the headline and fills the list and m_checks side by side. Column 0 of each row
 * holds the index of its check in m_checks, so sorting can move rows freely. Saving and printing
 * both go through reportLines, which follows those indexes and takes its headline and address from
 * m_dataExchange, so ShowStatisticsDaily has to come first.
 */
#include "ui/statistics/WStatisticsDailyChecks.h"

#include "core/AppState.h"
#include "core/FileTypes.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "rules/Palette.h"
#include "rules/StatisticsFormat.h"
#include "rules/StatisticsReport.h"
#include "rules/TextExport.h"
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
#include "ui/statistics/SortingHeadings.h"
#include "ui/statistics/StatisticsPrint.h"
#include "ui/statistics/StatisticsTable.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>

using namespace Qt::StringLiterals;

namespace {

namespace S = Schemas::Statistics;

const QChar kLineEnd = QLatin1Char('\n');
const QColor kSuccess = Palette::signGreen;
const QColor kFailure = Palette::signRed;

// Column 0 sorts by the number its text reads as, column 3 by the duration in its tag; the
// others by their texts.
class CheckItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;

    // Compared as text, 10 would come before 9. A text or tag that does not read as a whole number
    // counts as 0 and sorts among the zeros. Equal values are neither less nor greater, as sorting
    // requires.
    bool operator<(const QTableWidgetItem& other) const override
    {
        if (column() == 0)
            return text().toLongLong() < other.text().toLongLong();
        if (column() == 3)
            return data(StatisticsTable::TagRole).toString().toLongLong() <
                   other.data(StatisticsTable::TagRole).toString().toLongLong();
        return QTableWidgetItem::operator<(other);
    }
};

// The object name is what the window's accessors search for later, so it must match theirs
// exactly. The caption doubles as the name a screen reader gives.
BevelButton* makeButton(QWidget* parent, const QString& name, const QString& caption,
                        BevelButton::Picture face, int inset)
{
    auto* button = new BevelButton(caption, face, inset, parent);
    button->setObjectName(name);
    button->setAccessibleName(caption);
    return button;
}

} // namespace

WStatisticsDailyChecks::WStatisticsDailyChecks()
{
    setObjectName(u"WStatisticsDailyChecks"_s);
    // Closing deletes the window, so it has to be created with new, and no pointer to it may be
    // used once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(SayTitle());
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowTitleHint);
    // The controls come first because the two Open steps work on them: the column labels go to the
    // list, which is found by its object name.
    CreateControls();
    AccessibleNames::apply(this);
    LBStatistics_Open();
    Event_Open();
    show();
}

void WStatisticsDailyChecks::CreateControls()
{
    auto* content = new QWidget(this);
    content->setObjectName(u"Content"_s);
    // The rectangles below are laid out for this size. The list, for example, starts at 26 and is
    // 408 wide, so it ends at 434 and leaves the same 26 free on the right of 460.
    content->setMinimumSize(kDesignSize);
    content->setMaximumSize(32000, 32000);
    content->resize(kDesignSize);
    // A plain child widget paints its palette's window colour only with this switched on.
    content->setAutoFillBackground(true);
    QPalette background = content->palette();
    background.setColor(QPalette::Window, Palette::windowBackground);
    content->setPalette(background);
    setCentralWidget(content);
    auto* anchors = new Anchors(content, kDesignSize);
    using A = Anchors;

    auto* group = new QGroupBox(content);
    group->setObjectName(u"GB1"_s);
    anchors->add(group, {10, 12, 440, 486}, A::Left | A::Top | A::Right | A::Bottom);

    auto* headline = plainLabel(content, SayHeadline1());
    headline->setObjectName(u"LHeadline1"_s);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    anchors->add(headline, {26, 20, 408, 20}, A::Left | A::Top);

    auto* list = new StatisticsTable({15, 25, 35, 25}, content);
    list->setObjectName(u"LBStatistics"_s);
    list->setAccessibleName(SayTitle());
    list->setTextSize(11);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The new header has to be in place before the settings and the connection below, since they
    // apply to whichever header the list has at that moment.
    auto* headings = new SortingHeadings(list);
    headings->setObjectName(u"LBStatisticsHeadings"_s);
    list->setHorizontalHeader(headings);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Sorted only when a heading is clicked; rows stay in stored order until then.
    list->horizontalHeader()->setSortIndicatorShown(false);
    list->horizontalHeader()->setSectionsClickable(true);
    // A first click on a heading sorts ascending, each further click on it reverses the order.
    // The header flips its own indicator before it reports the click, so the order is kept here.
    connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [list, sortedBy = -1, order = Qt::AscendingOrder](int column) mutable {
                // Clicks on columns 1, 1, 1 and 0 sort ascending, descending, ascending and
                // ascending. The starting value of -1 matches no column, so the first click is
                // always ascending. Both values live in the lambda and last as long as the
                // connection.
                order = column == sortedBy && order == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                          : Qt::AscendingOrder;
                sortedBy = column;
                QHeaderView* header = list->horizontalHeader();
                header->setSortIndicatorShown(true);
                header->setSortIndicator(column, order);
                // This orders the rows once. Automatic sorting stays off, so filling the list
                // cannot move a row while its cells are still being set.
                list->sortItems(column, order);
            });
    list->setCellPainter([this](QPainter* painter, const QRect& cell, int row, int column) {
        LBStatistics_CellBackgroundPaint(painter, cell, row, column);
    });
    anchors->add(list, {26, 53, 408, 387}, A::Left | A::Top | A::Right | A::Bottom);

    auto* save =
        makeButton(content, u"BBSave"_s, SayBBSave(), &ProjectResources::Button_General_103x20, 20);
    anchors->add(save, {26, 464, 105, 22}, A::Left | A::Bottom);
    auto* print = makeButton(content, u"BBPrint"_s, SayBBPrint(),
                             &ProjectResources::Button_General_103x20, 20);
    anchors->add(print, {143, 464, 105, 22}, A::Left | A::Bottom);
    auto* close = makeButton(content, u"BBClose"_s, Say1::Close(),
                             &ProjectResources::Button_Cancel_131x20, 35);
    anchors->add(close, {301, 464, 133, 22}, A::Right | A::Bottom);

    auto* line1 = new MyStaticBasisTools::MyLine(content);
    line1->setObjectName(u"MyLine1"_s);
    anchors->add(line1, {26, 42, 408, 1}, A::Left | A::Top | A::Right);
    auto* line2 = new MyStaticBasisTools::MyLine(content);
    line2->setObjectName(u"MyLine2"_s);
    anchors->add(line2, {26, 453, 408, 1}, A::Left | A::Right | A::Bottom);

    // Each call places its second widget right after its first, so the calls follow the chain from
    // start to end: list, headings, save, print, close.
    setTabOrder(list, headings);
    setTabOrder(headings, save);
    setTabOrder(save, print);
    setTabOrder(print, close);

    connect(save, &QPushButton::clicked, this, [this] { Guard::run([this] { BBSave_Action(); }); });
    connect(print, &QPushButton::clicked, this,
            [this] { Guard::run([this] { BBPrint_Action(); }); });
    connect(close, &QPushButton::clicked, this, [this] { BBClose_Action(); });
}

void WStatisticsDailyChecks::LBStatistics_Open()
{
    LBStatistics()->setHorizontalHeaderLabels(
        {SayLBStatistics0(), SayLBStatistics1(), SayLBStatistics2(), SayLBStatistics3()});
}

void WStatisticsDailyChecks::Event_Open()
{
    // The menu goes in before the window is sized, because its height is added to the design
    // height. With a menu bar 22 high the window becomes 532 high and the content keeps its 510.
    MenuBarMain::instance()->install(this);
    resize(kDesignSize.width(), kDesignSize.height() + menuBar()->sizeHint().height());
}

// Like the accessors after it, this searches the window's children by type and object name on each
// call. A name changed in CreateControls but not here would give a null pointer.
QGroupBox* WStatisticsDailyChecks::GB1() const
{
    return findChild<QGroupBox*>(u"GB1"_s);
}

QLabel* WStatisticsDailyChecks::LHeadline1() const
{
    return findChild<QLabel*>(u"LHeadline1"_s);
}

StatisticsTable* WStatisticsDailyChecks::LBStatistics() const
{
    return findChild<StatisticsTable*>(u"LBStatistics"_s);
}

BevelButton* WStatisticsDailyChecks::BBSave() const
{
    return findChild<BevelButton*>(u"BBSave"_s);
}

BevelButton* WStatisticsDailyChecks::BBPrint() const
{
    return findChild<BevelButton*>(u"BBPrint"_s);
}

BevelButton* WStatisticsDailyChecks::BBClose() const
{
    return findChild<BevelButton*>(u"BBClose"_s);
}

MyStaticBasisTools::MyLine* WStatisticsDailyChecks::MyLine1() const
{
    return findChild<MyStaticBasisTools::MyLine*>(u"MyLine1"_s);
}

MyStaticBasisTools::MyLine* WStatisticsDailyChecks::MyLine2() const
{
    return findChild<MyStaticBasisTools::MyLine*>(u"MyLine2"_s);
}

// Meant for one call per window: m_dataExchange starts afresh, but rows and checks are added to
// those already there.
bool WStatisticsDailyChecks::ShowStatisticsDaily(const QString& IDTag, const QString& LogDate)
{
    m_dataExchange.clear();
    m_dataExchange.insert(u"KeyField"_s, IDTag);
    m_dataExchange.insert(u"LogDate"_s, LogDate);
    const QDateTime now = Clock::now();
    // The date is the one asked for, while the time is the present one. The time matters only when
    // that date is today, where the headline tells up to which moment the list reaches.
    const QDateTime day(QDate::fromString(LogDate, u"yyyy-MM-dd"_s), now.time());

    // A resource row missing beside its statistics leaves label and address empty.
    const StatisticsRecords::ResourceNames names = StatisticsRecords::resourceNames(IDTag);
    const RecordSet stats = StatisticsRecords::day(IDTag, LogDate);
    if (stats.isEmpty()) {
        // Deletion on close waits for the event loop, so returning from here is still valid, but
        // after false the caller must let go of the window.
        close();
        return false;
    }
    const QString label = names.label;
    const QString address = names.address;
    m_dataExchange.insert(u"Label"_s, label);
    m_dataExchange.insert(u"Address"_s, address);
    setWindowTitle(u"Velmoran | "_s + SayTitle() + u": "_s + label);

    const QLocale locale;
    const QString longDate = locale.toString(day.date(), QLocale::LongFormat);
    const bool today = locale.toString(day.date(), QLocale::ShortFormat) ==
                       locale.toString(now.date(), QLocale::ShortFormat);
    if (today) {
        const QString at = longDate + u", "_s + locale.toString(day.time(), QLocale::ShortFormat) +
                           QLatin1Char(' ') + SayOClock();
        LHeadline1()->setText(SayHeadline1() + u" ("_s + at + QLatin1Char(')'));
        // This is the headline of the saved and printed report. Unlike the one in the window it
        // names the resource, as the report has no window title to do so.
        m_dataExchange.insert(u"SaveHeadline"_s,
                              SayDailyChecks() + QLatin1Char(' ') + at + u": "_s + label);
    } else {
        LHeadline1()->setText(SayHeadline1() + u" ("_s + longDate + QLatin1Char(')'));
        m_dataExchange.insert(u"SaveHeadline"_s,
                              SayDailyChecks() + QLatin1Char(' ') + longDate + u": "_s + label);
    }

    StatisticsTable* list = LBStatistics();
    const QList<StatisticsReport::Check> checks =
        StatisticsReport::checks(stats.field(0, S::RawLogs));
    for (const StatisticsReport::Check& check : checks) {
        // The count before the insertion is the index of the new row, so rows are added at the end
        // in stored order.
        const int row = list->rowCount();
        list->insertRow(row);
        auto* number = new CheckItem(check.texts[0]);
        // The row's check, wherever sorting moves the row.
        number->setData(StatisticsTable::TagRole, m_checks.size());
        // The append must follow the tagging above: the size before it is this check's own index,
        // so the third check gets tag 2. In the other order each row would point one check too
        // far, and the last beyond the end.
        m_checks.append(check);
        list->setItem(row, 0, number);
        list->setItem(row, 1, new CheckItem(check.texts[1]));
        auto* resultItem = new CheckItem(check.texts[2]);
        // The cell background reads this tag to choose its colour, so the colour does not depend
        // on the wording shown.
        resultItem->setData(StatisticsTable::TagRole, check.result);
        list->setItem(row, 2, resultItem);
        auto* duration = new CheckItem(check.texts[3]);
        // Sorting by column 3 compares this tag instead of the text shown in the cell.
        duration->setData(StatisticsTable::TagRole, check.duration);
        duration->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        list->setItem(row, 3, duration);
    }
    return true;
}

void WStatisticsDailyChecks::LBStatistics_CellBackgroundPaint(QPainter* painter, const QRect& cell,
                                                              int row, int column) const
{
    // Stripes go by the row's present position, so they stay in place when sorting moves the rows,
    // whereas the result colours travel with their items. Rows past the end get the stripe only,
    // as they have no item to ask.
    painter->fillRect(cell, row % 2 == 0 ? Palette::evenRow : Palette::white);
    const StatisticsTable* list = LBStatistics();
    if (column != 2 || row >= list->rowCount())
        return;
    const QTableWidgetItem* item = list->item(row, 2);
    // A row may be painted without an item in this column, which then counts as an empty tag. Any
    // tag other than "1" or "0" leaves the stripe showing.
    const QString tag = item ? item->data(StatisticsTable::TagRole).toString() : QString();
    if (tag == u"1"_s)
        painter->fillRect(cell, kSuccess);
    else if (tag == u"0"_s)
        painter->fillRect(cell, kFailure);
}

QStringList WStatisticsDailyChecks::reportLines() const
{
    // The checks in the order the list shows them.
    QList<StatisticsReport::Check> shown;
    // If sorting has left the rows with tags 2, 0 and 1, the report lists checks 2, 0 and 1. The
    // tag is read from column 0, the only one that holds the index; column 2 uses the same role
    // for the result and column 3 for the duration.
    const StatisticsTable* list = LBStatistics();
    for (int row = 0; row < list->rowCount(); ++row)
        shown.append(m_checks.at(list->item(row, 0)->data(StatisticsTable::TagRole).toInt()));
    return StatisticsReport::checksLines(m_dataExchange.value(u"SaveHeadline"_s),
                                         m_dataExchange.value(u"Address"_s), shown);
}

void WStatisticsDailyChecks::BBSave_Action()
{
    const QString chosen = SystemDialogs::saveFileName(
        this, SayBBSaveAction(), MyStaticBasisTools::LastFolderGet(),
        StatisticsReport::fileName(m_dataExchange.value(u"Label"_s),
                                   u"_Checks_"_s + m_dataExchange.value(u"LogDate"_s) + u".txt"_s),
        ProjectFileTypes::UnicodeText());
    // An empty name means there is nothing to save to, and neither a file nor the remembered
    // folder is touched.
    if (chosen.isEmpty())
        return;
    TextExport file(chosen);
    // Every line gets its own line end, the last one included.
    for (const QString& line : reportLines())
        file.write(line + kLineEnd);
    file.finish();
    // The folder is remembered only once the file is finished, and it becomes the starting folder
    // of the next save.
    MyStaticBasisTools::LastFolderRemember(chosen);
}

void WStatisticsDailyChecks::BBPrint_Action()
{
    QPrinter printer;
    // The printer is measured in points before the dialog sees it. printEntries checks the
    // resolution again afterwards, so the layout holds whatever was chosen there.
    StatisticsPrint::prepare(printer);
    if (!SystemDialogs::choosePrinter(printer, nullptr))
        return;
    // The lines are the same as in the saved file, so a printout follows the list's current order
    // too; they are only grouped into entries, which the page breaks try to keep whole.
    StatisticsPrint::printEntries(printer, StatisticsReport::checksEntries(reportLines()));
}

void WStatisticsDailyChecks::BBClose_Action()
{
    close();
}
