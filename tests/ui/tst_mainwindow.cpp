/*
 * Opens the application's main window on a store filled by each test and checks what a user, the
 * databases, the log and a screen reader get from it. A test puts resources in the store, calls
 * open(), acts by keys, toolbar items or refresh calls, and compares list cells, questions asked,
 * stored rows or announcements. Questions run inside the command that asks them, so the answer is
 * prepared before the command is given. open() stops the window's two periodic timers, so a test
 * refreshes by hand or starts a timer again itself. init() resets the process-wide switches and
 * makes a new store; cleanup() takes the window down before the store it reads.
 */
#include "WindowProbe.h"

#include "core/CheckOutputLine.h"
#include "core/QuitRequest.h"
#include "monitor/CheckOutputQueue.h"
#include "monitor/MonitoringEngine.h"
#include "platform/Clock.h"
#include "platform/NetworkState.h"
#include "rules/ResourceListReader.h"
#include "settings/ConfigKeys.h"
#include "settings/MyLog.h"
#include "support/StoreFixture.h"
#include "support/TestShard.h"
#include "texts/Texts.h"
#include "ui/controls/MonitoringPause.h"
#include "ui/controls/MyProgressBar.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/dialogs/WAppQuitConfirmation.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/editor/WManageResource.h"
#include "ui/main/ResourceCommands.h"
#include "ui/main/ResourceListModel.h"
#include "ui/main/ToolbarMain.h"
#include "ui/main/WMain.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/resources/ProjectResources.h"
#include "ui/statistics/WStatisticsDailyChecks.h"
#include "ui/statistics/WStatisticsMain.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <utility>

using namespace Qt::StringLiterals;
using namespace WindowProbe;

namespace {

// Builds the record of a resource with this label; the fields given go over the fixture's
// defaults. The cell texts expected further down show those defaults: TCP on port 22, an interval
// of 10 minutes, a threshold of 2 and an address made from the lower-case label, so "Web" gives
// "web.example" and "Web shop" gives "web shop.example".
Record resource(const QString& label, const Record& fields = {})
{
    return StoreFixture::tcpResource(label, fields);
}

// Object names in toolbar order, separators and spaces included. toolbarItemsInOrder compares the
// whole list and also expects 14 actions, so a new toolbar item needs both changed together.
const QStringList kToolbarItems = {
    u"TIResourceAdd"_s, u"TIResourceClone"_s, u"TIResourceDelete"_s,   u"TISeparator1"_s,
    u"TISpace1"_s,      u"TIResourceEdit"_s,  u"TIResourceCheckNow"_s, u"TISeparator2"_s,
    u"TISpace2"_s,      u"TIResourcePause"_s, u"TIResourceReset"_s,    u"TISeparator3"_s,
    u"TISpace3"_s,      u"TIResourceStats"_s};

// Stands for "an editor window opened" in the tables of expected outcomes.
const QString kEditorOpened = u"<editor>"_s;

// The resource editors open now; closed and released when asked to.
int editorsOpen(bool release)
{
    // Guarded pointers, because deleting one window may take another in the list with it; such an
    // entry turns null, and deleting null does nothing.
    QList<QPointer<QWidget>> editors;
    // An editor that was closed but still exists is hidden, and is neither counted nor deleted
    // here.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<WManageResource*>(window) && window->isVisible())
            editors.append(window);
    if (release)
        for (const QPointer<QWidget>& editor : editors)
            delete editor.data();
    // The entries stay in the list after the deletes, so with release the result is still the
    // number of editors that were open before.
    return int(editors.size());
}

// The key that takes the keyboard focus to the toolbar and back.
constexpr Qt::Key kToolbarKey = Qt::Key_F6;

// Entries of the menu bar whose enabling is checked one by one. Their order here is the order in
// which enablingBySelection collects the enabled names, so the expected lists must follow it.
const QStringList kMenuItems = {u"MIResourcesEdit"_s, u"MIResourcesClone"_s,
                                u"MIResourcesStatusFlagSwitch"_s, u"MIResourcesReset"_s,
                                u"MIResourcesDelete"_s};

} // namespace

// Rows of the list stand in the order in which the resources were added, so the row numbers that
// the tests select match the order of their labels: after adding A, B and C, row 1 is "b". The
// helpers that use list(), toolbar() or m_window need open() to have run first.
class Test_mainwindow : public QObject
{
    Q_OBJECT

private:
    // Owns the databases and the workspace that the window works on, so it must outlive the
    // window; cleanup() keeps that order.
    std::unique_ptr<StoreFixture> m_store;
    // Null until open() and again after cleanup(), which deletes the window.
    WMain* m_window = nullptr;
    // Number of log messages that were there before the window was made; logged() skips that many.
    int m_logStart = 0;

    // Log messages written since the window opened.
    QStringList logged() { return m_store->workspace().logMessages().mid(m_logStart); }

    // Makes and shows the window for the store as it is now. Resources are added before this call,
    // since with the timers stopped a later change of the database shows after an explicit
    // refresh. The timers are found by object name, so a renamed timer has to be renamed here too.
    WMain* open()
    {
        // Taken before the window is made, so that messages written while it is being built count
        // as logged() too.
        m_logStart = static_cast<int>(m_store->workspace().logMessages().size());
        // Gives null once a quit is requested, as noWindowOnceQuitting checks; init() therefore
        // withdraws any request left from before.
        m_window = WMain::Instance();
        m_window->show();
        // The engine's ticks would check resources and redraw the list behind the test's back.
        for (const char* name : {"TimerThreadPerformChecks", "TimerAutoRefreshUserInterface"})
            m_window->findChild<QTimer*>(QString::fromLatin1(name))->stop();
        return m_window;
    }
    // Adds one resource for each label, with the lower-case label as its key: "A" is stored as
    // "a". Labels that differ in case alone would share one key.
    void addResources(const QStringList& labels)
    {
        // A failed check leaves this helper and not the test that called it; the failure is
        // recorded and the test runs on.
        for (const QString& label : labels)
            QVERIFY(m_store->addResource(label.toLower(), resource(label)));
    }
    // Looked up by object name at each call, so no pointer outlives the window between two tests.
    QTableView* list() { return m_window->findChild<QTableView*>(u"LBRecords"_s); }
    ToolbarMain* toolbar() { return m_window->findChild<ToolbarMain*>(u"TBWMain"_s); }
    QString cell(int row, int column)
    {
        return list()->model()->index(row, column).data().toString();
    }
    // Sets the selection without the keyboard. The current row stays as it is unless one is given:
    // select({0, 2}, 2) selects the first and third rows and makes the third current, while
    // select({1}) selects a row without moving the current one.
    void select(const QList<int>& rows, int current = -1)
    {
        QItemSelectionModel* selection = list()->selectionModel();
        // The rows below are added with Select, which keeps what is selected already, so the old
        // selection has to go first.
        selection->clearSelection();
        // NoUpdate moves the current index without touching the selection, which the loop then
        // builds on its own.
        if (current >= 0)
            selection->setCurrentIndex(list()->model()->index(current, 0),
                                       QItemSelectionModel::NoUpdate);
        for (int row : rows)
            selection->select(list()->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Keys of the selected resources from the top of the list down, whatever the order in which
    // they were selected. The tests compare keys and not row numbers, since a refresh may move a
    // resource to another row.
    QStringList selectedTags()
    {
        QStringList tags;
        for (int row = 0; row < list()->model()->rowCount(); ++row) {
            if (list()->selectionModel()->isRowSelected(row))
                tags.append(
                    list()->model()->index(row, 0).data(ResourceListModel::IDTagRole).toString());
        }
        return tags;
    }
    // Reads one column from the database, not from the list, as "key=value" in the order the rows
    // were added, for example "b=FALSE". The name goes into the statement as it stands, so it must
    // be a column of Resources.
    QStringList column(const QString& name)
    {
        QStringList values;
        for (const QStringList& row :
             StoreFixture::rows(m_store->app().DBResources,
                                u"SELECT IDTag,"_s + name + u" FROM Resources ORDER BY rowid"_s))
            values.append(row.at(0) + QLatin1Char('=') + row.at(1));
        return values;
    }
    // Resources as the command tests find them: failing four times in a row, "b" paused, each
    // with a day of statistics.
    void addCommandResources(const QStringList& tags)
    {
        // Keys are given here, and labels are made from them in upper case, the other way round
        // from addResources.
        for (const QString& tag : tags) {
            // One paused resource among active ones shows that a switch turns each row its own
            // way: "a" goes from TRUE to FALSE while "b" goes from FALSE to TRUE.
            const QString status = tag == u"b"_s ? u"FALSE"_s : u"TRUE"_s;
            QVERIFY(m_store->addResource(
                tag, resource(tag.toUpper(), {{u"StatusFlag"_s, status},
                                              {u"ConsecutiveFailedChecks"_s, u"4"_s}})));
            // A day of statistics for each resource lets the tests see which commands remove them
            // (delete and reset) and which leave them (pause and check now).
            QVERIFY(m_store->addStatistics(tag, u"2025-03-02"_s));
        }
    }
    // The resources that have statistics rows, in key order.
    QStringList resourcesWithStatistics()
    {
        // DISTINCT gives a resource with several recorded days once, so this tells who has
        // statistics and not how many rows are left.
        QStringList tags;
        for (const QStringList& row :
             StoreFixture::rows(m_store->app().DBResourcesStats,
                                u"SELECT DISTINCT Resource FROM Statistics ORDER BY Resource"_s))
            tags.append(row.at(0));
        return tags;
    }
    // Puts the window in front, as the window manager does when the window above it goes.
    static void bringToFront(QWidget* window)
    {
        // Activation is a request that the window system answers later. Without the wait the
        // application may have no focus widget yet, and the next key typed would find no receiver.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    // The main window in front with the keyboard focus on the list.
    void focusList()
    {
        // The window must be active first, because the focus of an inactive window is not the
        // application's focus that typeKey() sends to.
        bringToFront(m_window);
        // With the Tab reason the list takes its first row as current and selects it, as
        // statisticsByKeysAlone relies on. A test that wants another selection therefore calls
        // select() after this.
        list()->setFocus(Qt::TabFocusReason);
    }
    // "Web shop", online, last checked at 9:58:07.
    void addWebShop()
    {
        // No failures and a good last check make the state "✔ Online". The check time lies before
        // the fixed clock's 10:00, and the tests of changed rows write later times over it.
        QVERIFY(m_store->addResource(
            u"web"_s, resource(u"Web shop"_s, {{u"ConsecutiveFailedChecks"_s, u"0"_s},
                                               {u"LastCheckResult"_s, u"TRUE"_s},
                                               {u"LastCheckDate"_s, u"2025-03-03 09:58:07"_s}})));
    }
    // The names of the list's cells that the announcements of the type tell, as read now.
    QStringList toldCellNames(const QList<AnnouncementLog::Announcement>& announcements,
                              QAccessible::Event type)
    {
        // The names are asked for now, through the child number told, and are not those of the
        // moment of the announcement. A cell that has changed since gives its newer text, so
        // callers take the log right after each step.
        QStringList names;
        for (const AnnouncementLog::Announcement& announcement : announcements) {
            // Announcements of other controls and of other types are left out; focus moves in the
            // toolbar, for example, do not count.
            if (announcement.type != type || announcement.object != list())
                continue;
            QAccessibleInterface* cell =
                QAccessible::queryAccessibleInterface(list())->child(announcement.child);
            // A cell that can no longer be found adds an empty name instead of being skipped, so
            // that the comparison with the expected list shows it.
            names.append(cell ? cell->text(QAccessible::Name) : QString());
        }
        return names;
    }
    // The shown windows of the class.
    template <typename Window> static QList<Window*> shownWindows()
    {
        // Windows that are closed but not yet deleted are still among the top-level widgets; the
        // visibility test keeps them out of the counts.
        QList<Window*> shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<Window*>(window); found && found->isVisible())
                shown.append(found);
        }
        return shown;
    }
    // The object name of the control that holds the keyboard focus of the application.
    static QString focused()
    {
        // No control has the focus while no window of the application is active. The empty name
        // then makes a comparison fail with a readable message.
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }
    static void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Asked anew for each key, so a run of calls follows the focus from control to control as
        // a real keyboard does.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, key, modifiers);
    }
    // The toolbar key, then Right until the item has the focus.
    void focusToolbarItem(const QString& name)
    {
        // The focus must be outside the toolbar on entry, since the same key pressed inside takes
        // it back out. From the first item, Right passes over disabled items and goes round at the
        // end; at most eight items can be used, so ten steps reach each of them and the loop still
        // ends when the item is disabled.
        typeKey(kToolbarKey);
        for (int i = 0; i < 10 && focused() != name; ++i)
            typeKey(Qt::Key_Right);
        // A miss leaves this helper only. Callers look at QTest::currentTestFailed() and stop,
        // because their next key would otherwise run the command of some other item.
        QCOMPARE(focused(), name);
    }
    // Answers the next two-button question with the button and notes its message.
    void answerQuestion(const QString& button, QString* message)
    {
        // One call prepares the answer to one question and must come before the command that asks
        // it. BBAction1 goes ahead and BBAction2 cancels. The message may be null when the text
        // does not matter; otherwise the string must live until the question is answered.
        whenShown<WGenericTwoButtonDialogue>([button, message](QWidget* window) {
            if (message)
                *message = labelText(window, u"LMessage"_s);
            click(window, button);
        });
    }

private slots:
    // Runs once, before the first test.
    void initTestCase()
    {
        // The folder comes from a macro of the build, so the resources are found whatever
        // directory the tests are started from.
        ProjectResources::setFolder(QStringLiteral(VLM_RESOURCES_DIR));
        // The list writes dates by the default locale. The expected texts, such as "3/3/25 9:58:07
        // AM", hold for US English and would differ under another machine's settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Runs before each test and each row of its table. The switches reset here are static and
    // would carry over from the test before.
    void init()
    {
        QuitRequest::reset();
        ModalSeam::clear();
        SystemDialogs::clearSeams();
        // Stands at 2025-03-03 10:00:00, the time that openingWithoutLinkRecordsOutageStart
        // expects as the start of an outage.
        Clock::setFixedNow(QDateTime(QDate(2025, 3, 3), QTime(10, 0)));
        // Makes the link count as up, so that the outcome does not hang on the network of the
        // machine running the tests.
        NetworkState::setLinkOverride(true);
        // A new store for each test keeps rows, settings and log messages of one test from
        // reaching the next.
        m_store = std::make_unique<StoreFixture>();
        QVERIFY(m_store->isReady());
    }
    // Runs after each test, also after one that failed half way, so it has to cope with open
    // windows, a running command and a window that was not opened.
    void cleanup()
    {
        // With a quit requested, the main window closes without its question and a command in
        // steps goes no further, so the windows below can go without waiting for an answer.
        QuitRequest::request();
        editorsOpen(true);
        // The statistics windows that a failed test left open.
        QList<QPointer<QWidget>> statistics;
        // Collected first and deleted afterwards, because deleting a window changes the set of
        // top-level widgets. Hidden windows are taken as well.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<WStatisticsMain*>(window) ||
                qobject_cast<WStatisticsDailyChecks*>(window))
                statistics.append(window);
        }
        qDeleteAll(statistics);
        // Goes before the store, whose databases the window reads. In a test that opened no window
        // the pointer is null and nothing happens.
        delete m_window;
        m_window = nullptr;
        // Takes back the request made above; otherwise the next WMain::Instance() would give null.
        QuitRequest::reset();
        ModalSeam::clear();
        // Undoes the step of one resource that the tests of long commands set, so that the next
        // test's commands run at once again.
        GlobalFunctions::setCommandStepForTests(-1);
        // Last, when nothing that uses the databases is left.
        m_store.reset();
    }

    // Qt Test pairs a slot with the slot of the same name ending in _data, which fills the table
    // the test runs over, one run for each row. The two must be renamed together, and a slot left
    // out of this list is not run.
    void cellTexts_data();
    void cellTexts();
    void coloursAndStripes();
    void headingsAndHints_data();
    void headingsAndHints();
    void toolbarItemsInOrder();
    void toolbarButtonsShowNoTip();
    void enablingBySelection_data();
    void enablingBySelection();
    void contextMenu_data();
    void contextMenu();
    void noContextMenuWithoutCurrentRow();
    void shiftF10OpensTheContextMenu();
    void toolbarKeyWalksTheItems_data();
    void toolbarKeyWalksTheItems();
    void toolbarItemKeysRunTheCommand_data();
    void toolbarItemKeysRunTheCommand();
    void preferencesButtonTakesItsKeys_data();
    void preferencesButtonTakesItsKeys();
    void toolbarGivesTheFocusBack_data();
    void toolbarGivesTheFocusBack();
    void releaseOfAnAnswerLeavesTheToolbarItem();
    void focusedItemDisabledPassesTheFocusOn();
    void narrowWindowShowsTheHiddenItemsByKeys();
    void toolbarItemsAreReadByTheirCaptions();
    void listKeysAreReadWithTheResource_data();
    void listKeysAreReadWithTheResource();
    void changeOfTheFocusedRowIsTold_data();
    void changeOfTheFocusedRowIsTold();
    void parkedRowIsToldWhatIsNew_data();
    void parkedRowIsToldWhatIsNew();
    void keyboardBackOnTheListNamesTheRow_data();
    void keyboardBackOnTheListNamesTheRow();
    void statisticsByKeysAlone();
    void keys_data();
    void keys();
    void keysActOnTheRowShownAtStart_data();
    void keysActOnTheRowShownAtStart();
    void keyPressAloneDoesNothing();
    void releaseOfAnAnswerDoesNothing_data();
    void releaseOfAnAnswerDoesNothing();
    void confirmations_data();
    void confirmations();
    void failedWriteSavesNothing_data();
    void failedWriteSavesNothing();
    void commandInStepsKeepsTheWindowAnswering_data();
    void commandInStepsKeepsTheWindowAnswering();
    void quitEndsACommandInStepsBetweenTwoSteps();
    void commandInStepsWaitsForTheWorkspace_data();
    void commandInStepsWaitsForTheWorkspace();
    void selectionFollowsResources_data();
    void selectionFollowsResources();
    void scrollPositionKeptAcrossRefresh();
    void burstOfChangesCatchesUpOverTicks();
    void failedRefreshKeepsRowsAndReportsOnce();
    void failedReadReportsTheEngineError();
    void checkStartedMark();
    void startMarkAfterItsResultLeavesTheResult();
    void quitQuestion_data();
    void quitQuestion();
    void minimisedWhenNotToBeShown_data();
    void minimisedWhenNotToBeShown();
    void noStatisticsNote();
    void activityViewTakesNewLinesOnTop();
    void activityViewTellsOnlyWhatChanged();
    void activityScrollBarRepaintsOnlyWhenItChanges();
    void restingWindowRunsNoFastTimer();
    void openingPosition_data();
    void openingPosition();
    void openingWithoutLinkRecordsOutageStart();
    void noWindowOnceQuitting();
    void listStaysOnceQuitting();
    void layoutFollowsSize_data();
    void layoutFollowsSize();
};

