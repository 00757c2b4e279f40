/*
 * Drives the password window the way a user does and then checks which key opens each database
 * file, its backups and the settings file. A test registers what shall happen in a window with
 * whenShown() and only then clicks the button that opens it; the checks that follow rely on that
 * click returning once the window has closed. Observations made inside a window are therefore
 * copied into locals or into m_sheets and compared afterwards. init() gives each test its own
 * store at the "Standard" level, and cleanup() takes the windows down before that store.
 */
#include "WindowProbe.h"

#include "core/AppState.h"
#include "monitor/MonitorWindow.h"
#include "monitor/MonitoringEngine.h"
#include "platform/CrashPoint.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "store/Backups.h"
#include "store/WorkspaceKey.h"
#include "support/SteppedReader.h"
#include "support/StoreFixture.h"
#include "ui/controls/ProgressWheel.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/security/WPasswordTool.h"
#include "ui/security/WSetPassword.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace WindowProbe;

namespace {

// Compared word for word with what the sheet shows, so a change to the wording in the program has
// to be made here as well.
const QString kChangedMessage =
    u"The new password has been set. It will be requested next time the software launches."_s;
const QString kResetMessage = u"The default security level has been applied. No password is "
                              u"required when launching the software."_s;
const QString kHeadline = u"Task successfully completed !"_s;
// Also the sign that the window is idle: a running change replaces this text, and the tests of
// failing changes wait until LStatus shows it again.
const QString kTip = u"Please enter a password (at least three characters)."_s;
// Only an upper bound for waiting on a loaded machine: the change ends on its own.
constexpr int kTaskEnds = 120000;

// What a notification sheet showed, and over which window.
struct Sheet
{
    QString headline;
    QString message;
    QString button;
    // Only compared with the preferences window later on, never followed as a pointer.
    QWidget* over = nullptr;
};

// Ends the whole program when no child has both this name and the type T, so callers use the
// result without a null check. A control that exists under the name but has another type counts as
// not found.
template <typename T> T* control(QWidget* window, const QString& name)
{
    T* found = window->findChild<T*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

QLineEdit* passwordField(QWidget* window)
{
    return control<QLineEdit>(window, u"TFPassword"_s);
}

// isEnabled() gives the effective state: a control also counts as disabled when the widget that
// contains it is disabled.
bool enabled(QWidget* window, const QString& name)
{
    return control<QWidget>(window, name)->isEnabled();
}

// With no level recorded this is an empty string, which equals neither "Standard" nor
// "Individual".
QString level()
{
    return AppState::current().DataExchange.value(ExchangeKey::SecurityLevel).toString();
}

// Which of the keys opens the file with a fresh connection; "none" when neither does.
QString keyOf(const QString& file, const QList<std::pair<QString, QByteArray>>& keys)
{
    // The first key that works wins, so the order of the list matters when two names carry the
    // same key. In the row "the same password again" both "new" and "former" are "abc", and the
    // answer is "new".
    for (const auto& [name, key] : keys) {
        // count(*) yields one row even for a database without tables, so no row at all means that
        // the query did not run under this key.
        if (!readRows(file, key, u"SELECT count(*) FROM sqlite_master"_s).isEmpty())
            return name;
    }
    return u"none"_s;
}

} // namespace

class Test_setpassword : public QObject
{
    Q_OBJECT

private:
    // Made anew in init() and released in cleanup(), so that a key changed by one test is not met
    // by the next.
    std::unique_ptr<StoreFixture> m_store;
    // Filled by the handler that initTestCase() gives to MyLog; m_unhandled is its counterpart for
    // errors that reach Guard. A refused key change shows up in the first, an exception inside the
    // task in the second.
    QStringList m_errorsShown;
    QStringList m_unhandled;
    QList<Sheet> m_sheets;

    // Answers the next notification sheet with its button and notes what it showed.
    void expectSheet()
    {
        // Has to be registered before the action that leads to the sheet. The texts are read
        // before the click, because the click may take the sheet and its labels away.
        whenShown<WGenericOneButtonDialogue>([this](QWidget* window) {
            // The braces fill Sheet in the order of its fields: headline, message, button, over.
            m_sheets.append({labelText(window, u"LHeadline"_s), labelText(window, u"LMessage"_s),
                             buttonText(window, u"BBAction"_s), window->parentWidget()});
            click(window, u"BBAction"_s);
        });
    }

