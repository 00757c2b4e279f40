/*
 * Drives the two statistics windows, WStatisticsMain and WStatisticsDailyChecks, as a user would
 * and compares what they show, paint, save, print and announce to assistive tools with fixed
 * expectations. Each test starts from a fresh store holding one resource and one day of three
 * checks, written straight into the Statistics table; the windows then read that table when they
 * are shown and again when a day is selected. File and print dialogues are answered through
 * SystemDialogs, so an answer has to be queued before the action that asks for it. Errors that
 * reach Guard are collected in m_unhandled instead of being shown. Windows are created with new
 * and left open, and cleanup() destroys the ones that have not deleted themselves.
 */
#include "WindowProbe.h"
#include "core/AppState.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "rules/StatisticsReport.h"
#include "settings/ConfigKeys.h"
#include "support/StoreFixture.h"
#include "ui/controls/BevelButton.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/statistics/StatisticsTable.h"
#include "ui/statistics/WStatisticsDailyChecks.h"
#include "ui/statistics/WStatisticsMain.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kResource = u"R1"_s;
// Days are stored and compared as ISO text; the first cell of a day's row carries this form in its
// TagRole, while its visible text is the locale's short date.
const QString kDay = u"2026-12-10"_s;

// Builds the RawLogs text of one day: a line per check, prefixed with the day and closed with a
// bar, such as "2026-12-10 07:05:00,1,4|". The lines are joined, so there is no line end after the
// last one, and whoever appends a check has to bring the line end along.
QString rawLog(const QString& day, const QStringList& checks)
{
    QStringList entries;
    for (const QString& check : checks)
        entries.append(day + QLatin1Char(' ') + check + QLatin1Char('|'));
    return entries.join(QLatin1Char('\n'));
}

// The fields are time, result (1 for success) and duration in milliseconds. Many expected values
// below derive from this list: 3 checks, 2 successes, 1 error, shortest 4, longest 12, average (4
// + 12 + 8) / 3 = 8. Two checks fall in hour 7 and one in hour 13.
const QStringList kChecks{u"07:05:00,1,4"_s, u"07:35:00,0,12"_s, u"13:00:00,1,8"_s};