// Each row gives the fields laid over the defaults and the four texts expected from left to right:
// status, resource, connection settings and last check. Together the rows fix how a stored record
// is turned into text, including values that the program itself would not be expected to write.
void Test_mainwindow::cellTexts_data()
{
    QTest::addColumn<Record>("fields");
    QTest::addColumn<QStringList>("texts");

    const QString tcpTail = u"TCP (22) | Interval: 10 min | Threshold: 2"_s;
    // No failure count is stored yet, which reads as Unknown; a stored count of "0" is what makes
    // a resource Online.
    QTest::newRow("never checked")
        << Record{} << QStringList{u"✔ Unknown"_s, u"● Web [web.example]"_s, tcpTail, u"-"_s};
    // Two marks stand before the name: the hollow one for paused, the filled one for the check
    // asked for. With that check pending the status reads Unknown and not Paused.
    QTest::newRow("paused, check pending, last check fine")
        << Record{{u"StatusFlag"_s, u"FALSE_DONEXT"_s}, {u"ConsecutiveFailedChecks"_s, u"0"_s}}
        << QStringList{u"✔ Unknown"_s, u"○● Web [web.example]"_s, tcpTail, u"-"_s};
    // Three failures against a threshold of 2 would read Offline in an active resource; the pause
    // comes first.
    QTest::newRow("paused with failures")
        << Record{{u"StatusFlag"_s, u"FALSE"_s}, {u"ConsecutiveFailedChecks"_s, u"3"_s}}
        << QStringList{u"✘ Paused"_s, u"○ Web [web.example]"_s, tcpTail, u"-"_s};
    // An active resource with a check pending shows the filled mark twice, and its status still
    // follows the count of 0.
    QTest::newRow("online, check pending") << Record{{u"StatusFlag"_s, u"TRUE_DONEXT"_s},
                                                     {u"ConsecutiveFailedChecks"_s, u"0"_s},
                                                     {u"LastCheckResult"_s, u"TRUE"_s},
                                                     {u"LastCheckDate"_s, u"2025-03-03 09:58:07"_s}}
                                           << QStringList{u"✔ Online"_s, u"●● Web [web.example]"_s,
                                                          tcpTail, u"3/3/25 9:58:07 AM: OK"_s};
    // One failure against a threshold of 2 is below it, so the status is a warning that shows the
    // ratio 1/2. The afternoon time also checks the 12-hour form: 14:00:00 becomes 2:00:00 PM.
    QTest::newRow("below threshold")
        << Record{{u"ConsecutiveFailedChecks"_s, u"1"_s},
                  {u"LastCheckResult"_s, u"FALSE"_s},
                  {u"LastCheckDate"_s, u"2025-03-03 14:00:00"_s}}
        << QStringList{u"✘ Warning; error: 1/2"_s, u"● Web [web.example]"_s, tcpTail,
                       u"3/3/25 2:00:00 PM: ERROR"_s};
    // The threshold counts as reached when the failures equal it: 2 of 2 is Offline already.
    QTest::newRow("threshold reached")
        << Record{{u"ConsecutiveFailedChecks"_s, u"2"_s}}
        << QStringList{u"✘ Offline"_s, u"● Web [web.example]"_s, tcpTail, u"-"_s};
    // With a threshold of 1 the first failure reaches it, so such a resource has no warning stage.
    QTest::newRow("threshold of one")
        << Record{{u"ConsecutiveFailedChecks"_s, u"1"_s}, {u"CheckThresholdValue"_s, u"1"_s}}
        << QStringList{u"✘ Offline"_s, u"● Web [web.example]"_s,
                       u"TCP (22) | Interval: 10 min | Threshold: 1"_s, u"-"_s};
    // The period is stored in milliseconds and shown in minutes: 30000 / 60000 gives 0.5. A ping
    // shows no port.
    QTest::newRow("ping, half a minute")
        << Record{{u"ConnectionType"_s, u"Ping (ICMP 8)"_s}, {u"CheckPeriod"_s, u"30000"_s}}
        << QStringList{u"✔ Unknown"_s, u"● Web [web.example]"_s,
                       u"Ping (ICMP 8) | Interval: 0.5 min | Threshold: 2"_s, u"-"_s};
    // 86400000 / 60000 gives 1440, so a day stays in minutes, and a threshold of two digits is
    // shown in full.
    QTest::newRow("a day, threshold ten")
        << Record{{u"CheckPeriod"_s, u"86400000"_s}, {u"CheckThresholdValue"_s, u"10"_s}}
        << QStringList{u"✔ Unknown"_s, u"● Web [web.example]"_s,
                       u"TCP (22) | Interval: 1440 min | Threshold: 10"_s, u"-"_s};
    QTest::newRow("secure type")
        << Record{{u"ConnectionType"_s, u"HTTPS (TLS 1.2)"_s}, {u"Port"_s, u"443"_s}}
        << QStringList{u"✔ Unknown"_s, u"● Web [web.example]"_s,
                       u"HTTPS (TLS 1.2) (443) | Interval: 10 min | Threshold: 2"_s, u"-"_s};
    // The type is recognised in any case and shown in its usual spelling. It counts as a ping in
    // the rest of the text too, so no port is added.
    QTest::newRow("ping in upper case")
        << Record{{u"ConnectionType"_s, u"PING (ICMP 8)"_s}, {u"CheckPeriod"_s, u"30000"_s}}
        << QStringList{u"✔ Unknown"_s, u"● Web [web.example]"_s,
                       u"Ping (ICMP 8) | Interval: 0.5 min | Threshold: 2"_s, u"-"_s};
    QTest::newRow("secure type in lower case")
        << Record{{u"ConnectionType"_s, u"https (tls 1.1)"_s}, {u"Port"_s, u"443"_s}}
        << QStringList{u"✔ Unknown"_s, u"● Web [web.example]"_s,
                       u"HTTPS (TLS 1.1) (443) | Interval: 10 min | Threshold: 2"_s, u"-"_s};
    // A type that is not recognised is shown letter by letter as stored, with its port.
    QTest::newRow("unknown type as stored")
        << Record{{u"ConnectionType"_s, u"ftp"_s}, {u"Port"_s, u"21"_s}}
        << QStringList{u"✔ Unknown"_s, u"● Web [web.example]"_s,
                       u"ftp (21) | Interval: 10 min | Threshold: 2"_s, u"-"_s};
    // While a check runs, the last column says so, although a finished result with its date is
    // stored.
    QTest::newRow("check running") << Record{{u"CheckRunningFlag"_s, u"TRUE"_s},
                                             {u"LastCheckResult"_s, u"TRUE"_s},
                                             {u"LastCheckDate"_s, u"2025-03-03 09:58:07"_s}}
                                   << QStringList{u"✔ Unknown"_s, u"● Web [web.example]"_s, tcpTail,
                                                  u"Check in progress..."_s};
    // A last check dated in 1977 counts as no check at all: the dash stays even though a result is
    // stored.
    QTest::newRow("another date of 1977")
        << Record{{u"LastCheckResult"_s, u"TRUE"_s}, {u"LastCheckDate"_s, u"1977-12-24 08:00:00"_s}}
        << QStringList{u"✔ Unknown"_s, u"● Web [web.example]"_s, tcpTail, u"-"_s};
    // The date alone is not enough either; the last check shows when both date and result are
    // there.
    QTest::newRow("date without result")
        << Record{{u"LastCheckDate"_s, u"2025-03-03 09:58:07"_s}}
        << QStringList{u"✔ Unknown"_s, u"● Web [web.example]"_s, tcpTail, u"-"_s};
    // A flag that is none of the known ones leaves the resource cell empty, while the status is
    // still worked out from the failure count of 0.
    QTest::newRow("unknown status flag")
        << Record{{u"StatusFlag"_s, u"MAYBE"_s}, {u"ConsecutiveFailedChecks"_s, u"0"_s}}
        << QStringList{u"✔ Online"_s, QString(), tcpTail, u"-"_s};
    // Text where numbers belong does not stop the row from being shown: the status comes out as
    // Offline and the threshold appears as stored.
    QTest::newRow("non-numeric counts")
        << Record{{u"ConsecutiveFailedChecks"_s, u"x"_s}, {u"CheckThresholdValue"_s, u"y"_s}}
        << QStringList{u"✘ Offline"_s, u"● Web [web.example]"_s,
                       u"TCP (22) | Interval: 10 min | Threshold: y"_s, u"-"_s};
}

void Test_mainwindow::cellTexts()
{
    QFETCH(Record, fields);
    QFETCH(QStringList, texts);
    // One resource alone, so row 0 is certainly the one described by the table.
    QVERIFY(m_store->addResource(u"web"_s, resource(u"Web"_s, fields)));
    open();
    // Checked before the cells are read, so that a list without its row is reported as that and
    // not as four odd texts.
    QCOMPARE(list()->model()->rowCount(), 1);
    QStringList shown;
    for (int column = 0; column < 4; ++column)
        shown.append(cell(0, column));
    QCOMPARE(shown, texts);
}

// Checks the colours twice: as the model's roles give them and, for the stripes, as they arrive on
// the screen.
void Test_mainwindow::coloursAndStripes()
{
    // Fields and the expected status colour, in this order: online, five failures against a
    // threshold of 2, one failure below it, no count stored, and paused. The last two share the
    // grey.
    const QList<std::pair<Record, QColor>> rows = {
        {{{u"ConsecutiveFailedChecks"_s, u"0"_s}}, QColor(22, 62, 255)},
        {{{u"ConsecutiveFailedChecks"_s, u"5"_s}}, QColor(255, 0, 0)},
        {{{u"ConsecutiveFailedChecks"_s, u"1"_s}}, QColor(255, 112, 112)},
        {{}, QColor(96, 96, 96)},
        {{{u"StatusFlag"_s, u"FALSE"_s}}, QColor(96, 96, 96)},
    };
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY(m_store->addResource(u"r%1"_s.arg(i), resource(u"R%1"_s.arg(i), rows.at(i).first)));
    open();
    QAbstractItemModel* model = list()->model();
    for (int i = 0; i < rows.size(); ++i) {
        // The role holds a brush and not a bare colour, so it is read as one.
        QCOMPARE(model->index(i, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
                 rows.at(i).second);
        // Only the status column is coloured.
        QVERIFY(!model->index(i, 1).data(Qt::ForegroundRole).isValid());
        // Rows with an even number are light grey and the others white: row 0 has 244 in each
        // channel, row 1 has 255.
        const QColor stripe = i % 2 == 0 ? QColor(244, 244, 244) : QColor(255, 255, 255);
        QCOMPARE(model->index(i, 2).data(Qt::BackgroundRole).value<QBrush>().color(), stripe);
    }
    // Painted as the roles say: a text-free spot at the end of rows 0 and 1.
    list()->resize(600, 300);
    // The list was made large enough to hold the first two rows, so both sample points lie inside
    // the picture. The points are in widget coordinates, which match the picture's pixels at a
    // scale factor of 1.
    const QImage picture = list()->viewport()->grab().toImage();
    // Three pixels in from the right edge and two below the top of a row, away from text at the
    // left and from the row's border.
    const int x = list()->viewport()->width() - 3;
    QCOMPARE(QColor(picture.pixel(x, list()->rowViewportPosition(0) + 2)), QColor(244, 244, 244));
    QCOMPARE(QColor(picture.pixel(x, list()->rowViewportPosition(1) + 2)), QColor(255, 255, 255));
}

// The hint for the list depends on whether it has rows, hence two rows of the table for the same
// control.
void Test_mainwindow::headingsAndHints_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("hint");

    QTest::newRow("empty list") << u"LBRecords"_s << 0 << WMain::SayInfoLBRecords1();
    QTest::newRow("list with rows") << u"LBRecords"_s << 2 << WMain::SayInfoLBRecords2();
    QTest::newRow("activity log") << u"TAOverallStats"_s << 0 << WMain::SayInfoTAOverallStats();
}

void Test_mainwindow::headingsAndHints()
{
    QFETCH(QString, control);
    QFETCH(int, rows);
    QFETCH(QString, hint);
    // Labels R0, R1 and so on; with 0 rows the list stays empty.
    for (int i = 0; i < rows; ++i)
        addResources({u"R%1"_s.arg(i)});
    open();
    QStringList headings;
    for (int column = 0; column < 4; ++column)
        headings.append(list()->model()->headerData(column, Qt::Horizontal).toString());
    QCOMPARE(headings,
             QStringList({u"Status"_s, u"Resource"_s, u"Connection Settings"_s, u"Last Check"_s}));
    QCOMPARE(m_window->windowTitle(), u"Velmoran"_s);

    auto* label = m_window->findChild<QLabel*>(u"LInfoMessages"_s);
    auto* widget = m_window->findChild<QWidget*>(control);
    // The events are sent straight to the control, so the test needs no mouse and does not depend
    // on where the pointer stands. The hint is expected as soon as the call returns.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(widget, &enter);
    QCOMPARE(label->text(), hint);
    // Leaving the control must empty the line again; otherwise the hint of a control the mouse has
    // left would stay on show.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
    QCOMPARE(label->text(), QString());
}

