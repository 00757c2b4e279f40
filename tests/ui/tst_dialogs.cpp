#include "WindowProbe.h"

#include "app/App.h"
#include "core/AppState.h"
#include "core/QuitRequest.h"
#include "platform/BuiltInKey.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "store/FilesUnderKey.h"
#include "store/WorkspaceDatabases.h"
#include "support/TestWorkspace.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MyLine.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/WAppQuitConfirmation.h"
#include "ui/dialogs/WFeatureRequiresConfiguration.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericOneButtonNote.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/dialogs/WSoftwareErrorMessage.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/security/WGetPassword.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace WindowProbe;

namespace {

enum class Kind { OneButton, TwoButtons, Note };

// What a person saw in a dialogue before answering it.
struct Seen
{
    QString title;
    QString headline;
    QString message;
    QStringList captions;
    QSize body;
    QPoint position;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parent = nullptr;
    // The control that had the focus when the keys were pressed.
    QString focused;
    bool stayedOpenAfterEscape = false;
};

const QMetaObject& windowClass(Kind kind)
{
    switch (kind) {
    case Kind::OneButton:
        return WGenericOneButtonDialogue::staticMetaObject;
    case Kind::TwoButtons:
        return WGenericTwoButtonDialogue::staticMetaObject;
    case Kind::Note:
        break;
    }
    return WGenericOneButtonNote::staticMetaObject;
}

// A window of the program in front, with its menu bar, for a question to lie over.
void showInFront(QWidget& window)
{
    MenuBarMain::instance()->install(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

QVariant ask(Kind kind, QWidget* parent)
{
    const QString headline = u"Headline"_s;
    const QString message = u"Message"_s;
    switch (kind) {
    case Kind::OneButton:
        return WGenericOneButtonDialogue::Instance()->ShowMe(parent, headline, message, u"First"_s);
    case Kind::TwoButtons:
        return WGenericTwoButtonDialogue::Instance()->ShowMe(parent, headline, message, u"First"_s,
                                                             u"Second"_s);
    case Kind::Note:
        return WGenericOneButtonNote::Instance()->ShowMe(headline, message, u"First"_s);
    }
    return {};
}

// Records the window, tries Escape and keypad Enter, then answers with the button or key.
// "Tab Return" moves the focus to the next control first.
std::function<void(QWidget*)> seeAndAnswer(Seen& seen, QString answer)
{
    return [&seen, answer](QWidget* window) mutable {
        // Keys go where a person's would: to the focused control of the active dialogue.
        QVERIFY(QTest::qWaitForWindowActive(window));
        seen.title = window->windowTitle();
        seen.headline = labelText(window, u"LHeadline"_s);
        seen.message = labelText(window, u"LMessage"_s);
        for (auto* button : window->findChildren<BevelButton*>())
            seen.captions.append(button->objectName() + QLatin1Char('=') + button->text());
        seen.body = static_cast<DialogFrame*>(window)->body()->size();
        seen.position = window->pos();
        seen.modality = window->windowModality();
        seen.parent = window->parentWidget();
        if (answer.startsWith(u"Tab "_s)) {
            press(window, Qt::Key_Tab);

            answer = answer.mid(4);
        }
        seen.focused = window->focusWidget() ? window->focusWidget()->objectName() : QString();
        press(window, Qt::Key_Escape);
        press(window, Qt::Key_Enter);
        seen.stayedOpenAfterEscape = window->isVisible();
        if (answer == QLatin1String("Return"))
            press(window, Qt::Key_Return);
        else if (!answer.isEmpty())
            click(window, answer);
        else
            window->close();
    };
}

QPoint expectedPosition(int width, double top)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return QPoint(static_cast<int>(screen.width() / 2.0 - width / 2.0), static_cast<int>(top));
}

double frameTop()
{
    const double half = QGuiApplication::primaryScreen()->geometry().height() / 2.0;
    return half - half * 0.7;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class Test_dialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> m_workspace;
    QStringList messages() const { return m_workspace->logMessages(); }

    static void themes()
    {
        QTest::addColumn<QString>("theme");
        for (const QString& theme : keyThemes())
            QTest::newRow(themedTag(theme, "keys")) << theme;
    }

private slots:
    void init()
    {
        ModalSeam::clear();
        QuitRequest::reset();
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
    }

    void cleanup()
    {
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_workspace.reset();
    }

    void genericDialoguesAnswer_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QVariant>("expected");
        for (const QString& theme : keyThemes()) {
            const auto row = [&theme](const char* name, Kind kind, const QString& answer,
                                      const QVariant& expected) {
                QTest::newRow(themedTag(theme, name)) << theme << kind << answer << expected;
            };
            row("one button", Kind::OneButton, u"BBAction"_s, u"1"_s);
            row("one button, Return", Kind::OneButton, u"Return"_s, u"1"_s);
            row("two buttons, first", Kind::TwoButtons, u"BBAction1"_s, u"1"_s);
            row("two buttons, second", Kind::TwoButtons, u"BBAction2"_s, u"2"_s);
            row("two buttons, Return means the first", Kind::TwoButtons, u"Return"_s, u"1"_s);
            row("two buttons, Return on the second means the first", Kind::TwoButtons,
                u"Tab Return"_s, u"1"_s);
            row("note", Kind::Note, u"BBAction"_s, u"1"_s);
            row("note, Return", Kind::Note, u"Return"_s, u"1"_s);
            row("closed without an answer", Kind::TwoButtons, QString(), QVariant());
        }
    }

    void genericDialoguesAnswer()
    {
        QFETCH(QString, theme);
        QFETCH(Kind, kind);
        QFETCH(QString, answer);
        QFETCH(QVariant, expected);
        const ThemeScope scope(theme);
        QCOMPARE(ThemeScope::returnPressesButtons(), !theme.isEmpty());
        QWidget parent;
        parent.show();
        Seen seen;
        whenShown(windowClass(kind), seeAndAnswer(seen, answer));
        const QVariant given = ask(kind, &parent);
        QCOMPARE(given, expected);
        if (answer.startsWith(u"Tab"_s))
            QCOMPARE(seen.focused, u"BBAction2"_s);
        QCOMPARE(seen.title, u"Velmoran | Notification"_s);
        QCOMPARE(seen.headline, u"Headline"_s);
        QCOMPARE(seen.message, u"Message"_s);
        QCOMPARE(seen.body, QSize(450, 160));
        QVERIFY(seen.stayedOpenAfterEscape);
        const QStringList captions = kind == Kind::TwoButtons
                                         ? QStringList{u"BBAction1=First"_s, u"BBAction2=Second"_s}
                                         : QStringList{u"BBAction=First"_s};
        QCOMPARE(seen.captions, captions);
        if (kind == Kind::Note) {
            // Free-standing at 15 % of the screen's height, blocking every window.
            QCOMPARE(seen.modality, Qt::ApplicationModal);
            QVERIFY(!seen.parent);
            QCOMPARE(seen.position, expectedPosition(450, frameTop()));
        } else {
            // Placed over its parent, and blocking every window: one question at a time.
            QCOMPARE(seen.modality, Qt::ApplicationModal);
            QCOMPARE(seen.parent, &parent);
        }
    }

    void layoutOfTheFrame_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<QList<QRect>>("geometries");
        QTest::newRow("one button") << Kind::OneButton
                                    << QStringList{u"CBackground"_s, u"LHeadline"_s, u"LMessage"_s,
                                                   u"BBAction"_s, u"MyLine1"_s}
                                    << QList<QRect>{{386, 8, 54, 100},
                                                    {20, 13, 412, 20},
                                                    {20, 46, 360, 67},
                                                    {20, 119, 412, 22},
                                                    {20, 34, 410, 1}};
        QTest::newRow("two buttons")
            << Kind::TwoButtons << QStringList{u"CBackground"_s, u"LHeadline"_s, u"LMessage"_s,
                                               u"BBAction1"_s,   u"BBAction2"_s, u"MyLine1"_s}
            << QList<QRect>{{386, 8, 54, 100},  {20, 13, 412, 20},   {20, 46, 360, 67},
                            {20, 119, 267, 22}, {299, 119, 133, 22}, {18, 34, 414, 1}};
    }