// Gives empty bytes when the file cannot be opened, so a file that was not written shows up as a
// failed comparison in the caller.
QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QStringList linesOf(const QString& file)
{
    // One closing line end is dropped before splitting, as it would otherwise add an empty last
    // element; "a\nb\n" gives two lines, not three. Further empty lines are kept and counted.
    QString text = QString::fromUtf8(bytesOf(file));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// Carries out pending deleteLater() calls at once. Such a deletion waits for the event loop, which
// does not turn by itself inside a test function, so tests that expect a window to delete itself
// call this before looking at their QPointer.
void removeDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the table's cell painter for one cell on an image 10 pixels high and returns the colour at
// x, halfway down. No window has to be on screen, and the row may lie past the last one, which is
// how the empty area is sampled. The black fill makes pixels the painter left alone differ from
// the light colours expected.
QColor paintedAt(StatisticsTable* list, int row, int column, int width, int x)
{
    QImage image(width, 10, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    list->cellPainter()(&painter, QRect(0, 0, width, 10), row, column);
    // The painter has to let go of the image before its pixels are read.
    painter.end();
    return image.pixelColor(x, 5);
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and for data-driven tests
// around each data row, so no test sees the rows, files or windows of another. Tests may therefore
// delete or rewrite the stored rows freely.
class Test_statistics : public QObject
{
    Q_OBJECT

private:
    // Replaced in init() and dropped in cleanup(); the tests change its rows behind an open window
    // to check what the window reads again.
    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<QTemporaryDir> m_out;
    // Messages passed to the handler set in initTestCase(). Tests expecting a smooth run check
    // that it is empty, and failedExportTakesTheUnhandledPath() expects exactly one.
    QStringList m_unhandled;

    QString out(const QString& name) const { return QDir(m_out->path()).filePath(name); }

    // Stores one day for the resource with totals worked out from the checks, so that the counts
    // and the raw log agree. The outage count is the number of commas in fatalHours, hence each
    // hour needs its closing comma: "07," means one outage, in hour 7. A failing QVERIFY marks the
    // test as failed but returns from this helper alone, and the caller goes on.
    void addDay(const QString& day, const QStringList& checks, const QString& fatalHours = {})
    {
        int successes = 0;
        // The result is the second comma-separated field: "07:35:00,0,12" yields 0 and adds
        // nothing to the successes.
        for (const QString& check : checks)
            successes += check.section(QLatin1Char(','), 1, 1) == u"1"_s ? 1 : 0;
        const int errors = static_cast<int>(checks.size()) - successes;
        QVERIFY(m_store->app().DBResourcesStats.insertRecord(
            u"Statistics"_s,
            {{u"RecordID"_s, day + QLatin1Char('|') + kResource},
             {u"LogDate"_s, day},
             {u"Resource"_s, kResource},
             {u"ChecksTotal"_s, QString::number(checks.size())},
             {u"ChecksSuccesses"_s, QString::number(successes)},
             {u"ChecksErrors"_s, QString::number(errors)},
             {u"ChecksFatalErrors"_s, QString::number(fatalHours.count(QLatin1Char(',')))},
             {u"ChecksFatalErrorHours"_s, fatalHours},
             {u"RawLogs"_s, rawLog(day, checks)}}));
    }

    // Extends a stored day by one check, as if it had been performed while a window was open. The
    // statement raises the successes along with the total, so the check passed in has to carry
    // result 1 for the counts to match the log.
    void addCheck(const QString& day, const QString& check)
    {
        Database& db = m_store->app().DBResourcesStats;
        // The new entry begins with a line end because rawLog() leaves none after its last line.
        // The three values are bound in the order of the question marks: log text, day, resource.
        QVERIFY(db.execute(
            u"UPDATE Statistics SET ChecksTotal = ChecksTotal + 1, "
            "ChecksSuccesses = ChecksSuccesses + 1, RawLogs = RawLogs || ? "
            "WHERE LogDate = ? AND Resource = ?"_s,
            {u"\n"_s + day + QLatin1Char(' ') + check + QLatin1Char('|'), day, kResource}));
    }

    // Opens the main window on the test resource. The window has no owner here; cleanup() finds it
    // among the top-level widgets, unless it deleted itself before that.
    WStatisticsMain* filled()
    {
        auto* window = new WStatisticsMain();
        // QVERIFY contains a plain return, which does not compile in a function with a result. The
        // lambda gives it a void function to return from, so after a failure the window is still
        // handed back; the other helpers that return a value use the same device.
        [&] { QVERIFY(window->ShowStatisticsMain(kResource)); }();
        return window;
    }

    QString cell(StatisticsTable* list, int row, int column)
    {
        QTableWidgetItem* item = list->item(row, column);
        return item ? item->text() : u"<none>"_s;
    }

    // A day of four checks whose durations sort them otherwise than their numbers, shown in the
    // daily checks window, with the keyboard on its headings (by Tab from the list).
    std::pair<WStatisticsDailyChecks*, QWidget*> checksWithHeadingsFocused()
    {
        // Durations 300, 100, 400 and 200 for checks 1 to 4 give the order 2 4 1 3 when sorted
        // ascending and 3 1 4 2 descending. Neither matches the order by number, so a sort by the
        // wrong column cannot pass unnoticed.
        addDay(u"2026-12-09"_s, {u"01:00:00,1,300"_s, u"01:01:00,0,100"_s, u"01:02:00,1,400"_s,
                                 u"01:03:00,1,200"_s});
        auto* checks = new WStatisticsDailyChecks();
        [&] {
            QVERIFY(checks->ShowStatisticsDaily(kResource, u"2026-12-09"_s));
            // Keyboard focus belongs to the active window, so the focus and Tab steps below need
            // the window to be active first.
            QVERIFY(QTest::qWaitForWindowActive(checks));
        }();
        StatisticsTable* list = checks->LBStatistics();
        list->setFocus();
        list->selectRow(0);
        QTest::keyClick(list, Qt::Key_Tab);
        QWidget* headings = QApplication::focusWidget();
        // A failure in here leaves the lambda but not the helper, so headings may come back null
        // or be another widget. Callers test currentTestFailed() before using the pair.
        [&] {
            QVERIFY(headings);
            QCOMPARE(headings->objectName(), u"LBStatisticsHeadings"_s);
        }();
        return {checks, headings};
    }

    // The numbers of the checks in the order the list shows them.
    QString numbersShown(WStatisticsDailyChecks* checks)
    {
        StatisticsTable* list = checks->LBStatistics();
        QStringList shown;
        for (int row = 0; row < list->rowCount(); ++row)
            shown.append(cell(list, row, 0));
        return shown.join(u' ');
    }

    // Reads the five values of one hour from top to bottom: total, successes, errors, outages and
    // average duration. Column 0 holds the row captions, so hour 7 is in column 8.
    QStringList hourColumn(WStatisticsMain* window, int hour)
    {
        QStringList cells;
        for (int row = 0; row < 5; ++row)
            cells.append(cell(window->LBHourlyActivity(), row, hour + 1));
        return cells;
    }

private slots:
    void initTestCase()
    {
        // Dates and grouped numbers are compared as text, such as "1,204 ms"; a fixed locale makes
        // the result independent of the machine the tests run on.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Guard::setUnhandledErrorHandler([this](const QString& message) { m_unhandled << message; });
    }

    void init()
    {
        // Reset before anything else, because some tests depend on a blank start:
        // rawLogWithoutRowsShowsNoDialogue(), for one, takes an empty title in the last file
        // request as proof that no dialogue was opened.
        SystemDialogs::clearSeams();
        m_unhandled.clear();
        m_store = std::make_unique<StoreFixture>();
        QVERIFY(m_store->isReady());
        QVERIFY(m_store->addResource(
            kResource, {{u"Label"_s, u"Mail relay"_s}, {u"Address"_s, u"mail.example.test"_s}}));
        // The outage in hour 7 goes with the failed check at 07:35, which gives "1 (1 outages)" in
        // the day's row and a 1 in the outages row of that hour.
        addDay(kDay, kChecks, u"07,"_s);
        m_out = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        // Only the statistics windows: the shared menus are top-level widgets too.
        QList<QPointer<QWidget>> windows;
        // QPointer guards the deletion below: if destroying one window takes another with it, the
        // second entry turns null, and deleting null does nothing.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<WStatisticsMain*>(window) ||
                qobject_cast<WStatisticsDailyChecks*>(window))
                windows.append(window);
        }
        // The windows go while the store they were filled from still exists, and the clock returns
        // to system time so that a fixed time does not leak into the next test.
        qDeleteAll(windows);
        Clock::useSystemClock();
        m_out.reset();
        m_store.reset();
    }

    // Covers the state before ShowStatisticsMain(): no days, yet the hourly grid already has its
    // five captioned rows, and DataExchange() holds no value. Column 24 is headed "23" because the
    // captions take column 0.
    void constructedWindowIsEmpty()
    {
        WStatisticsMain window;
        QCOMPARE(window.windowTitle(), u"Resource Statistics"_s);
        QCOMPARE(window.LHeadline1()->text(), u"Recorded Statistics of the Last"_s);
        QCOMPARE(window.LBStatistics()->rowCount(), 0);
        QCOMPARE(window.LBHourlyActivity()->rowCount(), 5);
        QCOMPARE(cell(window.LBHourlyActivity(), 3, 0), u"  \u21b3 Outages"_s);
        QCOMPARE(window.LBHourlyActivity()->horizontalHeaderItem(24)->text(), u"23"_s);
        QVERIFY(!window.BBShowDetailedChecks()->isEnabled());
        QVERIFY(!window.DataExchange().has_value());
        QVERIFY(window.isVisible());
        QCOMPARE(window.centralWidget()->size(), QSize(910, 550));
    }

    // Shrinks the content from 910 x 550 to 500 x 400 and checks which controls follow. The tables
    // keep a margin of 26 on both sides, 500 - 2 * 26 = 448, while the headline stays 858 wide
    // although that is now wider than the content.
    void anchorsAtSmallestSize()
    {
        WStatisticsMain window;
        window.centralWidget()->resize(500, 400);
        QCOMPARE(window.LBStatistics()->size(), QSize(448, 151));
        QCOMPARE(window.LBHourlyActivity()->geometry(), QRect(26, 216, 448, 80));
        QCOMPARE(window.LHeadline1()->width(), 858);
        QCOMPARE(window.BBClose()->x(), 334);
        // QRect::right() is left + width - 1, so 1 is added to get the outer edge. It lies at 318,
        // which leaves 16 pixels before the Close button at 334.
        QCOMPARE(window.BBPrint()->geometry().right() + 1, 318);
    }

    void dayRow()
    {
        // Set before the window is filled, since the headline checked below takes its number of
        // days from this setting.
        Config::set(ConfigKey::LogPeriod, 45);
        WStatisticsMain* window = filled();
        StatisticsTable* days = window->LBStatistics();
        QCOMPARE(days->rowCount(), 1);
        QCOMPARE(cell(days, 0, 0), QLocale().toString(QDate(2026, 12, 10), QLocale::ShortFormat));
        QCOMPARE(days->item(0, 0)->data(StatisticsTable::TagRole).toString(), kDay);
        QCOMPARE(cell(days, 0, 1), u"3"_s);
        QCOMPARE(cell(days, 0, 2), u"2"_s);
        QCOMPARE(cell(days, 0, 3), u"1 (1 outages)"_s);
        QCOMPARE(cell(days, 0, 4), u"4/12 \u2192 8 ms"_s);
        // The successes cell carries the day's total in its TagRole, so 2 successes and the tag 3
        // sit in the same cell; the bar drawn there is a share of that total.
        QCOMPARE(days->item(0, 2)->data(StatisticsTable::TagRole).toString(), u"3"_s);
        QCOMPARE(window->windowTitle(), u"Velmoran | Resource Statistics: Mail relay"_s);
        QCOMPARE(window->LHeadline1()->text(), u"Recorded Statistics of the Last 45 Days"_s);
        // Dereferencing the optional requires a successful ShowStatisticsMain(), which filled()
        // has checked.
        const auto exchange = *window->DataExchange();
        QCOMPARE(exchange.value(u"KeyField"_s), kResource);
        QCOMPARE(exchange.value(u"Label"_s), u"Mail relay"_s);
        QCOMPARE(exchange.value(u"Address"_s), u"mail.example.test"_s);
    }

    void bars_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<QColor>("colour");
        // 2 of 3 successes over 100 pixels: the whole part of 66.67.
        QTest::newRow("successes") << 2 << 66 << QColor(178, 243, 226);
        // 1 error of 3 over 100 pixels gives 33.33, of which the whole part counts. The day has an
        // outage, hence red; errorBarWithoutOutageIsYellow() covers the other colour.
        QTest::newRow("errors with an outage") << 3 << 33 << QColor(255, 112, 112);
    }
    void bars()
    {
        QFETCH(int, column);
        QFETCH(int, barWidth);
        QFETCH(QColor, colour);
        WStatisticsMain* window = filled();
        // Both sides of the bar's end are sampled: with a width of 66, pixel 65 is the last one
        // coloured and pixel 66 already shows the stripe of row 0. A bar one pixel too long or too
        // short fails one of the two comparisons.
        QCOMPARE(paintedAt(window->LBStatistics(), 0, column, 100, barWidth - 1), colour);
        QCOMPARE(paintedAt(window->LBStatistics(), 0, column, 100, barWidth),
                 QColor(244, 244, 244));
    }

    void errorBarWithoutOutageIsYellow()
    {
        // With the outages set to 0 the error remains and its bar turns yellow. At a cell width of
        // 90 the bar is 30 pixels wide, so pixel 0 lies inside it.
        m_store->app().DBResourcesStats.execute(u"UPDATE Statistics SET ChecksFatalErrors = '0'"_s);
        WStatisticsMain* window = filled();
        QCOMPARE(paintedAt(window->LBStatistics(), 0, 3, 90, 0), QColor(255, 232, 64));
        // The empty area below the rows keeps the stripes.
        QCOMPARE(paintedAt(window->LBStatistics(), 1, 3, 90, 0), QColor(255, 255, 255));
    }

    // Without a stored day ShowStatisticsMain() returns false and schedules the window's deletion.
    // The window can still be read until removeDeferred() runs, and by then it has taken over the
    // key but neither label nor address.
    void noStatistics()
    {
        QVERIFY(m_store->app().DBResourcesStats.execute(u"DELETE FROM Statistics"_s));
        QPointer<WStatisticsMain> window = new WStatisticsMain();
        QVERIFY(!window->ShowStatisticsMain(kResource));
        QCOMPARE(window->windowTitle(), u"Resource Statistics"_s);
        QCOMPARE(window->DataExchange()->keys(), QStringList({u"KeyField"_s}));
        removeDeferred();
        QVERIFY(window.isNull());
    }

    // Statistics may outlast the resource they belong to: the window opens all the same, with
    // nothing after the colon in its title.
    void missingResourceRowGivesEmptyLabel()
    {
        QVERIFY(m_store->app().DBResources.execute(u"DELETE FROM Resources"_s));
        WStatisticsMain* window = filled();
        QCOMPARE(window->windowTitle(), u"Velmoran | Resource Statistics: "_s);
        QCOMPARE(window->DataExchange()->value(u"Address"_s), QString());
    }

    void opensWithTheNewestDaySelected_data()
    {
        QTest::addColumn<QStringList>("storedAfter");
        QTest::addColumn<QString>("newest");
        QTest::addColumn<QString>("afterUp");
        QTest::newRow("one day") << QStringList{} << kDay << kDay;
        QTest::newRow("later days stored after it")
            << QStringList{u"2026-12-11"_s, u"2026-12-12"_s} << u"2026-12-12"_s << u"2026-12-11"_s;
        // Rows appear in the order they were stored, so the older day lands below kDay. The newest
        // day is therefore the top row here, and Up has nowhere to go; choosing the last row
        // instead of the latest date would fail this case.
        QTest::newRow("an older day stored after it")
            << QStringList{u"2026-12-09"_s} << kDay << kDay;
    }

    // The newest day is selected as the window opens: its hours show, the detail button and
    // the context menu work at once, and the arrows move on from it.
    void opensWithTheNewestDaySelected()
    {
        QFETCH(QStringList, storedAfter);
        QFETCH(QString, newest);
        QFETCH(QString, afterUp);
        for (const QString& day : storedAfter)
            addDay(day, kChecks);
        WStatisticsMain* window = filled();
        StatisticsTable* days = window->LBStatistics();
        // Looks up the day through column 0 of the selected row, where the ISO date is kept,
        // whichever column the first selected item is in. No selection gives an empty string.
        const auto selectedDay = [days] {
            const QList<QTableWidgetItem*> items = days->selectedItems();
            return items.isEmpty() ? QString()
                                   : days->item(items.first()->row(), 0)
                                         ->data(StatisticsTable::TagRole)
                                         .toString();
        };
        QCOMPARE(selectedDay(), newest);
        // Selection and current row are separate in Qt's item views. The arrow keys start from the
        // current row, so selecting the newest day is not enough if the current row stays
        // elsewhere.
        QCOMPARE(days->currentRow(), days->selectedItems().value(0)->row());
        QCOMPARE(hourColumn(window, 7).mid(0, 3), QStringList({u"2"_s, u"1"_s, u"1"_s}));
        QVERIFY(window->BBShowDetailedChecks()->isEnabled());

        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE(QApplication::focusWidget(), days);
        QStringList entries;
        // Armed before the key press, because the menu's entries are compared right after
        // keyClick() returns: the timer has to fire while the menu is open, note the texts and
        // close it again.
        QTimer::singleShot(0, days, [&entries] {
            if (QWidget* menu = QApplication::activePopupWidget()) {
                for (QAction* action : menu->actions())
                    entries.append(action->text());
                menu->close();
            }
        });
        QTest::keyClick(days, Qt::Key_F10, Qt::ShiftModifier);
        // Five actions and two separators, the same entries that contextMenu() lists by text.
        QCOMPARE(entries.size(), 7);
        QCOMPARE(entries.first(), u"Show all performed checks..."_s);
        QTest::keyClick(days, Qt::Key_Up);
        // The selection has moved with the arrow key. With days stored as 10, 11 and 12 it goes
        // from the 12th to the 11th.
        QCOMPARE(selectedDay(), afterUp);
        QVERIFY(window->BBShowDetailedChecks()->isEnabled());
    }

    // A screen reader reads each cell of the hourly breakdown with its row's caption, as a
    // sighted user reads it at the row's left end, not with the row's number.
    void hourlyRowsAreReadByTheirCaptions()
    {
        WStatisticsMain* window = filled();
        StatisticsTable* hours = window->LBHourlyActivity();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(hours);
        QVERIFY(table && table->tableInterface());
        const QStringList captions = StatisticsReport::hourlyLabels();
        QCOMPARE(table->tableInterface()->rowCount(), captions.size());
        std::vector<QAccessible::Id> headerCells;
        // Set up before the loop, so the registered header interfaces are released even when a
        // comparison fails and returns early.
        const auto freeHeaders = qScopeGuard([&headerCells] {
            for (QAccessible::Id id : headerCells)
                QAccessible::deleteAccessibleInterface(id);
        });
        for (int row = 0; row < captions.size(); ++row) {
            // Column 8 is hour 7, an ordinary value cell. The local variable hides the cell()
            // helper inside this loop.
            QAccessibleInterface* cell = table->tableInterface()->cellAt(row, 8);
            QVERIFY(cell && cell->tableCellInterface());
            const QList<QAccessibleInterface*> headers =
                cell->tableCellInterface()->rowHeaderCells();
            // Qt hands the header cell over unowned: the cache takes it so it is freed.
            for (QAccessibleInterface* header : headers)
                headerCells.push_back(QAccessible::registerAccessibleInterface(header));
            QCOMPARE(headers.size(), 1);
            QCOMPARE(headers.first()->text(QAccessible::Name), captions.at(row));
        }
    }

    // Selecting a day reads the store again before the hours are shown, so the check added behind
    // the open window is counted without a second row appearing for the day.
    void selectionRefreshesAndShowsTheHours()
    {
        WStatisticsMain* window = filled();
        addCheck(kDay, u"13:30:00,1,20"_s);
        // The window opened on the day: selecting it anew is the change.
        window->LBStatistics()->clearSelection();
        window->LBStatistics()->selectRow(0);
        QCOMPARE(window->LBStatistics()->rowCount(), 1);
        QCOMPARE(cell(window->LBStatistics(), 0, 1), u"4"_s);
        // Hour 7 is unchanged: 2 checks, 1 success, 1 error, 1 outage, average (4 + 12) / 2 = 8.
        // Hour 13 now has 8 and 20, average 14, and its zero errors and outages are shown as "-".
        QCOMPARE(hourColumn(window, 7), QStringList({u"2"_s, u"1"_s, u"1"_s, u"1"_s, u"8"_s}));
        QCOMPARE(hourColumn(window, 13), QStringList({u"2"_s, u"2"_s, u"-"_s, u"-"_s, u"14"_s}));
        QVERIFY(window->BBShowDetailedChecks()->isEnabled());

        window->LBStatistics()->clearSelection();
        // Without a selected day the values become empty text, while the captions in column 0
        // stay.
        QCOMPARE(hourColumn(window, 7), QStringList(5, QString()));
        QCOMPARE(cell(window->LBHourlyActivity(), 0, 0), u"\u2211 Checks total"_s);
        QVERIFY(!window->BBShowDetailedChecks()->isEnabled());
    }

    // Averages of five and six digits are shown whole in their hour columns, in a smaller font
    // where the grid's own is too wide for them.
    void largeAveragesShowWhole()
    {
        // One check per hour makes each average equal to its duration. The failed check in hour 8
        // counts towards its average like a successful one, and the 8 in hour 9 is the value that
        // needs no smaller font.
        addDay(u"2026-12-09"_s, {u"07:00:00,1,12345"_s, u"08:00:00,0,999999"_s, u"09:00:00,1,8"_s});
        WStatisticsMain* window = filled();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        StatisticsTable* hours = window->LBHourlyActivity();
        StatisticsTable* days = window->LBStatistics();
        // The row is found by its day instead of by position, since rows follow the order of
        // storing and this older day was stored second.
        for (int row = 0; row < days->rowCount(); ++row) {
            if (days->item(row, 0)->data(StatisticsTable::TagRole).toString() == u"2026-12-09")
                days->selectRow(row);
        }
        QCOMPARE(hourColumn(window, 7).last(), u"12,345"_s);
        QCOMPARE(hourColumn(window, 8).last(), u"999,999"_s);
        auto* delegate = dynamic_cast<StatisticsCellDelegate*>(hours->itemDelegate());
        QVERIFY(delegate);
        const QStyle* style = hours->style();
        // Qt's styles keep this margin on both sides of an item's text, so it is taken off twice
        // when the usable width is worked out below.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, hours) + 1;
        for (const int hour : {7, 8, 9}) {
            // Rebuilds the options a view would pass to its delegate, so that shownOption() can be
            // asked for the final font without painting. Row 4 of the grid is the average
            // duration.
            QStyleOptionViewItem option;
            option.initFrom(hours->viewport());
            option.widget = hours;
            option.font = hours->font();
            option.fontMetrics = QFontMetrics(option.font);
            const QModelIndex index = hours->model()->index(4, hour + 1);
            option.rect = hours->visualRect(index);
            // Keeps the test meaningful: in columns wider than this the long numbers might fit
            // anyway, and the smaller font would never be exercised.
            QVERIFY(option.rect.width() <= 40);
            const QStyleOptionViewItem shown = delegate->shownOption(option, index);
            QCOMPARE(shown.text, cell(hours, 4, hour + 1));
            const int room =
                style->subElementRect(QStyle::SE_ItemViewItemText, &shown, hours).width() -
                2 * margin;
            QVERIFY2(QFontMetrics(shown.font).horizontalAdvance(shown.text) <= room,
                     qPrintable(shown.text));
            // Only what does not fit is made smaller.
            QCOMPARE(shown.font.pixelSize() < hours->font().pixelSize(),
                     QFontMetrics(hours->font()).horizontalAdvance(shown.text) > room);
        }
    }

    // A window left open past midnight: the new day gets its own row.
    void newDayWhileOpenAppendsARow()
    {
        WStatisticsMain* window = filled();
        addDay(u"2026-12-11"_s, {u"00:05:00,1,30"_s});
        addCheck(kDay, u"23:59:00,1,4"_s);
        // The window opens with the day already selected, so selecting the row again would change
        // nothing. Clearing first makes it a change, and that is what triggers the new read.
        window->LBStatistics()->clearSelection();
        window->LBStatistics()->selectRow(0);
        StatisticsTable* days = window->LBStatistics();
        QCOMPARE(days->rowCount(), 2);
        // The known day keeps row 0 and is brought up to date there, from 3 checks to 4, while the
        // new one is added below it.
        QCOMPARE(days->item(0, 0)->data(StatisticsTable::TagRole).toString(), kDay);
        QCOMPARE(cell(days, 0, 1), u"4"_s);
        QCOMPARE(days->item(1, 0)->data(StatisticsTable::TagRole).toString(), u"2026-12-11"_s);
        QCOMPARE(cell(days, 1, 1), u"1"_s);
        QCOMPARE(cell(days, 1, 4), u"30/30 \u2192 30 ms"_s);
    }

    // When the selection finds the statistics gone, the window turns off its detail button and
    // schedules its own deletion. Deleting it on the spot would destroy the table while it is
    // still delivering the selection signal.
    void resetWhileOpenClosesOnSelection()
    {
        QPointer<WStatisticsMain> window = filled();
        QVERIFY(m_store->app().DBResourcesStats.execute(u"DELETE FROM Statistics"_s));
        window->LBStatistics()->clearSelection();
        window->LBStatistics()->selectRow(0);
        QVERIFY(!window.isNull()); // deletion waits for the event to end
        QVERIFY(!window->BBShowDetailedChecks()->isEnabled());
        removeDeferred();
        QVERIFY(window.isNull());
    }

    void detailOpensTheDailyChecks()
    {
        WStatisticsMain* window = filled();
        // Without a selected day a double-click opens nothing.
        window->LBStatistics()->clearSelection();
        window->LBStatistics_DoubleClick();
        window->LBStatistics()->selectRow(0);
        // The button and the double-click each open a window of their own, even for the same day,
        // hence two are found below.
        window->BBShowDetailedChecks()->click();
        window->LBStatistics_DoubleClick();
        QList<WStatisticsDailyChecks*> opened;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* checks = qobject_cast<WStatisticsDailyChecks*>(widget))
                opened.append(checks);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.first()->LBStatistics()->rowCount(), 3);
    }

    // The same method fills the menu or refuses: without a selected day it returns false and adds
    // nothing, with one it adds the five actions in three groups.
    void contextMenu()
    {
        WStatisticsMain* window = filled();
        window->LBStatistics()->clearSelection();
        QMenu none;
        QVERIFY(!window->LBStatistics_ConstructContextualMenu(&none));
        QVERIFY(none.actions().isEmpty());
        window->LBStatistics()->selectRow(0);
        QMenu menu;
        window->LBStatistics_ConstructContextualMenu(&menu);
        QStringList texts;
        for (QAction* action : menu.actions())
            texts.append(action->isSeparator() ? u"-"_s : action->text());
        QCOMPARE(
            texts,
            QStringList({u"Show all performed checks..."_s, u"-"_s, u"Save raw log file data..."_s,
                         u"Print raw log file data..."_s, u"-"_s, u"Save daily statistics..."_s,
                         u"Print daily statistics..."_s}));
    }

    void savesStatistics()
    {
        addDay(u"2026-12-11"_s, {u"01:00:00,1,1234"_s});
        WStatisticsMain* window = filled();
        const QString target = out(u"stats.txt"_s);
        { // an older, longer file of the name is replaced
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Longer than the text that replaces it, so leftover bytes at the end would show up in
            // the comparison of the lines.
            old.write(QByteArray(5000, 'x'));
        }
        SystemDialogs::queueFileAnswer(target);
        // Goes through the button's own menu, which also checks that its first entry is wired to
        // the save of all statistics.
        window->BBSave()->menu()->actions().at(0)->trigger();
        const auto request = SystemDialogs::lastFileRequest();
        QCOMPARE(request.suggestedName, u"Mail relay_Stats_All.txt"_s);
        QCOMPARE(request.title, u"Save raw log file data..."_s);
        QCOMPARE(request.filter, u"Unicode Text (*.txt *.text)"_s);
        // The file is plain UTF-8 without a byte order mark, although it holds characters beyond
        // ASCII.
        QVERIFY(!bytesOf(target).startsWith("\xEF\xBB\xBF"));
        const QString date10 = QLocale().toString(QDate(2026, 12, 10), QLocale::ShortFormat);
        const QString date11 = QLocale().toString(QDate(2026, 12, 11), QLocale::ShortFormat);
        QCOMPARE(
            linesOf(target),
            QStringList({u"Velmoran | Resource Statistics: Mail relay [mail.example.test]"_s,
                         QString(),
                         date10 + u"     Total checks: 3     Successes: 2     Errors: 1 (1 outages)"
                                  "     Duration (min/max \u2192 \u00f8): 4/12 \u2192 8 ms"_s,
                         date11 + u"     Total checks: 1     Successes: 1     Errors: 0 (0 outages)"
                                  "     Duration (min/max \u2192 \u00f8): 1,234/1,234 \u2192 "
                                  "1,234 ms"_s}));
        // The folder of the saved file is remembered, without the file name, in the platform's
        // notation for separators.
        QCOMPARE(m_store->app().DataExchange.value(ExchangeKey::LastNativePath).toString(),
                 QDir::toNativeSeparators(m_out->path()));
        QVERIFY(m_unhandled.isEmpty());
    }

    // Action 1 writes the raw logs of the stored days one after the other: 3 lines of the first
    // day and 2 of the second make 5. The count would be off if the days ran together or had an
    // empty line between them.
    void savesRawLog()
    {
        addDay(u"2026-12-11"_s, {u"01:00:00,1,5"_s, u"02:00:00,0,6"_s});
        WStatisticsMain* window = filled();
        const QString target = out(u"raw.txt"_s);
        SystemDialogs::queueFileAnswer(target);
        window->BBSave_Action(1);
        QCOMPARE(SystemDialogs::lastFileRequest().suggestedName, u"Mail relay_RawLog.txt"_s);
        const QStringList lines = linesOf(target);
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.first(), u"2026-12-10 07:05:00,1,4|"_s);
        QCOMPARE(lines.last(), u"2026-12-11 02:00:00,0,6|"_s);
    }

    // The rows vanish after the window was filled, so what it still shows cannot decide this: the
    // save looks at the store and stops before asking for a file name.
    void rawLogWithoutRowsShowsNoDialogue()
    {
        WStatisticsMain* window = filled();
        QVERIFY(m_store->app().DBResourcesStats.execute(u"DELETE FROM Statistics"_s));
        window->BBSave_Action(1);
        QCOMPARE(SystemDialogs::lastFileRequest().title, QString());
        window->LBStatistics()->selectRow(0);
        removeDeferred();
    }

    void cancelledSaveWritesNothing()
    {
        WStatisticsMain* window = filled();
        // Read before the save, so the comparison at the end shows that cancelling leaves the
        // remembered folder as it was. The empty answer queued below is how a cancelled dialogue
        // reports itself.
        const QString remembered =
            m_store->app().DataExchange.value(ExchangeKey::LastNativePath).toString();
        SystemDialogs::queueFileAnswer(QString());
        window->BBSave_Action(0);
        QVERIFY(QDir(m_out->path()).isEmpty());
        QCOMPARE(m_store->app().DataExchange.value(ExchangeKey::LastNativePath).toString(),
                 remembered);
    }

    void failedExportTakesTheUnhandledPath()
    {
        WStatisticsMain* window = filled();
        // The folders in this path do not exist, so the file cannot be created. The failure has to
        // reach the handler once, with the file's name in its message, and must leave the window
        // open.
        SystemDialogs::queueFileAnswer(out(u"missing/folder/stats.txt"_s));
        window->BBSave()->menu()->actions().at(0)->trigger();
        QCOMPARE(m_unhandled.size(), 1);
        QVERIFY(m_unhandled.first().contains(u"stats.txt"_s));
        QVERIFY(window->isVisible());
    }

    void savesTheDay()
    {
        WStatisticsMain* window = filled();
        window->LBStatistics()->selectRow(0);
        const QString raw = out(u"day.txt"_s);
        SystemDialogs::queueFileAnswer(raw);
        // The context menu's actions are told apart by their text, so these strings have to match
        // the entries listed in contextMenu().
        window->LBStatistics_ContextualMenuAction(u"Save raw log file data..."_s);
        QCOMPARE(SystemDialogs::lastFileRequest().suggestedName,
                 u"Mail relay_RawLog_2026-12-10.txt"_s);
        QCOMPARE(SystemDialogs::lastFileRequest().filter, QString());
        // Compared byte for byte: the stored log is written unchanged, followed by a single line
        // end.
        QCOMPARE(bytesOf(raw), (rawLog(kDay, kChecks) + u"\n"_s).toUtf8());

        const QString stats = out(u"daystats.txt"_s);
        SystemDialogs::queueFileAnswer(stats);
        window->LBStatistics_ContextualMenuAction(u"Save daily statistics..."_s);
        QCOMPARE(SystemDialogs::lastFileRequest().suggestedName,
                 u"Mail relay_Stats_2026-12-10.txt"_s);
        // Split without linesOf(), so the closing line end leaves an empty last element, which is
        // why 1 is taken off the count. 4 lines of heading and 24 hours of 7 lines each make 4 +
        // 168 = 172.
        const QStringList lines = QString::fromUtf8(bytesOf(stats)).split(QLatin1Char('\n'));
        QCOMPARE(lines.size() - 1, 172); // the last line end closes line 172
        QCOMPARE(lines.at(0), u"Daily statistics for "_s +
                                  QLocale().toString(QDate(2026, 12, 10), QLocale::LongFormat) +
                                  u": Mail relay [mail.example.test]"_s);
        QCOMPARE(lines.at(2), u"Total checks: 3     Successes: 2     Errors: 1 (1 outages)     "
                              "Duration (min/max \u2192 \u00f8): 4/12 \u2192 8 ms"_s);
        const int seven = 4 + 7 * 7;
        QCOMPARE(
            lines.mid(seven, 7),
            QStringList({u"7 o'clock"_s, u"\t\u2211 Checks total: 2"_s, u"\t\u2192 Successes: 1"_s,
                         u"\t\u2192 Errors: 1"_s, u"\t  \u21b3 Outages: 1"_s,
                         u"\t\u00f8 Duration (ms): 8"_s, QString()}));
        QCOMPARE(window->dailyStatisticsEntries().size(), 146);
    }

    void labelNamesTheFileNotItsFolder_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        // Followed literally, "../x" would lead out of the chosen folder and "/abs/y" would ignore
        // it; what is left of a label is the part after its last slash.
        QTest::newRow("parent folder") << u"../x"_s << u"x"_s;
        QTest::newRow("absolute path") << u"/abs/y"_s << u"y"_s;
        QTest::newRow("folders within") << u"Web/Mail relay"_s << u"Mail relay"_s;
    }

    // Every save suggests a name alone: the dialogue opens in the folder chosen last, and a
    // save as suggested writes the file there, whatever folders the label names.
    void labelNamesTheFileNotItsFolder()
    {
        QFETCH(QString, label);
        QFETCH(QString, name);
        // Changed before any window is opened, as the windows take the label over when they are
        // shown.
        QVERIFY(m_store->app().DBResources.execute(
            u"UPDATE Resources SET Label = ? WHERE IDTag = ?"_s, {label, kResource}));
        const QString chosenFolder = QDir(m_out->path()).absolutePath();
        m_store->app().DataExchange.insert(ExchangeKey::LastNativePath, chosenFolder);
        WStatisticsMain* window = filled();
        window->LBStatistics()->selectRow(0);
        auto* checks = new WStatisticsDailyChecks();
        QVERIFY(checks->ShowStatisticsDaily(kResource, kDay));
        // Pairs the fixed part of each suggested name with the action that saves it, so the five
        // saves of the two windows go through the same checks.
        const std::pair<QString, std::function<void()>> saves[] = {
            {u"_Stats_All.txt"_s, [window] { window->BBSave_Action(0); }},
            {u"_RawLog.txt"_s, [window] { window->BBSave_Action(1); }},
            {u"_RawLog_2026-12-10.txt"_s,
             [window] {
                 window->LBStatistics_ContextualMenuAction(u"Save raw log file data..."_s);
             }},
            {u"_Stats_2026-12-10.txt"_s,
             [window] {
                 window->LBStatistics_ContextualMenuAction(u"Save daily statistics..."_s);
             }},
            {u"_Checks_2026-12-10.txt"_s, [checks] { checks->BBSave_Action(); }},
        };
        for (const auto& [suffix, save] : saves) {
            // The first run is cancelled and serves to capture the request. Its folder and name
            // then form the path that the second run is answered with.
            SystemDialogs::queueFileAnswer(QString());
            save();
            const auto request = SystemDialogs::lastFileRequest();
            QCOMPARE(request.suggestedName, name + suffix);
            // What the dialogue saves when the user accepts its suggestion.
            const QString asSuggested = QDir(request.folder).filePath(request.suggestedName);
            // A folder left in the suggested name would move the file's directory away from the
            // chosen one, and this comparison would fail.
            QCOMPARE(QFileInfo(asSuggested).absolutePath(), chosenFolder);
            SystemDialogs::queueFileAnswer(asSuggested);
            save();
            // QFileInfo reports size 0 for a missing file too, so this covers both a file written
            // elsewhere and one written empty.
            QVERIFY2(QFileInfo(out(name + suffix)).size() > 0, qPrintable(name + suffix));
        }
        QVERIFY(m_unhandled.isEmpty());
    }

    void printsThroughThePrintSeam()
    {
        WStatisticsMain* window = filled();
        window->LBStatistics()->selectRow(0);
        const QString pdf = out(u"daily.pdf"_s);
        // The callback takes the place of the print dialogue: it points the printer at a PDF file,
        // so no real printer is needed, and returns true to accept. Returning false, as further
        // down, stands for a cancelled dialogue, which must not count as an error.
        SystemDialogs::queuePrintAnswer([&pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        window->LBStatistics_ContextualMenuAction(u"Print daily statistics..."_s);
        QVERIFY(bytesOf(pdf).startsWith("%PDF"));

        SystemDialogs::queuePrintAnswer([](QPrinter&) { return false; });
        window->BBPrint_Action(1);
        QVERIFY(m_unhandled.isEmpty());
        const QStringList entries = window->statisticsEntries();
        // One entry for the heading and one for the single day. The day's entry is a block of
        // seven lines, hence six line ends inside it.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(1).count(QLatin1Char('\n')), 6);
        QVERIFY(entries.at(1).contains(u"\n                    Total checks: 3\n"_s));
    }

    void dailyChecks()
    {
        // Ten checks, so that sorting by number can be told from sorting by text, where "10" would
        // come before "9". The durations include a negative one, shown without its sign, and one
        // above 1,000 that is displayed with a separator.
        addDay(u"2026-12-09"_s,
               {u"01:00:00,1,950"_s, u"01:01:00,0,-25"_s, u"01:02:00,1,1204"_s, u"01:03:00,1,1"_s,
                u"01:04:00,1,2"_s, u"01:05:00,1,3"_s, u"01:06:00,1,4"_s, u"01:07:00,1,5"_s,
                u"01:08:00,1,6"_s, u"01:09:00,1,7"_s});
        // The clock stands on the day after the one shown, so the headline carries the date alone;
        // todaysHeadlineCarriesTheTime() covers the current day.
        Clock::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(14, 5)));
        auto* checks = new WStatisticsDailyChecks();
        QVERIFY(checks->ShowStatisticsDaily(kResource, u"2026-12-09"_s));
        StatisticsTable* list = checks->LBStatistics();
        QCOMPARE(list->rowCount(), 10);
        QCOMPARE(cell(list, 0, 2), u"OK"_s);
        QCOMPARE(cell(list, 1, 2), u"ERROR"_s);
        QCOMPARE(cell(list, 1, 3), u"25 ms"_s);
        QCOMPARE(cell(list, 2, 3), u"1,204 ms"_s);
        // The result column is coloured by the check's outcome, the others by the row's stripe:
        // white for odd rows, light grey for even ones, also for row 12, which lies beyond the ten
        // checks.
        QCOMPARE(paintedAt(list, 0, 2, 20, 5), QColor(178, 243, 226));
        QCOMPARE(paintedAt(list, 1, 2, 20, 5), QColor(255, 112, 112));
        QCOMPARE(paintedAt(list, 1, 1, 20, 5), QColor(255, 255, 255));
        QCOMPARE(paintedAt(list, 12, 1, 20, 5), QColor(244, 244, 244));
        const QString longDate = QLocale().toString(QDate(2026, 12, 9), QLocale::LongFormat);
        QCOMPARE(checks->LHeadline1()->text(), u"Checks ("_s + longDate + u")"_s);
        QCOMPARE(checks->windowTitle(), u"Velmoran | Performed Checks: Mail relay"_s);

        // Sorting moves the result colours with their rows, never the stripes.
        list->horizontalHeader()->sectionClicked(3);
        QCOMPARE(cell(list, 8, 3), u"950 ms"_s);
        QCOMPARE(cell(list, 9, 3), u"1,204 ms"_s);
        QCOMPARE(cell(list, 7, 3), u"25 ms"_s);
        QCOMPARE(paintedAt(list, 7, 2, 20, 5), QColor(255, 112, 112));
        // The heading changes from Duration to No., so the first signal sorts ascending and the
        // second reverses it, which puts check 10 on top.
        list->horizontalHeader()->sectionClicked(0);
        list->horizontalHeader()->sectionClicked(0);
        QCOMPARE(cell(list, 0, 0), u"10"_s);
        QCOMPARE(cell(list, 1, 0), u"9"_s);

        const QString target = out(u"checks.txt"_s);
        SystemDialogs::queueFileAnswer(target);
        checks->BBSave_Action();
        QCOMPARE(SystemDialogs::lastFileRequest().suggestedName,
                 u"Mail relay_Checks_2026-12-09.txt"_s);
        QCOMPARE(SystemDialogs::lastFileRequest().title, u"Save list of performed checks..."_s);
        const QStringList lines = linesOf(target);
        // Four lines of heading and ten checks. The file follows the order on screen, so after the
        // descending sort it starts with check 10 and ends with check 1.
        QCOMPARE(lines.size(), 14);
        QCOMPARE(lines.at(0),
                 u"All performed checks for "_s + longDate + u": Mail relay [mail.example.test]"_s);
        QCOMPARE(lines.at(2), u"No.       Time stamp          Result              Duration"_s);
        QCOMPARE(lines.at(4), u"10        01:09:00            OK                  7 ms"_s);
        QCOMPARE(lines.at(13), u"1         01:00:00            OK                  950 ms"_s);
    }

    // Both windows of the resource's statistics, open and in front with the focus on the list.
    QWidget* shownWithListFocused(bool daily)
    {
        // Although it stands among the private slots, Qt Test does not run this as a test, because
        // it takes an argument and returns a value.
        QWidget* window = nullptr;
        StatisticsTable* list = nullptr;
        if (daily) {
            auto* checks = new WStatisticsDailyChecks();
            [&] { QVERIFY(checks->ShowStatisticsDaily(kResource, kDay)); }();
            window = checks;
            list = checks->LBStatistics();
        } else {
            // A second day gives the main list a second row, which tabLeavesTheList() needs for
            // its Down key; the daily window already has three rows.
            addDay(u"2026-12-09"_s, kChecks);
            WStatisticsMain* main = filled();
            window = main;
            list = main->LBStatistics();
        }
        window->show();
        window->activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(window)); }();
        list->setFocus();
        list->selectRow(0);
        return window;
    }

    void tabLeavesTheList_data()
    {
        QTest::addColumn<bool>("daily");
        QTest::addColumn<QStringList>("path");
        // The path begins and ends with the list, which makes it a closed round. The detail button
        // is a stop because a day is selected; Tab passes over disabled buttons.
        QTest::newRow("statistics")
            << false
            << QStringList{u"LBStatistics"_s, u"LBHourlyActivity"_s, u"BBShowDetailedChecks"_s,
                           u"BBSave"_s,       u"BBPrint"_s,          u"BBClose"_s,
                           u"LBStatistics"_s};
        QTest::newRow("daily checks")
            << true
            << QStringList{u"LBStatistics"_s, u"LBStatisticsHeadings"_s, u"BBSave"_s, u"BBPrint"_s,
                           u"BBClose"_s,      u"LBStatistics"_s};
    }

    // Tab and Shift+Tab go from the list through the hourly breakdown and the buttons and round;
    // Ctrl+Tab does not move within the list, the arrows do.
    void tabLeavesTheList()
    {
        QFETCH(bool, daily);
        QFETCH(QStringList, path);
        QWidget* window = shownWithListFocused(daily);
        auto* list = window->findChild<StatisticsTable*>(u"LBStatistics"_s);
        // One press fewer than there are names, since the first name is where the walk starts: 7
        // names take 6 presses.
        const auto presses = static_cast<int>(path.size()) - 1;
        QCOMPARE(WindowProbe::tabWalk(window, presses), path);
        // Shift+Tab has to visit the same stops in reverse. Both walks end on the list again, so
        // the keys sent to it below find it focused.
        QCOMPARE(WindowProbe::tabWalk(window, presses, true),
                 QStringList(path.rbegin(), path.rend()));
        const QModelIndex current = list->currentIndex();
        QTest::keyClick(list, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(list->currentIndex(), current);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentRow(), 1);
        QVERIFY(list->hasFocus());
    }

    void buttonKeys_data()
    {
        QTest::addColumn<bool>("daily");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        // Adds five rows per key: four buttons of the main window and Close of the daily one. The
        // key is stored as an int because the column is declared with that type.
        for (const auto& [name, key] : WindowProbe::pressKeys()) {
            const char* tag = name.constData();
            QTest::addRow("statistics, details, %s", tag)
                << false << u"BBShowDetailedChecks"_s << int(key);
            QTest::addRow("statistics, save, %s", tag) << false << u"BBSave"_s << int(key);
            QTest::addRow("statistics, print, %s", tag) << false << u"BBPrint"_s << int(key);
            QTest::addRow("statistics, close, %s", tag) << false << u"BBClose"_s << int(key);
            QTest::addRow("daily checks, close, %s", tag) << true << u"BBClose"_s << int(key);
        }
    }

    // The key on a focused button does what its click does: details open the day's checks,
    // Save and Print show their menus, Close closes.
    void buttonKeys()
    {
        QFETCH(bool, daily);
        QFETCH(QString, name);
        QFETCH(int, key);
        QPointer<QWidget> window = shownWithListFocused(daily);
        auto* button = window->findChild<QPushButton*>(name);
        button->setFocus();
        QWidget* menuShown = nullptr;
        if (button->menu()) {
            // Set up before the key press, as the result is compared right after it: the timer
            // catches the open menu and closes it. Afterwards menuShown is only compared as a
            // pointer, and it stays null if no menu appeared.
            QTimer::singleShot(0, button, [&menuShown] {
                menuShown = QApplication::activePopupWidget();
                if (menuShown)
                    menuShown->close();
            });
        }
        QTest::keyClick(button, Qt::Key(key));
        if (name == u"BBClose"_s) {
            QVERIFY(!window->isVisible());
        } else if (name == u"BBShowDetailedChecks"_s) {
            int opened = 0;
            for (QWidget* top : QApplication::topLevelWidgets())
                opened += qobject_cast<WStatisticsDailyChecks*>(top) ? 1 : 0;
            QCOMPARE(opened, 1);
        } else {
            QCOMPARE(menuShown, button->menu());
            QVERIFY(window->isVisible());
        }
    }

    // Clicked with the pointer, as the header reports it: the first click on a heading sorts
    // ascending, each further click on it reverses the order.
    void headingClicks_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("numbers");
        QTest::newRow("No.") << QList<int>{0} << u"1 2 3 4"_s;
        QTest::newRow("No. twice") << QList<int>{0, 0} << u"4 3 2 1"_s;
        QTest::newRow("No. three times") << QList<int>{0, 0, 0} << u"1 2 3 4"_s;
        QTest::newRow("Duration") << QList<int>{3} << u"2 4 1 3"_s;
        QTest::newRow("Duration twice") << QList<int>{3, 3} << u"3 1 4 2"_s;
        QTest::newRow("Duration, then No.") << QList<int>{3, 0} << u"1 2 3 4"_s;
        // Reversing belongs to repeated clicks on the same heading: after a descending sort by
        // number, the first click on Duration sorts ascending again.
        QTest::newRow("No. twice, then Duration") << QList<int>{0, 0, 3} << u"2 4 1 3"_s;
    }

    void headingClicks()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, numbers);
        addDay(u"2026-12-09"_s, {u"01:00:00,1,300"_s, u"01:01:00,0,100"_s, u"01:02:00,1,400"_s,
                                 u"01:03:00,1,200"_s});
        auto* checks = new WStatisticsDailyChecks();
        QVERIFY(checks->ShowStatisticsDaily(kResource, u"2026-12-09"_s));
        StatisticsTable* list = checks->LBStatistics();
        QHeaderView* header = list->horizontalHeader();
        for (const int column : clicks) {
            // The middle of the section is far from its edges, where a press would start resizing
            // the column. The click goes to the viewport, which is the part of the header that
            // receives mouse events, and sectionViewportPosition() already allows for scrolling.
            const QPoint middle(header->sectionViewportPosition(column) +
                                    header->sectionSize(column) / 2,
                                header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
        }
        QStringList shown;
        for (int row = 0; row < list->rowCount(); ++row)
            shown.append(cell(list, row, 0));
        QCOMPARE(shown.join(u' '), numbers);
        checks->close();
    }

    // By the keyboard the headings are one stop after the list: Left and Right, Home and End go
    // from heading to heading, and Space, Return or Enter sorts by the one under the keyboard as
    // its click does.
    void headingKeys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("numbers");
        QTest::newRow("No.") << QList<int>{Qt::Key_Space} << u"1 2 3 4"_s;
        QTest::newRow("No. twice") << QList<int>{Qt::Key_Space, Qt::Key_Return} << u"4 3 2 1"_s;
        QTest::newRow("Duration") << QList<int>{Qt::Key_End, Qt::Key_Return} << u"2 4 1 3"_s;
        // Three steps to the right lead from No. to Duration, the fourth and last heading. Enter
        // and Space then count as two presses of the same heading, so the order is reversed.
        QTest::newRow("Duration twice")
            << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Enter, Qt::Key_Space}
            << u"3 1 4 2"_s;
        QTest::newRow("Duration, then No.")
            << QList<int>{Qt::Key_End, Qt::Key_Space, Qt::Key_Home, Qt::Key_Space} << u"1 2 3 4"_s;
        // Left on the first heading and Right on the last must not wrap round. With wrapping, the
        // last Space would land on No. and give 1 2 3 4 instead of 2 4 1 3.
        QTest::newRow("no heading past either end")
            << QList<int>{Qt::Key_Left, Qt::Key_Space, Qt::Key_End, Qt::Key_Right, Qt::Key_Space}
            << u"2 4 1 3"_s;
        QTest::newRow("the list's keys move nothing here")
            << QList<int>{Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Space, Qt::Key_Space}
            << u"4 3 2 1"_s;
    }

    void headingKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, numbers);
        const auto [checks, headings] = checksWithHeadingsFocused();
        if (QTest::currentTestFailed())
            return;
        // Keys go to whatever has the focus, as they do for a user. A key that moved the focus
        // away would therefore send the later ones elsewhere, and the comparison after the loop
        // would show it.
        for (const int key : std::as_const(keys))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), headings);
        // The list's current check stays the first, wherever sorting put it.
        QCOMPARE(cell(checks->LBStatistics(), checks->LBStatistics()->currentRow(), 0), u"1"_s);
        QCOMPARE(numbersShown(checks), numbers);
        checks->close();
    }

    // A screen reader reads the headings' stop as the heading under the keyboard, a column
    // heading described by the order the list is sorted in by it; it hears each move and each
    // sort, and it can press the heading itself.
    void headingsAreReadAndPressed()
    {
        // Created before the window opens, so that it also records the focus arriving on the
        // headings inside the helper.
        WindowProbe::AnnouncementLog log;
        const auto [checks, headings] = checksWithHeadingsFocused();
        if (QTest::currentTestFailed())
            return;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(headings);
        QCOMPARE(face->role(), QAccessible::ColumnHeader);
        // Counts the events of one type for the headings since the log was last taken. Taking it
        // empties it, so each call also throws away the events of other types, and a second
        // question about the same step would find nothing.
        const auto told = [&](QAccessible::Event type) {
            int times = 0;
            for (const WindowProbe::AnnouncementLog::Announcement& event : log.take())
                times += event.object == headings && event.type == type ? 1 : 0;
            return times;
        };
        QCOMPARE(told(QAccessible::Focus), 1);
        QCOMPARE(face->text(QAccessible::Name), u"No."_s);
        QCOMPARE(face->text(QAccessible::Description), QString());

        QTest::keyClick(headings, Qt::Key_Right);
        QCOMPARE(told(QAccessible::NameChanged), 1);
        QCOMPARE(face->text(QAccessible::Name), u"Time stamp"_s);
        QTest::keyClick(headings, Qt::Key_End);
        QCOMPARE(told(QAccessible::NameChanged), 1);
        QCOMPARE(face->text(QAccessible::Name), u"Duration"_s);
        QTest::keyClick(headings, Qt::Key_Space);
        QCOMPARE(told(QAccessible::DescriptionChanged), 1);
        QCOMPARE(face->text(QAccessible::Description), u"sorted ascending"_s);
        QCOMPARE(numbersShown(checks), u"2 4 1 3"_s);

        QAccessibleActionInterface* actions = face->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Pressing through the accessibility interface has to act like the key: Duration is
        // already sorted ascending, so this press reverses it, with one announcement.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(told(QAccessible::DescriptionChanged), 1);
        QCOMPARE(face->text(QAccessible::Description), u"sorted descending"_s);
        QCOMPARE(numbersShown(checks), u"3 1 4 2"_s);
        QTest::keyClick(headings, Qt::Key_Home);
        QCOMPARE(face->text(QAccessible::Name), u"No."_s);
        // The list is still sorted by Duration, so the description is empty once the keyboard
        // stands on No.; the order is told only on the heading it belongs to.
        QCOMPARE(face->text(QAccessible::Description), QString());
        checks->close();
    }

    // A screen reader keeps what it was told of the heading under the keyboard: moving onto or
    // off the heading the list is sorted by tells the order first, so that the move is read with
    // the order of the heading it comes to, and never with that of the heading it left.
    void headingOrderIsToldOnTheMove_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("onto the sorted heading")
            << QList<int>{Qt::Key_End, Qt::Key_Space, Qt::Key_Home} << int(Qt::Key_End)
            << QStringList{u"description: sorted ascending"_s, u"name: Duration"_s};
        // Two presses sort No. descending and Right moves off it, so the Left under test comes
        // back to a sorted heading whose order has to be told again.
        QTest::newRow("onto it, sorted descending")
            << QList<int>{Qt::Key_Space, Qt::Key_Space, Qt::Key_Right} << int(Qt::Key_Left)
            << QStringList{u"description: sorted descending"_s, u"name: No."_s};
        QTest::newRow("off the sorted heading")
            << QList<int>{Qt::Key_End, Qt::Key_Space} << int(Qt::Key_Home)
            << QStringList{u"description: "_s, u"name: No."_s};
        QTest::newRow("off it, sorted descending")
            << QList<int>{Qt::Key_Space, Qt::Key_Space} << int(Qt::Key_Right)
            << QStringList{u"description: "_s, u"name: Time stamp"_s};
        // Neither No. nor Time stamp is the sorted heading, so the description is empty before and
        // after the move and is not announced.
        QTest::newRow("between two other headings")
            << QList<int>{Qt::Key_End, Qt::Key_Space, Qt::Key_Home} << int(Qt::Key_Right)
            << QStringList{u"name: Time stamp"_s};
        QTest::newRow("no move past the end")
            << QList<int>{Qt::Key_End, Qt::Key_Space} << int(Qt::Key_Right) << QStringList();
    }

    void headingOrderIsToldOnTheMove()
    {
        QFETCH(QList<int>, before);
        QFETCH(int, key);
        QFETCH(QStringList, told);
        WindowProbe::AnnouncementLog log;
        const auto [checks, headings] = checksWithHeadingsFocused();
        if (QTest::currentTestFailed())
            return;
        for (const int each : std::as_const(before))
            QTest::keyClick(headings, Qt::Key(each));
        // Drops what opening the window and the preparing keys announced, leaving the effect of
        // the one key under test.
        log.take();
        QTest::keyClick(headings, Qt::Key(key));
        // Both kinds of announcement go into one list in order of arrival, because the order is
        // what is tested: the description has to come before the name.
        QStringList heard;
        for (const WindowProbe::AnnouncementLog::Announcement& event : log.take()) {
            if (event.object != headings)
                continue;
            if (event.type == QAccessible::DescriptionChanged)
                heard.append(u"description: "_s + event.description);
            else if (event.type == QAccessible::NameChanged)
                heard.append(u"name: "_s + event.name);
        }
        QCOMPARE(heard, told);
        checks->close();
    }

    void todaysHeadlineCarriesTheTime()
    {
        // The clock stands on the very day that is shown, and then the time of day is added to the
        // date in both the window's headline and the one prepared for saving.
        Clock::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(14, 5)));
        auto* checks = new WStatisticsDailyChecks();
        QVERIFY(checks->ShowStatisticsDaily(kResource, kDay));
        const QString at = QLocale().toString(QDate(2026, 12, 10), QLocale::LongFormat) + u", "_s +
                           QLocale().toString(QTime(14, 5), QLocale::ShortFormat) + u" o'clock"_s;
        QCOMPARE(checks->LHeadline1()->text(), u"Checks ("_s + at + u")"_s);
        QCOMPARE(checks->DataExchange().value(u"SaveHeadline"_s),
                 u"All performed checks for "_s + at + u": Mail relay"_s);
    }

    // A stored day with an empty log still counts as found: the window opens with no rows, and the
    // report consists of its 4 heading lines. A day without any stored row makes
    // ShowStatisticsDaily() return false and the window delete itself.
    void emptyDayKeepsTheWindowOpen()
    {
        QVERIFY(m_store->app().DBResourcesStats.execute(u"UPDATE Statistics SET RawLogs = ''"_s));
        QPointer<WStatisticsDailyChecks> checks = new WStatisticsDailyChecks();
        QVERIFY(checks->ShowStatisticsDaily(kResource, kDay));
        QCOMPARE(checks->LBStatistics()->rowCount(), 0);
        QCOMPARE(checks->reportLines().size(), 4);
        // Run before the check so that a deletion scheduled by mistake would take effect here
        // instead of staying hidden.
        removeDeferred();
        QVERIFY(!checks.isNull());

        QVERIFY(!checks->ShowStatisticsDaily(kResource, u"2026-12-01"_s));
        removeDeferred();
        QVERIFY(checks.isNull());
    }
};

// Supplies main() with a QApplication, which widgets need. The test class is declared in a source
// file, so the output of moc has to be included after it.
QTEST_MAIN(Test_statistics)
#include "tst_statistics.moc"