// Uses an empty store on purpose: without resources there is no selection, and adding is the one
// command offered.
void Test_mainwindow::toolbarItemsInOrder()
{
    open();
    QStringList names;
    QStringList enabled;
    for (QAction* item : toolbar()->items()) {
        names.append(item->objectName());
        // Separators and spaces are actions as well, and some may be enabled; the name and the
        // separator test keep them out of the list of usable commands.
        if (item->isEnabled() && !item->isSeparator() && item->objectName().startsWith(u"TIRes"_s))
            enabled.append(item->objectName());
    }
    QCOMPARE(names, kToolbarItems);
    // items() might leave out something that sits in the toolbar. The toolkit's own count of
    // actions shows that nothing else is there.
    QCOMPARE(toolbar()->actions().size(), 14);
    QCOMPARE(enabled, QStringList{u"TIResourceAdd"_s});
    QAction* pause = toolbar()->item(u"TIResourcePause"_s);
    QCOMPARE(pause->text(), u"Pause"_s);
    QVERIFY(!pause->icon().isNull());
    QVERIFY(toolbar()->item(u"TISeparator2"_s)->isSeparator());
    // The spaces carry a text of their own, which the comparison of names does not cover.
    QCOMPARE(toolbar()->item(u"TISpace3"_s)->text(), u"Untitled"_s);
}

void Test_mainwindow::toolbarButtonsShowNoTip()
{
    open();
    // Goes over separators and spaces as well as the commands, since each has a widget of its own
    // that could show a tip.
    for (QAction* item : toolbar()->items()) {
        QWidget* button = toolbar()->widgetForAction(item);
        QVERIFY(button);
        const QPoint at = button->rect().center();
        // The help event is what the toolkit sends once the mouse has rested on a widget; sending
        // it directly saves the wait. A tip takes its place from the global position, so both
        // positions are given.
        QHelpEvent tip(QEvent::ToolTip, at, button->mapToGlobal(at));
        QApplication::sendEvent(button, &tip);
        QVERIFY2(!QToolTip::isVisible(), qPrintable(item->objectName()));
    }
}

// Selected rows, then the commands expected to be on in the toolbar and in the menu. Cloning is
// the one that needs a single resource: it is on with one row and off with three.
void Test_mainwindow::enablingBySelection_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("toolbarOn");
    QTest::addColumn<QStringList>("menuOn");

    QTest::newRow("none") << QList<int>{} << QStringList{u"TIResourceAdd"_s} << QStringList{};
    QTest::newRow("one") << QList<int>{1}
                         << QStringList{u"TIResourceAdd"_s,      u"TIResourceClone"_s,
                                        u"TIResourceDelete"_s,   u"TIResourceEdit"_s,
                                        u"TIResourceCheckNow"_s, u"TIResourcePause"_s,
                                        u"TIResourceReset"_s,    u"TIResourceStats"_s}
                         << kMenuItems;
    QTest::newRow("three") << QList<int>{0, 2, 3}
                           << QStringList{u"TIResourceAdd"_s,   u"TIResourceDelete"_s,
                                          u"TIResourceEdit"_s,  u"TIResourceCheckNow"_s,
                                          u"TIResourcePause"_s, u"TIResourceReset"_s,
                                          u"TIResourceStats"_s}
                           << QStringList{u"MIResourcesEdit"_s, u"MIResourcesStatusFlagSwitch"_s,
                                          u"MIResourcesReset"_s, u"MIResourcesDelete"_s};
}

void Test_mainwindow::enablingBySelection()
{
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, toolbarOn);
    QFETCH(QStringList, menuOn);
    addResources({u"A"_s, u"B"_s, u"C"_s, u"D"_s});
    open();
    // Something is selected first, so that the row "none" is a real change from one resource to
    // nothing. Clearing an already empty selection would send no signal and show only the state at
    // the start.
    select({0});
    select(selected);
    QStringList on;
    for (QAction* item : toolbar()->items()) {
        // The names of the commands begin with TIResource; separators and spaces do not and are
        // passed over.
        if (item->isEnabled() && item->objectName().startsWith(u"TIResource"_s))
            on.append(item->objectName());
    }
    QCOMPARE(on, toolbarOn);

    // The menu bar is one shared object reached through instance(), so it is brought up to date
    // for this window before its entries are read.
    MenuBarMain::instance()->refreshEnabling(m_window);
    m_window->Event_EnableMenuItems();
    QStringList menuEnabled;
    for (const QString& name : kMenuItems) {
        if (MenuBarMain::instance()->item(name)->isEnabled())
            menuEnabled.append(name);
    }
    QCOMPARE(menuEnabled, menuOn);
}

// The choice is the position among the menu's actions, where the separator counts too: edit 0,
// clone 1, switch 2, separator 3, reset 4, delete 5. The last column holds the marker for an
// opened editor or nothing.
void Test_mainwindow::contextMenu_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("logLine");

    const QString editor = kEditorOpened;
    QTest::newRow("edit") << 0 << QString() << editor;
    QTest::newRow("clone") << 1 << QString() << editor;
    QTest::newRow("switch") << 2 << SayProject::ConfirmResourcesSwitchStatus() << QString();
    QTest::newRow("reset") << 4 << SayProject::ConfirmResourcesReset() << QString();
    QTest::newRow("delete") << 5 << SayProject::ConfirmResourcesDeletionMessage() << QString();
}

void Test_mainwindow::contextMenu()
{
    QFETCH(int, choice);
    QFETCH(QString, question);
    QFETCH(QString, logLine);
    addResources({u"A"_s, u"B"_s, u"C"_s});
    open();
    // Two rows selected, the third row current: the menu needs a current row to open at all, and
    // two resources show which choices work on the whole selection.
    select({0, 2}, 2);
    QStringList items;
    // Prepared before the request below, which returns only when the menu has gone again. The
    // variables are captured by reference and are filled by then.
    whenShown<QMenu>([&](QWidget* window) {
        auto* menu = qobject_cast<QMenu*>(window);
        // A separator shows as "|" and whatever text it carries, which some styles draw.
        for (QAction* action : menu->actions())
            items.append(action->isSeparator() ? u"|"_s + action->text() : action->text());
        // Nothing in the menu is disabled, whatever the selection.
        for (QAction* action : menu->actions())
            QVERIFY(action->isEnabled());
        // The choice is made as a user makes it with the keyboard: the entry is made active and
        // Return runs it.
        menu->setActiveAction(menu->actions().at(choice));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QString asked;
    // Questions are cancelled, so the resources stay as they are. Edit and clone ask nothing, and
    // the string stays empty as their rows of the table expect.
    answerQuestion(u"BBAction2"_s, &asked);
    // The signal is emitted directly, in place of a right click at that point of the list.
    emit list()->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(items, QStringList({u"Edit resource..."_s, u"Clone resource..."_s,
                                 u"Switch status of resource"_s, u"|"_s, u"Reset resource"_s,
                                 u"Delete resource"_s}));
    QCOMPARE(asked, question);
    // Editing opens an editor for each of the two selected resources, cloning opens one. They are
    // closed in the same call.
    if (logLine == kEditorOpened)
        QCOMPARE(editorsOpen(true), choice == 0 ? 2 : 1);
    else if (!logLine.isEmpty())
        QCOMPARE(logged().value(0), logLine);
}

void Test_mainwindow::noContextMenuWithoutCurrentRow()
{
    addResources({u"A"_s});
    open();
    bool shown = false;
    // Should a menu open, it is closed at once, so that a failing test ends with a message and
    // does not wait for a user.
    whenShown<QMenu>([&shown](QWidget* window) {
        shown = true;
        window->close();
    });
    // The menu would be shown, and the action run, before the request returns.
    emit list()->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(!shown);
}

// Shift+F10 is the Menu key of keyboards without one: the list's context menu opens.
void Test_mainwindow::shiftF10OpensTheContextMenu()
{
    addResources({u"A"_s, u"B"_s});
    open();
    // Sets the current row as well as the selection, because without a current row no menu opens,
    // as the test before this one shows.
    select({1}, 1);
    list()->setFocus();
    QStringList items;
    // The texts are read and the menu is closed without a choice, so that no command runs.
    whenShown<QMenu>([&items](QWidget* window) {
        for (QAction* action : qobject_cast<QMenu*>(window)->actions())
            items.append(action->text());
        window->close();
    });
    QTest::keyClick(list(), Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(items.value(0), u"Edit resource..."_s);
}

// The path has one name more than there are keys, since it begins with the item reached by the
// toolbar key itself.
void Test_mainwindow::toolbarKeyWalksTheItems_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("path");

    // All eight commands can be used with one row selected, so eight steps to the right go once
    // round and end on the first item again.
    const QList<int> right(8, Qt::Key_Right);
    // With a single usable item each of the four keys has to stay on it: five times the same name,
    // one for the start and four for the keys.
    QTest::newRow("nothing selected: only adding")
        << QList<int>{} << QList<int>{Qt::Key_Right, Qt::Key_Left, Qt::Key_End, Qt::Key_Home}
        << QStringList(5, u"TIResourceAdd"_s);
    // After the full round the focus is on the first item, so one step to the left goes over the
    // end to the last one.
    QTest::newRow("one selected: right round, left round")
        << QList<int>{0} << right + QList<int>{Qt::Key_Left}
        << QStringList{u"TIResourceAdd"_s,   u"TIResourceClone"_s,    u"TIResourceDelete"_s,
                       u"TIResourceEdit"_s,  u"TIResourceCheckNow"_s, u"TIResourcePause"_s,
                       u"TIResourceReset"_s, u"TIResourceStats"_s,    u"TIResourceAdd"_s,
                       u"TIResourceStats"_s};
    QTest::newRow("one selected: end, home")
        << QList<int>{0} << QList<int>{Qt::Key_End, Qt::Key_Home, Qt::Key_End}
        << QStringList{u"TIResourceAdd"_s, u"TIResourceStats"_s, u"TIResourceAdd"_s,
                       u"TIResourceStats"_s};
    // With two rows selected cloning is disabled, so the way from add leads straight to delete and
    // back.
    QTest::newRow("two selected: cloning is passed over")
        << QList<int>{0, 1} << QList<int>{Qt::Key_Right, Qt::Key_Left}
        << QStringList{u"TIResourceAdd"_s, u"TIResourceDelete"_s, u"TIResourceAdd"_s};
    QTest::newRow("down and up as right and left; other keys stay")
        << QList<int>{0} << QList<int>{Qt::Key_Right, Qt::Key_Down, Qt::Key_Up, Qt::Key_A}
        << QStringList{u"TIResourceAdd"_s, u"TIResourceClone"_s, u"TIResourceDelete"_s,
                       u"TIResourceClone"_s, u"TIResourceClone"_s};
}

// The toolbar key brings the focus to the first item; the arrows, Home and End move it among
// the items that can be used now, round at the ends.
void Test_mainwindow::toolbarKeyWalksTheItems()
{
    QFETCH(QList<int>, selected);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, path);
    addResources({u"A"_s, u"B"_s});
    open();
    focusList();
    // Comes after focusList(), which selects the first row by itself; the empty selection of the
    // first case would be lost the other way round.
    select(selected);
    typeKey(kToolbarKey);
    QStringList walked{focused()};
    for (int key : keys) {
        typeKey(Qt::Key(key));
        walked.append(focused());
    }
    QCOMPARE(walked, path);
    // Walking alone must not run anything: an editor open here would mean that one of the keys had
    // pressed an item.
    QCOMPARE(editorsOpen(true), 0);
}

// Crosses each theme and each pressing key with four commands. The outcome is a marker for an
// editor or a statistics window, or else the text of the question that the command asks.
void Test_mainwindow::toolbarItemKeysRunTheCommand_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("outcome");

    const QString checkNow = SayProject::ConfirmResourcesCheckImmediatelyMessage();
    for (const QString& theme : keyThemes()) {
        for (const auto& [name, key] : pressKeys()) {
            // The tags are kept in variables so that the text handed to newRow() is alive during
            // the call.
            const QByteArray add = themedTag(theme, "add, ") + name;
            const QByteArray edit = themedTag(theme, "edit, ") + name;
            const QByteArray check = themedTag(theme, "check now, ") + name;
            const QByteArray stats = themedTag(theme, "statistics, ") + name;
            QTest::newRow(add.constData())
                << theme << u"TIResourceAdd"_s << int(key) << kEditorOpened;
            QTest::newRow(edit.constData())
                << theme << u"TIResourceEdit"_s << int(key) << kEditorOpened;
            QTest::newRow(check.constData())
                << theme << u"TIResourceCheckNow"_s << int(key) << checkNow;
            QTest::newRow(stats.constData())
                << theme << u"TIResourceStats"_s << int(key) << u"<stats>"_s;
        }
    }
}

// Return, keypad Enter and Space on the focused item run its command, once, also where the
// desktop's style has Return press a focused button by itself.
void Test_mainwindow::toolbarItemKeysRunTheCommand()
{
    QFETCH(QString, theme);
    QFETCH(QString, item);
    QFETCH(int, key);
    QFETCH(QString, outcome);
    // The theme is set before the window is made, so that the window is built under it, and holds
    // for the rest of the test.
    const ThemeScope scope(theme);
    addResources({u"A"_s, u"B"_s});
    // The resource that is selected below needs a recorded day: without one the statistics command
    // shows a note and no window stays open.
    QVERIFY(m_store->addStatistics(u"b"_s, u"2025-03-02"_s));
    open();
    focusList();
    select({1});
    focusToolbarItem(item);
    // The check inside focusToolbarItem() leaves only that helper. Going on would press whatever
    // item has the focus.
    if (QTest::currentTestFailed())
        return;
    QStringList asked;
    // The question is cancelled and its text kept in a list, so that a command run twice can show
    // up as more than one outcome.
    whenShown<WGenericTwoButtonDialogue>([&asked](QWidget* window) {
        asked.append(labelText(window, u"LMessage"_s));
        click(window, u"BBAction2"_s);
    });
    typeKey(Qt::Key(key));
    // The windows are collected and removed before anything is compared, because a failing
    // comparison leaves the test at once. After the deletes only the length of the list is used,
    // not its pointers.
    const QList<WStatisticsMain*> statistics = shownWindows<WStatisticsMain>();
    const int editors = editorsOpen(true);
    qDeleteAll(statistics);
    if (outcome == kEditorOpened) {
        QCOMPARE(editors, 1);
    } else if (outcome == u"<stats>"_s) {
        QCOMPARE(statistics.size(), 1);
    } else {
        QCOMPARE(asked, QStringList{outcome});
    }
    // Exactly one thing may have happened. An editor opened twice gives 2, and so does an editor
    // together with a question.
    QCOMPARE(editors + statistics.size() + asked.size(), 1);
}

void Test_mainwindow::preferencesButtonTakesItsKeys_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("key");
    for (const QString& theme : keyThemes()) {
        for (const auto& [name, key] : pressKeys())
            QTest::newRow(themedTag(theme, name.constData()).constData()) << theme << int(key);
    }
}

// Return, keypad Enter and Space on the focused "Preferences..." button press it, once,
// whatever the desktop's key theme.
void Test_mainwindow::preferencesButtonTakesItsKeys()
{
    QFETCH(QString, theme);
    QFETCH(int, key);
    const ThemeScope scope(theme);
    open();
    auto* button = m_window->findChild<QAbstractButton*>(u"BBPreferences"_s);
    button->setFocus(Qt::TabFocusReason);
    // The focus arrives once the window is active, which may take some turns of the event loop
    // after show().
    QTRY_COMPARE(focused(), u"BBPreferences"_s);
    // Counts presses of the button and not windows, so a second press is seen even where it would
    // open nothing more.
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    typeKey(Qt::Key(key));
    // Comes before the comparison, which would leave the test on a failure with the preferences
    // still open.
    closePreferencesWindows();
    QCOMPARE(clicks.size(), 1);
}