    // Created in this order, so the picture lies beneath everything else; the message wraps
    // before the picture rather than running under it.
    void layoutOfTheFrame()
    {
        QFETCH(Kind, kind);
        QFETCH(QStringList, controls);
        QFETCH(QList<QRect>, geometries);
        QStringList order;
        QList<QRect> placed;
        whenShown(windowClass(kind), [&](QWidget* window) {
            for (QObject* child : static_cast<DialogFrame*>(window)->body()->children()) {
                order.append(child->objectName());
                placed.append(static_cast<QWidget*>(child)->geometry());
            }
            // Menus stay in place while a dialogue is up.
            QVERIFY(window->findChild<QMenuBar*>()->isVisible());
            click(window, kind == Kind::OneButton ? u"BBAction"_s : u"BBAction1"_s);
        });
        QWidget parent;
        ask(kind, &parent);
        QCOMPARE(order, controls);
        QCOMPARE(placed, geometries);
    }

    // A second request gets a fresh window: an answer never leaks from one request to the next.
    void eachRequestStartsWithoutAnswer()
    {
        QWidget parent;
        whenShown<WGenericTwoButtonDialogue>(
            [](QWidget* window) { click(window, u"BBAction2"_s); });
        QCOMPARE(ask(Kind::TwoButtons, &parent), QVariant(u"2"_s));
        whenShown<WGenericTwoButtonDialogue>([](QWidget* window) { window->close(); });
        QCOMPARE(ask(Kind::TwoButtons, &parent), QVariant());
    }