    // Opens the password window from the preferences window, as the user does; `act` works
    // in it while it is shown.
    void fromPreferences(std::function<void(QWidget*)> act)
    {
        // The preferences window is obtained first, since its button is what opens the password
        // window. `act` must be in place before the click: there is no later moment to register
        // it, as the window is already gone when the click returns.
        WManageConfiguration* preferences = WManageConfiguration::Instance();
        whenShown<WSetPassword>(std::move(act));
        click(preferences, u"BBPasswordProtection"_s);
    }

    // Sets a password in the window and lets the change finish: the window closes itself.
    void setPassword(const QString& password)
    {
        // A successful change ends with a notification sheet, so its answer is prepared before the
        // change is started.
        expectSheet();
        fromPreferences([password](QWidget* window) {
            passwordField(window)->setText(password);
            click(window, u"BBAction1"_s);
        });
    }

    // The databases under another key than the built-in one, as a start with that password
    // leaves them.
    void protectWith(const QByteArray& key)
    {
        // An empty string is the answer for success; otherwise the text returned appears in the
        // failure message.
        QCOMPARE(WorkspaceKey::change(key), QString());
        // Recorded here directly because the window takes the level from DataExchange when it
        // decides whether to offer the factory default.
        m_store->app().DataExchange.insert(ExchangeKey::SecurityLevel, u"Individual"_s);
    }

    // The list should hold the rival keys beside the expected one: they don't affect a passing
    // check, but a failure then names the key that does open the file instead of "none". A
    // mismatch ends this helper, not the calling test, which is still counted as failed.
    void verifyAllUnder(const QString& expected, const QList<std::pair<QString, QByteArray>>& keys)
    {
        for (const QString& name : StoreFixture::databaseNames())
            QCOMPARE(keyOf(Paths::databaseFile(name), keys), expected);
    }

private slots:
    void initTestCase()
    {
        // Installed once for the whole run. The lambdas append to members that init() empties, so
        // a test can compare the number of messages with what it caused itself.
        MyLog::setErrorWindowHandler(
            [this](const QString& message) { m_errorsShown.append(message); });
        Guard::setUnhandledErrorHandler(
            [this](const QString& message) { m_unhandled.append(message); });
    }

    void init()
    {
        ModalSeam::clear();
        m_errorsShown.clear();
        m_unhandled.clear();
        m_sheets.clear();
        // Assigning builds the new fixture before an old one would be released. cleanup() has
        // already reset the pointer, so two fixtures do not exist side by side.
        m_store = std::make_unique<StoreFixture>();
        QVERIFY(m_store->isReady());
        QVERIFY(MyIdentity::DatabaseCreate());
        QVERIFY(MyIdentity::ConfigLoad());
        // The starting level that the tests of cancelled and failed changes expect to find again
        // at the end.
        m_store->app().DataExchange.insert(ExchangeKey::SecurityLevel, u"Standard"_s);
        // Puts a "before" row into the databases. setIndividualPassword() looks for it after the
        // change, beside the "after" row, to show that the data came through the re-encryption.
        QVERIFY(m_store->writeToEach(u"before"_s));
    }

    void cleanup()
    {
        // The order matters: windows first, then objects waiting for deletion, then the store, so
        // that nothing still open is left holding on to databases that are gone.
        closePreferencesWindows();
        ModalSeam::clear();
        // Objects handed to deleteLater() normally wait for an event loop. Delivering the event by
        // hand destroys them now, while the store still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_store.reset();
    }

    // ------------------------------------------------------------ the field

    void fieldRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("canSet");
        // The steps by length are white for 0 to 2 characters, yellow for 3 and 4, green for 5 to
        // 7 and blue from 8 on. Setting is allowed from 3. The rows sit on both sides of each
        // border: 2 and 3, 4 and 5, 7 and 8.
        const QColor white(255, 255, 255);
        const QColor yellow(255, 250, 138);
        const QColor green(178, 243, 226);
        const QColor blue(200, 208, 255);
        QTest::newRow("empty") << QString() << white << false;
        QTest::newRow("1") << u"a"_s << white << false;
        QTest::newRow("2") << u"ab"_s << white << false;
        QTest::newRow("3") << u"abc"_s << yellow << true;
        // Blanks count like other characters and are not trimmed: three of them give length 3,
        // hence yellow and settable.
        QTest::newRow("3 blanks") << u"   "_s << yellow << true;
        QTest::newRow("2 and a blank") << u" ab"_s << yellow << true;
        QTest::newRow("4") << u"abcd"_s << yellow << true;
        QTest::newRow("5") << u"abcde"_s << green << true;
        QTest::newRow("7") << u"abcdefg"_s << green << true;
        QTest::newRow("8") << u"abcdefgh"_s << blue << true;
        QTest::newRow("9") << u"abcdefghi"_s << blue << true;
        QTest::newRow("60") << QString(60, u'x') << blue << true;
        // Three characters but six bytes in UTF-8. Yellow shows that characters are counted; a
        // count of bytes would give green.
        QTest::newRow("3 letters beyond ASCII") << u"äöü"_s << yellow << true;
    }