// Three places to start from, each with the four keys that lead out of the toolbar. The modifiers
// travel as a number beside the key, because going back by Tab is the key Backtab together with
// Shift.
void Test_mainwindow::toolbarGivesTheFocusBack_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    for (const QString& from : {u"LBRecords"_s, u"TAOverallStats"_s, u"BBQuit"_s}) {
        const QByteArray name = from.toUtf8();
        QTest::addRow("%s, Escape", name.constData()) << from << int(Qt::Key_Escape) << 0;
        QTest::addRow("%s, Tab", name.constData()) << from << int(Qt::Key_Tab) << 0;
        QTest::addRow("%s, Shift+Tab", name.constData())
            << from << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
        QTest::addRow("%s, toolbar key", name.constData()) << from << int(kToolbarKey) << 0;
    }
}

// Escape, Tab, Shift+Tab and the toolbar key again put the focus back where it was; the Tab
// order of the window never passes through the toolbar.
void Test_mainwindow::toolbarGivesTheFocusBack()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    addResources({u"A"_s, u"B"_s});
    open();
    focusList();
    select({0});
    // The control that must get the focus back. It is set after focusList(), so that the toolbar
    // has this one to remember and not the list.
    m_window->findChild<QWidget*>(from)->setFocus(Qt::TabFocusReason);
    // The second item and not the first, so that the way back is tried after a move inside the
    // toolbar. Cloning can be reached because one row is selected.
    focusToolbarItem(u"TIResourceClone"_s);
    if (QTest::currentTestFailed())
        return;
    typeKey(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(focused(), from);
    // Four Tabs from the control have to come round to it again, and the names passed must be the
    // window's four controls. A toolbar item in the Tab order would show up among the names or
    // leave the walk one step short.
    const QStringList walk = tabWalk(m_window, 4);
    QCOMPARE(walk.last(), from);
    QCOMPARE(QSet<QString>(walk.begin(), walk.end()),
             QSet<QString>({u"LBRecords"_s, u"TAOverallStats"_s, u"BBPreferences"_s, u"BBQuit"_s}));
    QCOMPARE(editorsOpen(true), 0);
}

// A question answered with Return on its press: the release comes back to the toolbar item
// and must not run the item's command a second time.
void Test_mainwindow::releaseOfAnAnswerLeavesTheToolbarItem()
{
    addResources({u"A"_s, u"B"_s});
    open();
    focusList();
    select({1});
    focusToolbarItem(u"TIResourceCheckNow"_s);
    if (QTest::currentTestFailed())
        return;
    int questions = 0;
    // Sends the press without the release. On a real keyboard the release follows when the
    // question has gone, and the test sends it itself further down.
    const auto answerWithReturn = [&questions](QWidget* window) {
        ++questions;
        QTest::keyPress(window, Qt::Key_Return);
    };
    // A second question, wrongly asked, is answered too rather than left waiting.
    whenShown<WGenericTwoButtonDialogue>(answerWithReturn);
    whenShown<WGenericTwoButtonDialogue>(answerWithReturn);
    // Kept before the keys, since the focus moves to the question and the later events still have
    // to reach this item.
    QWidget* item = QApplication::focusWidget();
    // Press and release are sent separately, as the two belong to different moments; one question
    // is expected by the end of the pair.
    QTest::keyPress(item, Qt::Key_Return);
    QTest::keyRelease(item, Qt::Key_Return);
    QCOMPARE(questions, 1);
    // The release that belongs to the Return in the question. Going to the focused item, it looks
    // like the end of a press there and must not count as one.
    QTest::keyRelease(item, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(questions, 1);
    // Drops the second prepared answer, which is still waiting because only one question came.
    ModalSeam::clear();
}

// Deleting the selected resources from the toolbar leaves nothing selected: the focus moves
// on to the item that can still be used, and does not fall out of the toolbar.
void Test_mainwindow::focusedItemDisabledPassesTheFocusOn()
{
    addResources({u"A"_s, u"B"_s});
    open();
    focusList();
    select({0});
    focusToolbarItem(u"TIResourceDelete"_s);
    if (QTest::currentTestFailed())
        return;
    // This time the question is answered with going ahead, so that the row is really deleted and
    // the item loses what it works on.
    answerQuestion(u"BBAction1"_s, nullptr);
    typeKey(Qt::Key_Space);
    QCOMPARE(list()->model()->rowCount(), 1);
    QVERIFY(!toolbar()->item(u"TIResourceDelete"_s)->isEnabled());
    // The question was in front; the window has to be active again before the focus can be read.
    bringToFront(m_window);
    // With nothing selected, adding is the one item left to use.
    QCOMPARE(focused(), u"TIResourceAdd"_s);
    typeKey(Qt::Key_Escape);
    // The toolbar still knows where the focus was before it came in, although the item it stood on
    // was disabled meanwhile.
    QCOMPARE(focused(), u"LBRecords"_s);
}

// At the window's smallest width the last items are hidden behind the toolkit's button; the
// keys reach it last, and it shows them until the focus goes back.
void Test_mainwindow::narrowWindowShowsTheHiddenItemsByKeys()
{
    addResources({u"A"_s});
    open();
    // The height stays as it is, so that only the width takes room from the toolbar.
    m_window->resize(WMain::kMinimumSize.width(), m_window->height());
    QWidget* statistics = toolbar()->widgetForAction(toolbar()->item(u"TIResourceStats"_s));
    // The toolbar lays out its items in a later turn of the event loop, so the button may still be
    // visible right after the resize.
    QTRY_VERIFY(!statistics->isVisible());
    focusList();
    select({0});
    typeKey(kToolbarKey);
    typeKey(Qt::Key_End);
    // The object name that Qt gives its own extension button. It stands after the last visible
    // item and so is what End reaches here.
    QCOMPARE(focused(), u"qt_toolbar_ext_button"_s);
    // The toolkit's button has no caption of its own to read, so the name a screen reader gets is
    // checked too.
    QCOMPARE(spokenName(QApplication::focusWidget()), u"More commands"_s);
    typeKey(Qt::Key_Return);
    QTRY_VERIFY(statistics->isVisible());
    // Once the hidden items are out, the one before the extension button is the last command.
    typeKey(Qt::Key_Left);
    QCOMPARE(focused(), u"TIResourceStats"_s);
    typeKey(Qt::Key_Escape);
    QCOMPARE(focused(), u"LBRecords"_s);
    // Leaving the toolbar folds the items away again; this too is done in a later turn.
    QTRY_VERIFY(!statistics->isVisible());
}

// A screen reader reads the focused item as a focused button, by its caption.
void Test_mainwindow::toolbarItemsAreReadByTheirCaptions()
{
    addResources({u"A"_s});
    open();
    focusList();
    select({0});
    QStringList heard;
    // Notes role and name of the focused control as one text, so that an item read with the right
    // caption but as something other than a button does not match.
    const auto readFocus = [&heard] {
        QAccessibleInterface* face =
            QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        QVERIFY(face);
        QVERIFY(face->state().focused);
        QVERIFY(face->state().focusable);
        heard.append(u"%1 %2"_s.arg(int(face->role())).arg(face->text(QAccessible::Name)));
    };
    // The first key enters the toolbar on add, Right goes on to clone and End to the statistics;
    // each is read after its own key.
    for (const Qt::Key key : {kToolbarKey, Qt::Key_Right, Qt::Key_End}) {
        typeKey(key);
        readFocus();
    }
    const int button = QAccessible::PushButton;
    QCOMPARE(heard,
             QStringList({u"%1 Add resource"_s.arg(button), u"%1 Clone resource"_s.arg(button),
                          u"%1 Show statistics"_s.arg(button)}));
}

// What is heard in any column begins with the resource and its state; outside the status column
// the text of the cell follows. The last column of the table is the resource that must be selected
// at the end, since the selection moves with the keys.
void Test_mainwindow::listKeysAreReadWithTheResource_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<QString>("selected");

    const QString web = u"Web shop, ✔ Online"_s;
    const QString webChecked = web + u", 3/3/25 9:58:07 AM: OK"_s;
    const QString mail = u"Mail, ✘ Offline"_s;
    const QString paused = u"Name server, ✘ Paused"_s;
    // Without a label, a resource is named by its address, as the list shows it.
    const QString bare = u"10.0.0.9, ✔ Unknown"_s;
    // The modifier is combined with the key into one number, which the test takes apart again.
    const int ctrl = Qt::ControlModifier;
    // Four resources in the order web, mail, name server, bare: three steps down from the first
    // name the other three.
    QTest::newRow("down the status column") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}
                                            << QStringList{mail, paused, bare} << u"bare"_s;
    // Moving sideways names the same resource each time and changes only the part after its state.
    QTest::newRow("along the first row")
        << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}
        << QStringList{web + u", ● Web shop [web shop.example]"_s,
                       web + u", TCP (22) | Interval: 10 min | Threshold: 2"_s, webChecked,
                       web + u", TCP (22) | Interval: 10 min | Threshold: 2"_s}
        << u"web"_s;
    QTest::newRow("end and home reach the last and first resource")
        << QList<int>{Qt::Key_End, Qt::Key_Home} << QStringList{bare, web} << u"web"_s;
    QTest::newRow("with ctrl too") << QList<int>{ctrl | Qt::Key_End, ctrl | Qt::Key_Home}
                                   << QStringList{bare, web} << u"web"_s;
    // Three steps to the right reach the last check. From there End, two steps up and Home visit
    // rows 3, 2, 1 and 0 and stay in that column, which the texts after the state show.
    QTest::newRow("in the column of the last check")
        << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_End,
                      Qt::Key_Up,    Qt::Key_Up,    Qt::Key_Home}
        << QStringList{web + u", ● Web shop [web shop.example]"_s,
                       web + u", TCP (22) | Interval: 10 min | Threshold: 2"_s,
                       webChecked,
                       bare + u", -"_s,
                       paused + u", -"_s,
                       mail + u", 3/3/25 9:59:00 AM: ERROR"_s,
                       webChecked}
        << u"web"_s;
}

// Moving through the list by keys, a screen reader hears the focused cell that the
// accessibility bridge tells: every cell names the row's resource with its state, so that the
// rows are told apart in any column, and Home and End go to the first and last resource in
// the column the keyboard is in, as in a list box.
void Test_mainwindow::listKeysAreReadWithTheResource()
{
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, heard);
    QFETCH(QString, selected);
    addWebShop();
    // Two failures meet the default threshold of 2, so this resource reads Offline.
    QVERIFY(m_store->addResource(
        u"mail"_s, resource(u"Mail"_s, {{u"ConsecutiveFailedChecks"_s, u"2"_s},
                                        {u"LastCheckResult"_s, u"FALSE"_s},
                                        {u"LastCheckDate"_s, u"2025-03-03 09:59:00"_s}})));
    QVERIFY(m_store->addResource(u"dns"_s,
                                 resource(u"Name server"_s, {{u"StatusFlag"_s, u"FALSE"_s}})));
    QVERIFY(m_store->addResource(u"bare"_s, resource(QString(), {{u"Address"_s, u"10.0.0.9"_s}})));
    open();
    focusList();
    // Starts after the focus has come to the list, so that the announcement of that first focus is
    // not counted among those of the keys.
    AnnouncementLog log;
    QStringList told;
    for (const int key : std::as_const(keys)) {
        // Splits a combined value such as Ctrl with End into the key and its modifier.
        const QKeyCombination combination = QKeyCombination::fromCombined(key);
        typeKey(combination.key(), combination.keyboardModifiers());
        // take() empties the log, so each round sees what its own key caused. A key that told the
        // focus twice would make the list longer than expected.
        told += toldCellNames(log.take(), QAccessible::Focus);
    }
    QCOMPARE(told, heard);
    QCOMPARE(selectedTags(), QStringList{selected});
}

// The same change of the resource is heard in the status column and in the column of the last
// check. A change of the time alone is news in the second and not in the first, where the text
// stays the same.
void Test_mainwindow::changeOfTheFocusedRowIsTold_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // What is told when only the time of the last check changes.
    QTest::addColumn<QStringList>("later");
    QTest::newRow("status") << 0 << u"Web shop, ✔ Online"_s << u"Web shop, ✘ Offline"_s
                            << QStringList();
    QTest::newRow("last check") << 3 << u"Web shop, ✔ Online, 3/3/25 9:58:07 AM: OK"_s
                                << u"Web shop, ✘ Offline, 3/3/25 10:00:00 AM: ERROR"_s
                                << QStringList{u"Web shop, ✘ Offline, 3/3/25 10:05:00 AM: ERROR"_s};
}

// A screen reader keeps the names it has read, and the toolkit tells it nothing of a changed
// cell: the list tells the new name of the cell the keyboard is on when its row changes, and
// tells a cell's name again before the keyboard comes back to it, so that what is heard is
// what the list shows. A change of another row tells nothing.
void Test_mainwindow::changeOfTheFocusedRowIsTold()
{
    QFETCH(int, column);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, later);
    addWebShop();
    addResources({u"Mail"_s});
    open();
    focusList();
    // The keyboard starts in column 0, so this many steps bring it to the column under test.
    for (int i = 0; i < column; ++i)
        typeKey(Qt::Key_Right);
    AnnouncementLog log;
    const auto toldNames = [this, &log](QAccessible::Event type) {
        return toldCellNames(log.take(), type);
    };
    // Writes the change behind the window's back and then refreshes the list, as a finished check
    // would make it appear. Announcements are expected by the time the refresh returns.
    const auto change = [this](const QString& idTag, const QString& failed, const QString& result,
                               const QString& date) {
        QVERIFY(m_store->app().DBResources.execute(
            u"UPDATE Resources SET ConsecutiveFailedChecks = '%1', LastCheckResult = '%2', "
            "LastCheckDate = '%3' WHERE IDTag = '%4'"_s.arg(failed, result, date, idTag)));
        m_window->RefreshWMainAllResources();
    };

    // The keyboard is on the row of "web", so a change of the other row is shown but not told.
    change(u"mail"_s, u"2"_s, u"FALSE"_s, u"2025-03-03 10:00:00"_s);
    QCOMPARE(toldNames(QAccessible::NameChanged), QStringList());
    change(u"web"_s, u"2"_s, u"FALSE"_s, u"2025-03-03 10:00:00"_s);
    QCOMPARE(toldNames(QAccessible::NameChanged), QStringList{after});
    // A change the cell does not show is no news.
    change(u"web"_s, u"2"_s, u"FALSE"_s, u"2025-03-03 10:05:00"_s);
    QCOMPARE(toldNames(QAccessible::NameChanged), later);

    // Away and back: the row changed meanwhile, and its cell is told anew before the focus.
    typeKey(Qt::Key_Down);
    // Drops what the step down told, which belongs to the other row.
    log.take();
    // Puts back the values the resource started with, so that the name expected at the end is the
    // first one again. The keyboard is on the other row, and nothing may be told yet.
    change(u"web"_s, u"0"_s, u"TRUE"_s, u"2025-03-03 09:58:07"_s);
    QCOMPARE(toldNames(QAccessible::NameChanged), QStringList());
    typeKey(Qt::Key_Up);
    const QList<AnnouncementLog::Announcement> back = log.take();
    // Position of the first new name and of the last focus among the announcements of the list; -1
    // means that none came.
    int renamed = -1;
    int focused = -1;
    for (int i = 0; i < back.size(); ++i) {
        if (back.at(i).object != list())
            continue;
        if (back.at(i).type == QAccessible::NameChanged && renamed < 0)
            renamed = i;
        if (back.at(i).type == QAccessible::Focus)
            focused = i;
    }
    QVERIFY(renamed >= 0);
    // A reader that keeps the names it has read speaks the old one if the focus comes first. The
    // new name therefore has to be told before the focus and for the same cell.
    QVERIFY(renamed < focused);
    QCOMPARE(back.at(renamed).child, back.at(focused).child);
    QCOMPARE(QAccessible::queryAccessibleInterface(list())
                 ->child(back.at(focused).child)
                 ->text(QAccessible::Name),
             before);
}