    // While one request waits, another of the same class gets a window of its own and each
    // caller receives the answer to its own texts.
    void nestedRequestsEachGetTheirAnswer()
    {
        QWidget parent;
        QVariant inner;
        whenShown<WGenericTwoButtonDialogue>([&](QWidget* outer) {
            whenShown<WGenericTwoButtonDialogue>([outer](QWidget* window) {
                QVERIFY(window != outer);
                click(window, u"BBAction1"_s);
            });
            inner = ask(Kind::TwoButtons, &parent);
            click(outer, u"BBAction2"_s);
        });
        QCOMPARE(ask(Kind::TwoButtons, &parent), QVariant(u"2"_s));
        QCOMPARE(inner, QVariant(u"1"_s));
    }

    void featureDialogueSendsToPreferences_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("preferencesAsked");
        for (const QString& theme : keyThemes()) {
            const auto row = [&theme](const char* name, const QString& answer, int expected,
                                      bool asked) {
                QTest::newRow(themedTag(theme, name))
                    << theme << answer << QVariant(expected) << asked;
            };
            row("preferences", u"BBMyPreferences"_s, 1, true);
            row("Return", u"Return"_s, 1, true);
            row("Return on cancel", u"Tab Return"_s, 1, true);
            row("cancel", u"BBCancel"_s, 2, false);
        }
    }

    void featureDialogueSendsToPreferences()
    {
        QFETCH(QString, theme);
        QFETCH(QString, answer);
        QFETCH(QVariant, expected);
        QFETCH(bool, preferencesAsked);
        const ThemeScope scope(theme);
        AppState state;
        state.ConfigDetails = buildConfiguration();
        Seen seen;
        whenShown<WFeatureRequiresConfiguration>(seeAndAnswer(seen, answer));
        QCOMPARE(WFeatureRequiresConfiguration::Instance()->ShowMe(nullptr), expected);
        if (answer.startsWith(u"Tab"_s))
            QCOMPARE(seen.focused, u"BBCancel"_s);
        QCOMPARE(seen.title, u"Velmoran | Notification"_s);
        QCOMPARE(seen.headline, u"Software configuration incomplete !"_s);
        QCOMPARE(seen.message, u"Bevor you can use this feature, please go to the software "
                               "preferences window and complete the configuration."_s);
        QCOMPARE(seen.captions, QStringList({u"BBMyPreferences=Go to \"My Preferences\"..."_s,
                                             u"BBCancel=Cancel"_s}));
        QCOMPARE(seen.modality, Qt::ApplicationModal);
        QCOMPARE(seen.position, expectedPosition(450, frameTop()));
        QVERIFY(seen.stayedOpenAfterEscape);
        WManageConfiguration* preferences = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<WManageConfiguration*>(window);
                found && found->isVisible())
                preferences = found;
        QCOMPARE(preferences != nullptr, preferencesAsked);
        if (preferences) {
            preferences->FlagCloseWindowImmediately = true;
            preferences->close();
        }
    }

    void quitConfirmation_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QStringList>("shown");
        const QStringList defaults = {u"Velmoran | Quit Application"_s,
                                      u"Do you want to quit the application ?"_s,
                                      u"All windows will be closed."_s};
        const QStringList none = {QString(), QString(), QString()};
        for (const QString& theme : keyThemes()) {
            const auto row = [&theme](const char* name, const QStringList& texts,
                                      const QString& answer, const char* expected,
                                      const QStringList& shown) {
                QTest::newRow(themedTag(theme, name))
                    << theme << texts << answer << QVariant(QString::fromLatin1(expected)) << shown;
            };
            row("quit", none, u"BBQuit"_s, "1", defaults);
            row("Return quits", none, u"Return"_s, "1", defaults);
            row("Tab then Return quits", none, u"Tab Return"_s, "1", defaults);
            row("cancel", none, u"BBCancel"_s, "0", defaults);
            row("own texts replace the defaults", {u"Leaving"_s, u"Sure?"_s, u"Bye."_s},
                u"BBCancel"_s, "0", {u"Velmoran | Leaving"_s, u"Sure?"_s, u"Bye."_s});
        }
    }

    void quitConfirmation()
    {
        QFETCH(QString, theme);
        QFETCH(QStringList, texts);
        QFETCH(QString, answer);
        QFETCH(QVariant, expected);
        QFETCH(QStringList, shown);
        const ThemeScope scope(theme);
        Seen seen;
        whenShown<WAppQuitConfirmation>(seeAndAnswer(seen, answer));
        QCOMPARE(WAppQuitConfirmation::Instance()->ShowMe(texts.at(0), texts.at(1), texts.at(2)),
                 expected);
        if (answer.startsWith(u"Tab"_s))
            QCOMPARE(seen.focused, u"BBCancel"_s);
        QCOMPARE(QStringList({seen.title, seen.headline, seen.message}), shown);
        QCOMPARE(seen.captions,
                 QStringList({u"BBQuit=Yes, quit application"_s, u"BBCancel=Cancel"_s}));
        QVERIFY(seen.stayedOpenAfterEscape);
        QCOMPARE(seen.modality, Qt::ApplicationModal);
        // 240 pixels above the middle of the screen for its 160 pixels.
        QCOMPARE(seen.position,
                 expectedPosition(450, QGuiApplication::primaryScreen()->geometry().height() / 2.0 -
                                           240));
        const bool confirmed = expected == QVariant(u"1"_s);
        QCOMPARE(messages().count(u"User confirmed to quit the application now."_s),
                 confirmed ? 1 : 0);
        QVERIFY(!QuitRequest::isQuitting());
    }

    void errorWindowShowsTheLatestReport_data() { themes(); }

    void errorWindowShowsTheLatestReport()
    {
        QFETCH(QString, theme);
        const ThemeScope scope(theme);
        WSoftwareErrorMessage* window = WSoftwareErrorMessage::Instance();
        window->ShowMe(QString());
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), u"Velmoran | Software Operation Error"_s);
        QCOMPARE(window->body()->size(), QSize(540, 230));
        QCOMPARE(window->pos(), expectedPosition(540, frameTop()));
        QCOMPARE(labelText(window, u"LHeadline"_s), u"This problem needs your attention !"_s);
        const QString footer =
            u"I'm trying to continue normal operation...\n\nHowever, it's "
            "recommended to restart the "
            "software. If the problem persists, please contact our customer service "
            "for assistance."_s;
        QCOMPARE(labelText(window, u"LMessage"_s), u"Internal error detected !\n\n"_s + footer);
        QCOMPARE(buttonText(window, u"BBQuit"_s), u"Quit application now"_s);
        QCOMPARE(buttonText(window, u"BBCancel"_s), u"Continue"_s);
        // The focus starts on "Continue".
        QCOMPARE(window->focusWidget(), window->findChild<QWidget*>(u"BBCancel"_s));

        QCOMPARE(WSoftwareErrorMessage::Instance(), window);
        window->ShowMe(u"Second problem"_s);
        QCOMPARE(labelText(window, u"LMessage"_s), u"Second problem\n\n"_s + footer);

        press(window, Qt::Key_Escape);
        press(window, Qt::Key_Enter);
        QVERIFY(window->isVisible());
        // Continue goes back to the window that was there before the error.
        QWidget mainWindow;
        mainWindow.show();
        click(window, u"BBCancel"_s);
        QVERIFY(!window->isVisible());
        QVERIFY(messages().isEmpty());
        QVERIFY(!QuitRequest::isQuitting());
    }

    // An error before the main window exists: Continue has nothing to go back to, and an
    // invisible program would keep the single-instance lock, so it asks for a quit that runs
    // the shutdown tasks (not a forced one).
    void continueWithoutOtherWindowQuits()
    {
        App::instance()->state().DataExchange.clear();
        int quits = 0;
        QuitRequest::setHandler([&quits] { ++quits; });
        WSoftwareErrorMessage* window = WSoftwareErrorMessage::Instance();
        window->ShowMe(u"start-up failed"_s);
        click(window, u"BBCancel"_s);
        QuitRequest::setHandler([] {
            QMetaObject::invokeMethod(App::instance(), &App::quitSequence, Qt::QueuedConnection);
        });
        QCOMPARE(quits, 1);
        QVERIFY(!App::instance()->state().DataExchange.value(u"ForcedQuit"_s).toBool());
    }

    void returnInErrorWindowAsksToQuit_data() { themes(); }

    // The focus starts on "Continue", and Return still means quit.
    void returnInErrorWindowAsksToQuit()
    {
        QFETCH(QString, theme);
        const ThemeScope scope(theme);
        App::instance()->state().DataExchange.clear();
        WSoftwareErrorMessage* window = WSoftwareErrorMessage::Instance();
        window->ShowMe(u"broken"_s);
        QCOMPARE(window->focusWidget(), window->findChild<QWidget*>(u"BBCancel"_s));
        press(window, Qt::Key_Return);
        QCOMPARE(messages(), QStringList({u"Runtime exception... a serious application error "
                                          "occurred. Please excuse, but I have to quit."_s}));
        QVERIFY(App::instance()->state().DataExchange.value(u"ForcedQuit"_s).toBool());
        QVERIFY(QuitRequest::isQuitting());
    }

    // The quit that follows runs once per test program, so this case comes last of its kind.
    void returnInErrorWindowQuitsAtOnce()
    {
        App::instance()->state().DataExchange.clear();
        WSoftwareErrorMessage* window = WSoftwareErrorMessage::Instance();
        window->ShowMe(u"broken"_s);
        press(window, Qt::Key_Return);
        QTRY_COMPARE(messages().value(messages().size() - 1), u"Goodbye."_s);
        // No confirmation and no housekeeping in between.
        QCOMPARE(messages().value(messages().size() - 2),
                 u"Runtime exception... a serious application error occurred. "
                 "Please excuse, but I have to quit."_s);
        QVERIFY(App::instance()->state().DataExchange.value(u"ForcedQuit"_s).toBool());
    }

    void passwordPromptHasNoKeyThatGivesUp_data() { themes(); }

    // Only its quit button gives up, also when that button has the focus.
    void passwordPromptHasNoKeyThatGivesUp()
    {
        QFETCH(QString, theme);
        const ThemeScope scope(theme);
        QString focused;
        bool stayedOpen = false;
        whenShown<WGetPassword>([&](QWidget* window) {
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTRY_COMPARE(window->focusWidget()->objectName(), u"TFPassword"_s);
            press(window, Qt::Key_Tab);
            focused = window->focusWidget()->objectName();
            press(window, Qt::Key_Return);
            press(window, Qt::Key_Enter);
            press(window, Qt::Key_Escape);
            stayedOpen = window->isVisible();
            click(window, u"BBAction2"_s);
        });
        QCOMPARE(WGetPassword::Instance()->ShowMe(), QString());
        // The sign-in button waits for a password, so Tab goes on to the quit button.
        QCOMPARE(focused, u"BBAction2"_s);
        QVERIFY(stayedOpen);
    }

    void passwordPromptSignInTakesItsKeys_data()
    {
        QTest::addColumn<int>("key");
        for (const auto& [tag, key] : pressKeys())
            QTest::newRow(tag) << int(key);
    }

    // The focused sign-in button signs in by Return and keypad Enter too, as by Space.
    void passwordPromptSignInTakesItsKeys()
    {
        QFETCH(int, key);
        const QString file = Paths::databaseFile(u"Security.db"_s);
        QVERIFY(GlobalFunctions::CreateDatabase(u"Security.db"_s, file, "s3cret"));
        Database& security = AppState::current().DBSecurity;
        security.setFile(file);
        const auto disconnected = qScopeGuard([&security] { security.close(); });
        QString focused;
        whenShown<WGetPassword>([&](QWidget* window) {
            // The prompt closes in any case, so that a failure ends the test.
            const auto givingUp = qScopeGuard([window] {
                if (window->isVisible())
                    click(window, u"BBAction2"_s);
            });
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTRY_COMPARE(window->focusWidget()->objectName(), u"TFPassword"_s);
            QTest::keyClicks(window->focusWidget(), u"s3cret"_s);
            press(window, Qt::Key_Tab);
            focused = window->focusWidget()->objectName();
            press(window, static_cast<Qt::Key>(key));
        });
        QCOMPARE(WGetPassword::Instance()->ShowMe(), u"s3cret"_s);
        QCOMPARE(focused, u"BBAction1"_s);
        QVERIFY(security.isConnected());
    }

    // A password refused is a wrong one, in the one line for it, while nothing tells otherwise.
    // Where the typed password opens another workspace file but not all of them, Security.db may
    // be damaged where its own pages cannot tell (or that file is one put back from a generation
    // under an older password): the status line says which file it opens, that Security.db may
    // be damaged and where the backups are, whole, above the buttons. The window takes the height
    // of what the line says: a one-line refusal after a two-line one leaves no empty band. Each
    // refusal is told to a screen reader where the keyboard is, the same one again as well: on
    // the field for Return, on the sign-in button for Space. A Security.db that another program
    // holds while its pages refute the password is told as the wrong password it is. A refusal
    // costs at most four key derivations, each a fifth of a second of the window's thread: the
    // built-in key that the start tried first is not derived again.
    void passwordPromptRefusal_data()
    {
        // The keys of Resources.db and ResourcesStats.db: "built-in" for the built-in key, none
        // when empty.
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QStringList>("typed"); // in turn
        // The second line of each refusal, after the wrong password's; none when empty.
        QTest::addColumn<QStringList>("second");
        // Another program holds Security.db's write lock all along.
        QTest::addColumn<bool>("held");
        const QString opensAlone = u"It opens Resources.db alone: Security.db may also be "
                                   "damaged. Its backups are in ./Workspace/Databases/Backups/."_s;
        QTest::newRow("Security.db alone")
            << QStringList{QString(), QString()} << QStringList{u"wrong"_s, u"wrong"_s}
            << QStringList{QString(), QString()} << false;
        QTest::newRow("the workspace under its password")
            << QStringList{u"s3cret"_s, u"s3cret"_s} << QStringList{u"wrong"_s, u"wrong"_s}
            << QStringList{QString(), QString()} << false;
        QTest::newRow("a password that opens another file")
            << QStringList{u"older"_s, u"s3cret"_s} << QStringList{u"older"_s, u"older"_s}
            << QStringList{opensAlone, opensAlone} << false;
        QTest::newRow("one that opens another file, then a wrong one")
            << QStringList{u"older"_s, u"s3cret"_s} << QStringList{u"older"_s, u"wrong"_s}
            << QStringList{opensAlone, QString()} << false;
        // Put back from before the password, or Security.db damaged in a workspace without one.
        const QString withoutPassword = u"Resources.db opens without a password: Security.db may "
                                        "also be damaged. Its backups are in "
                                        "./Workspace/Databases/Backups/."_s;
        QTest::newRow("a file that opens without a password")
            << QStringList{u"built-in"_s, u"s3cret"_s} << QStringList{u"wrong"_s, u"wrong"_s}
            << QStringList{withoutPassword, withoutPassword} << false;
        QTest::newRow("Security.db held by another program")
            << QStringList{u"s3cret"_s, u"s3cret"_s} << QStringList{u"wrong"_s, u"wrong"_s}
            << QStringList{QString(), QString()} << true;
    }

    void passwordPromptRefusal()
    {
        QFETCH(QStringList, others);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, second);
        QFETCH(bool, held);
        const QString file = Paths::databaseFile(u"Security.db"_s);
        QVERIFY(GlobalFunctions::CreateDatabase(u"Security.db"_s, file, "s3cret"));
        for (const QString& name : {u"Resources.db"_s, u"ResourcesStats.db"_s}) {
            const QString key = others.at(name == u"Resources.db"_s ? 0 : 1);
            if (!key.isEmpty())
                QVERIFY(GlobalFunctions::CreateDatabase(
                    name, Paths::databaseFile(name),
                    key == u"built-in"_s ? QByteArray(kBuiltInDatabaseKey) : key.toUtf8()));
        }
        Database holder(file, "s3cret");
        if (held)
            QVERIFY2(holder.connect() && holder.execute(u"BEGIN EXCLUSIVE"_s),
                     qPrintable(holder.errorString()));
        Database& security = AppState::current().DBSecurity;
        security.setFile(file);
        const auto disconnected = qScopeGuard([&security] { security.close(); });
        // As the start does before it asks: the built-in key, which none of them proves.
        QVERIFY(!FilesUnderKey::tryKey(security, QByteArray(kBuiltInDatabaseKey)).taken);
        QList<int> derivations;
        QStringList statuses;
        QList<int> heights;
        QStringList told;
        bool fits = true;
        whenShown<WGetPassword>([&](QWidget* window) {
            const auto givingUp = qScopeGuard([window] { click(window, u"BBAction2"_s); });
            QVERIFY(QTest::qWaitForWindowActive(window));
            auto* field = window->findChild<QLineEdit*>(u"TFPassword"_s);
            auto* status = window->findChild<QLabel*>(u"LStatus"_s);
            auto* signIn = window->findChild<QWidget*>(u"BBAction1"_s);
            const QWidget* body = window->findChild<QWidget*>(u"Body"_s);
            heights.append(body->height());
            // The menu bar above the controls.
            const int above = window->height() - body->height();
            WindowProbe::AnnouncementLog log;
            for (qsizetype attempt = 0; attempt < typed.size(); ++attempt) {
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, typed.at(attempt));
                // Return in the field, then Space on the sign-in button.
                QWidget* keys = attempt % 2 == 0 ? field : signIn;
                log.take();
                if (keys != field) {
                    press(window, Qt::Key_Tab);
                    QCOMPARE(window->focusWidget(), signIn);
                    log.take();
                }
                const int before = Database::keyDerivations();
                QTest::keyClick(keys, keys == field ? Qt::Key_Return : Qt::Key_Space);
                derivations.append(Database::keyDerivations() - before);
                statuses.append(status->text());
                heights.append(body->height());
                for (const auto& announcement : log.take()) {
                    if (announcement.type == QAccessible::DescriptionChanged &&
                        announcement.object == keys)
                        told.append(announcement.description);
                }
                // The window takes the controls' new height.
                QTRY_COMPARE(window->height() - body->height(), above);
                fits = fits && status->heightForWidth(status->width()) <= status->height();
                for (const QString& button : {u"BBAction1"_s, u"BBAction2"_s}) {
                    const QRect place = window->findChild<QWidget*>(button)->geometry();
                    fits = fits && place.top() >= status->geometry().bottom() &&
                           body->rect().contains(place);
                }
            }
        });
        QCOMPARE(WGetPassword::Instance()->ShowMe(), QString());
        const QString wrong = u"Unfortunately, the password does not match. Please try again."_s;
        QStringList refused;
        for (const QString& line : std::as_const(second))
            refused.append(line.isEmpty() ? wrong : wrong + u"\n"_s + line);
        QCOMPARE(statuses, refused);
        QCOMPARE(told, refused);
        QVERIFY(fits);
        for (const int derived : std::as_const(derivations))
            QVERIFY2(derived <= 4, qPrintable(u"%1 key derivations"_s.arg(derived)));
        QCOMPARE(heights.size(), typed.size() + 1);
        for (qsizetype attempt = 0; attempt < typed.size(); ++attempt) {
            if (!second.at(attempt).isEmpty())
                QVERIFY(heights.at(attempt + 1) > heights.at(0));
            else
                QCOMPARE(heights.at(attempt + 1), heights.at(0));
        }
    }

    // Its note and status line are in the smaller text of notes: sizes count in pixels, as the
    // layout does.
    void passwordPromptNotesAreSmall()
    {
        WGetPassword* prompt = WGetPassword::Instance();
        for (const QString& name : {u"LNote"_s, u"LStatus"_s}) {
            auto* label = prompt->findChild<QLabel*>(name);
            QVERIFY2(label, qPrintable(name));
            QCOMPARE(label->font().pixelSize(), 11);
            QVERIFY(QFontInfo(label->font()).pixelSize() < QFontInfo(prompt->font()).pixelSize());
        }
        delete prompt;
    }

    void keysStayWithTheQuestion_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("over its window") << Kind::TwoButtons;
        QTest::newRow("over the application") << Kind::Note;
    }

    // A window that the question keeps from input may still be made the active one (a click on
    // it, on its menu bar); the question takes the keyboard back, so the keys answer it.
    void keysStayWithTheQuestion()
    {
        QFETCH(Kind, kind);
        QWidget parent;
        showInFront(parent);
        bool backInFront = false;
        whenShown(windowClass(kind), [&parent, &backInFront](QWidget* window) {
            QVERIFY(QTest::qWaitForWindowActive(window));
            parent.activateWindow();
            backInFront =
                QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
            QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Return);
        });
        QCOMPARE(ask(kind, kind == Kind::Note ? nullptr : &parent), QVariant(u"1"_s));
        QVERIFY(backInFront);
    }

    // F10 in a question opens the one menu that works there, Edit, and the menu stays open
    // until Escape: the question does not take the keyboard back from its own menu.
    void editMenuOpensInTheQuestion_data() { keysStayWithTheQuestion_data(); }

    void editMenuOpensInTheQuestion()
    {
        QFETCH(Kind, kind);
        QWidget parent;
        showInFront(parent);
        QString opened;
        bool stayed = false;
        whenShown(windowClass(kind), [&opened, &stayed](QWidget* window) {
            QVERIFY(QTest::qWaitForWindowActive(window));
            QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
            QTest::keyClick(focus, Qt::Key_F10);
            QWidget* menu = QApplication::activePopupWidget();
            if (!menu) {
                QTest::keyClick(focus, Qt::Key_Return);
                return;
            }
            opened = menu->objectName();
            QCoreApplication::processEvents();
            stayed = QApplication::activePopupWidget() == menu && menu->isVisible();
            QTest::keyClick(menu, Qt::Key_Escape);
            QTRY_VERIFY(!QApplication::activePopupWidget());
            QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Return);
        });
        QCOMPARE(ask(kind, kind == Kind::Note ? nullptr : &parent), QVariant(u"1"_s));
        QCOMPARE(opened, u"EditMenu"_s);
        QVERIFY(stayed);
    }

    void copyTakesTheSelectedMessage_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Edit, Copy") << false;
        QTest::newRow("Ctrl+C") << true;
    }

    // The message can be selected, and what is selected can be copied.
    void copyTakesTheSelectedMessage()
    {
        QFETCH(bool, byKey);
        QGuiApplication::clipboard()->setText(u"before"_s);
        QWidget parent;
        parent.show();
        whenShown<WGenericTwoButtonDialogue>([byKey](QWidget* window) {
            QVERIFY(QTest::qWaitForWindowActive(window));
            auto* message = window->findChild<QLabel*>(u"LMessage"_s);
            message->setSelection(1, 4);
            message->setFocus();
            QTRY_VERIFY(message->hasFocus());
            if (byKey)
                QTest::keyClick(message, Qt::Key_C, Qt::ControlModifier);
            else
                MenuBarMain::instance()->item(MenuBarMain::Item::EditCopy)->trigger();
            click(window, u"BBAction2"_s);
        });
        QCOMPARE(ask(Kind::TwoButtons, &parent), QVariant(u"2"_s));
        QCOMPARE(QGuiApplication::clipboard()->text(), u"essa"_s);
    }

    void separatorIsTheGreyLine()
    {
        whenShown<WGenericOneButtonNote>([](QWidget* window) {
            auto* line = window->findChild<MyStaticBasisTools::MyLine*>(u"MyLine1"_s);
            QVERIFY(line);
            QCOMPARE(line->direction(), u"Horizontal"_s);
            QCOMPARE(line->thickness(), 1);
            click(window, u"BBAction"_s);
        });
        ask(Kind::Note, nullptr);
    }
};

int main(int argc, char* argv[])
{
    App app(argc, argv);
    app.setExitAction([] {});
    Test_dialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs.moc"