    void fieldRule()
    {
        QFETCH(QString, text);
        QFETCH(QColor, background);
        QFETCH(bool, canSet);
        WSetPassword* window = WSetPassword::Instance();
        // A new window has an empty field, so setting must be unavailable before anything is
        // typed.
        QVERIFY(!enabled(window, u"BBAction1"_s));
        // From a longer text down to this one: shortening decides as typing does.
        passwordField(window)->setText(u"abcdefghij"_s);
        QVERIFY(enabled(window, u"BBAction1"_s));
        passwordField(window)->setText(text);
        QCOMPARE(passwordField(window)->palette().color(QPalette::Base), background);
        QCOMPARE(enabled(window, u"BBAction1"_s), canSet);
        // The static function is held to the same table as the field, so the two cannot drift
        // apart unnoticed.
        QCOMPARE(WSetPassword::passwordColour(text.size()), background);
        // The next row expects the button to be disabled at its start and so needs a window that
        // no longer holds this row's text.
        delete window;
    }

    void layoutAndTexts()
    {
        WSetPassword* window = WSetPassword::Instance();
        QCOMPARE(window->windowTitle(), u"Velmoran | System Password"_s);
        QCOMPARE(window->body()->size(), QSize(460, 220));
        QCOMPARE(labelText(window, u"LHeadline"_s), u"Manage system password"_s);
        QCOMPARE(labelText(window, u"LPassword"_s), u"Password"_s);
        QCOMPARE(labelText(window, u"LNote"_s), u"Password is case-sensitive."_s);
        QCOMPARE(labelText(window, u"LStatus"_s), kTip);
        QCOMPARE(buttonText(window, u"BBAction1"_s), u"Set new password..."_s);
        QCOMPARE(buttonText(window, u"BBAction2"_s), u"Use factory default..."_s);
        QCOMPARE(buttonText(window, u"BBAction3"_s), u"Cancel"_s);
        // The password is readable while it is typed, not masked.
        QCOMPARE(passwordField(window)->echoMode(), QLineEdit::Normal);
        // isVisibleTo() tells whether the wheel would be seen if the window were shown.
        // isVisible() is false for any child of a window that is not on the screen and would prove
        // nothing there.
        QVERIFY(!control<ProgressWheel>(window, u"PWTaskRunning"_s)->isVisibleTo(window));
        // The control's name is passed as the failure message, since the position in the source
        // alone would not tell which of the ten controls failed.
        for (const QString& name :
             {u"GB"_s, u"BBAction2"_s, u"BBPasswordTool"_s, u"TFPassword"_s, u"LPassword"_s,
              u"LNote"_s, u"BBAction3"_s, u"BBAction1"_s, u"LHeadline"_s, u"LStatus"_s}) {
            QVERIFY2(!spokenName(control<QWidget>(window, name)).isEmpty(), qPrintable(name));
        }
        // The wheel and the line are decorations: nothing to read.
        for (const QString& name : {u"PWTaskRunning"_s, u"MyLine1"_s})
            QVERIFY2(spokenName(control<QWidget>(window, name)).isEmpty(), qPrintable(name));
        delete window;
    }

    // ------------------------------------------------------------ the level

    void factoryDefaultOfferedOnlyAtIndividual_data()
    {
        QTest::addColumn<QVariant>("securityLevel");
        QTest::addColumn<bool>("offered");
        QTest::newRow("Standard") << QVariant(u"Standard"_s) << false;
        QTest::newRow("Individual") << QVariant(u"Individual"_s) << true;
        // With no level recorded the default is offered too: the button is held back at "Standard"
        // rather than granted at "Individual".
        QTest::newRow("not recorded") << QVariant() << true;
    }

    void factoryDefaultOfferedOnlyAtIndividual()
    {
        QFETCH(QVariant, securityLevel);
        QFETCH(bool, offered);
        // An invalid value stands for no entry at all. The one made by init() has to be removed,
        // as leaving it would turn this row into a second "Standard".
        if (securityLevel.isValid())
            m_store->app().DataExchange.insert(ExchangeKey::SecurityLevel, securityLevel);
        else
            m_store->app().DataExchange.remove(ExchangeKey::SecurityLevel);
        // Made only after the level is in place, because the state of the buttons is checked at
        // once, with no further update in between.
        WSetPassword* window = WSetPassword::Instance();
        QCOMPARE(enabled(window, u"BBAction2"_s), offered);
        QVERIFY(enabled(window, u"BBAction3"_s));
        QVERIFY(enabled(window, u"BBPasswordTool"_s));
        delete window;
    }