// Four checks are made: fine, failed, failed, fine. The status changes twice, at the second and at
// the fourth, so two names are heard; the last check has a new time after each, so four are heard.
void Test_mainwindow::parkedRowIsToldWhatIsNew_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("heard");
    QTest::newRow("status") << 0 << QStringList{u"Web shop, ✘ Offline"_s, u"Web shop, ✔ Online"_s};
    QTest::newRow("last check") << 3
                                << QStringList{u"Web shop, ✔ Online, 3/3/25 10:00:00 AM: OK"_s,
                                               u"Web shop, ✘ Offline, 3/3/25 10:05:00 AM: ERROR"_s,
                                               u"Web shop, ✘ Offline, 3/3/25 10:10:00 AM: ERROR"_s,
                                               u"Web shop, ✔ Online, 3/3/25 10:15:00 AM: OK"_s};
}

// With the keyboard left on a row while its resource is checked again and again, a screen
// reader hears what is new of it: its state, and in the last check's column each new result.
// The mark of a check under way lasts a moment and is no news; and no name told is ever
// empty, also when the row under the keyboard goes.
void Test_mainwindow::parkedRowIsToldWhatIsNew()
{
    QFETCH(int, column);
    QFETCH(QStringList, heard);
    addWebShop();
    addResources({u"Mail"_s});
    open();
    AnnouncementLog log;
    focusList();
    for (int i = 0; i < column; ++i)
        typeKey(Qt::Key_Right);
    // Lets announcements that are still queued come out now, so that the take() below drops them
    // and the list starts empty.
    QCoreApplication::sendPostedEvents();
    log.take();
    // Holds what was told during the whole test, in order, and is emptied once between its two
    // halves.
    QList<AnnouncementLog::Announcement> named;
    // Moves new announcements of the list from the log to the collection. Focus announcements
    // count beside name changes, since both make a reader speak.
    const auto listen = [&] {
        for (const AnnouncementLog::Announcement& announcement : log.take()) {
            if (announcement.object == list() && (announcement.type == QAccessible::NameChanged ||
                                                  announcement.type == QAccessible::Focus))
                named.append(announcement);
        }
    };
    // Plays one check: first the mark that it has started, then the stored result and a refresh.
    // It listens after each part, so that a name told for the mark would stand before that of the
    // result and upset the comparison.
    const auto check = [&](const QString& failed, const QString& result, const QString& time) {
        m_window->RefreshWMainCheckStarted(u"web"_s);
        listen();
        QVERIFY(m_store->app().DBResources.execute(
            u"UPDATE Resources SET ConsecutiveFailedChecks = '%1', LastCheckResult = '%2', "
            "LastCheckDate = '2025-03-03 %3' WHERE IDTag = 'web'"_s.arg(failed, result, time)));
        m_window->RefreshWMainAllResources();
        listen();
    };
    check(u"0"_s, u"TRUE"_s, u"10:00:00"_s);
    check(u"2"_s, u"FALSE"_s, u"10:05:00"_s);
    check(u"3"_s, u"FALSE"_s, u"10:10:00"_s);
    check(u"0"_s, u"TRUE"_s, u"10:15:00"_s);
    QStringList told;
    // The name kept with the announcement is compared here, which is the text at the moment it was
    // told.
    for (const AnnouncementLog::Announcement& announcement : std::as_const(named))
        told.append(announcement.name);
    QCOMPARE(told, heard);

    // The row under the keyboard is deleted by its key. The window manager gives the keyboard
    // back to the list as the question goes, before the command deletes the row. A reader reads
    // each name told when it comes to it: none may be gone by then, and the row that takes the
    // keyboard is the last named.
    named.clear();
    whenShown<WGenericTwoButtonDialogue>([this](QWidget* question) {
        click(question, u"BBAction1"_s);
        // Done inside the answer, so that the keyboard is back on the list before the command goes
        // on to delete the row under it.
        m_window->activateWindow();
        list()->setFocus(Qt::ActiveWindowFocusReason);
    });
    typeKey(Qt::Key_Delete);
    QCOMPARE(list()->model()->rowCount(), 1);
    bringToFront(m_window);
    // Reads the name of the last announcement as it is at this moment, and collects new ones
    // first, since the test asks repeatedly while announcements come in.
    const auto lastRead = [&] {
        listen();
        return named.isEmpty() ? QString() : AnnouncementLog::nameNow(named.last());
    };
    QTRY_VERIFY2(lastRead().startsWith(u"Mail, "_s), qPrintable(lastRead()));
    // Now each earlier announcement is read as late as a slow reader would do it. One whose cell
    // has gone would give an empty name.
    QStringList read;
    for (const AnnouncementLog::Announcement& announcement : std::as_const(named))
        read.append(AnnouncementLog::nameNow(announcement));
    QVERIFY2(!read.contains(QString()), qPrintable(read.join(u" | "_s)));
}

void Test_mainwindow::keyboardBackOnTheListNamesTheRow_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("by tab") << u"tab"_s;
    QTest::newRow("a question answered") << u"question"_s;
    QTest::newRow("the editor closed") << u"editor"_s;
}

// When the keyboard comes back to the list, from another control or from a window that closed,
// the focus a screen reader is told names the row it is on, as when the keys move it.
void Test_mainwindow::keyboardBackOnTheListNamesTheRow()
{
    QFETCH(QString, way);
    addWebShop();
    addResources({u"Mail"_s});
    open();
    focusList();
    // Begins after the first focus on the list, so that only the return of the keyboard can supply
    // the name expected.
    AnnouncementLog log;
    if (way == u"tab"_s) {
        typeKey(Qt::Key_Tab);
        QVERIFY(focused() != u"LBRecords"_s);
        // Tab with Shift goes back by one control, to the list that the key before had left.
        typeKey(Qt::Key_Tab, Qt::ShiftModifier);
    } else if (way == u"question"_s) {
        // Space asks about checking now; the question is cancelled, so the resource and its name
        // stay as they were.
        answerQuestion(u"BBAction2"_s, nullptr);
        typeKey(Qt::Key_Space);
        bringToFront(m_window);
    } else {
        typeKey(Qt::Key_Return);
        const QList<WManageResource*> editors = shownWindows<WManageResource>();
        QCOMPARE(editors.size(), 1);
        // Closing an editor that was not yet active would not give the keyboard back the way a
        // real close does.
        QVERIFY(QTest::qWaitForWindowActive(editors.first()));
        editors.first()->close();
        bringToFront(m_window);
    }
    QCOMPARE(focused(), u"LBRecords"_s);
    QList<AnnouncementLog::Announcement> heard;
    // The name of the last focus told on the list; the list itself reads as "<list>".
    const auto lastFocus = [&] {
        // take() empties the log and the lambda runs again and again while the test waits, so what
        // has come so far is kept in the list outside.
        heard += log.take();
        for (qsizetype i = heard.size() - 1; i >= 0; --i) {
            const AnnouncementLog::Announcement& told = heard.at(i);
            // A negative child number means the list as a whole and not a cell. It is given a text
            // of its own, so that a focus told for the list alone does not pass for one that names
            // the row.
            if (told.type == QAccessible::Focus && told.object == list())
                return told.child < 0 ? u"<list>"_s : AnnouncementLog::nameNow(told);
        }
        return QString();
    };
    QTRY_COMPARE(lastFocus(), u"Web shop, ✔ Online"_s);
}

// From the main window to the checks of a day and back, by keys alone.
void Test_mainwindow::statisticsByKeysAlone()
{
    addResources({u"A"_s, u"B"_s});
    // Two days are recorded; the check of LogDate below shows that the later one is opened without
    // choosing.
    QVERIFY(m_store->addStatistics(u"b"_s, u"2025-03-01"_s));
    QVERIFY(m_store->addStatistics(u"b"_s, u"2025-03-02"_s));
    open();
    focusList();
    // No select() was called: bringing the focus to the list is enough to select its first row.
    QCOMPARE(selectedTags(), QStringList{u"a"_s});
    typeKey(Qt::Key_Down);
    QCOMPARE(selectedTags(), QStringList{u"b"_s});
    typeKey(kToolbarKey);
    // The statistics are the last command, so End reaches them at once.
    typeKey(Qt::Key_End);
    QCOMPARE(focused(), u"TIResourceStats"_s);
    typeKey(Qt::Key_Return);

    QCOMPARE(shownWindows<WStatisticsMain>().size(), 1);
    // Turns null when the window is deleted, which is how the test sees further down that closing
    // by the button really removes it.
    QPointer<WStatisticsMain> statistics = shownWindows<WStatisticsMain>().first();
    QVERIFY(QTest::qWaitForWindowActive(statistics));
    QTRY_COMPARE(focused(), u"LBStatistics"_s);
    typeKey(Qt::Key_Tab);
    QCOMPARE(focused(), u"LBHourlyActivity"_s);
    typeKey(Qt::Key_Tab);
    QCOMPARE(focused(), u"BBShowDetailedChecks"_s);
    typeKey(Qt::Key_Return);

    QCOMPARE(shownWindows<WStatisticsDailyChecks>().size(), 1);
    QPointer<WStatisticsDailyChecks> checks = shownWindows<WStatisticsDailyChecks>().first();
    QCOMPARE(checks->DataExchange().value(u"LogDate"_s), u"2025-03-02"_s);
    QVERIFY(QTest::qWaitForWindowActive(checks));
    // The steps have a limit, so that a window whose close button cannot be reached by Tab lets
    // the test fail and not run on.
    for (int i = 0; i < 5 && focused() != u"BBClose"_s; ++i)
        typeKey(Qt::Key_Tab);
    typeKey(Qt::Key_Space);
    QTRY_VERIFY(checks.isNull());

    bringToFront(statistics);
    for (int i = 0; i < 6 && focused() != u"BBClose"_s; ++i)
        typeKey(Qt::Key_Tab);
    typeKey(Qt::Key_Space);
    QTRY_VERIFY(statistics.isNull());
    bringToFront(m_window);
    // The main window remembers the focused control while other windows are in front, so the
    // keyboard is back on the item that opened the statistics.
    QCOMPARE(focused(), u"TIResourceStats"_s);
    typeKey(Qt::Key_Escape);
    QCOMPARE(focused(), u"LBRecords"_s);
}

// Each key with the question it asks or the marker for an opened editor; both empty means that
// nothing may happen. The last two rows press a key with nothing selected.
void Test_mainwindow::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("withRow");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("logLine");

    const QString editor = kEditorOpened;
    QTest::newRow("return") << int(Qt::Key_Return) << true << QString() << editor;
    QTest::newRow("enter") << int(Qt::Key_Enter) << true << QString() << editor;
    QTest::newRow("space") << int(Qt::Key_Space) << true
                           << SayProject::ConfirmResourcesCheckImmediatelyMessage() << QString();
    QTest::newRow("delete") << int(Qt::Key_Delete) << true
                            << SayProject::ConfirmResourcesDeletionMessage() << QString();
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << true
                               << SayProject::ConfirmResourcesDeletionMessage() << QString();
    QTest::newRow("other key") << int(Qt::Key_A) << true << QString() << QString();
    QTest::newRow("return without row") << int(Qt::Key_Return) << false << QString() << QString();
    QTest::newRow("delete without row") << int(Qt::Key_Delete) << false << QString() << QString();
}

void Test_mainwindow::keys()
{
    QFETCH(int, key);
    QFETCH(bool, withRow);
    QFETCH(QString, question);
    QFETCH(QString, logLine);
    addResources({u"A"_s, u"B"_s});
    open();
    // Without this call nothing is selected, which is the case of the rows "without row".
    if (withRow)
        select({1});
    QString asked;
    // Kept beside the text, since an empty message alone would not tell a question without text
    // from no question.
    bool answered = false;
    whenShown<WGenericTwoButtonDialogue>([&](QWidget* window) {
        answered = true;
        asked = labelText(window, u"LMessage"_s);
        click(window, u"BBAction2"_s);
    });
    // Sent straight to the list, so the window need not be active for this test.
    QTest::keyClick(list(), Qt::Key(key));
    QCOMPARE(asked, question);
    QCOMPARE(answered, !question.isEmpty());
    if (logLine == kEditorOpened)
        QCOMPARE(editorsOpen(true), 1);
    else
        QCOMPARE(logged().value(0), logLine);
    // Each question was cancelled, so both resources must still be there, also after the delete
    // keys.
    QCOMPARE(list()->model()->rowCount(), 2);
}

void Test_mainwindow::keysActOnTheRowShownAtStart_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("question");
    QTest::newRow("space") << QList<int>{Qt::Key_Space}
                           << SayProject::ConfirmResourcesCheckImmediatelyMessage();
    QTest::newRow("home, then space") << QList<int>{Qt::Key_Home, Qt::Key_Space}
                                      << SayProject::ConfirmResourcesCheckImmediatelyMessage();
    QTest::newRow("delete") << QList<int>{Qt::Key_Delete}
                            << SayProject::ConfirmResourcesDeletionMessage();
}

// Tabbing into the list shows its first row as current, and the keys act on it at once.
void Test_mainwindow::keysActOnTheRowShownAtStart()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, question);
    addResources({u"A"_s, u"B"_s});
    open();
    // The Tab keys move the application's focus, which exists only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // Goes on until the list has the focus, ten steps at most. Before any control has it, the key
    // goes to the window itself.
    for (int i = 0; i < 10 && QApplication::focusWidget() != list(); ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_window,
                        Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list());
    // Current and selected are separate states in the view; the keys need both to agree on the
    // first row.
    QCOMPARE(list()->currentIndex().row(), 0);
    QCOMPARE(selectedTags(), QStringList{u"a"_s});
    QString asked;
    whenShown<WGenericTwoButtonDialogue>([&asked](QWidget* window) {
        asked = labelText(window, u"LMessage"_s);
        click(window, u"BBAction2"_s);
    });
    for (int key : keys)
        QTest::keyClick(list(), Qt::Key(key));
    QCOMPARE(asked, question);
    // A cancelled question must leave the selection as it was.
    QCOMPARE(selectedTags(), QStringList{u"a"_s});
}

void Test_mainwindow::keyPressAloneDoesNothing()
{
    addResources({u"A"_s, u"B"_s});
    open();
    select({0});
    bool asked = false;
    whenShown<WGenericTwoButtonDialogue>([&asked](QWidget* window) {
        asked = true;
        click(window, u"BBAction2"_s);
    });
    // The press by itself asks nothing; the command belongs to the release, which comes at the end
    // of the test.
    QTest::keyPress(list(), Qt::Key_Delete);
    QVERIFY(!asked);
    // Typing does not search the list either.
    QTest::keyClicks(list(), u"b"_s);
    QCOMPARE(selectedTags(), QStringList{u"a"_s});
    // The key is let go at last and its question appears, which also shows that the list was
    // listening all along.
    QTest::keyRelease(list(), Qt::Key_Delete);
    QVERIFY(asked);
}

// Ways in which a question can come up while the list has the keyboard: by its keys, from the
// toolbar and from an editor being closed.
void Test_mainwindow::releaseOfAnAnswerDoesNothing_data()
{
    QTest::addColumn<QString>("command");

    QTest::newRow("space, check now") << u"space"_s;
    QTest::newRow("delete key") << u"delete"_s;
    QTest::newRow("toolbar reset") << u"TIResourceReset"_s;
    QTest::newRow("toolbar pause or resume") << u"TIResourcePause"_s;
    QTest::newRow("editor's discard question") << u"editor"_s;
}

