#include "EditorForm.h"
#include "WindowProbe.h"

#include "app/App.h"
#include "core/QuitRequest.h"
#include "platform/Clock.h"
#include "platform/LocalisedText.h"
#include "platform/MakerSite.h"
#include "platform/NetworkState.h"
#include "support/StoreFixture.h"
#include "support/TestWorkspace.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/dialogs/WAppQuitConfirmation.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/dialogs/WSoftwareErrorMessage.h"
#include "ui/editor/WManageResource.h"
#include "ui/main/ToolbarMain.h"
#include "ui/main/WMain.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/resources/ProjectResources.h"
#include "ui/security/WGetPassword.h"
#include "ui/statistics/WStatisticsMain.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QSet>
#include <QStyleOptionMenuItem>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

using namespace WindowProbe;

namespace {

MenuBarMain* bar()
{
    return MenuBarMain::instance();
}

QAction* item(const QString& name)
{
    QAction* found = bar()->item(name);
    if (!found)
        qFatal("no menu item %s", qPrintable(name));
    return found;
}

const QStringList kSelectionItems = {u"MIResourcesDelete"_s, u"MIResourcesEdit"_s,
                                     u"MIResourcesClone"_s, u"MIResourcesStatusFlagSwitch"_s,
                                     u"MIResourcesReset"_s};

QStringList enabledOf(const QStringList& names)
{
    QStringList enabled;
    for (const QString& name : names) {
        if (item(name)->isEnabled())
            enabled.append(name);
    }
    return enabled;
}

QStringList allItemNames()
{
    QStringList names;
    for (QMenu* menu : bar()->menus()) {
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                names.append(action->objectName());
        }
    }
    return names;
}

// Notes what the style is asked to draw for the separators of a menu.
class SeparatorProbe : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuItem && item && item->menuItemType == QStyleOptionMenuItem::Separator)
            texts.append(item->text);
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    mutable QStringList texts;
};

// A window of the program other than the main window, with its menu bar, in front.
std::unique_ptr<QWidget> otherWindowInFront()
{
    auto window = std::make_unique<QWidget>();
    window->resize(300, 200);
    bar()->install(window.get());
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the other window did not become active");
    return window;
}

} // namespace

class Test_menubar : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> m_workspace;
    QList<QUrl> m_opened;
    bool m_started = false;

    QStringList messages() const { return m_workspace->logMessages(); }
    App* app() { return App::instance(); }

    WMain* startInFront()
    {
        m_started = true;
        app()->Event_Open();
        WMain* main = WMain::Instance();
        main->activateWindow();
        if (!QTest::qWaitForWindowActive(main))
            qWarning("the main window did not become active");
        return main;
    }

    // The main window in front, listing the resources R1 to R<count>, all paused, with the
    // first selected and the list focused. The engine's ticks are stopped: they would check
    // the resources behind the test's back. No command may leave the machine, should one run:
    // no link, no outside address (cleanup() sets both back).
    WMain* startWithResources(int count)
    {
        NetworkState::setLinkOverride(false);
        MakerSite::setAddress(u"http://127.0.0.1:9"_s);
        WMain* main = startInFront();
        for (const char* name : {"TimerThreadPerformChecks", "TimerAutoRefreshUserInterface"})
            main->findChild<QTimer*>(QString::fromLatin1(name))->stop();
        Database& resources = app()->state().DBResources;
        for (int i = 1; i <= count; ++i) {
            const QString tag = u"R"_s + QString::number(i);
            if (!resources.insertRecord(
                    u"Resources"_s,
                    {{u"IDTag"_s, tag}, {u"Label"_s, tag}, {u"StatusFlag"_s, u"FALSE"_s}}))
                qWarning("resource %s not stored", qPrintable(tag));
        }
        main->RefreshWMainAllResources();
        auto* list = main->findChild<QTableView*>(u"LBRecords"_s);
        // The keys go to the main window, whatever an earlier case left in front.
        main->activateWindow();
        if (!QTest::qWaitFor([main] { return QApplication::activeWindow() == main; }))
            qWarning("the main window did not come to the front");
        list->setFocus();
        // Chosen afresh: the window's commands follow a change of the selection.
        list->clearSelection();
        list->selectRow(0);
        return main;
    }

    // "<IDTag>=<StatusFlag>" of every stored resource, in tag order.
    QStringList storedFlags()
    {
        QStringList found;
        for (const QStringList& row :
             StoreFixture::rows(app()->state().DBResources,
                                u"SELECT IDTag, StatusFlag FROM Resources ORDER BY IDTag"_s))
            found.append(row.at(0) + u"="_s + row.at(1));
        return found;
    }

    // The main window or another window of the program, opened over it, in front.
    static QWidget* inFront(WMain* main, const QString& window, std::unique_ptr<EditorForm>& editor)
    {
        QWidget* front = main;
        if (window == u"WStatisticsMain"_s) {
            front = new WStatisticsMain();
            front->setAttribute(Qt::WA_DeleteOnClose);
        } else if (window == u"WManageResource"_s) {
            editor = std::make_unique<EditorForm>();
            front = editor->window();
        } else if (window == u"WManageConfiguration"_s) {
            WindowAccess::showPreferences();
            front = WManageConfiguration::Instance();
        }
        front->show();
        front->activateWindow();
        return front;
    }

    // The accessible objects of the menu and of the items up to the bar that a reader is told
    // of by a focus event in a menu.
    static QList<QAccessibleInterface*> menusAndItems(const AnnouncementLog::Announcement& event)
    {
        QList<QAccessibleInterface*> found;
        QAccessibleInterface* at = QAccessible::queryAccessibleInterface(event.object);
        if (at && event.child >= 0)
            at = at->child(event.child);
        for (; at && !qobject_cast<QMenuBar*>(at->object()); at = at->parent())
            found.append(at);
        return found;
    }

    // What a reader learns of the menus in a walk through them all in the window: F10, then
    // Down and Right four times, and Escape. The accessible objects of the menus and items it
    // is told of, each known by its number, as a reader keeps them.
    static QSet<QAccessible::Id> readerLearnsMenus(QWidget* window)
    {
        QSet<QAccessible::Id> known;
        AnnouncementLog told;
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_F10);
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
        }
        for (const AnnouncementLog::Announcement& event : told.take()) {
            if (event.type == QAccessible::Focus && qobject_cast<QMenu*>(event.object)) {
                for (QAccessibleInterface* seen : menusAndItems(event))
                    known.insert(QAccessible::uniqueId(seen));
            }
        }
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        if (!QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }))
            qWarning("a menu stayed open after Escape");
        return known;
    }

    static QStringList shownWindows()
    {
        QStringList shown;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && !qobject_cast<QMenu*>(window))
                shown.append(window->objectName());
        shown.sort();
        return shown;
    }

