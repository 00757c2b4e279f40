#include "WindowProbe.h"

#include "core/QuitRequest.h"
#include "app/App.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/resources/ProjectResources.h"
#include "texts/Texts.h"
#include "platform/Clock.h"
#include "platform/LocalisedText.h"
#include "platform/MakerSite.h"
#include "support/TestWorkspace.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/dialogs/WSoftwareErrorMessage.h"
#include "ui/main/WMain.h"
#include "ui/security/WGetPassword.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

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

const QStringList kSelectionItems = {
    QStringLiteral("MIResourcesDelete"), QStringLiteral("MIResourcesEdit"),
    QStringLiteral("MIResourcesClone"), QStringLiteral("MIResourcesStatusFlagSwitch"),
    QStringLiteral("MIResourcesReset")};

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

class TestMenuBar : public QObject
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
        m_workspace.reset();
    }

    void menusInOrder_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("resources") << QStringLiteral("ResourcesMenu") << QStringLiteral("Resources")
                                   << QStringList{QStringLiteral("MIResourcesAdd"),
                                                  QStringLiteral("MIFileSeparator1"),
                                                  QStringLiteral("MIResourcesEdit"),
                                                  QStringLiteral("MIResourcesClone"),
                                                  QStringLiteral("MIFileSeparator2"),
                                                  QStringLiteral("MIResourcesStatusFlagSwitch"),
                                                  QStringLiteral("MIResourcesReset"),
                                                  QStringLiteral("MIResourcesDelete"),
                                                  QStringLiteral("MIFileSeparator3"),
                                                  QStringLiteral("MIResourcesPrintOverview"),
                                                  QStringLiteral("MIFileSeparator4"),
                                                  QStringLiteral("MIAppQuit")};
        QTest::newRow("edit") << QStringLiteral("EditMenu") << QStringLiteral("Edit")
                              << QStringList{QStringLiteral("EditUndo"),
                                             QStringLiteral("MIEditSeparator1"),
                                             QStringLiteral("EditCut"),
                                             QStringLiteral("EditCopy"),
                                             QStringLiteral("EditPaste"),
                                             QStringLiteral("MIEditSeparator2"),
                                             QStringLiteral("EditSelectAll")};
        QTest::newRow("administration")
            << QStringLiteral("AdminMenu") << QStringLiteral("Administration")
            << QStringList{QStringLiteral("MIMyPreferences"), QStringLiteral("MIAdminSeparator1"),
                           QStringLiteral("MISoftwareHealthReport")};
        QTest::newRow("assistance")
            << QStringLiteral("AssistanceMenu") << QStringLiteral("Assistance")
            << QStringList{QStringLiteral("MIAssistanceAbout"),
                           QStringLiteral("MIAssistanceUpdates"),
                           QStringLiteral("MIAssistanceSeparator1"),
                           QStringLiteral("MIAssistanceDocumentation"),
                           QStringLiteral("MIAssistanceWebHelp")};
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
            QCOMPARE(action->isSeparator(),
                     action->objectName().contains(QStringLiteral("Separator")));
            QVERIFY(action->isVisible());
        }
        QCOMPARE(names, items);
    }

    void menusInEveryWindow()
    {
        QStringList order;
        for (QMenu* menu : bar()->menus())
            order.append(menu->objectName());
        QCOMPARE(order,
                 QStringList({QStringLiteral("ResourcesMenu"), QStringLiteral("EditMenu"),
                              QStringLiteral("AdminMenu"), QStringLiteral("AssistanceMenu")}));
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
        item(QStringLiteral("MIMyPreferences"))
            ->setText(QStringLiteral("✔ ") + Say1::MenuAdminMyPreferences());
        QCOMPARE(bar()->menu(QStringLiteral("AdminMenu"))->actions().first()->text(),
                 QStringLiteral("✔ Preferences..."));
        item(QStringLiteral("MIMyPreferences"))->setText(Say1::MenuAdminMyPreferences());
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
        withoutClone.removeOne(QStringLiteral("MIResourcesClone"));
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

        bar()->menu(QStringLiteral("ResourcesMenu"))->aboutToShow();
        QCOMPARE(enabledOf(kSelectionItems), QStringList());
        QCOMPARE(enabledOf(always), always);

        const auto other = otherWindowInFront();
        bar()->menu(QStringLiteral("AdminMenu"))->aboutToShow();
        QStringList withoutClone = kSelectionItems;
        withoutClone.removeOne(QStringLiteral("MIResourcesClone"));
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
        whenShown(QStringLiteral("WGetPassword"), [&whileOpen](QWidget* window) {
            for (QMenu* menu : bar()->menus())
                whileOpen.append(menu->menuAction()->isEnabled());
            QVERIFY(window->findChild<QMenuBar*>());
            // Their items' shortcuts are held back as well.
            item(QStringLiteral("MIMyPreferences"))->trigger();
            click(window, QStringLiteral("BBAction2"));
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
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        item(QStringLiteral("EditPaste"))->trigger();
        QCOMPARE(field->text(), QStringLiteral("pasted"));
        item(QStringLiteral("EditSelectAll"))->trigger();
        item(QStringLiteral("EditCut"))->trigger();
        QCOMPARE(field->text(), QString());
        item(QStringLiteral("EditUndo"))->trigger();
        QCOMPARE(field->text(), QStringLiteral("pasted"));
    }

    void quitAsksAndStaysOnCancel()
    {
        WMain* main = startInFront();
        int asked = 0;
        whenShown(QStringLiteral("WAppQuitConfirmation"), [&asked](QWidget* window) {
            ++asked;
            click(window, QStringLiteral("BBCancel"));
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
        whenShown(QStringLiteral("WAppQuitConfirmation"), answer(QStringLiteral("BBQuit")));
        // Only reached if closing the main window asked again.
        whenShown(QStringLiteral("WAppQuitConfirmation"), answer(QStringLiteral("BBCancel")));
        item(QStringLiteral("MIAppQuit"))->trigger();
        QTRY_COMPARE(messages().value(messages().size() - 1), QStringLiteral("Goodbye."));
        QCOMPARE(asked, 1);
        QCOMPARE(messages().count(QStringLiteral("User confirmed to quit the application now.")),
                 1);
    }

    void documentationOpensANewCopyEachTime_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("guide");
        QTest::newRow("english") << QStringLiteral("english")
                                 << QStringLiteral("UserGuide_english.pdf");
        QTest::newRow("deutsch") << QStringLiteral("deutsch")
                                 << QStringLiteral("UserGuide_deutsch.pdf");
        QTest::newRow("another language opens nothing") << QStringLiteral("français") << QString();
    }

    void documentationOpensANewCopyEachTime()
    {
        QFETCH(QString, language);
        QFETCH(QString, guide);
        LocalisedText::setTranslation({{QStringLiteral("SayMe.SoftwareLanguage"), language}});
        WMain* main = startInFront();
        QTest::keyClick(main, Qt::Key_F1);
        item(QStringLiteral("MIAssistanceDocumentation"))->trigger();
        if (guide.isEmpty()) {
            QVERIFY(m_opened.isEmpty());
            return;
        }
        QCOMPARE(m_opened.size(), 2);
        QVERIFY(m_opened.at(0) != m_opened.at(1));
        QFile source(QDir(QStringLiteral(VLM_RESOURCES_DIR)).filePath(guide));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray expected = source.readAll();
        static const QRegularExpression name(QStringLiteral("^VLM_UserGuide_\\d{8}\\.pdf$"));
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
        QFile notAFolder(m_workspace->file(QStringLiteral("not-a-folder")));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        const QByteArray temp = qgetenv("TMPDIR");
        qputenv("TMPDIR", notAFolder.fileName().toUtf8());
        item(QStringLiteral("MIAssistanceDocumentation"))->trigger();
        qputenv("TMPDIR", temp);
        QVERIFY(m_opened.isEmpty());
        QVERIFY(messages().last().startsWith(
            QStringLiteral("App.UnhandledException: Cannot write the user guide")));
        QVERIFY(WSoftwareErrorMessage::Instance()->isVisible());
        QVERIFY(!QuitRequest::isQuitting());
    }

    void helpOpensTheSupportPage()
    {
        MakerSite::setAddress(QStringLiteral("http://127.0.0.1:9"));
        WMain* main = startInFront();
        QTest::keyClick(main, Qt::Key_F2);
        QCOMPARE(
            m_opened,
            QList<QUrl>({QUrl(QStringLiteral("http://127.0.0.1:9/Assistance/SoftwareCenter/"))}));
    }

    void resourceCommandsAskOverTheMainWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("delete") << QStringLiteral("MIResourcesDelete")
                                << SayProject::ConfirmResourcesDeletionMessage();
        QTest::newRow("switch status") << QStringLiteral("MIResourcesStatusFlagSwitch")
                                       << SayProject::ConfirmResourcesSwitchStatus();
        QTest::newRow("reset") << QStringLiteral("MIResourcesReset")
                               << SayProject::ConfirmResourcesReset();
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
        whenShown(QStringLiteral("WGenericTwoButtonDialogue"), [&](QWidget* window) {
            parent = window->parentWidget();
            shown = labelText(window, QStringLiteral("LMessage"));
            click(window, QStringLiteral("BBAction1"));
        });
        bar()->refreshEnabling(other.get());
        QVERIFY(item(name)->isEnabled());
        item(name)->trigger();
        QCOMPARE(parent, main);
        QCOMPARE(shown, message);
    }

    // Their windows are not part of the program yet: the command is noted, nothing breaks.
    void commandsOfLaterWindows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::newRow("preferences") << QStringLiteral("MIMyPreferences")
                                     << QStringLiteral("The preferences window is not available.");
        QTest::newRow("health report")
            << QStringLiteral("MISoftwareHealthReport")
            << QStringLiteral("The software health report is not available.");
        QTest::newRow("about") << QStringLiteral("MIAssistanceAbout")
                               << QStringLiteral("The about window is not available.");
        QTest::newRow("updates") << QStringLiteral("MIAssistanceUpdates")
                                 << QStringLiteral("The update window is not available.");
        QTest::newRow("add") << QStringLiteral("MIResourcesAdd")
                             << QStringLiteral("The resource editor is not available.");
    }

    void commandsOfLaterWindows()
    {
        QFETCH(QString, name);
        QFETCH(QString, line);
        startInFront();
        item(name)->trigger();
        QCOMPARE(messages().last(), line);
        for (const QString& quiet :
             {QStringLiteral("MIResourcesEdit"), QStringLiteral("MIResourcesPrintOverview")})
            item(quiet)->trigger();
        QCOMPARE(messages().last(), line);
        QVERIFY(!QuitRequest::isQuitting());
    }
};

int main(int argc, char* argv[])
{
    App app(argc, argv);
    app.setExitAction([] {});
    TestMenuBar test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_menubar.moc"