// Return answers a question on its press; its release reaches the list once the question has
// gone, and must not open an editor there.
void Test_mainwindow::releaseOfAnAnswerDoesNothing()
{
    QFETCH(QString, command);
    addResources({u"A"_s, u"B"_s});
    open();
    select({1});
    int questions = 0;
    // Answers with the press alone and counts, so the release stays for the test to send.
    const auto answerWithReturn = [&questions](QWidget* window) {
        ++questions;
        QTest::keyPress(window, Qt::Key_Return);
    };
    if (command == u"editor"_s) {
        QTest::keyClick(list(), Qt::Key_Return);
        QCOMPARE(editorsOpen(false), 1);
        WManageResource* editor = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* open = qobject_cast<WManageResource*>(window); open && open->isVisible())
                editor = open;
        QVERIFY(editor);
        // One typed letter makes the editor's content differ from what is stored; an unchanged
        // editor would have nothing to ask on closing.
        QTest::keyClicks(editor->TFLabel(), u"x"_s);
        whenShown<WGenericTwoButtonDialogue>(answerWithReturn);
        editor->close();
    } else {
        whenShown<WGenericTwoButtonDialogue>(answerWithReturn);
        if (command == u"space"_s)
            QTest::keyClick(list(), Qt::Key_Space);
        else if (command == u"delete"_s)
            QTest::keyClick(list(), Qt::Key_Delete);
        else
            toolbar()->item(command)->trigger();
    }
    QCOMPARE(questions, 1);
    // On the list, Return opens an editor. This release has no press of its own there and must not
    // be taken for one.
    QTest::keyRelease(list(), Qt::Key_Return);
    QCoreApplication::processEvents();
    // In the editor's case this also shows that the answer let the editor close.
    QCOMPARE(editorsOpen(true), 0);
}

// Rows "a" and "b" are selected and "c" is not, so in each expected list "c" shows what an
// unselected resource must keep. The field says which column of the database shows the effect.
void Test_mainwindow::confirmations_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("statistics");

    // The state that addCommandResources() stores, which a cancelled command has to leave.
    const QStringList untouchedFlags = {u"a=TRUE"_s, u"b=FALSE"_s, u"c=TRUE"_s};
    const QStringList allStatistics = {u"a"_s, u"b"_s, u"c"_s};
    const QString proceed = u"BBAction1"_s;
    const QString cancel = u"BBAction2"_s;
    // What each command leaves behind when it goes ahead. Delete removes rows and statistics;
    // pause or resume turns each flag round; reset empties the failure count and removes the
    // statistics; check now adds the mark for a pending check, also to the paused "b".
    const struct
    {
        const char* name;
        QString item;
        QString message;
        QString column;
        QStringList proceeded;
        QStringList statistics;
    } commands[] = {
        {"delete",
         u"TIResourceDelete"_s,
         SayProject::ConfirmResourcesDeletionMessage(),
         u"StatusFlag"_s,
         {u"c=TRUE"_s},
         {u"c"_s}},
        {"pause or resume",
         u"TIResourcePause"_s,
         SayProject::ConfirmResourcesSwitchStatus(),
         u"StatusFlag"_s,
         {u"a=FALSE"_s, u"b=TRUE"_s, u"c=TRUE"_s},
         allStatistics},
        {"reset",
         u"TIResourceReset"_s,
         SayProject::ConfirmResourcesReset(),
         u"ConsecutiveFailedChecks"_s,
         {u"a="_s, u"b="_s, u"c=4"_s},
         {u"c"_s}},
        {"check now",
         u"TIResourceCheckNow"_s,
         SayProject::ConfirmResourcesCheckImmediatelyMessage(),
         u"StatusFlag"_s,
         {u"a=TRUE_DONEXT"_s, u"b=FALSE_DONEXT"_s, u"c=TRUE"_s},
         allStatistics},
    };
    // Two rows for each command, one going ahead and one cancelled: eight runs in all.
    for (const auto& command : commands) {
        // The reset is watched in the failure counts, so its untouched state is the count of 4 and
        // not the flags.
        const QStringList untouched = command.column == u"StatusFlag"_s
                                          ? untouchedFlags
                                          : QStringList{u"a=4"_s, u"b=4"_s, u"c=4"_s};
        QTest::addRow("%s, proceed", command.name)
            << command.item << proceed << command.message << command.column << command.proceeded
            << command.statistics;
        QTest::addRow("%s, cancel", command.name) << command.item << cancel << command.message
                                                  << command.column << untouched << allStatistics;
    }
}

void Test_mainwindow::confirmations()
{
    QFETCH(QString, item);
    QFETCH(QString, button);
    QFETCH(QString, message);
    QFETCH(QString, field);
    QFETCH(QStringList, values);
    QFETCH(QStringList, statistics);
    addCommandResources(QStringList{u"a"_s, u"b"_s, u"c"_s});
    open();
    select({0, 1});
    QString asked;
    answerQuestion(button, &asked);
    toolbar()->item(item)->trigger();
    QCOMPARE(asked, message);
    // Read from the database, so the test sees what was stored and not only what the list shows.
    QCOMPARE(column(field), values);
    QCOMPARE(resourcesWithStatistics(), statistics);
    // The list shows the result at once.
    QCOMPARE(list()->model()->rowCount(), static_cast<int>(values.size()));
}

// Two ways of making a write fail, each tried on both databases: a write that is refused, and
// another connection that is reading the file.
void Test_mainwindow::failedWriteSavesNothing_data()
{
    QTest::addColumn<bool>("statisticsFile");
    QTest::addColumn<bool>("readerElsewhere");

    QTest::newRow("resources cannot be written") << false << false;
    QTest::newRow("statistics cannot be written") << true << false;
    QTest::newRow("reader elsewhere on Resources.db") << false << true;
    QTest::newRow("reader elsewhere on ResourcesStats.db") << true << true;
}

// A delete touches both databases; when one of them cannot take its part, neither changes, the
// user is told once and the list shows what is stored.
void Test_mainwindow::failedWriteSavesNothing()
{
    QFETCH(bool, statisticsFile);
    QFETCH(bool, readerElsewhere);
    for (const QString& tag : {u"a"_s, u"b"_s, u"c"_s}) {
        QVERIFY(m_store->addResource(tag, resource(tag.toUpper())));
        QVERIFY(m_store->addStatistics(tag, u"2025-03-02"_s));
    }
    QStringList shown;
    // Takes the messages that would open an error window, so that they can be counted and no
    // window waits for a user.
    MyLog::setErrorWindowHandler([&shown](const QString& message) { shown.append(message); });
    // Puts the default back however the test is left. The handler refers to a local list, which
    // must not be used after the test.
    const auto restore = qScopeGuard([] { MyLog::setErrorWindowHandler({}); });
    open();
    select({0, 2});
    // The resource cells as they were, to compare with what the list shows after the command that
    // failed.
    const QStringList cellsBefore = {cell(0, 1), cell(1, 1), cell(2, 1)};

    Database& held = statisticsFile ? m_store->app().DBResourcesStats : m_store->app().DBResources;
    // A connection of its own to the same file, as another program would have it. It is opened
    // only in the cases with a reader.
    Database reader(held.file(), StoreFixture::builtInKey());
    // The statistics are written through the resource connection: a trigger refuses them.
    const QString refuse = u"CREATE TRIGGER refuse BEFORE DELETE ON Statistics BEGIN SELECT "
                           "RAISE(ABORT, 'disk is full'); END"_s;
    if (readerElsewhere) {
        // The select makes the transaction really read the file; until the rollback the connection
        // holds on to what it has read, and a writer cannot finish.
        QVERIFY(reader.connect());
        QVERIFY(reader.beginTransaction());
        QVERIFY(reader.select(u"SELECT count(*) FROM sqlite_master"_s));
    } else {
        // query_only makes SQLite refuse each write on that connection; for the statistics the
        // trigger breaks off the delete.
        QVERIFY(held.execute(statisticsFile ? refuse : u"PRAGMA query_only = ON"_s));
    }
    answerQuestion(u"BBAction1"_s, nullptr);
    toolbar()->item(u"TIResourceDelete"_s)->trigger();
    // Ends the reader's transaction, so that the second attempt at the end can write.
    reader.rollback();
    if (!readerElsewhere)
        QVERIFY(
            held.execute(statisticsFile ? u"DROP TRIGGER refuse"_s : u"PRAGMA query_only = OFF"_s));

    // All three resources and all their statistics are still there: the part that could have been
    // written was taken back with the other.
    QCOMPARE(column(u"Label"_s), QStringList({u"a=A"_s, u"b=B"_s, u"c=C"_s}));
    QCOMPARE(resourcesWithStatistics(), QStringList({u"a"_s, u"b"_s, u"c"_s}));
    // One message for the whole command, although two resources were selected.
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(
                 u"GlobalFunctions.DeleteSelectedResources: the changes were not saved... "_s),
             qPrintable(shown.first()));
    QCOMPARE(QStringList({cell(0, 1), cell(1, 1), cell(2, 1)}), cellsBefore);
    // The selection survives the failure, so the user can give the command again without choosing
    // anew.
    QCOMPARE(selectedTags(), QStringList({u"a"_s, u"c"_s}));
    // Once the file can be written again, the same command goes through.
    answerQuestion(u"BBAction1"_s, nullptr);
    toolbar()->item(u"TIResourceDelete"_s)->trigger();
    // The second attempt deletes both selected resources and adds no message to the one from
    // before.
    QCOMPARE(column(u"Label"_s), QStringList({u"b=B"_s}));
    QCOMPARE(shown.size(), 1);
}

// Three of four resources are selected; "d" shows what must stay untouched. The text of what is
// being done has two places to fill, the number done and the number of all.
void Test_mainwindow::commandInStepsKeepsTheWindowAnswering_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("doing");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("statistics");

    const QStringList allStatistics = {u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("delete") << u"TIResourceDelete"_s << WMain::SayDeleting() << u"StatusFlag"_s
                            << QStringList{u"d=TRUE"_s} << QStringList{u"d"_s};
    QTest::newRow("pause or resume")
        << u"TIResourcePause"_s << WMain::SaySwitching() << u"StatusFlag"_s
        << QStringList{u"a=FALSE"_s, u"b=TRUE"_s, u"c=FALSE"_s, u"d=TRUE"_s} << allStatistics;
    QTest::newRow("reset") << u"TIResourceReset"_s << WMain::SayResetting()
                           << u"ConsecutiveFailedChecks"_s
                           << QStringList{u"a="_s, u"b="_s, u"c="_s, u"d=4"_s}
                           << QStringList{u"d"_s};
    QTest::newRow("check now") << u"TIResourceCheckNow"_s << WMain::SayRequestingChecks()
                               << u"StatusFlag"_s
                               << QStringList{u"a=TRUE_DONEXT"_s, u"b=FALSE_DONEXT"_s,
                                              u"c=TRUE_DONEXT"_s, u"d=TRUE"_s}
                               << allStatistics;
}

// A command on more resources than a turn of the event loop does goes on in later turns, whole
// resources at a time: meanwhile the window says what it does and how far it has come, and
// offers no command. It ends as a command done at once does.
void Test_mainwindow::commandInStepsKeepsTheWindowAnswering()
{
    QFETCH(QString, item);
    QFETCH(QString, doing);
    QFETCH(QString, field);
    QFETCH(QStringList, values);
    QFETCH(QStringList, statistics);
    addCommandResources(QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    open();
    select({0, 1, 2});
    // A step does one resource.
    GlobalFunctions::setCommandStepForTests(0);
    answerQuestion(u"BBAction1"_s, nullptr);
    // The first resource is done before trigger() returns and the others wait for the event loop,
    // which makes the state in between visible to the checks that follow.
    toolbar()->item(item)->trigger();

    auto* bar = m_window->findChild<MyStaticBasisTools::MyProgressBar*>(u"PBCommandStatus"_s);
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    // The bar moves by its values: no timer wakes the program for it.
    QVERIFY(!bar->timerHeartbeat()->isActive());
    // One of three resources done: 100 / 3 without the fraction is 33.
    QCOMPARE(bar->value(), 33);
    QCOMPARE(labelText(m_window, u"LInfoMessages"_s), doing.arg(1).arg(3));
    QVERIFY(GlobalFunctions::CommandInProgress());
    // With three rows selected most of these items would be on; a running command turns them all
    // off, adding included.
    for (QAction* action : toolbar()->items()) {
        if (action->objectName().startsWith(u"TIResource"_s))
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
    }
    // The menu is closed as a whole, by the action that opens it, not entry by entry.
    QVERIFY(!MenuBarMain::instance()
                 ->menu(MenuBarMain::Menu::ResourcesMenu)
                 ->menuAction()
                 ->isEnabled());
    QVERIFY(!m_window->findChild<QPushButton*>(u"BBPreferences"_s)->isEnabled());
    // Neither the list's keys nor a hint take the line.
    int asked = 0;
    // Should a question come after all, it is cancelled and counted and does not hold up the test.
    whenShown<WGenericTwoButtonDialogue>([&asked](QWidget* window) {
        ++asked;
        click(window, u"BBAction2"_s);
    });
    focusList();
    QTest::keyClick(list(), Qt::Key_Delete);
    // The command function is called directly too, past all disabled controls: it must refuse by
    // itself while a command runs.
    GlobalFunctions::DeleteSelectedResources();
    QCOMPARE(asked, 0);
    // No question came, so the prepared answer is still waiting and is dropped before the event
    // loop runs on.
    ModalSeam::clear();

    // The remaining steps are done in the turns of the event loop that this wait gives them.
    QTRY_VERIFY(!GlobalFunctions::CommandInProgress());
    QVERIFY(!bar->isVisible());
    QVERIFY(!bar->timerHeartbeat()->isActive());
    QCOMPARE(labelText(m_window, u"LInfoMessages"_s), QString());
    QCOMPARE(column(field), values);
    QCOMPARE(resourcesWithStatistics(), statistics);
    QCOMPARE(list()->model()->rowCount(), static_cast<int>(values.size()));
    QVERIFY(
        MenuBarMain::instance()->menu(MenuBarMain::Menu::ResourcesMenu)->menuAction()->isEnabled());
    QVERIFY(toolbar()->item(u"TIResourceAdd"_s)->isEnabled());
    QVERIFY(m_window->findChild<QPushButton*>(u"BBPreferences"_s)->isEnabled());
    // A message with these words is written when a command stops early; after a complete run there
    // must be none.
    QVERIFY(logged().filter(u"ended by"_s).isEmpty());
}

// A quit ends the command after the step done: the resources that step did are done whole, the
// others are left as they were, and the log says how far it came.
void Test_mainwindow::quitEndsACommandInStepsBetweenTwoSteps()
{
    for (const QString& tag : {u"a"_s, u"b"_s, u"c"_s, u"d"_s}) {
        QVERIFY(m_store->addResource(tag, resource(tag.toUpper())));
        QVERIFY(m_store->addStatistics(tag, u"2025-03-02"_s));
        // Two days for each resource, so that a resource deleted by halves would leave one of its
        // two records behind.
        QVERIFY(m_store->addStatistics(tag, u"2025-03-03"_s));
    }
    open();
    select({0, 1, 2});
    GlobalFunctions::setCommandStepForTests(0);
    answerQuestion(u"BBAction1"_s, nullptr);
    toolbar()->item(u"TIResourceDelete"_s)->trigger();
    // The first resource is gone by now and two are still to do.
    QVERIFY(GlobalFunctions::CommandInProgress());

    QuitRequest::request();
    // With the quit requested, the window closes without asking although the command has not
    // ended.
    QVERIFY(m_window->close());
    // Gives any step still scheduled the chance to run. It must not do another resource.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();

    QVERIFY(!GlobalFunctions::CommandInProgress());
    QCOMPARE(column(u"Label"_s), QStringList({u"b=B"_s, u"c=C"_s, u"d=D"_s}));
    // A record's key is made of the day and the resource. Both days of "a" are gone and the six
    // records of the others are complete, so the one step did its resource whole.
    QCOMPARE(StoreFixture::rows(m_store->app().DBResourcesStats,
                                u"SELECT RecordID FROM Statistics ORDER BY RecordID"_s),
             (QList<QStringList>{{u"2025-03-02|b"_s},
                                 {u"2025-03-02|c"_s},
                                 {u"2025-03-02|d"_s},
                                 {u"2025-03-03|b"_s},
                                 {u"2025-03-03|c"_s},
                                 {u"2025-03-03|d"_s}}));
    QCOMPARE(logged().filter(u"ended by"_s),
             QStringList{u"GlobalFunctions.DeleteSelectedResources: ended by the quit after 1 of "
                         "3 resources; the others are left as they were."_s});
}

void Test_mainwindow::commandInStepsWaitsForTheWorkspace_data()
{
    QTest::addColumn<bool>("reopened");
    QTest::newRow("files held, then given back") << false;
    QTest::newRow("files opened anew meanwhile") << true;
}

// A restore or a password change holds the workspace files (monitoring stands still): the steps
// wait meanwhile. Files opened anew may no longer hold what the user was asked about: the
// command ends there.
void Test_mainwindow::commandInStepsWaitsForTheWorkspace()
{
    QFETCH(bool, reopened);
    for (const QString& tag : {u"a"_s, u"b"_s, u"c"_s, u"d"_s}) {
        QVERIFY(m_store->addResource(tag, resource(tag.toUpper())));
        QVERIFY(m_store->addStatistics(tag, u"2025-03-02"_s));
    }
    open();
    select({0, 1, 2});
    GlobalFunctions::setCommandStepForTests(0);
    answerQuestion(u"BBAction1"_s, nullptr);
    {
        // Holds monitoring still until the end of the block, as a restore or a password change
        // does.
        const MonitoringPause pause;
        toolbar()->item(u"TIResourceDelete"_s)->trigger();
        // The first resource was done by trigger() itself; in these turns the next step has to
        // wait, so "b" and "c" are still stored.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(column(u"Label"_s), QStringList({u"b=B"_s, u"c=C"_s, u"d=D"_s}));
        if (reopened) {
            Database& resources = m_store->app().DBResources;
            // Closing and connecting opens the same file anew. The data are the same here, yet the
            // command cannot know that and must not go on.
            resources.close();
            QVERIFY(resources.connect());
        }
    }

    // The pause ended with the block, so the command now either goes on to its end or finds the
    // files reopened and stops.
    QTRY_VERIFY(!GlobalFunctions::CommandInProgress());
    if (reopened) {
        QCOMPARE(column(u"Label"_s), QStringList({u"b=B"_s, u"c=C"_s, u"d=D"_s}));
        QCOMPARE(logged().filter(u"ended by"_s),
                 QStringList{u"GlobalFunctions.DeleteSelectedResources: ended by the workspace "
                             "files opened anew after 1 of 3 resources; the others are left as "
                             "they were."_s});
    } else {
        // Without a reopening the waiting steps are made up for: all three selected resources are
        // gone in the end.
        QCOMPARE(column(u"Label"_s), QStringList({u"d=D"_s}));
        QVERIFY(logged().filter(u"ended by"_s).isEmpty());
    }
}

// Selected rows, the change made in the database and the keys selected after the refresh, from the
// top of the list down.
void Test_mainwindow::selectionFollowsResources_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("selectedAfter");

    QTest::newRow("deleted rows take their selection along")
        << QList<int>{1, 3} << u"DELETE FROM Resources WHERE IDTag IN ('b','d')"_s << QStringList{};
    // Row 2 holds "c"; when "a" goes, "c" moves up to row 1 and the selection has to move with it.
    QTest::newRow("a row above goes")
        << QList<int>{2} << u"DELETE FROM Resources WHERE IDTag = 'a'"_s << QStringList{u"c"_s};
    // The added resource comes after the last row, which is the selected one; the selection must
    // not spread to it.
    QTest::newRow("a new row is not selected")
        << QList<int>{4}
        << u"INSERT INTO Resources (IDTag, Label, StatusFlag) VALUES ('f', 'F', 'TRUE')"_s
        << QStringList{u"e"_s};
    QTest::newRow("a changed row stays selected")
        << QList<int>{0, 4} << u"UPDATE Resources SET StatusFlag = 'FALSE' WHERE IDTag = 'a'"_s
        << QStringList{u"a"_s, u"e"_s};
    // Deleted and added again, "a" moves from the top to the end. Both stay selected, and "c" now
    // comes first.
    QTest::newRow("a new order keeps the resources selected")
        << QList<int>{0, 2}
        << u"DELETE FROM Resources WHERE IDTag = 'a'; INSERT INTO Resources (IDTag, Label) "
           "VALUES ('a', 'A')"_s
        << QStringList{u"c"_s, u"a"_s};
}