    // ------------------------------------------------------------ changes

    void setIndividualPassword_data()
    {
        QTest::addColumn<QByteArray>("formerKey"); // empty: the built-in key
        QTest::addColumn<QString>("password");
        QTest::newRow("abc at the standard level") << QByteArray() << u"abc"_s;
        QTest::newRow("three blanks") << QByteArray() << u"   "_s;
        // The outer blanks belong to the password, and the letters beyond ASCII reach the key as
        // UTF-8. The key expected later is password.toUtf8() with nothing trimmed.
        QTest::newRow("blanks around and beyond ASCII") << QByteArray() << u" Pässwort § 9 "_s;
        QTest::newRow("another password over one in force")
            << QByteArrayLiteral("old one") << u"abc"_s;
        // Setting the password already in force is a complete change as well: the test expects the
        // same backups and the same sheet as for a different one.
        QTest::newRow("the same password again") << QByteArrayLiteral("abc") << u"abc"_s;
    }

    void setIndividualPassword()
    {
        QFETCH(QByteArray, formerKey);
        QFETCH(QString, password);
        const QByteArray builtIn = StoreFixture::builtInKey();
        // The key in force before the change. The backups must still open with it afterwards,
        // whatever the new password is.
        const QByteArray former = formerKey.isEmpty() ? builtIn : formerKey;
        if (!formerKey.isEmpty())
            protectWith(formerKey);
        WManageConfiguration* preferences = WManageConfiguration::Instance();
        // Checked before the change, so that the later "Backup from " text shows the open
        // preferences window taking notice of the new backup.
        QCOMPARE(buttonText(preferences, u"BBRestoreBackup1"_s), u"No backup found"_s);

        setPassword(password);

        const QByteArray key = password.toUtf8();
        verifyAllUnder(u"new"_s,
                       {{u"new"_s, key}, {u"former"_s, former}, {u"built-in"_s, builtIn}});
        // The settings file does not follow the password: it stays under the built-in key while
        // the databases move to the new one.
        QCOMPARE(keyOf(MyIdentity::settingsFile(), {{u"new"_s, key}, {u"built-in"_s, builtIn}}),
                 u"built-in"_s);
        // The backups made first hold the databases as they were.
        for (const QString& name : StoreFixture::databaseNames())
            QCOMPARE(keyOf(StoreFixture::backupFile(name, 1), {{u"former"_s, former}}),
                     u"former"_s);
        QCOMPARE(level(), u"Individual"_s);
        QCOMPARE(m_sheets.size(), 1);
        QCOMPARE(m_sheets.at(0).headline, kHeadline);
        QCOMPARE(m_sheets.at(0).message, kChangedMessage);
        QCOMPARE(m_sheets.at(0).button, u"Proceed"_s);
        // The sheet belongs to the preferences window and not to the password window, which closes
        // itself at the end of the change.
        QCOMPARE(m_sheets.at(0).over, preferences);
        QVERIFY(buttonText(preferences, u"BBRestoreBackup1"_s).startsWith(u"Backup from "_s));
        QVERIFY(enabled(preferences, u"BBRestoreBackup1"_s));
        QVERIFY(m_errorsShown.isEmpty());
        QVERIFY(preferences->isVisible());

        // The application's connections go on under the new key.
        QVERIFY(m_store->writeToEach(u"after"_s));
        // Both rows are needed: "before" shows that old data was carried over, "after" that the
        // connection in use writes under the new key. ORDER BY fixes the order for the comparison.
        QCOMPARE(StoreFixture::rows(
                     m_store->app().DBSecurity,
                     u"SELECT Identifier FROM Security WHERE Identifier IN ('after', 'before') "
                     u"ORDER BY Identifier"_s),
                 QList<QStringList>({{u"after"_s}, {u"before"_s}}));
        // Runs after the write above, so it also covers pages written since the change, read again
        // from each file under the new key.
        for (const QString& name : StoreFixture::databaseNames())
            QCOMPARE(integrityCheck(Paths::databaseFile(name), key), u"ok"_s);
    }