private slots:
    void initTestCase() { ProjectResources::setFolder(QStringLiteral(VLM_RESOURCES_DIR)); }

    void init()
    {
        Clock::useSystemClock();
        ModalSeam::clear();
        SystemDialogs::clearSeams();
        m_opened.clear();
        SystemDialogs::setOpenUrlRecorder([this](const QUrl& url) { m_opened.append(url); });
        m_workspace = std::make_unique<TestWorkspace>();
    }

    void cleanup()
    {
        // A started application ends through its quit; the others never ran a start-up.
        if (m_started && !QuitRequest::isQuitting())
            QuitRequest::request();
        m_started = false;
        QCoreApplication::processEvents();
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppState& state = app()->state();
        state.MyInstance.reset();
        for (Database* db : {&state.DBResources, &state.DBResourcesStats, &state.DBSecurity})
            db->close();
        LocalisedText::setTranslation({});
        MakerSite::setAddress(QString());
        NetworkState::setLinkOverride(std::nullopt);
        item(u"MIMyPreferences"_s)->setText(Say1::MenuAdminMyPreferences());
        m_workspace.reset();
    }

    void menusInOrder_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("resources")
            << u"ResourcesMenu"_s << u"Resources"_s
            << QStringList{u"MIResourcesAdd"_s,   u"MIFileSeparator1"_s,
                           u"MIResourcesEdit"_s,  u"MIResourcesClone"_s,
                           u"MIFileSeparator2"_s, u"MIResourcesStatusFlagSwitch"_s,
                           u"MIResourcesReset"_s, u"MIResourcesDelete"_s,
                           u"MIFileSeparator3"_s, u"MIResourcesPrintOverview"_s,
                           u"MIFileSeparator4"_s, u"MIAppQuit"_s};
        QTest::newRow("edit") << u"EditMenu"_s << u"Edit"_s
                              << QStringList{u"EditUndo"_s,     u"MIEditSeparator1"_s,
                                             u"EditCut"_s,      u"EditCopy"_s,
                                             u"EditPaste"_s,    u"MIEditSeparator2"_s,
                                             u"EditSelectAll"_s};
        QTest::newRow("administration") << u"AdminMenu"_s << u"Administration"_s
                                        << QStringList{u"MIMyPreferences"_s, u"MIAdminSeparator1"_s,
                                                       u"MISoftwareHealthReport"_s};
        QTest::newRow("assistance")
            << u"AssistanceMenu"_s << u"Assistance"_s
            << QStringList{u"MIAssistanceAbout"_s, u"MIAssistanceUpdates"_s,
                           u"MIAssistanceSeparator1"_s, u"MIAssistanceDocumentation"_s,
                           u"MIAssistanceWebHelp"_s};
    }

    void menusInOrder()
    {
        QFETCH(QString, menu);
        QFETCH(QString, caption);
        QFETCH(QStringList, items);
        QMenu* found = bar()->menu(menu);
        QVERIFY(found);
        QCOMPARE(found->title(), caption);
        QStringList names;
        for (QAction* action : found->actions()) {
            names.append(action->objectName());
            QCOMPARE(action->isSeparator(), action->objectName().contains(u"Separator"_s));
            QVERIFY(action->isVisible());
        }
        QCOMPARE(names, items);
    }

    // Code reaches menus and items through their enumerators, whose keys are the object names.
    void typedAccessMatchesTheNames()
    {
        const QMetaEnum menus = QMetaEnum::fromType<MenuBarMain::Menu>();
        for (int i = 0; i < menus.keyCount(); ++i) {
            const auto menu = MenuBarMain::Menu(menus.value(i));
            QCOMPARE(bar()->menu(menu), bar()->menu(QString::fromLatin1(menus.key(i))));
            QCOMPARE(bar()->menu(menu)->objectName(), MenuBarMain::nameOf(menu));
        }
        const QMetaEnum items = QMetaEnum::fromType<MenuBarMain::Item>();
        QStringList names;
        for (int i = 0; i < items.keyCount(); ++i) {
            const auto which = MenuBarMain::Item(items.value(i));
            QCOMPARE(bar()->item(which), item(QString::fromLatin1(items.key(i))));
            names.append(MenuBarMain::nameOf(which));
        }
        QCOMPARE(names, allItemNames());
    }

    void menusInEveryWindow()
    {
        QStringList order;
        for (QMenu* menu : bar()->menus())
            order.append(menu->objectName());
        QCOMPARE(order, QStringList({u"ResourcesMenu"_s, u"EditMenu"_s, u"AdminMenu"_s,
                                     u"AssistanceMenu"_s}));
        WMain* main = startInFront();
        const auto other = otherWindowInFront();
        for (QWidget* window : {static_cast<QWidget*>(main), other.get()}) {
            auto* menuBar = window->findChild<QMenuBar*>();
            QVERIFY(menuBar && menuBar->isVisible());
            QList<QAction*> shown;
            for (QMenu* menu : bar()->menus())
                shown.append(menu->menuAction());
            QCOMPARE(menuBar->actions(), shown);
        }
        // A caption changed once shows in every window.
        item(u"MIMyPreferences"_s)->setText(u"✔ "_s + Say1::MenuAdminMyPreferences());
        QCOMPARE(bar()->menu(u"AdminMenu"_s)->actions().first()->text(), u"✔ Preferences..."_s);
        item(u"MIMyPreferences"_s)->setText(Say1::MenuAdminMyPreferences());
    }

    void menusOpenByKeys_data()
    {
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("main window") << true;
        QTest::newRow("another window") << false;
    }

    // F10 opens the first menu of the front window's menu bar; the arrows walk on to the other
    // menus and their items, Return chooses one, Escape closes the menus again.
    void menusOpenByKeys()
    {
        QFETCH(bool, mainWindow);
        WMain* main = startInFront();
        // The preferences mark of the start changes a caption that other cases read.
        const auto unmarked = qScopeGuard(
            [] { item(u"MIMyPreferences"_s)->setText(Say1::MenuAdminMyPreferences()); });
        std::unique_ptr<QWidget> other;
        if (!mainWindow)
            other = otherWindowInFront();
        QWidget* front = mainWindow ? static_cast<QWidget*>(main) : other.get();
        const auto key = [front](Qt::Key pressed) {
            QWidget* to = QApplication::activePopupWidget();
            if (!to)
                to = front->focusWidget() ? front->focusWidget() : front;
            QTest::keyClick(to, pressed);
        };
        const auto shown = [] {
            QWidget* popup = QApplication::activePopupWidget();
            return popup ? popup->objectName() : QString();
        };
        key(Qt::Key_F10);
        QCOMPARE(shown(), u"ResourcesMenu"_s);
        key(Qt::Key_Escape);
        QTRY_COMPARE(shown(), QString());
        key(Qt::Key_F10);
        QStringList walked{shown()};
        for (int i = 0; i < 3; ++i) {
            key(Qt::Key_Right);
            walked.append(shown());
        }
        QCOMPARE(walked, QStringList({u"ResourcesMenu"_s, u"EditMenu"_s, u"AdminMenu"_s,
                                      u"AssistanceMenu"_s}));
        auto* assistance = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!assistance->activeAction())
            key(Qt::Key_Down);
        QCOMPARE(assistance->activeAction(), item(u"MIAssistanceAbout"_s));
        key(Qt::Key_Return);
        QTRY_COMPARE(shown(), QString());
        QWidget* about = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == u"WAboutMe"_s && top->isVisible())
                about = top;
        }
        QVERIFY(about);
    }

    void menuFocusNamesOnlyMenuItems_data()
    {
        QTest::addColumn<bool>("inQuestion"); // in the quit confirmation, else the main window
        QTest::newRow("main window") << false;
        QTest::newRow("question") << true;
    }

    // What a screen reader hears from F10 and Right four times: the titles and items of the
    // front window's own menu bar, placed there, and no other control before Escape gives the
    // keys back.
    void menuFocusNamesOnlyMenuItems()
    {
        QFETCH(bool, inQuestion);
        WMain* main = startInFront();
        const auto unmarked = qScopeGuard(
            [] { item(u"MIMyPreferences"_s)->setText(Say1::MenuAdminMyPreferences()); });
        main->findChild<QTableView*>(u"LBRecords"_s)->setFocus();
        QStringList wrong;
        int titles = 0;
        // Judged while the windows told of still stand.
        const auto judge = [&wrong, &titles](QWidget* front,
                                             const QList<AnnouncementLog::Announcement>& heard) {
            for (const AnnouncementLog::Announcement& told : heard) {
                if (told.type != QAccessible::Focus)
                    continue;
                auto* bar = qobject_cast<QMenuBar*>(told.object);
                if (!bar) {
                    if (!qobject_cast<QMenu*>(told.object))
                        wrong.append(QString::fromLatin1(told.object->metaObject()->className()));
                    continue;
                }
                ++titles;
                if (bar->window() != front) {
                    wrong.append(u"a title of "_s + bar->window()->objectName());
                    continue;
                }
                // The title read is the one in this bar, where this bar shows it.
                QAccessibleInterface* title =
                    QAccessible::queryAccessibleInterface(bar)->child(told.child);
                const QRect shown = bar->actionGeometry(bar->actions().at(told.child));
                if (!title || !title->parent() || title->parent()->object() != bar ||
                    title->rect().topLeft() != bar->mapToGlobal(shown.topLeft()))
                    wrong.append(u"a title placed elsewhere"_s);
            }
        };
        const auto walk = [&judge](QWidget* window) {
            const auto key = [window](Qt::Key pressed) {
                QWidget* to = QApplication::activePopupWidget();
                if (!to)
                    to = window->focusWidget() ? window->focusWidget() : window;
                QTest::keyClick(to, pressed);
            };
            AnnouncementLog told;
            key(Qt::Key_F10);
            for (int i = 0; i < 4; ++i)
                key(Qt::Key_Right);
            judge(window, told.take());
            // Escape once the menu shows, as a person sees it.
            if (QWidget* popup = QApplication::activePopupWidget())
                QVERIFY(QTest::qWaitForWindowExposed(popup));
            key(Qt::Key_Escape);
            QTRY_VERIFY(!QApplication::activePopupWidget());
            QTRY_COMPARE(QGuiApplication::focusWindow(), window->windowHandle());
        };
        if (inQuestion) {
            bool asked = false;
            whenShown<WAppQuitConfirmation>([&](QWidget* question) {
                asked = true;
                if (QTest::qWaitForWindowActive(question))
                    walk(question);
                click(question, u"BBCancel"_s);
            });
            item(u"MIAppQuit"_s)->trigger();
            QVERIFY(asked);
        } else {
            walk(main);
        }
        QCOMPARE(wrong, QStringList());
        QVERIFY(titles >= 1);
    }

    void menuWalkIsReadInItsWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control"); // focused before F10; empty: the toolbar, by F6
        QTest::newRow("main window, list") << u"WMain"_s << u"LBRecords"_s;
        QTest::newRow("main window, toolbar") << u"WMain"_s << QString();
        QTest::newRow("preferences") << u"WManageConfiguration"_s << QString();
        QTest::newRow("editor") << u"WManageResource"_s << u"TFLabel"_s;
        QTest::newRow("statistics") << u"WStatisticsMain"_s << u"LBStatistics"_s;
    }

    // F10, then Down and Right through every menu and Down and Left back: a screen reader hears
    // the menus and their items only, and each is placed, through the accessibility tree, in
    // the window whose menu bar shows it, as a new object: a reader that walked the menus of the
    // main window before keeps what it learnt of those objects, the window they were in.
    void menuWalkIsReadInItsWindow()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        WMain* main = startInFront();
        const auto unmarked = qScopeGuard(
            [] { item(u"MIMyPreferences"_s)->setText(Say1::MenuAdminMyPreferences()); });
        // What a reader learnt of the menus in the main window.
        QSet<QAccessible::Id> known;
        if (window != u"WMain"_s) {
            known = readerLearnsMenus(main);
            QVERIFY(!known.isEmpty());
        }
        // The editor closes without asking about what the test typed.
        std::unique_ptr<EditorForm> editor;
        QWidget* front = inFront(main, window, editor);
        QVERIFY(QTest::qWaitForWindowActive(front));
        const auto to = [front] {
            if (QWidget* popup = QApplication::activePopupWidget())
                return popup;
            return front->focusWidget() ? front->focusWidget() : front;
        };
        if (control.isEmpty() && window == u"WMain"_s) {
            QTest::keyClick(to(), Qt::Key_F6);
            QVERIFY(qobject_cast<ToolbarMain*>(front->focusWidget()) ||
                    qobject_cast<ToolbarMain*>(front->focusWidget()->parentWidget()));
        } else if (!control.isEmpty()) {
            front->findChild<QWidget*>(control)->setFocus();
            QCOMPARE(focusedName(front), control);
        }
        // The window a reader finds by climbing from what it was told of.
        const auto placedIn = [](QAccessibleInterface* told) -> QObject* {
            QAccessibleInterface* at = told;
            while (at && at->parent() && at->parent()->role() != QAccessible::Application)
                at = at->parent();
            return at ? at->object() : nullptr;
        };
        QStringList wrong;
        AnnouncementLog told;
        QTest::keyClick(to(), Qt::Key_F10);
        for (const Qt::Key across : {Qt::Key_Right, Qt::Key_Left}) {
            for (int i = 0; i < 4; ++i) {
                QTest::keyClick(to(), Qt::Key_Down);
                QTest::keyClick(to(), across);
            }
        }
        int heard = 0;
        for (const AnnouncementLog::Announcement& event : told.take()) {
            if (event.type != QAccessible::Focus)
                continue;
            const char* kind = event.object->metaObject()->className();
            if (!qobject_cast<QMenuBar*>(event.object) && !qobject_cast<QMenu*>(event.object)) {
                wrong.append(QString::fromLatin1(kind) + u' ' + event.object->objectName());
                continue;
            }
            ++heard;
            QAccessibleInterface* announced = QAccessible::queryAccessibleInterface(event.object);
            if (announced && event.child >= 0)
                announced = announced->child(event.child);
            for (QAccessibleInterface* seen : menusAndItems(event)) {
                if (known.contains(QAccessible::uniqueId(seen)))
                    wrong.append(seen->text(QAccessible::Name) + u" as known in the main window"_s);
            }
            QObject* placed = placedIn(announced);
            if (placed != front)
                wrong.append(u"%1 %2 placed in %3"_s.arg(
                    QString::fromLatin1(kind),
                    announced ? announced->text(QAccessible::Name) : QString(),
                    placed ? placed->objectName() : u"none"_s));
        }
        // Escape once the menu shows, as a person sees it.
        if (QWidget* popup = QApplication::activePopupWidget())
            QVERIFY(QTest::qWaitForWindowExposed(popup));
        QTest::keyClick(to(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u" | "_s)));
        QVERIFY(heard >= 16);
    }

    void escapeAfterF10GivesTheKeysBack_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::newRow("main window") << u"WMain"_s << u"LBRecords"_s;
        QTest::newRow("statistics") << u"WStatisticsMain"_s << u"LBStatistics"_s;
        QTest::newRow("editor") << u"WManageResource"_s << u"TFLabel"_s;
    }

    // One Escape closes the menu that F10 opened and gives the keyboard back to the control
    // that had it, which a screen reader is told: the next keys go there, and Tab walks on from
    // it.
    void escapeAfterF10GivesTheKeysBack()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        WMain* main = startInFront();
        const auto unmarked = qScopeGuard(
            [] { item(u"MIMyPreferences"_s)->setText(Say1::MenuAdminMyPreferences()); });
        // The editor closes without asking about what the test typed.
        std::unique_ptr<EditorForm> editor;
        QWidget* front = inFront(main, window, editor);
        QVERIFY(QTest::qWaitForWindowActive(front));
        auto* focused = front->findChild<QWidget*>(control);
        QVERIFY(focused);
        focused->setFocus();
        QCOMPARE(focusedName(front), control);
        // Where a person's keys go: the open menu, else the focused control.
        const auto to = [front] {
            if (QWidget* popup = QApplication::activePopupWidget())
                return popup;
            return front->focusWidget() ? front->focusWidget() : front;
        };
        auto* field = qobject_cast<QLineEdit*>(focused);
        if (field)
            QTest::keyClicks(to(), u"ab"_s);
        // Escape once the menu shows, as a person sees it.
        const auto shown = [] {
            QWidget* popup = QApplication::activePopupWidget();
            return popup && QTest::qWaitForWindowExposed(popup) ? popup->objectName() : QString();
        };
        QTest::keyClick(to(), Qt::Key_F10);
        QCOMPARE(shown(), u"ResourcesMenu"_s);
        AnnouncementLog told;
        QTest::keyClick(to(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_COMPARE(QGuiApplication::focusWindow(), front->windowHandle());
        QCOMPARE(focusedName(front), control);
        // A screen reader hears where the keys went.
        const QList<AnnouncementLog::Announcement> announced = told.take();
        QVERIFY(std::any_of(announced.begin(), announced.end(), [focused](const auto& event) {
            return event.type == QAccessible::Focus && event.object == focused;
        }));
        if (field) {
            QTest::keyClicks(to(), u"cd"_s);
            QCOMPARE(field->text(), u"abcd"_s);
        }
        QTest::keyClick(to(), Qt::Key_Tab);
        QVERIFY(focusedName(front) != control);
        // F10 still opens the menus afterwards.
        QTest::keyClick(to(), Qt::Key_F10);
        QCOMPARE(shown(), u"ResourcesMenu"_s);
        QTest::keyClick(to(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_COMPARE(QGuiApplication::focusWindow(), front->windowHandle());
    }

    // A separator is a line only: no text stands at its left edge.
    void separatorsDrawNoText()
    {
        for (QMenu* menu : bar()->menus()) {
            SeparatorProbe probe;
            menu->setStyle(&probe);
            menu->grab();
            menu->setStyle(nullptr);
            qsizetype separators = 0;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    ++separators;
            }
            QCOMPARE(probe.texts, QStringList(separators, QString()));
        }
    }

    void captionsAndShortcuts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        const auto row = [](const char* name, const char* caption, QKeySequence shortcut) {
            QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(caption)
                                << shortcut;
        };
        row("MIResourcesAdd", "Add new resource...", QKeySequence(Qt::CTRL | Qt::Key_N));
        row("MIResourcesEdit", "Edit resources...", QKeySequence(Qt::CTRL | Qt::Key_E));
        row("MIResourcesClone", "Clone resource...", QKeySequence());
        row("MIResourcesStatusFlagSwitch", "Switch status of resources", QKeySequence());
        row("MIResourcesReset", "Reset resources", QKeySequence());
        row("MIResourcesDelete", "Delete resources", QKeySequence());
        row("MIResourcesPrintOverview", "Print resources overview",
            QKeySequence(Qt::CTRL | Qt::Key_P));
        row("MIAppQuit", "¦ Quit application", QKeySequence(Qt::CTRL | Qt::Key_Q));
        row("EditUndo", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z));
        row("EditCut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X));
        row("EditCopy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
        row("EditPaste", "Insert", QKeySequence(Qt::CTRL | Qt::Key_V));
        row("EditSelectAll", "Select all", QKeySequence(Qt::CTRL | Qt::Key_A));
        row("MIMyPreferences", "Preferences...", QKeySequence(Qt::Key_F4));
        row("MISoftwareHealthReport", "☺ Software health report...", QKeySequence());
        row("MIAssistanceAbout", "☆ About this software", QKeySequence(Qt::Key_F3));
        row("MIAssistanceUpdates", "→ Check for updates now...", QKeySequence());
        row("MIAssistanceDocumentation", "☼ Documentation", QKeySequence(Qt::Key_F1));
        row("MIAssistanceWebHelp", "⁈ Help and Support Center", QKeySequence(Qt::Key_F2));
    }

    void captionsAndShortcuts()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        QCOMPARE(item(name)->text(), caption);
        QCOMPARE(item(name)->shortcut(), shortcut);
        QCOMPARE(item(name)->menuRole(),
                 name == QLatin1String("MIAppQuit") ? QAction::QuitRole : QAction::NoRole);
    }

    void selectionRule_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("enabled");
        QStringList withoutClone = kSelectionItems;
        withoutClone.removeOne(u"MIResourcesClone"_s);
        QTest::newRow("none") << 0 << QStringList();
        QTest::newRow("exactly one") << 1 << kSelectionItems;
        QTest::newRow("two") << 2 << withoutClone;
        QTest::newRow("many") << 7 << withoutClone;
    }

    void selectionRule()
    {
        QFETCH(int, rows);
        QFETCH(QStringList, enabled);
        bar()->applySelectionRule(rows);
        QCOMPARE(enabledOf(kSelectionItems), enabled);
    }

    // The main window in front: its own rule decides (nothing is selected); any other window in
    // front: automatic enabling only, so "Clone resource..." alone is off.
    void enablingFollowsTheFrontWindow()
    {
        WMain* main = startInFront();
        QStringList always = allItemNames();
        for (const QString& name : kSelectionItems)
            always.removeOne(name);

        bar()->menu(u"ResourcesMenu"_s)->aboutToShow();
        QCOMPARE(enabledOf(kSelectionItems), QStringList());
        QCOMPARE(enabledOf(always), always);

        const auto other = otherWindowInFront();
        bar()->menu(u"AdminMenu"_s)->aboutToShow();
        QStringList withoutClone = kSelectionItems;
        withoutClone.removeOne(u"MIResourcesClone"_s);
        QCOMPARE(enabledOf(kSelectionItems), withoutClone);
        QCOMPARE(enabledOf(always), always);

        // A shortcut in the main window brings its rule back before the key acts.
        other->hide();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        QTest::keyClick(main, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(enabledOf(kSelectionItems), QStringList());
    }

    void passwordWindowHoldsTheMenus()
    {
        QList<bool> whileOpen;
        m_workspace->makeFolders();
        whenShown<WGetPassword>([&whileOpen](QWidget* window) {
            for (QMenu* menu : bar()->menus())
                whileOpen.append(menu->menuAction()->isEnabled());
            QVERIFY(window->findChild<QMenuBar*>());
            // Their items' shortcuts are held back as well.
            item(u"MIMyPreferences"_s)->trigger();
            click(window, u"BBAction2"_s);
        });
        QCOMPARE(WGetPassword::Instance()->ShowMe(), QString());
        QCOMPARE(whileOpen, QList<bool>({false, false, false, false}));
        QVERIFY(messages().isEmpty());
        for (QMenu* menu : bar()->menus())
            QVERIFY(menu->menuAction()->isEnabled());
    }

    void editItemsWorkOnTheFocusedField()
    {
        QWidget window;
        auto* field = new QLineEdit(&window);
        bar()->install(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QGuiApplication::clipboard()->setText(u"pasted"_s);
        item(u"EditPaste"_s)->trigger();
        QCOMPARE(field->text(), u"pasted"_s);
        item(u"EditSelectAll"_s)->trigger();
        item(u"EditCut"_s)->trigger();
        QCOMPARE(field->text(), QString());
        item(u"EditUndo"_s)->trigger();
        QCOMPARE(field->text(), u"pasted"_s);
    }

    void quitAsksAndStaysOnCancel()
    {
        WMain* main = startInFront();
        int asked = 0;
        whenShown<WAppQuitConfirmation>([&asked](QWidget* window) {
            ++asked;
            click(window, u"BBCancel"_s);
        });
        QTest::keyClick(main, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(asked, 1);
        QCoreApplication::processEvents();
        QVERIFY(!QuitRequest::isQuitting());
        QVERIFY(main->isVisible());
    }

    void confirmedQuitAsksOnce()
    {
        startInFront();
        int asked = 0;
        const auto answer = [&asked](const QString& button) {
            return [&asked, button](QWidget* window) {
                ++asked;
                click(window, button);
            };
        };
        whenShown<WAppQuitConfirmation>(answer(u"BBQuit"_s));
        // Only reached if closing the main window asked again.
        whenShown<WAppQuitConfirmation>(answer(u"BBCancel"_s));
        item(u"MIAppQuit"_s)->trigger();
        QTRY_COMPARE(messages().value(messages().size() - 1), u"Goodbye."_s);
        QCOMPARE(asked, 1);
        QCOMPARE(messages().count(u"User confirmed to quit the application now."_s), 1);
    }

    void documentationOpensANewCopyEachTime_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("guide");
        QTest::newRow("english") << u"english"_s << u"UserGuide_english.pdf"_s;
        QTest::newRow("deutsch") << u"deutsch"_s << u"UserGuide_deutsch.pdf"_s;
        QTest::newRow("another language opens nothing") << u"français"_s << QString();
    }

    void documentationOpensANewCopyEachTime()
    {
        QFETCH(QString, language);
        QFETCH(QString, guide);
        LocalisedText::setTranslation({{u"SayMe.SoftwareLanguage"_s, language}});
        WMain* main = startInFront();
        QTest::keyClick(main, Qt::Key_F1);
        item(u"MIAssistanceDocumentation"_s)->trigger();
        if (guide.isEmpty()) {
            QVERIFY(m_opened.isEmpty());
            return;
        }
        QCOMPARE(m_opened.size(), 2);
        QVERIFY(m_opened.at(0) != m_opened.at(1));
        QFile source(QDir(QStringLiteral(VLM_RESOURCES_DIR)).filePath(guide));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray expected = source.readAll();
        static const QRegularExpression name(u"^VLM_UserGuide_\\d{8}\\.pdf$"_s);
        for (const QUrl& url : m_opened) {
            const QFileInfo written(url.toLocalFile());
            QCOMPARE(written.absolutePath(), QDir(QDir::tempPath()).absolutePath());
            QVERIFY2(name.match(written.fileName()).hasMatch(), qPrintable(written.fileName()));
            QFile copy(written.filePath());
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), expected);
            copy.remove();
        }
    }

    void unwritableGuideIsReportedAndTheProgramGoesOn()
    {
        startInFront();
        // A file where the temporary folder should be: the guide cannot be created.
        QFile notAFolder(m_workspace->file(u"not-a-folder"_s));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        const QByteArray temp = qgetenv("TMPDIR");
        qputenv("TMPDIR", notAFolder.fileName().toUtf8());
        item(u"MIAssistanceDocumentation"_s)->trigger();
        qputenv("TMPDIR", temp);
        QVERIFY(m_opened.isEmpty());
        QVERIFY(
            messages().last().startsWith(u"App.UnhandledException: Cannot write the user guide"_s));
        QVERIFY(WSoftwareErrorMessage::Instance()->isVisible());
        QVERIFY(!QuitRequest::isQuitting());
    }

    void helpOpensTheSupportPage()
    {
        MakerSite::setAddress(u"http://127.0.0.1:9"_s);
        WMain* main = startInFront();
        QTest::keyClick(main, Qt::Key_F2);
        QCOMPARE(m_opened, QList<QUrl>({QUrl(u"http://127.0.0.1:9/Assistance/SoftwareCenter/"_s)}));
    }

    void resourceCommandsAskOverTheMainWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("delete") << u"MIResourcesDelete"_s
                                << SayProject::ConfirmResourcesDeletionMessage();
        QTest::newRow("switch status")
            << u"MIResourcesStatusFlagSwitch"_s << SayProject::ConfirmResourcesSwitchStatus();
        QTest::newRow("reset") << u"MIResourcesReset"_s << SayProject::ConfirmResourcesReset();
    }

    // Chosen in another window, they still act on (and ask over) the main window.
    void resourceCommandsAskOverTheMainWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        WMain* main = startInFront();
        const auto other = otherWindowInFront();
        QWidget* parent = nullptr;
        QString shown;
        whenShown<WGenericTwoButtonDialogue>([&](QWidget* window) {
            parent = window->parentWidget();
            shown = labelText(window, u"LMessage"_s);
            click(window, u"BBAction1"_s);
        });
        bar()->refreshEnabling(other.get());
        QVERIFY(item(name)->isEnabled());
        item(name)->trigger();
        QCOMPARE(parent, main);
        QCOMPARE(shown, message);
    }

    void questionHoldsTheCommands_data()
    {
        QTest::addColumn<QString>("asking");   // the item whose question is open
        QTest::addColumn<bool>("byKey");       // its shortcut asks, else its menu item
        QTest::addColumn<QString>("question"); // the class of the question
        QTest::addColumn<QString>("answer");   // the button that answers it
        QTest::addColumn<QStringList>("left"); // the labels and flags after the answer
        QTest::newRow("delete") << u"MIResourcesDelete"_s << false << u"WGenericTwoButtonDialogue"_s
                                << u"BBAction1"_s
                                << QStringList{u"R2=FALSE"_s, u"R3=FALSE"_s, u"R4=FALSE"_s,
                                               u"R5=FALSE"_s, u"R6=FALSE"_s};
        QTest::newRow("switch status")
            << u"MIResourcesStatusFlagSwitch"_s << false << u"WGenericTwoButtonDialogue"_s
            << u"BBAction1"_s << QStringList{u"R1=TRUE"_s,  u"R2=FALSE"_s, u"R3=FALSE"_s,
                                             u"R4=FALSE"_s, u"R5=FALSE"_s, u"R6=FALSE"_s};
        QTest::newRow("quit confirmation")
            << u"MIAppQuit"_s << true << u"WAppQuitConfirmation"_s << u"BBCancel"_s
            << QStringList{u"R1=FALSE"_s, u"R2=FALSE"_s, u"R3=FALSE"_s,
                           u"R4=FALSE"_s, u"R5=FALSE"_s, u"R6=FALSE"_s};
    }

    // While a question over the main window waits for its answer, no menu command runs: not
    // by its item, not by its shortcut, not through F10. Only the Edit menu stays, for the
    // question's own text. The answer then acts on the rows selected when it was asked.
    void questionHoldsTheCommands()
    {
        QFETCH(QString, asking);
        QFETCH(bool, byKey);
        QFETCH(QString, question);
        QFETCH(QString, answer);
        QFETCH(QStringList, left);
        WMain* main = startWithResources(6);
        auto* list = main->findChild<QTableView*>(u"LBRecords"_s);
        QCOMPARE(QApplication::activeWindow(), main);
        QCOMPARE(main->selectedResourceTags(), QStringList{u"R1"_s});

        const QStringList before = shownWindows();
        const QStringList logBefore = messages();
        QList<bool> menusWhileAsked;
        QString f10Opened;
        int asked = 0;
        const QMetaObject& questionClass = question == u"WAppQuitConfirmation"_s
                                               ? WAppQuitConfirmation::staticMetaObject
                                               : WGenericTwoButtonDialogue::staticMetaObject;
        whenShown(questionClass, [&](QWidget* window) {
            ++asked;
            QVERIFY(QTest::qWaitForWindowActive(window));
            for (QMenu* menu : bar()->menus())
                menusWhileAsked.append(menu->menuAction()->isEnabled());
            const auto press = [window](QKeyCombination key) {
                QWidget* to = QApplication::activePopupWidget();
                if (!to)
                    to = window->focusWidget() ? window->focusWidget() : window;
                QTest::keyClick(to, key.key(), key.keyboardModifiers());
            };
            for (const QKeyCombination key :
                 {Qt::CTRL | Qt::Key_N, Qt::CTRL | Qt::Key_E, Qt::CTRL | Qt::Key_P,
                  Qt::CTRL | Qt::Key_Q, QKeyCombination(Qt::Key_F1), QKeyCombination(Qt::Key_F2),
                  QKeyCombination(Qt::Key_F3), QKeyCombination(Qt::Key_F4)})
                press(key);
            press(QKeyCombination(Qt::Key_F10));
            if (QWidget* popup = QApplication::activePopupWidget()) {
                f10Opened = popup->objectName();
                press(QKeyCombination(Qt::Key_Escape));
            }
            for (const QString& name : allItemNames())
                item(name)->trigger();
            // The list may change its selection while the question waits.
            list->selectRow(1);
            click(window, answer);
        });
        // Only reached while a command still runs behind the question: each is answered as a
        // hurried user would.
        for (int i = 0; i < 6; ++i) {
            whenShown<WGenericTwoButtonDialogue>(
                [](QWidget* window) { click(window, u"BBAction1"_s); });
            whenShown<WAppQuitConfirmation>([](QWidget* window) { click(window, u"BBCancel"_s); });
            SystemDialogs::queuePrintAnswer([](QPrinter&) { return false; });
        }
        if (byKey)
            QTest::keyClick(list, Qt::Key_Q, Qt::ControlModifier);
        else
            item(asking)->trigger();
        QCOMPARE(asked, 1);
        QCOMPARE(shownWindows(), before);
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(messages(), logBefore);
        QVERIFY(!QuitRequest::isQuitting());
        QCOMPARE(storedFlags(), left);
        QCOMPARE(menusWhileAsked, QList<bool>({false, true, false, false}));
        // F10 opens the one menu that works: Edit, for the question's own text.
        QCOMPARE(f10Opened, u"EditMenu"_s);
        // The last answer gives the menus back.
        for (QMenu* menu : bar()->menus())
            QVERIFY(menu->menuAction()->isEnabled());
    }

    void questionOverAnotherWindowHoldsTheMainWindow_data()
    {
        QTest::addColumn<QString>("asking"); // the window whose closing question is open
        QTest::newRow("preferences") << u"WManageConfiguration"_s;
        QTest::newRow("editor") << u"WManageResource"_s;
    }

    // A question over the preferences or an editor holds the main window as well: its keys,
    // its toolbar and a double click, as a person's keyboard and pointer give them, run
    // nothing, and no second question opens. The answer then works as before.
    void questionOverAnotherWindowHoldsTheMainWindow()
    {
        QFETCH(QString, asking);
        WMain* main = startWithResources(3);
        auto* list = main->findChild<QTableView*>(u"LBRecords"_s);
        const QStringList flagsBefore = storedFlags();

        QWidget* window = nullptr;
        if (asking == u"WManageConfiguration"_s) {
            WindowAccess::showPreferences();
            WManageConfiguration* preferences = WManageConfiguration::Instance();
            QVERIFY(QTest::qWaitForWindowActive(preferences));
            preferences->findChild<QComboBox*>(u"PMLogPeriod"_s)->setCurrentText(u"90 days"_s);
            window = preferences;
        } else {
            WindowAccess::newResourceEditor();
            WManageResource* editor = WManageResource::Instance();
            QVERIFY(QTest::qWaitForWindowActive(editor));
            QTest::keyClicks(editor->TFLabel(), u"Web"_s);
            window = editor;
        }
        QStringList expected = shownWindows();
        expected.append(u"WGenericTwoButtonDialogue"_s);
        expected.sort();
        QStringList shownWhileAsked;
        QStringList unusable;
        int asked = 0;
        whenShown<WGenericTwoButtonDialogue>([&](QWidget* question) {
            ++asked;
            // Answered whatever happens here, so that a failure ends the test.
            const auto answered = qScopeGuard([question] { click(question, u"BBAction1"_s); });
            if (!QTest::qWaitForWindowActive(question))
                unusable.append(u"question not active"_s);
            // Through the window system, as a person's keys and pointer come.
            QWindow* handle = main->windowHandle();
            for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Space, Qt::Key_Return})
                QTest::keyClick(handle, key);
            QTest::keyClick(handle, Qt::Key_N, Qt::ControlModifier);
            QTest::keyClick(handle, Qt::Key_F4);
            auto* toolbar = main->findChild<ToolbarMain*>();
            for (const QString& name :
                 {u"TIResourceDelete"_s, u"TIResourcePause"_s, u"TIResourceAdd"_s}) {
                QWidget* button = toolbar->widgetForAction(toolbar->item(name));
                if (!button || !button->isEnabled()) {
                    unusable.append(name);
                    continue;
                }
                QTest::mouseClick(handle, Qt::LeftButton, {},
                                  button->mapTo(main, button->rect().center()));
            }
            const QRect row = list->visualRect(list->model()->index(0, 0));
            QTest::mouseDClick(handle, Qt::LeftButton, {},
                               list->viewport()->mapTo(main, row.center()));
            shownWhileAsked = shownWindows();
        });
        // Only reached while a command still runs behind the question: each is answered as a
        // hurried user would.
        for (int i = 0; i < 6; ++i)
            whenShown<WGenericTwoButtonDialogue>(
                [](QWidget* question) { click(question, u"BBAction1"_s); });
        QPointer<QWidget> guarded = window;
        window->close();
        QCOMPARE(asked, 1);
        QCOMPARE(storedFlags(), flagsBefore);
        QCOMPARE(shownWhileAsked, expected);
        QVERIFY2(unusable.isEmpty(), qPrintable(unusable.join(u", "_s)));
        // The answer closed the window that asked, as it always did.
        QTRY_VERIFY(!guarded || !guarded->isVisible());
        ModalSeam::clear();
    }

    // The item opens the one preferences window and brings it back when asked again.
    void preferencesItemOpensTheWindow()
    {
        startInFront();
        const auto open = [] {
            QList<WManageConfiguration*> found;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* preferences = qobject_cast<WManageConfiguration*>(window);
                    preferences && preferences->isVisible())
                    found.append(preferences);
            return found;
        };
        item(u"MIMyPreferences"_s)->trigger();
        QCOMPARE(open().size(), 1);
        item(u"MIMyPreferences"_s)->trigger();
        QCOMPARE(open().size(), 1);
        open().first()->FlagCloseWindowImmediately = true;
        open().first()->close();
    }

    // The Add item opens a resource editor and writes no line; printing asks for the printer.
    void commandsOfLaterWindows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::newRow("add") << u"MIResourcesAdd"_s << QString();
    }

    void commandsOfLaterWindows()
    {
        QFETCH(QString, name);
        QFETCH(QString, line);
        startInFront();
        if (line.isEmpty())
            line = messages().last();
        item(name)->trigger();
        QCOMPARE(messages().last(), line);
        if (name == u"MIResourcesAdd") {
            int editors = 0;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (qobject_cast<WManageResource*>(window) && window->isVisible())
                    ++editors;
            QCOMPARE(editors, 1);
        }
        // Printing an empty list still asks for the printer; cancelled, nothing is printed.
        SystemDialogs::queuePrintAnswer([](QPrinter&) { return false; });
        for (const QString& quiet : {u"MIResourcesEdit"_s, u"MIResourcesPrintOverview"_s})
            item(quiet)->trigger();
        QCOMPARE(messages().last(), line);
        QVERIFY(!QuitRequest::isQuitting());
    }

    void menusReadAnewOnceTheirWindowCloses_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("preferences") << u"WManageConfiguration"_s;
        QTest::newRow("editor") << u"WManageResource"_s;
        QTest::newRow("statistics") << u"WStatisticsMain"_s;
    }

    // A reader that walked the menus in another window keeps them placed there; once that
    // window has closed, the main window's menus and items are new objects to it. Last of all:
    // on the offscreen platform a menu closed after this walk leaves the focus on its own
    // window, which the tests of the keyboard's way back would take for the program's.
    void menusReadAnewOnceTheirWindowCloses()
    {
        QFETCH(QString, window);
        WMain* main = startInFront();
        const auto unmarked = qScopeGuard(
            [] { item(u"MIMyPreferences"_s)->setText(Say1::MenuAdminMyPreferences()); });
        std::unique_ptr<EditorForm> editor;
        const QPointer<QWidget> front = inFront(main, window, editor);
        QVERIFY(QTest::qWaitForWindowActive(front));
        const QSet<QAccessible::Id> known = readerLearnsMenus(front);
        QVERIFY(!known.isEmpty());
        if (editor)
            editor.reset();
        else
            front->close();
        QTRY_VERIFY(front.isNull());
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        const QSet<QAccessible::Id> heard = readerLearnsMenus(main);
        QVERIFY(!heard.isEmpty());
        QVERIFY2(!heard.intersects(known),
                 "menus or items placed in a window that has closed were told of again");
    }
};

int main(int argc, char* argv[])
{
    App app(argc, argv);
    app.setExitAction([] {});
    Test_menubar test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_menubar.moc"