void Test_mainwindow::selectionFollowsResources()
{
    QFETCH(QList<int>, selected);
    QFETCH(QString, change);
    QFETCH(QStringList, selectedAfter);
    addResources({u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s});
    open();
    select(selected);
    // The table writes two statements with a semicolon and a space between them; they are executed
    // one at a time. No single statement may contain that pair itself.
    for (const QString& statement : change.split(u"; "_s))
        QVERIFY(m_store->app().DBResources.execute(statement));
    m_window->RefreshWMainAllResources();
    QCOMPARE(selectedTags(), selectedAfter);
}

void Test_mainwindow::scrollPositionKeptAcrossRefresh()
{
    // Far more rows than fit into the height of 200 set below, so that there is room to scroll.
    for (int i = 0; i < 300; ++i)
        QVERIFY(m_store->addResource(u"r%1"_s.arg(i), resource(u"R%1"_s.arg(i))));
    open();
    list()->resize(600, 200);
    QScrollBar* bar = list()->verticalScrollBar();
    // Makes sure that the middle position set next is a real one; with little to scroll the test
    // would prove nothing.
    QVERIFY(bar->maximum() > 100);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    select({150}, 150);
    // One row changes in the middle and the last one goes, so the refresh has to handle both kinds
    // of change without jumping.
    QVERIFY(m_store->app().DBResources.execute(
        u"UPDATE Resources SET ConsecutiveFailedChecks = '0' WHERE IDTag = 'r150'"_s));
    QVERIFY(m_store->app().DBResources.execute(u"DELETE FROM Resources WHERE IDTag = 'r299'"_s));
    m_window->RefreshWMainAllResources();
    // Shows that the refresh really took the change in; an unchanged position would mean little
    // otherwise.
    QCOMPARE(cell(150, 0), u"✔ Online"_s);
    QCOMPARE(bar->value(), scrolled);
    QCOMPARE(selectedTags(), QStringList{u"r150"_s});
    QCOMPARE(m_window->ListIndex(), 150);
}

// After a burst (every check started at once) the interface tick works out a share of the
// changed rows and stays flagged until the list has caught up; the user's own command shows
// every change at once.
void Test_mainwindow::burstOfChangesCatchesUpOverTicks()
{
    // 100 rows more than one tick works out, so that the list needs exactly two ticks to catch up.
    const int count = int(ResourceListReader::kChangedRowsPerRead) + 100;
    // Numbers are filled up with zeros to four digits, so row 7 gets the key "r0007".
    for (int i = 0; i < count; ++i)
        QVERIFY(m_store->addResource(u"r%1"_s.arg(i, 4, 10, QLatin1Char('0')),
                                     resource(u"R%1"_s.arg(i))));
    open();
    const QString before = cell(count - 1, 0);
    // Changes each row in one statement by turning the failure count from empty to "0" or back, so
    // a second burst restores the first texts. The flag is set as a change reported to the window
    // would set it.
    const auto burst = [this] {
        QVERIFY(m_store->app().DBResources.execute(
            u"UPDATE Resources SET ConsecutiveFailedChecks = CASE WHEN "
            "ConsecutiveFailedChecks = '0' THEN '' ELSE '0' END"_s));
        m_window->setResourcesChanged(true);
    };
    burst();
    m_window->refreshResourcesInStep();
    // One share is done and 100 rows are left, so the flag has to stay for the next tick; the last
    // row still shows its old text.
    QVERIFY(m_window->resourcesChanged());
    QCOMPARE(cell(count - 1, 0), before);
    m_window->refreshResourcesInStep();
    QVERIFY(!m_window->resourcesChanged());
    const QString after = cell(count - 1, 0);
    QVERIFY(after != before);
    // The first row was done in the first tick and the last in the second; both now show the same
    // new state.
    QCOMPARE(cell(0, 0), after);

    burst();
    // The refresh of a user's command has no share: a single call brings the first and the last
    // row up to date.
    m_window->RefreshWMainAllResources();
    QVERIFY(!m_window->resourcesChanged());
    QCOMPARE(cell(0, 0), before);
    QCOMPARE(cell(count - 1, 0), before);
}

void Test_mainwindow::failedRefreshKeepsRowsAndReportsOnce()
{
    addResources({u"A"_s, u"B"_s});
    open();
    Database& db = m_store->app().DBResources;
    // With the connection closed each read fails, while the rows shown are still in the model.
    db.close();
    // Cleared beforehand, so that the check further down sees that the failed refresh itself sets
    // it.
    m_window->setResourcesChanged(false);
    m_window->RefreshWMainAllResources();
    // The second failure in a row must not write a second message; at one refresh a second the log
    // would soon hold little else.
    m_window->RefreshWMainAllResources();
    QCOMPARE(list()->model()->rowCount(), 2);
    // The flag stays set after a failure, so the refresh is tried again later.
    QVERIFY(m_window->resourcesChanged());
    const QStringList messages = logged();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().startsWith(
        u"GlobalFunctions.RefreshWMainAllResources: DB engine error... "_s));

    QVERIFY(db.connect());
    QVERIFY(db.execute(u"DELETE FROM Resources WHERE IDTag = 'a'"_s));
    // A refresh that succeeds takes over the change, clears the flag and ends the run of failures.
    m_window->RefreshWMainAllResources();
    QCOMPARE(list()->model()->rowCount(), 1);
    QVERIFY(!m_window->resourcesChanged());
    // A new run of failures is reported again.
    db.close();
    m_window->RefreshWMainAllResources();
    QCOMPARE(logged().size(), 2);
    // Leaves the connection open, as it was when the test began, for the window and the store that
    // are still to be taken down.
    QVERIFY(db.connect());
}

// A read that fails on an open connection ends its read transaction; the report still gives
// the engine's reason.
void Test_mainwindow::failedReadReportsTheEngineError()
{
    addResources({u"A"_s, u"B"_s});
    open();
    Database& db = m_store->app().DBResources;
    // A changed row is read again, from a table that is not there.
    QVERIFY(db.execute(u"UPDATE Resources SET Label = 'C' WHERE IDTag = 'a'"_s));
    QVERIFY(db.execute(u"ALTER TABLE Resources RENAME TO Gone"_s));
    m_window->RefreshWMainAllResources();
    // The name is put back before anything is compared, so that a failing comparison does not
    // leave the store without its table.
    QVERIFY(db.execute(u"ALTER TABLE Gone RENAME TO Resources"_s));
    QCOMPARE(list()->model()->rowCount(), 2);
    const QStringList messages = logged();
    QCOMPARE(messages.size(), 1);
    // The reason in SQLite's own words. It has to be noted before the transaction is ended, since
    // a later statement on the connection replaces the last error.
    QVERIFY2(messages.first().contains(u"no such table: Resources"_s),
             qPrintable(messages.first()));
    // A transaction left open here would keep its hold on the file and stand in the way of the
    // next one.
    QVERIFY(!db.inTransaction());
}

void Test_mainwindow::checkStartedMark()
{
    addResources({u"A"_s, u"B"_s});
    open();
    m_window->RefreshWMainCheckStarted(u"b"_s);
    // A resource that is not in the list: the call must pass without effect on the rows that are.
    m_window->RefreshWMainCheckStarted(u"zz"_s);
    QCOMPARE(cell(0, 3), u"-"_s);
    QCOMPARE(cell(1, 3), u"Check in progress..."_s);
    // The mark belongs to the last column alone; the status stays as it was.
    QCOMPARE(cell(1, 0), u"✔ Unknown"_s);
}

// A drain out of time leaves the older start line for the next slice; the list has shown the
// result in between and must go on showing it.
void Test_mainwindow::startMarkAfterItsResultLeavesTheResult()
{
    addResources({u"A"_s, u"B"_s});
    open();
    // The start is posted before the result, as a check does it. With no time to spend, the first
    // drain handles the result and leaves the start in the queue.
    CheckOutput::postStarted(u"b"_s);
    CheckOutput::postResult(u"b"_s, 0, 12);
    GlobalFunctions::ProcessCheckOutputQueue(0);
    // Brings the stored result into the list, so that there is something the late start mark could
    // cover.
    m_window->refreshResourcesInStep();
    const QString result = cell(1, 3);
    QVERIFY(result != SayProject::CheckRunning());
    // The second drain takes the start line that was left; the queue is empty afterwards, and the
    // cell must still read as before.
    GlobalFunctions::ProcessCheckOutputQueue(0);
    QVERIFY(m_store->app().CheckOutputQueue.isEmpty());
    QCOMPARE(cell(1, 3), result);
}

void Test_mainwindow::quitQuestion_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("quits");

    QTest::newRow("close box, quit") << true << u"BBQuit"_s << true;
    QTest::newRow("close box, cancel") << true << u"BBCancel"_s << false;
    QTest::newRow("quit button, quit") << false << u"BBQuit"_s << true;
    QTest::newRow("quit button, cancel") << false << u"BBCancel"_s << false;
}

void Test_mainwindow::quitQuestion()
{
    QFETCH(bool, closeBox);
    QFETCH(QString, button);
    QFETCH(bool, quits);
    open();
    int asked = 0;
    // Prepared before the window is closed, because the question is answered inside that call.
    whenShown<WAppQuitConfirmation>([&](QWidget* window) {
        ++asked;
        click(window, button);
    });
    int quitRequests = 0;
    // Stands in for the application's own way of ending, so that going ahead does not end the test
    // program; it counts the requests.
    QuitRequest::setHandler([&quitRequests] { ++quitRequests; });
    if (closeBox)
        m_window->close();
    else
        click(m_window, u"BBQuit"_s);
    // Taken out before the comparisons, since it refers to a local variable and a failing
    // comparison leaves the test at once.
    QuitRequest::setHandler({});
    QCOMPARE(asked, 1);
    QCOMPARE(QuitRequest::isQuitting(), quits);
    // One request when the user goes ahead and none when he cancels; the button and the close box
    // lead to the same question.
    QCOMPARE(quitRequests, quits ? 1 : 0);
    // The window stays until the application closes it; then it closes without asking.
    QVERIFY(m_window->isVisible());
    if (quits) {
        // The quit has been decided, so a second close goes through and the count of questions
        // stays at 1.
        QVERIFY(m_window->close());
        QCOMPARE(asked, 1);
    }
}

void Test_mainwindow::minimisedWhenNotToBeShown_data()
{
    QTest::addColumn<bool>("visible");
    QTest::newRow("shown") << true;
    QTest::newRow("minimised") << false;
}

void Test_mainwindow::minimisedWhenNotToBeShown()
{
    QFETCH(bool, visible);
    // Set before open(), since the window takes this setting into account when it starts.
    Config::set(ConfigKey::MainWindowVisibility, visible);
    open();
    // The window is shown first and minimised, if at all, when this timer fires once; the test
    // waits for it and looks at the state afterwards.
    auto* timer = m_window->findChild<QTimer*>(u"TimerSetWMainVisibility"_s);
    QVERIFY(timer && timer->isSingleShot());
    QSignalSpy fired(timer, &QTimer::timeout);
    QVERIFY(fired.wait(10000));
    QCOMPARE(m_window->isMinimized(), !visible);
}