    void factoryDefault_data()
    {
        QTest::addColumn<int>("backupInterval");
        // The number is the value of the DatabaseBackupInterval setting, as it is stored: 2 goes
        // with this row's interval, 0 with no backups.
        QTest::newRow("backups every 7 days") << 2;
        QTest::newRow("backups off") << 0;
    }

    void factoryDefault()
    {
        QFETCH(int, backupInterval);
        const QByteArray builtIn = StoreFixture::builtInKey();
        // An earlier generation, then the password in force.
        QVERIFY(GlobalFunctions::BackupDatabases(true));
        protectWith(QByteArrayLiteral("abc"));
        Config::set(ConfigKey::DatabaseBackupInterval, backupInterval);
        // Whole file contents are kept, so that with backups off the files can be shown to be
        // untouched, not merely still present.
        QMap<QString, QByteArray> backupsBefore;
        for (const QString& name : StoreFixture::databaseNames())
            backupsBefore.insert(name, StoreFixture::contents(StoreFixture::backupFile(name, 1)));

        expectSheet();
        bool offered = false;
        // The state of the button is only noted here and verified after the window has closed: a
        // failing QVERIFY would leave this lambda alone, with the window still open.
        fromPreferences([&offered](QWidget* window) {
            offered = enabled(window, u"BBAction2"_s);
            click(window, u"BBAction2"_s);
        });

        QVERIFY(offered);
        verifyAllUnder(u"built-in"_s, {{u"built-in"_s, builtIn}, {u"abc"_s, "abc"}});
        QCOMPARE(level(), u"Standard"_s);
        QCOMPARE(m_sheets.size(), 1);
        QCOMPARE(m_sheets.at(0).headline, kHeadline);
        QCOMPARE(m_sheets.at(0).message, kResetMessage);
        for (const QString& name : StoreFixture::databaseNames()) {
            const QString backup = StoreFixture::backupFile(name, 1);
            // With backups off, generation 1 stays byte for byte as it was and no generation 2
            // appears.
            if (backupInterval == 0) {
                QCOMPARE(StoreFixture::contents(backup), backupsBefore.value(name));
                QVERIFY(!QFileInfo::exists(StoreFixture::backupFile(name, 2)));
            } else {
                // The new backup is taken before the files return to the built-in key, so
                // generation 1 opens with "abc". The earlier backup has moved on to generation 2
                // and keeps the built-in key it was made under.
                QCOMPARE(keyOf(backup, {{u"abc"_s, "abc"}}), u"abc"_s);
                QCOMPARE(keyOf(StoreFixture::backupFile(name, 2), {{u"built-in"_s, builtIn}}),
                         u"built-in"_s);
            }
        }
        QVERIFY(m_store->writeToEach(u"after"_s));
    }

    void cancelChangesNothing()
    {
        const QByteArray builtIn = StoreFixture::builtInKey();
        fromPreferences([](QWidget* window) {
            // Long enough to be set, so that only the choice of Cancel keeps the password from
            // taking effect.
            passwordField(window)->setText(u"abcdef"_s);
            click(window, u"BBAction3"_s);
        });
        verifyAllUnder(u"built-in"_s, {{u"built-in"_s, builtIn}, {u"typed"_s, "abcdef"}});
        QCOMPARE(level(), u"Standard"_s);
        QVERIFY(m_sheets.isEmpty());
        // No backup either: it is part of a change and not of opening the window.
        for (const QString& name : StoreFixture::databaseNames())
            QVERIFY(!QFileInfo::exists(StoreFixture::backupFile(name, 1)));
    }

    void keysPressTheFocusedButton_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("outcome");
        // The second text of each pair is the outcome that keysPressTheFocusedButton() works out
        // from the state of the window, so both places must use the same words.
        const std::pair<const char*, const char*> buttons[] = {{"BBPasswordTool", "tool shown"},
                                                               {"BBAction1", "password set"},
                                                               {"BBAction3", "closed"}};
        // Each key from pressKeys() is combined with each of the three buttons; the two rows for
        // the password field are added by hand below.
        for (const auto& [tag, key] : pressKeys()) {
            for (const auto& [button, outcome] : buttons)
                QTest::addRow("%s on %s", tag.constData(), button)
                    << QString::fromLatin1(button) << int(key) << QString::fromLatin1(outcome);
        }
        QTest::newRow("Return in the password field")
            << u"TFPassword"_s << int(Qt::Key_Return) << u"nothing"_s;
        QTest::newRow("keypad Enter in the password field")
            << u"TFPassword"_s << int(Qt::Key_Enter) << u"nothing"_s;
    }

    // Return and keypad Enter press the focused button, as Space does; in the password field
    // they neither set the password nor close the window.
    void keysPressTheFocusedButton()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QString, outcome);
        bool toolShown = false;
        // Registered in every row, not only where the tool is expected: a tool window opened by
        // mistake is closed again and shows up as a wrong outcome.
        whenShown<WPasswordTool>([&toolShown](QWidget* tool) {
            toolShown = true;
            click(tool, u"BBClose"_s);
        });
        if (outcome == u"password set"_s)
            expectSheet();
        QString seen;
        fromPreferences([&](QWidget* window) {
            // The window closes in any case, so that a failure ends the test.
            const auto closing = qScopeGuard([window] {
                // Cancel is disabled while a change runs, and the window then closes by itself at
                // the end. In the other cases this click closes it, also when QTRY_COMPARE leaves
                // the lambda early.
                if (window->isVisible() && enabled(window, u"BBAction3"_s))
                    click(window, u"BBAction3"_s);
            });
            passwordField(window)->setText(u"abcdef"_s);
            // The fetched QString named `control` hides the function template of that name; the
            // leading :: reaches the template.
            auto* target = ::control<QWidget>(window, control);
            target->setFocus();
            // Focus arrives only once the window is active, which can take some turns of the event
            // loop. A key sent earlier could go to another widget.
            QTRY_COMPARE(QApplication::focusWidget(), target);
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
            // The order of the questions matters. After the tool has closed, the password window
            // is visible with Cancel enabled, which would otherwise read as "nothing". A disabled
            // Cancel in a visible window is the sign of a running change.
            if (toolShown)
                seen = u"tool shown"_s;
            else if (!window->isVisible())
                seen = u"closed"_s;
            else if (!enabled(window, u"BBAction3"_s))
                seen = u"password set"_s;
            else
                seen = u"nothing"_s;
        });
        QCOMPARE(seen, outcome);
        // Read after the window has closed, so a change that was started has ended by now.
        QCOMPARE(level(), outcome == u"password set"_s ? u"Individual"_s : u"Standard"_s);
    }

    // A change holds the window until it is done: nothing can be typed, started again or closed.
    void workingStateBlocksTheWindow()
    {
        struct Seen
        {
            bool wheel = false;
            QString status;
            QColor statusColour;
            QStringList enabledControls;
            bool stillShown = false;
            bool timerRunning = false;
        } seen;
        expectSheet();
        fromPreferences([&seen](QWidget* window) {
            passwordField(window)->setText(u"abc"_s);
            click(window, u"BBAction1"_s);
            seen.wheel = control<QWidget>(window, u"PWTaskRunning"_s)->isVisible();
            auto* status = control<QLabel>(window, u"LStatus"_s);
            seen.status = status->text();
            seen.statusColour = status->palette().color(QPalette::WindowText);
            // The list covers the field and the four buttons; while the change runs none of them
            // may be enabled, so the list collected here must stay empty.
            for (const QString& name : {u"TFPassword"_s, u"BBPasswordTool"_s, u"BBAction1"_s,
                                        u"BBAction2"_s, u"BBAction3"_s}) {
                if (enabled(window, name))
                    seen.enabledControls.append(name);
            }
            // Escape and close() are ways out that do not pass through a button, so disabling the
            // buttons alone would not stop them.
            QTest::keyClick(window, Qt::Key_Escape);
            window->close();
            seen.stillShown = window->isVisible();
            seen.timerRunning = control<QTimer>(window, u"TimerThreadChangePassword"_s)->isActive();
        });
        QVERIFY(seen.wheel);
        QCOMPARE(seen.status, u"Encrypting data with the new password... please be patient."_s);
        QCOMPARE(seen.statusColour, QColor(22, 62, 255));
        QCOMPARE(seen.enabledControls, QStringList());
        QVERIFY(seen.stillShown);
        QVERIFY(seen.timerRunning);
        // It went on to the end.
        QCOMPARE(m_sheets.size(), 1);
        QCOMPARE(level(), u"Individual"_s);
    }

    // The backup's copies, then the files' copies re-encrypted, are made away from the
    // window's thread: while the change holds at a step of either, a timer of the window's
    // thread goes on firing, the wheel is shown, the window keeps a quit from going on and
    // monitoring holds still; it goes on afterwards. The result is as before.
    void windowGoesOnDuringTheChange_data()
    {
        // These names must match the ones the program gives when it reaches the steps. If a name
        // is never reached, ranElsewhere and ticked stay false and the test fails.
        QTest::addColumn<QByteArray>("step");
        QTest::newRow("backup copies made") << QByteArray("backup-staged");
        QTest::newRow("first copy re-encrypted") << QByteArray("keychange-rekeyed-Resources.db");
    }

    void windowGoesOnDuringTheChange()
    {
        QFETCH(QByteArray, step);
        // A main window stand-in whose engine runs its check timer.
        MonitorWindow monitor;
        QWidget host;
        auto* engine = new MonitoringEngine(monitor, &host);
        auto* checks = new QTimer(&host);
        auto* refresh = new QTimer(&host);
        // One hour in milliseconds: the timers are not meant to fire here, only their being active
        // or stopped is observed.
        checks->setInterval(3'600'000);
        refresh->setInterval(3'600'000);
        engine->attachTimers(checks, refresh);
        engine->windowOpened();
        // Without a running timer at the start, finding it stopped during the change would prove
        // nothing.
        QVERIFY(checks->isActive());

        constexpr int kTicks = 3;
        // Written by the thread that reaches the step and read by the ticker on the window's
        // thread, hence atomic.
        std::atomic<bool> holding = false;
        QSemaphore ticks;
        bool ranElsewhere = false;
        bool ticked = false;
        CrashPoint::setHandler([&](const char* reached) {
            // Compares the contents, not the pointers. The handler is called for other steps too,
            // and those pass through at once.
            if (step != reached)
                return;
            ranElsewhere = QThread::currentThread() != qApp->thread();
            holding = true;
            // Only an upper bound: on the window's thread no tick could come.
            ticked = ticks.tryAcquire(kTicks, kTaskEnds / 4);
            holding = false;
        });
        // Becomes null when the window is deleted, and a tick that comes after that is then
        // ignored.
        QPointer<WSetPassword> shown;
        QList<bool> quitRefused;
        QList<bool> wheelShown;
        QList<bool> checking;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this, [&] {
            // Stops at kTicks observations, because the lists are later compared with lists of
            // exactly three entries.
            if (!holding || !shown || quitRefused.size() >= kTicks)
                return;
            quitRefused.append(shown->Event_CancelClose(true));
            wheelShown.append(control<QWidget>(shown, u"PWTaskRunning"_s)->isVisible());
            checking.append(checks->isActive());
            // Comes last in the tick: the third release lets the change go on, and by then all
            // three observations have been noted.
            ticks.release();
        });
        ticker.start();
        expectSheet();
        fromPreferences([&shown](QWidget* window) {
            shown = qobject_cast<WSetPassword*>(window);
            passwordField(window)->setText(u"abc"_s);
            click(window, u"BBAction1"_s);
        });
        ticker.stop();
        // The handler refers to locals of this function and must not be called once they are gone.
        CrashPoint::setHandler(nullptr);

        QVERIFY(ranElsewhere);
        QVERIFY(ticked);
        QCOMPARE(quitRefused, QList<bool>(kTicks, true));
        QCOMPARE(wheelShown, QList<bool>(kTicks, true));
        QCOMPARE(checking, QList<bool>(kTicks, false));
        // Monitoring only pauses: its timer is running again once the change is over.
        QVERIFY(checks->isActive());
        QCOMPARE(m_sheets.size(), 1);
        QCOMPARE(m_sheets.at(0).message, kChangedMessage);
        QCOMPARE(level(), u"Individual"_s);
        QVERIFY(m_errorsShown.isEmpty());
        verifyAllUnder(u"abc"_s, {{u"abc"_s, "abc"}, {u"built-in"_s, StoreFixture::builtInKey()}});
        QVERIFY(m_store->writeToEach(u"after"_s));
    }

    // Another connection's unfinished read keeps "ResourcesStats.db" from changing its key:
    // nothing changes, the user is told, and the window is ready to try again.
    void lockedDatabaseChangesNothing()
    {
        const QByteArray builtIn = StoreFixture::builtInKey();
        SteppedReader reader(Paths::databaseFile(u"ResourcesStats.db"_s), builtIn,
                             u"SELECT RecordID FROM Statistics"_s);
        // If the read did not hold the file, the change would go through and the checks below
        // would fail for a misleading reason.
        QVERIFY(reader.isHolding());

        struct Seen
        {
            QString status;
            QStringList enabledControls;
            // Starts as true, like timerRunning, so that leaving the lambda early cannot pass for
            // a return to idle.
            bool wheel = true;
            bool timerRunning = true;
            QString field;
        } seen;
        fromPreferences([&seen](QWidget* window) {
            passwordField(window)->setText(u"abc"_s);
            click(window, u"BBAction1"_s);
            auto* status = control<QLabel>(window, u"LStatus"_s);
            // Waiting here runs the event loop, which lets the window notice the end of the change
            // and show its tip again.
            QTRY_COMPARE_WITH_TIMEOUT(status->text(), kTip, kTaskEnds);
            seen.status = status->text();
            seen.wheel = control<QWidget>(window, u"PWTaskRunning"_s)->isVisible();
            seen.timerRunning = control<QTimer>(window, u"TimerThreadChangePassword"_s)->isActive();
            // The typed text survives the failure, so a second try does not mean typing it again.
            seen.field = passwordField(window)->text();
            for (const QString& name : {u"TFPassword"_s, u"BBPasswordTool"_s, u"BBAction1"_s,
                                        u"BBAction2"_s, u"BBAction3"_s}) {
                if (enabled(window, name))
                    seen.enabledControls.append(name);
            }
            // After a failed change the window stays open and has to be closed by hand.
            click(window, u"BBAction3"_s);
        });

        QVERIFY(m_sheets.isEmpty());
        QVERIFY(!seen.wheel);
        QVERIFY(!seen.timerRunning);
        QCOMPARE(seen.field, u"abc"_s);
        // Back to idle at the standard level: the factory default is not offered.
        QCOMPARE(seen.enabledControls, QStringList({u"TFPassword"_s, u"BBPasswordTool"_s,
                                                    u"BBAction1"_s, u"BBAction3"_s}));
        QCOMPARE(level(), u"Standard"_s);
        QCOMPARE(m_errorsShown.size(), 1);
        const QString logged = m_store->workspace().logLines().last();
        QVERIFY2(logged.contains(u" | Error | WSetPassword.ThreadChangePassword: Cannot "
                                 u"re-encrypt ResourcesStats.db (5: "_s),
                 qPrintable(logged));
        QVERIFY2(logged.contains(u"the databases keep their former key"_s), qPrintable(logged));
        QVERIFY(m_errorsShown.at(0).startsWith(u"WSetPassword.ThreadChangePassword: "_s));

        // Released before the writes further down, which have to get through to
        // "ResourcesStats.db" as well.
        reader.finish();
        verifyAllUnder(u"built-in"_s, {{u"built-in"_s, builtIn}, {u"abc"_s, "abc"}});
        // Later writes through the application's connections leave the files whole.
        QVERIFY(m_store->writeToEach(u"after"_s));
        QVERIFY(m_store->writeToEach(u"later"_s));
        for (const QString& name : StoreFixture::databaseNames())
            QCOMPARE(integrityCheck(Paths::databaseFile(name), builtIn), u"ok"_s);
    }

    // An error inside the change reaches the unhandled-error handling; the window does not
    // hang in its busy state.
    void failingTaskReturnsToIdle()
    {
        QString status;
        bool wheel = true;
        fromPreferences([this, &status, &wheel](QWidget* window) {
            // A setting gone missing makes the backup at the start of the change throw.
            m_store->app().ConfigDetails.remove(ConfigKey::DatabaseBackupInterval);
            passwordField(window)->setText(u"abc"_s);
            click(window, u"BBAction1"_s);
            QTRY_COMPARE_WITH_TIMEOUT(control<QLabel>(window, u"LStatus"_s)->text(), kTip,
                                      kTaskEnds);
            status = control<QLabel>(window, u"LStatus"_s)->text();
            wheel = control<QWidget>(window, u"PWTaskRunning"_s)->isVisible();
            click(window, u"BBAction3"_s);
        });
        Config::set(ConfigKey::DatabaseBackupInterval, 2);
        QCOMPARE(m_unhandled.size(), 1);
        // The message must name the missing setting, which ties the error to the one prepared here
        // and not to some other.
        QVERIFY2(m_unhandled.at(0).contains(ConfigKey::DatabaseBackupInterval),
                 qPrintable(m_unhandled.at(0)));
        QVERIFY(!wheel);
        QVERIFY(m_sheets.isEmpty());
        QCOMPARE(level(), u"Standard"_s);
        // The backup comes before the re-encryption, so a failure there leaves every database
        // under its former key.
        verifyAllUnder(u"built-in"_s,
                       {{u"built-in"_s, StoreFixture::builtInKey()}, {u"abc"_s, "abc"}});
    }
};

// Supplies main() with an application object for the widgets. The generated .moc file has to be
// included after the class, because a class with Q_OBJECT is defined in this source file itself.
QTEST_MAIN(Test_setpassword)
#include "tst_setpassword.moc"