void Test_mainwindow::noStatisticsNote()
{
    addResources({u"A"_s, u"B"_s, u"C"_s});
    // Only "b" has a recorded day, so of the three selected resources two have nothing to show.
    QVERIFY(m_store->addStatistics(u"b"_s, u"2025-03-02"_s));
    open();
    select({0, 1, 2});
    QStringList notes;
    // Two notes are expected, for "a" and for "c", and each prepared answer serves one window.
    for (int i = 0; i < 2; ++i) {
        whenShown<WGenericOneButtonDialogue>([&notes](QWidget* window) {
            notes.append(labelText(window, u"LHeadline"_s) + u" | "_s +
                         labelText(window, u"LMessage"_s));
            click(window, u"BBAction"_s);
        });
    }
    toolbar()->item(u"TIResourceStats"_s)->trigger();
    const QString note = SayProject::WindowNotificationNoDataHeadline() + u" | "_s +
                         SayProject::WindowNotificationNoStatisticsFoundMessage();
    QCOMPARE(notes, QStringList({note, note}));
    // The one resource with recorded days got its window; the others closed theirs.
    QList<QWidget*> statistics;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<WStatisticsMain*>(window) && window->isVisible())
            statistics.append(window);
    }
    QCOMPARE(statistics.size(), 1);
    // Missing statistics are told to the user and are no matter for the log.
    QVERIFY(logged().isEmpty());
    statistics.first()->close();
}

void Test_mainwindow::activityViewTakesNewLinesOnTop()
{
    open();
    auto* view = m_window->findChild<QPlainTextEdit*>(u"TAOverallStats"_s);
    auto* refresh = m_window->findChild<QTimer*>(u"TimerAutoRefreshUserInterface"_s);
    // open() stopped this timer, and it is the one that carries new lines from the window's store
    // into the view.
    refresh->start();
    QTRY_COMPARE(view->toPlainText(), m_window->activityText());
    for (int i = 0; i < 200; ++i)
        m_window->appendActivityLine(u"line %1"_s.arg(i));
    // Lines wait in a list of their own until the next tick; when it is empty the view has them
    // all.
    QTRY_VERIFY(m_window->pendingActivity().isEmpty());
    QCOMPARE(view->toPlainText(), m_window->activityText());
    // Made small so that 200 lines do not fit, which gives the scroll bar a range to stand in the
    // middle of.
    view->resize(400, 100);
    QScrollBar* bar = view->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum() / 2);
    // The text of the line at the upper left corner of the view, found by position, so it changes
    // as soon as the content moves under the eye.
    const auto topLine = [view] { return view->cursorForPosition(QPoint(2, 2)).block().text(); };
    const QString reading = topLine();
    m_window->appendActivityLine(u"newest"_s);
    m_window->appendActivityLine(u"newer still"_s);
    QTRY_VERIFY(m_window->pendingActivity().isEmpty());
    // The line added last stands first, with the mark for information put before it.
    QCOMPARE(view->toPlainText().section(u'\n', 0, 0), u"[INFO  ] newer still"_s);
    QCOMPARE(view->toPlainText(), m_window->activityText());
    // The line the user was reading stays where it was.
    QCOMPARE(topLine(), reading);
    // At the top the rule is the other way round: the view does not hold on to the old first line
    // but shows the new one.
    bar->setValue(0);
    m_window->appendActivityLine(u"on top"_s);
    QTRY_VERIFY(m_window->pendingActivity().isEmpty());
    QCOMPARE(topLine(), u"[INFO  ] on top"_s);

    // Past its limit the text is cut at the end, in the view as in the window.
    m_window->setActivityText(QString(600000, QLatin1Char('x')) + u"\nlast"_s);
    m_window->appendActivityLine(u"after the cut"_s);
    QTRY_VERIFY(m_window->pendingActivity().isEmpty());
    // The old text is cut to 512000 characters before the new line goes on top, so the whole is
    // longer than the limit by the 23 characters of that line and its end.
    QCOMPARE(m_window->activityText(),
             u"[INFO  ] after the cut\n"_s + QString(512000, QLatin1Char('x')));
    QCOMPARE(view->toPlainText(), m_window->activityText());
}

// A screen reader that follows the activity view hears the lines each update puts on top and
// how much was cut at the end, never the whole view again, however full the view is: its cost
// then grows with what was added, not with what the view holds. What it shows stays as it
// was: the line being read stays in place, and at the top the newest line shows.
void Test_mainwindow::activityViewTellsOnlyWhatChanged()
{
    open();
    auto* view = m_window->findChild<QPlainTextEdit*>(u"TAOverallStats"_s);
    view->resize(400, 100);
    QScrollBar* bar = view->verticalScrollBar();
    const auto topLine = [view] { return view->cursorForPosition(QPoint(2, 2)).block().text(); };
    const qsizetype limit = MonitoringEngine::kActivityViewLimit;
    QString full;
    // Fills the view with numbered lines until it is at least 1000 characters past the limit; the
    // lines differ, so that a shift by one line is noticed.
    for (int i = 0; full.size() < limit + 1000; ++i)
        full += u"[OKAY  ] 2025-03-03 10:00:00... R%1 \u2192 \u2714 Online (12 ms)\n"_s.arg(
            i, 5, 10, QLatin1Char('0'));
    m_window->setActivityText(full);
    // Reading somewhere in the middle, away from both ends where text is added and cut.
    bar->setValue(bar->maximum() / 2);
    const QString reading = topLine();
    AnnouncementLog log;
    // Forty updates of one to four lines in turn, since update % 4 gives 0 to 3 and the loop below
    // runs once more than that.
    for (int update = 0; update < 40; ++update) {
        QString lines;
        for (int i = 0; i <= update % 4; ++i)
            lines += u"[ERROR ] 2025-03-03 10:%1:%2... R%3 \u2192 \u2718 Offline\n"_s
                         .arg(update, 2, 10, QLatin1Char('0'))
                         .arg(i, 2, 10, QLatin1Char('0'))
                         .arg(update * 7 + i);
        // What has to go at the end: the old text is cut to the limit before the lines are put on
        // top. From the second update on, this is the length of the lines added by the one before.
        const qsizetype cut = m_window->activityText().size() - limit;
        m_window->prependActivityText(lines, limit);
        QString inserted;
        qsizetype removed = 0;
        // One update may be told in several pieces. Each is checked by itself and their sums are
        // compared after the loop.
        for (const AnnouncementLog::Announcement& told : log.take()) {
            if (told.object != view ||
                (told.type != QAccessible::TextInserted && told.type != QAccessible::TextRemoved &&
                 told.type != QAccessible::TextUpdated))
                continue;
            // No single piece may hold more than was added; the whole view told anew would be
            // about as long as the limit.
            QVERIFY2(told.inserted.size() <= lines.size(),
                     qPrintable(u"update %1 told %2 characters put in for %3 added"_s.arg(
                         QString::number(update), QString::number(told.inserted.size()),
                         QString::number(lines.size()))));
            QVERIFY2(
                told.removed <= cut,
                qPrintable(u"update %1 told %2 characters taken out for %3 cut"_s.arg(
                    QString::number(update), QString::number(told.removed), QString::number(cut))));
            // New text may be told at the very beginning of the view and nowhere else.
            if (!told.inserted.isEmpty())
                QCOMPARE(told.position, 0);
            inserted += told.inserted;
            removed += told.removed;
        }
        // The toolkit tells line ends as paragraph separators, as its text interface reads them.
        QCOMPARE(inserted.replace(QChar::ParagraphSeparator, QLatin1Char('\n')), lines);
        // The pieces taken out must add up to the cut exactly, or a reader would lose its place in
        // the text.
        QCOMPARE(removed, cut);
        QCOMPARE(topLine(), reading);
    }
    QCOMPARE(view->toPlainText(), m_window->activityText());
    bar->setValue(0);
    m_window->prependActivityText(u"[INFO  ] on top\n"_s, limit);
    QCOMPARE(topLine(), u"[INFO  ] on top"_s);
    QCOMPARE(view->toPlainText(), m_window->activityText());
}

void Test_mainwindow::activityScrollBarRepaintsOnlyWhenItChanges()
{
    open();
    // Widgets of a window that is not yet exposed are not painted, and the counts below would stay
    // at 0.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto* view = m_window->findChild<QPlainTextEdit*>(u"TAOverallStats"_s);
    auto* refresh = m_window->findChild<QTimer*>(u"TimerAutoRefreshUserInterface"_s);
    QScrollBar* bar = view->verticalScrollBar();
    // Two counters, one for the scroll bar and one for the text area, because the point is that
    // the second is painted while the first is not.
    auto* barPaints = new PaintCount(bar);
    auto* textPaints = new PaintCount(view->viewport());
    // Adds a line and lets the timer run just until the line is in the view. The update request is
    // then sent by hand, so the painting is done before the counters are read.
    const auto shown = [&](const QString& line) {
        m_window->appendActivityLine(line);
        refresh->start();
        QTRY_VERIFY(m_window->pendingActivity().isEmpty());
        refresh->stop();
        QCoreApplication::sendPostedEvents(m_window, QEvent::UpdateRequest);
    };
    for (int i = 0; i < 200; ++i)
        m_window->appendActivityLine(u"line %1"_s.arg(i));
    // After 200 lines the view is long enough for the handle to have reached its smallest size;
    // this round also does the painting that all those lines cause.
    shown(u"line 200"_s);
    // Empties both counters, so that what follows is counted by itself.
    barPaints->take();
    textPaints->take();

    // Read from the top, the handle is already at its smallest: a new line leaves the bar as
    // it looks, and only the text is painted again (once a second, with every result).
    shown(u"one more"_s);
    // Two lines put in one after the other could be painted twice; one result must cost a single
    // painting of the text.
    QCOMPARE(textPaints->take(), 1);
    QCOMPARE(barPaints->take(), 0);

    // What changes the bar's look still paints it.
    bar->setValue(bar->maximum());
    QCoreApplication::sendPostedEvents(m_window, QEvent::UpdateRequest);
    QCOMPARE(barPaints->take(), 1);
    // A single short line needs no scrolling, so the range goes to 0 and the bar looks different
    // again.
    m_window->setActivityText(u"short"_s);
    QCoreApplication::sendPostedEvents(m_window, QEvent::UpdateRequest);
    QCOMPARE(barPaints->take(), 1);
    QCOMPARE(bar->maximum(), 0);
}

// At rest nothing but the engine's two ticks may wake the program: a timer of a control that is
// not shown (the command bar stays hidden until a long command runs) costs a wakeup per beat.
void Test_mainwindow::restingWindowRunsNoFastTimer()
{
    addResources({u"Web server"_s});
    open();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Waits for timers that run only while the window opens to come to rest; the message names
    // those that are still running.
    QTRY_VERIFY2(runningFastTimers().isEmpty(), qPrintable(runningFastTimers().join(u", "_s)));
}

void Test_mainwindow::openingPosition_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("position");

    // Across, the window stands in the middle: (1920 - 940) / 2 gives 490. Down, the expected 305
    // is below the (1080 - 620) / 2 = 230 of a window centred by its own height.
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << QSize(940, 620) << QPoint(490, 305);
    QTest::newRow("1440 x 900") << QSize(1440, 900) << QSize(940, 620) << QPoint(250, 215);
    // Across, the middle may lie outside: (800 - 940) / 2 gives -70. Down, the top edge stops at
    // 0, so that the title bar stays in reach.
    QTest::newRow("lower than the window") << QSize(800, 600) << QSize(940, 620) << QPoint(-70, 0);
    // The window would end below the area, so it is moved up until its lower edge meets the
    // area's: 640 - 620 gives 20.
    QTest::newRow("would reach below") << QSize(1024, 640) << QSize(940, 620) << QPoint(42, 20);
}

void Test_mainwindow::openingPosition()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QFETCH(QPoint, position);
    const QRect area(QPoint(0, 0), screen);
    // A calculation on sizes alone, so any screen can be tried without a window or a screen of
    // that size.
    QCOMPARE(WMain::openingPosition(WMain::kDesignSize, window, area, area), position);
}

void Test_mainwindow::openingWithoutLinkRecordsOutageStart()
{
    // Set after init() has declared the link as up and before the window opens, since the state is
    // noted during opening.
    NetworkState::setLinkOverride(false);
    open();
    const QVariantMap& exchange = m_store->app().DataExchange;
    QCOMPARE(exchange.value(ExchangeKey::NetworkStatus).toBool(), false);
    // The start of the outage is the fixed time that init() sets.
    QCOMPARE(exchange.value(ExchangeKey::LastNetworkOutageStartDate).toString(),
             u"2025-03-03 10:00:00"_s);
}

void Test_mainwindow::noWindowOnceQuitting()
{
    QuitRequest::request();
    QCOMPARE(WMain::Instance(), nullptr);
    // Withdraws the request at once, so that nothing later in the test run finds the program
    // quitting.
    QuitRequest::reset();
}

void Test_mainwindow::listStaysOnceQuitting()
{
    addResources({u"A"_s, u"B"_s});
    open();
    // The rows are gone from the database but still shown, so any refresh that went through would
    // empty the list.
    QVERIFY(m_store->app().DBResources.execute(u"DELETE FROM Resources"_s));
    QuitRequest::request();
    // Neither the refresh nor the start mark may touch the list now: both rows stay and the last
    // check still shows its dash.
    m_window->RefreshWMainAllResources();
    m_window->RefreshWMainCheckStarted(u"a"_s);
    QCOMPARE(list()->model()->rowCount(), 2);
    QCOMPARE(cell(0, 3), u"-"_s);
}

void Test_mainwindow::layoutFollowsSize_data()
{
    QTest::addColumn<QSize>("content");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");

    // The smallest size of the central area, which the test also checks. Compared with the taller
    // size, the list gets the extra room: 450 wide out of 500 and 890 out of 940, 288 high out of
    // 550 and 388 out of 650.
    const QSize narrow(500, 550);
    const QSize taller(940, 650);
    QTest::newRow("narrowest: list") << narrow << u"LBRecords"_s << QRect(25, 23, 450, 288);
    QTest::newRow("narrowest: preferences")
        << narrow << u"BBPreferences"_s << QRect(25, 506, 200, 22);
    // The button keeps its size and its distance from the right and lower edges: 500 - 335 and 940
    // - 775 are both 165, and 550 - 506 and 650 - 606 are both 44.
    QTest::newRow("narrowest: quit") << narrow << u"BBQuit"_s << QRect(335, 506, 140, 22);
    QTest::newRow("taller: frame") << taller << u"GB1"_s << QRect(10, 10, 920, 630);
    QTest::newRow("taller: list") << taller << u"LBRecords"_s << QRect(25, 23, 890, 388);
    QTest::newRow("taller: hint") << taller << u"LInfoMessages"_s << QRect(30, 416, 885, 20);
    QTest::newRow("taller: log") << taller << u"TAOverallStats"_s << QRect(25, 441, 890, 140);
    QTest::newRow("taller: line") << taller << u"MyLine1"_s << QRect(25, 593, 891, 1);
    QTest::newRow("taller: quit") << taller << u"BBQuit"_s << QRect(775, 606, 140, 22);
}

void Test_mainwindow::layoutFollowsSize()
{
    QFETCH(QSize, content);
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    open();
    auto* area = m_window->findChild<QWidget*>(u"CentralArea"_s);
    QCOMPARE(area->minimumSize(), QSize(500, 550));
    // The area inside the window is resized, not the window, so the frame and the menu bar do not
    // enter the numbers.
    area->resize(content);
    auto* widget = m_window->findChild<QWidget*>(control);
    // The control may sit inside another one, so its corner is mapped to the central area before
    // it is compared.
    QCOMPARE(QRect(widget->mapTo(area, QPoint(0, 0)), widget->size()), geometry);
    // The columns keep their split of the list's width.
    const int width = list()->viewport()->width();
    // Shares of 15 and 33 percent in whole pixels, rounded down: a width of 890 gives 133 and 293.
    QCOMPARE(list()->columnWidth(0), width * 15 / 100);
    QCOMPARE(list()->columnWidth(1), width * 33 / 100);
}

// The class is defined in this source and carries Q_OBJECT, so the generated code included below
// has to come after it; without that code its slots are unknown to Qt and the program does not
// link.
VLM_TEST_MAIN_SHARDED(Test_mainwindow)
#include "tst_mainwindow.moc"
