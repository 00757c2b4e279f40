/*
 * Drives the preferences window from the outside: a test puts settings in place, opens the window,
 * works its controls by object name, and compares three places where a value can stand, namely the
 * control, Config in memory and the row in the settings database. Settings that the opening should
 * see must be set before open() is called. Dialogs are answered by callbacks, which have to be
 * armed before the click, close or task that brings the dialog up. A fresh session is built for
 * each test and each data row, so no test builds on what another one left.
 */
#include "PreferencesSession.h"
#include "WindowProbe.h"

#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/MakerSite.h"
#include "platform/Paths.h"
#include "rules/Palette.h"
#include "settings/ConfigFiles.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "support/TestWorkspace.h"
#include "ui/WindowAccess.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/main/PreferencesMark.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/preferences/PreferencesControls.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/security/WSetPassword.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

using namespace Qt::StringLiterals;
using namespace WindowProbe;

namespace {

// Looks a control up by object name and by type together, so a control of another class under the
// same name counts as not found. qFatal() ends the whole test program, which is why callers use
// the result without testing it for null.
template <typename T> T* control(WManageConfiguration* window, const QString& name)
{
    T* found = window->findChild<T*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

// This helper and the three after it settle the widget class, so that a test which asks for a line
// edit under the name of a menu stops at the lookup and not at some later comparison.
QLineEdit* field(WManageConfiguration* w, const QString& name)
{
    return control<QLineEdit>(w, name);
}
QComboBox* menu(WManageConfiguration* w, const QString& name)
{
    return control<QComboBox>(w, name);
}
QCheckBox* box(WManageConfiguration* w, const QString& name)
{
    return control<QCheckBox>(w, name);
}
QPushButton* button(WManageConfiguration* w, const QString& name)
{
    return control<QPushButton>(w, name);
}

// The sign as its tab shows it now.
bool signRed(WManageConfiguration* w, const QString& name)
{
    auto* sign = control<ValiditySign>(w, name);
    // repaint() paints at once, where update() would wait for the event loop. Qt paints nothing
    // for a hidden widget, so the tests that call this bring the gateway tab to the front first.
    sign->repaint();
    return sign->isRed();
}

// Reads exactly the tabs 0, 1 and 2, so a further tab would go unnoticed here. The texts come back
// raw: "&&" is Qt's way of writing one ampersand that is not a shortcut, and it stays doubled in
// the expected strings.
QStringList tabTexts(WManageConfiguration* w)
{
    auto* tabs = control<QTabBar>(w, u"TabPanel1"_s);
    return {tabs->tabText(0), tabs->tabText(1), tabs->tabText(2)};
}

// Answers the next two-button question with the given button and notes its headline.
void answerQuestion(int choice, QStringList* headlines)
{
    // The callback keeps the pointer, not the list, so the list must live until the dialog has
    // been answered; a null pointer means the headline is not noted. The choice is the number in
    // the button's name: 1 clicks BBAction1, 2 clicks BBAction2.
    whenShown<WGenericTwoButtonDialogue>([choice, headlines](QWidget* window) {
        if (headlines)
            headlines->append(labelText(window, u"LHeadline"_s));
        click(window, u"BBAction"_s + QString::number(choice));
    });
}

// Counterpart of answerQuestion() for notes with a single button, whose name carries no number.
// The list is used without a test here, so it must not be null.
void answerNote(QStringList* headlines)
{
    whenShown<WGenericOneButtonDialogue>([headlines](QWidget* window) {
        headlines->append(labelText(window, u"LHeadline"_s));
        click(window, u"BBAction"_s);
    });
}

QString stored(const QString& key)
{
    for (const QStringList& row :
         readRows(MyIdentity::settingsFile(), QByteArray(kBuiltInDatabaseKey),
                  u"SELECT Label, Value FROM Configuration"_s))
        if (row.at(0) == key)
            return row.at(1);
    return u"<none>"_s;
}

} // namespace

// QtTest finds its work by slot name: initTestCase() runs once, init() and cleanup() run around
// each test function and each of its data rows, and a slot ending in _data fills the table for the
// slot of the same name. The helpers stand outside the private slots section so that they are not
// run as tests.
class Test_preferences : public QObject
{
    Q_OBJECT

private:
    // Holds a session from init() until cleanup() and is null in between, so code that reaches
    // through it belongs inside a test.
    std::unique_ptr<PreferencesSession> m_session;
    // Filled by the handler that initTestCase() installs and emptied before each test, so its size
    // counts the errors of the running test alone.
    QStringList m_errorsShown;

    static WManageConfiguration* open() { return PreferencesSession::open(); }

    // Brings memory and database to the same value by a save followed by a load, whereas a bare
    // Config::set() changes memory and leaves the row as it was. QVERIFY returns from this helper
    // and not from its caller, so a test runs on after a failed store, already marked as failed.
    void store(const QString& key, const QVariant& value)
    {
        Config::set(key, value);
        QVERIFY(MyIdentity::ConfigSave(true));
        QVERIFY(MyIdentity::ConfigLoad());
    }

    // Calls the window's timer handler directly, so a test does not have to wait for a timer.
    // mailMethodFollowsTheTimer() shows the effect: before this call a change of the mail method
    // alters neither port nor setting, after it both follow.
    void settle(WManageConfiguration* window) { window->TimerModificationCounter_Action(); }

    // Exports the settings with a log period of 365 days into the folder, then stores 90 days;
    // the exported file, or "" when it could not be made.
    QString exportWithAYearsPeriod(const QTemporaryDir& folder)
    {
        const QString exported = folder.filePath(u"VLM.AppSettings.db"_s);
        // Must come before the export, since the exported file is to carry 365 while the database
        // goes back to 90. The two numbers later tell an import from a reload; a reset shows
        // itself by 30.
        store(ConfigKey::LogPeriod, 365);
        const bool made = MyIdentity::ConfigExportTo(exported);
        // Runs whether or not the export worked, so the database ends at 90 in either case and
        // only the returned path tells of the failure.
        store(ConfigKey::LogPeriod, 90);
        return made ? exported : QString();
    }

    // Fills the mail gateway in memory without saving, with values its signs accept: "a@bc" passes
    // where "a@b" is refused. The port is not set and keeps its default. A test can then spoil one
    // value and be sure that the verdict comes from that value alone.
    static void mailComplete()
    {
        Config::set(ConfigKey::MailGatewayStatus, true);
        Config::set(ConfigKey::SMTPGatewayServerAddress, u"mail.example"_s);
        Config::set(ConfigKey::SMTPGatewaySender, u"a@bc"_s);
        Config::set(ConfigKey::SMTPGatewayDefaultRecipient, u"d@ef"_s);
        Config::set(ConfigKey::SMTPGatewayUserName, u"user"_s);
        Config::set(ConfigKey::SMTPGatewayPassword, u"secret"_s);
    }

private slots:
    void initTestCase()
    {
        // Number, date and time texts follow the default locale, so it is pinned here; otherwise
        // the expected strings would depend on the machine. restoreButtonsShowTheBackups() formats
        // its dates with this same default.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The lambda holds this for the whole run, which works because the test object outlives
        // all its slots.
        MyLog::setErrorWindowHandler(
            [this](const QString& message) { m_errorsShown.append(message); });
    }

    // The seams are cleared before the session is built, so that answers left over from a test
    // that stopped halfway do not reach the next one. If the session is not ready, QtTest skips
    // the test function and still calls cleanup().
    void init()
    {
        ModalSeam::clear();
        SystemDialogs::clearSeams();
        m_errorsShown.clear();
        // The right-hand side is built before an assignment would destroy an old session. Because
        // cleanup() has emptied the pointer by then, two sessions do not overlap.
        m_session = std::make_unique<PreferencesSession>();
        QVERIFY(m_session->isReady());
    }

    // QtTest calls this after a failed test as well, so the session is gone before the next init()
    // whatever happened.
    void cleanup() { m_session.reset(); }

    // ------------------------------------------------------------ the control table

    // Every row of PreferencesControls.def finds its control in the window and the rule that
    // edits it; every sign finds the controls it judges, on its own page, and its rule and
    // entries go together.
    void everyRowFindsItsControlSignAndRule()
    {
        using namespace PreferencesControls;
        WManageConfiguration* window = open();
        QStringList keys;
        for (const ConfigDefault& entry : configDefaults())
            keys.append(entry.key);
        // Gathers the entries of all signs over the whole loop. It serves twice: to find an entry
        // claimed by two signs, and afterwards to check that each required setting has a sign to
        // report it.
        QStringList signEntries;
        for (const ControlRow& row : all()) {
            const QString name = QString::fromLatin1(row.name);
            QWidget* widget = window->body()->findChild<QWidget*>(name);
            QVERIFY2(widget, qPrintable(name));
            bool fits = true;
            switch (row.rule) {
            // A control that no rule edits must not name a setting either, since nothing would
            // carry its value there.
            case Rule::NoRule:
                fits = !row.setting;
                break;
            case Rule::Tick:
            case Rule::SmsTick:
                fits = qobject_cast<QCheckBox*>(widget);
                break;
            case Rule::Text:
            case Rule::MailText:
            case Rule::SmsText:
                fits = qobject_cast<QLineEdit*>(widget);
                break;
            case Rule::RowIndex:
                fits = qobject_cast<QComboBox*>(widget);
                break;
            // For controls with handling of their own the table cannot tell the widget class, so
            // the window is asked.
            case Rule::Own:
                fits = WManageConfiguration::ownRuleFits(name, widget);
                break;
            }
            QVERIFY2(fits, qPrintable(name));
            // The setting is optional in a row and is dereferenced only when present; it must then
            // be a key that has a default.
            if (row.setting)
                QVERIFY2(keys.contains(*row.setting), qPrintable(name));
            // The columns for judging belong to signs. Any other row must leave them empty, and
            // the remaining checks do not apply to it.
            if (row.kind != Kind::Sign) {
                QVERIFY2(!row.judges && !row.verdict && !row.entries, qPrintable(name));
                continue;
            }
            QVERIFY2(qobject_cast<ValiditySign*>(widget), qPrintable(name));
            // The namespace has to be written out although it is imported above: inside this
            // declaration the plain name judged already means the new variable. The same holds for
            // entries below.
            const QStringList judged = PreferencesControls::judged(row);
            QVERIFY2(!judged.isEmpty(), qPrintable(name));
            for (const QString& judgedName : judged) {
                const QWidget* judgedControl = window->body()->findChild<QWidget*>(judgedName);
                // Sharing a parent widget means standing on the same tab page, so a sign cannot
                // judge a control that the user does not see beside it.
                QVERIFY2(judgedControl && judgedControl->parentWidget() == widget->parentWidget(),
                         qPrintable(name + u" judges "_s + judgedName));
            }
            const QStringList entries = PreferencesControls::entries(row);
            // With a verdict, judged controls and entries pair up one to one: a sign that judges
            // two controls needs two entries. Without a verdict it must have none.
            QVERIFY2(row.verdict ? entries.size() == judged.size() : entries.isEmpty(),
                     qPrintable(name));
            for (const QString& entry : entries) {
                // MissingElements is looked up by entry name, so an entry shared by two signs
                // would mix up their results.
                QVERIFY2(!signEntries.contains(entry), qPrintable(entry));
                signEntries.append(entry);
            }
        }

        // What the opening and the menu mark find empty is recorded by a sign too.
        for (const ConfigDefault& entry : configDefaults())
            Config::set(entry.key, entry.value.typeId() == QMetaType::Bool ? QVariant(true)
                                                                           : QVariant(QString()));
        // At this point the flags are all on and the other settings are empty, so requirements
        // that depend on a switch are in force together and the list is at its longest.
        const QStringList required = PreferenceRules::emptyRequiredSettings();
        // Without this check an empty list would let the loop below pass without having compared
        // anything.
        QVERIFY(!required.isEmpty());
        for (const QString& entry : required)
            QVERIFY2(signEntries.contains(entry), qPrintable(entry));

        // The log periods offered lie inside the setting's range.
        const Config::NumberRange range = *Config::rangeOf(ConfigKey::LogPeriod);
        for (const LogPeriodRow& period : logPeriods())
            QVERIFY(period.days >= range.lowest && period.days <= range.highest);
    }

    // ------------------------------------------------------------ frame and lifecycle

    void opensWithDefaults()
    {
        WManageConfiguration* window = open();
        QCOMPARE(window->windowTitle(), u"Velmoran | My Preferences"_s);
        QCOMPARE(window->body()->size(), QSize(700, 600));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(tabTexts(window),
                 QStringList({u"✔ General Behaviour"_s, u"✔ Mail && SMS Gateways"_s,
                              u"✔ Global Preferences"_s}));
        QCOMPARE(control<QTabBar>(window, u"TabPanel1"_s)->currentIndex(), 0);
        QVERIFY(!button(window, u"BBSave"_s)->isEnabled());
        QVERIFY(window->MissingElements.isEmpty());
        QVERIFY(!control<QWidget>(window, u"TAPrintConfigHelper"_s)->isVisible());

        // Tab 2 differs from tab 0, where the window opens. A second window, or one set back by
        // the second request, would therefore show in the checks that follow.
        control<QTabBar>(window, u"TabPanel1"_s)->setCurrentIndex(2);
        const QPoint where = window->pos();
        WindowAccess::showPreferences();
        QCOMPARE(WManageConfiguration::Instance(), window);
        QCOMPARE(window->pos(), where);
        QCOMPARE(control<QTabBar>(window, u"TabPanel1"_s)->currentIndex(), 2);
        // Defaults: the empty link becomes "https://" for the TLS 1.2 method, unsaved.
        QCOMPARE(field(window, u"TFSMSGatewayAddress"_s)->text(), u"https://"_s);
        QCOMPARE(Config::readText(ConfigKey::SMSGatewayAddress), u"https://"_s);
        QCOMPARE(stored(ConfigKey::SMSGatewayAddress), QString());
    }

    // The two menus store different things. The log period is kept as a number of days, the backup
    // interval as the row of its menu, so a stored 3 shows as "14 days" and the choice "30 days"
    // is kept as 4.
    void generalSettingsLoadAndSave()
    {
        store(ConfigKey::LogPeriod, u"60"_s);
        store(ConfigKey::DatabaseBackupInterval, u"3"_s);
        store(ConfigKey::MainWindowVisibility, false);
        WManageConfiguration* window = open();
        // 60 is not among the offered periods, so no row is selected. The setting must keep its 60
        // all the same, since opening the window is not a choice by the user.
        QCOMPARE(menu(window, u"PMLogPeriod"_s)->currentIndex(), -1);
        QCOMPARE(Config::readText(ConfigKey::LogPeriod), u"60"_s);
        QCOMPARE(menu(window, u"PMDatabaseBackupInterval"_s)->currentText(), u"14 days"_s);
        QCOMPARE(menu(window, u"PMMainWindowState"_s)->currentText(), u"Hide window on startup"_s);
        // Neither the unmatched period nor the filling of the menus may count as an edit.
        QVERIFY(!button(window, u"BBSave"_s)->isEnabled());

        menu(window, u"PMLogPeriod"_s)->setCurrentText(u"90 days"_s);
        menu(window, u"PMDatabaseBackupInterval"_s)->setCurrentText(u"30 days"_s);
        QVERIFY(button(window, u"BBSave"_s)->isEnabled());
        QCOMPARE(Config::readInt(ConfigKey::LogPeriod), 90);
        QCOMPARE(Config::readInt(ConfigKey::DatabaseBackupInterval), 4);
        // Taken before the click, so that only messages written by this save are searched; a
        // message from an earlier save would match the same pattern.
        const QStringList before = m_session->workspace().logMessages();
        click(window, u"BBSave"_s);
        QCOMPARE(stored(ConfigKey::LogPeriod), u"90"_s);
        QCOMPARE(stored(ConfigKey::DatabaseBackupInterval), u"4"_s);
        QVERIFY(m_session->workspace()
                    .logMessages()
                    .mid(before.size())
                    .contains(QRegularExpression(u"^Software configuration saved successfully "
                                                 u"\\(\\d+ records\\)\\.$"_s)));
        QVERIFY(!window->isVisible());
    }

    // Beyond the 32,767 characters a line edit takes by default.
    void longValuesOpenAndSaveWhole_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("key");
        QTest::newRow("mail server")
            << u"TFSMTPServerAddress"_s << QString(ConfigKey::SMTPGatewayServerAddress);
        QTest::newRow("SMS success value")
            << u"TFSMSGatewaySuccessValue"_s << QString(ConfigKey::SMSSuccessReturnValue);
    }

    // The text has 46 characters before the 40,000 letters, 40,046 in all, well past the default
    // limit of a line edit. A limit left in place would cut the value on opening, and the first
    // save would then write the shortened text back.
    void longValuesOpenAndSaveWhole()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, key);
        const QString value =
            u"http://gateway.example/?to=<.Recipients>&text="_s + QString(40000, u'x');
        store(key, value);
        WManageConfiguration* window = open();
        QCOMPARE(field(window, fieldName)->text().size(), value.size());
        // end(false) moves the cursor without selecting, and insert() puts the letter there as
        // typing would, within the length limit of the field. In a field that is already full the
        // "y" would be lost and the stored value would lack it.
        field(window, fieldName)->end(false);
        field(window, fieldName)->insert(u"y"_s);
        click(window, u"BBSave"_s);
        QCOMPARE(stored(key), value + u"y"_s);
    }

    // ------------------------------------------------------------ mail gateway

    void mailMethodFollowsTheTimer_data()
    {
        // Row 3 is left out because the test starts from it; selecting the row that is already
        // current gives no change signal.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("port");
        QTest::newRow("Normal") << 0 << u"25"_s;
        QTest::newRow("SSL") << 1 << u"465"_s;
        QTest::newRow("TLS 1") << 2 << u"587"_s;
        QTest::newRow("TLS 1.2") << 4 << u"587"_s;
    }
    void mailMethodFollowsTheTimer()
    {
        QFETCH(int, row);
        QFETCH(QString, port);
        // 2525 is the port of none of the tested methods, so it is plain to see whether the port
        // was left alone or replaced.
        store(ConfigKey::SMTPConnectionMethod, 3);
        store(ConfigKey::SMTPGatewayPort, u"2525"_s);
        WManageConfiguration* window = open();
        QComboBox* method = menu(window, u"PMSMTPConnectionMethod"_s);
        QCOMPARE(method->currentIndex(), 3);
        QCOMPARE(field(window, u"TFSMTPPort"_s)->text(), u"2525"_s);

        // Before the timer handler has run, the menu shows the new row but port, setting and Save
        // stay as they were. That keeps a port entered by hand from being overwritten while the
        // window is still opening.
        method->setCurrentIndex(row);
        QCOMPARE(field(window, u"TFSMTPPort"_s)->text(), u"2525"_s);
        QCOMPARE(Config::readText(ConfigKey::SMTPConnectionMethod), u"3"_s);
        QVERIFY(!button(window, u"BBSave"_s)->isEnabled());

        settle(window);
        // The menu already stands on the wanted row, so it has to leave it and come back for a
        // change to be signalled. For the SSL row this goes 1, 3, 1 and ends with port 465 and the
        // setting 1.
        method->setCurrentIndex(3);
        method->setCurrentIndex(row);
        QCOMPARE(field(window, u"TFSMTPPort"_s)->text(), port);
        QCOMPARE(Config::readInt(ConfigKey::SMTPConnectionMethod), row);
        QCOMPARE(Config::readText(ConfigKey::SMTPGatewayPort), port);
        QVERIFY(button(window, u"BBSave"_s)->isEnabled());
    }

    // Each row puts one text into one field and names the sign and the entry that must react. The
    // rows with false matter as much as the red ones: they show which odd values are still
    // accepted.
    void mailSigns_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("signName");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("red");
        QTest::addColumn<QString>("key");
        const QString conn = u"CSignSMTPConnection"_s;
        QTest::newRow("port 5") << u"TFSMTPPort"_s << u"5"_s << conn << u"2.SMTPPort"_s << true
                                << ConfigKey::SMTPGatewayPort;
        QTest::newRow("port 2a") << u"TFSMTPPort"_s << u"2a"_s << conn << u"2.SMTPPort"_s << true
                                 << ConfigKey::SMTPGatewayPort;
        QTest::newRow("port 2 5") << u"TFSMTPPort"_s << u"2 5"_s << conn << u"2.SMTPPort"_s << true
                                  << ConfigKey::SMTPGatewayPort;
        // An empty port is reported under the entry of the connection method, while a port of the
        // wrong form is reported under 2.SMTPPort. The two entries belong to the same sign.
        QTest::newRow("port empty")
            << u"TFSMTPPort"_s << QString() << conn << u"2.SMTPConnectionMethod"_s << true
            << ConfigKey::SMTPGatewayPort;
        QTest::newRow("port 25") << u"TFSMTPPort"_s << u"25"_s << conn << u"2.SMTPPort"_s << false
                                 << ConfigKey::SMTPGatewayPort;
        // Six digits are accepted, so the sign looks at the form of the port and not at its size.
        QTest::newRow("port 123456")
            << u"TFSMTPPort"_s << u"123456"_s << conn << u"2.SMTPConnectionMethod"_s << false
            << ConfigKey::SMTPGatewayPort;
        // One character after the @ is too few; "a@bc" in the recipient rows is the shortest form
        // shown to pass.
        QTest::newRow("sender a@b") << u"TFSMTPSender"_s << u"a@b"_s << u"CSignTFSMTPSender"_s
                                    << u"2.SMTPSender"_s << true << ConfigKey::SMTPGatewaySender;
        // Sender and recipient take one bare address each: a list is refused here, and an address
        // with a display name in the next row.
        QTest::newRow("sender list")
            << u"TFSMTPSender"_s << u"a@bc, d@ef"_s << u"CSignTFSMTPSender"_s << u"2.SMTPSender"_s
            << true << ConfigKey::SMTPGatewaySender;
        QTest::newRow("recipient display name")
            << u"TFSMTPDefaultRecipient"_s << u"Ann <a@bc>"_s << u"CSignTFSMTPDefaultRecipient"_s
            << u"2.SMTPDefaultRecipient"_s << true << ConfigKey::SMTPGatewayDefaultRecipient;
        QTest::newRow("recipient a@bc")
            << u"TFSMTPDefaultRecipient"_s << u"a@bc"_s << u"CSignTFSMTPDefaultRecipient"_s
            << u"2.SMTPDefaultRecipient"_s << false << ConfigKey::SMTPGatewayDefaultRecipient;
        QTest::newRow("server empty")
            << u"TFSMTPServerAddress"_s << QString() << u"CSignTFSMTPServerAddress"_s
            << u"2.SMTPServerAddress"_s << true << ConfigKey::SMTPGatewayServerAddress;
        // A single blank counts as filled in, as it does for the menu mark in menuMark().
        QTest::newRow("user name blank")
            << u"TFSMTPUserName"_s << u" "_s << u"CSignTFSMTPUserName"_s << u"2.SMTPUserName"_s
            << false << ConfigKey::SMTPGatewayUserName;
    }
    void mailSigns()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, text);
        QFETCH(QString, signName);
        QFETCH(QString, entry);
        QFETCH(bool, red);
        QFETCH(QString, key);
        // The other mail fields must be good, or the mail tab would hold faults that have nothing
        // to do with the edited field.
        mailComplete();
        WManageConfiguration* window = open();
        // The page has to be visible for the repaint in signRed() to do anything.
        control<QTabBar>(window, u"TabPanel1"_s)->setCurrentIndex(1);
        QLineEdit* edited = field(window, fieldName);
        edited->setText(text);
        QCOMPARE(signRed(window, signName), red);
        // value() gives false for an entry that is not there, so a green row passes whether the
        // entry was cleared or was never recorded.
        QCOMPARE(window->MissingElements.value(entry), red);
        // The setting takes the text even when the sign is red: judging and storing are separate,
        // and a wrong value is reported, not held back.
        QCOMPARE(Config::readText(key), text);

        // Off: every sign green, values kept, entries false.
        box(window, u"CBMailGateway"_s)->setChecked(false);
        QVERIFY(!signRed(window, signName));
        QVERIFY(!window->MissingElements.value(entry));
        QVERIFY(!edited->isEnabled());
        QCOMPARE(edited->text(), text);
        QVERIFY(!Config::readBool(ConfigKey::MailGatewayStatus));
        // These two tick-boxes stand on the General Behaviour tab and still follow the mail switch
        // on this one.
        QVERIFY(!control<QWidget>(window, u"CBURLMailFallback"_s)->isEnabled());
        QVERIFY(!control<QWidget>(window, u"CBNetworkRecoveryNotificationEMail"_s)->isEnabled());
    }

    // ------------------------------------------------------------ SMS gateway

    void smsLinkSignAndStorage_data()
    {
        // The typed text and the kept one have separate columns, because the field goes on showing
        // what was entered while the setting receives the cleaned link.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("red");
        QTest::newRow("valid") << u"https://gw/?to=<.Recipients>&t=<.MessageContents>"_s
                               << u"https://gw/?to=<.Recipients>&t=<.MessageContents>"_s << false;
        // Carriage return, line feed and form feed are dropped from the setting, which joins the
        // pieces into the same link as in the first row; the sign therefore stays green.
        QTest::newRow("line breaks")
            << u"https://gw/?to=<.Recipients>\r\n&t=<.MessageContents>\f"_s
            << u"https://gw/?to=<.Recipients>&t=<.MessageContents>"_s << false;
        // The tags are compared with their case, so a small "r" in the recipients tag makes the
        // sign red. The link is stored unchanged.
        QTest::newRow("tag case") << u"https://gw/?to=<.recipients>&t=<.MessageContents>"_s
                                  << u"https://gw/?to=<.recipients>&t=<.MessageContents>"_s << true;
        QTest::newRow("no scheme") << u"gw/?to=<.Recipients>&t=<.MessageContents>"_s
                                   << u"gw/?to=<.Recipients>&t=<.MessageContents>"_s << true;
    }
    void smsLinkSignAndStorage()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, red);
        // With the gateway off the sign is green for any link, as the end of this test shows, so
        // the switch has to be on before the window opens.
        store(ConfigKey::SMSGatewayStatus, true);
        WManageConfiguration* window = open();
        control<QTabBar>(window, u"TabPanel1"_s)->setCurrentIndex(1);
        QLineEdit* link = field(window, u"TFSMSGatewayAddress"_s);
        link->setText(typed);
        QCOMPARE(link->text(), typed);
        QCOMPARE(Config::readText(ConfigKey::SMSGatewayAddress), kept);
        QCOMPARE(signRed(window, u"CSignTFSMSGatewayAddress"_s), red);
        QCOMPARE(window->MissingElements.value(u"2.SMSGatewayAddress"_s), red);
        // Switching the gateway off silences the sign but does not touch the field: the text comes
        // back as typed, line breaks included.
        box(window, u"CBSMSGateway"_s)->setChecked(false);
        QVERIFY(!signRed(window, u"CSignTFSMSGatewayAddress"_s));
        QCOMPARE(link->text(), typed);
    }

    // The link's scheme follows the chosen method, but only when the user changes the method.
    // Opened with method 0 and an https link, the window leaves the pair as it was stored.
    void smsMethodRewritesTheLink()
    {
        store(ConfigKey::SMSGatewayConnectionMethod, 0);
        store(ConfigKey::SMSGatewayAddress, u"https://gw/x"_s);
        WManageConfiguration* window = open();
        QLineEdit* link = field(window, u"TFSMSGatewayAddress"_s);
        QCOMPARE(link->text(), u"https://gw/x"_s);
        QComboBox* method = menu(window, u"PMSMSGatewayConnectionMethod"_s);
        method->setCurrentText(u"HTTPS (TLS 1.2)"_s);
        QCOMPARE(link->text(), u"https://gw/x"_s);
        // Set up after the first change, so it counts only the move from one HTTPS method to
        // another, which must leave the link alone and change nothing but the method setting.
        QSignalSpy rewrites(link, &QLineEdit::textChanged);
        method->setCurrentText(u"HTTPS (TLS 1)"_s);
        QCOMPARE(rewrites.count(), 0);
        QCOMPARE(Config::readInt(ConfigKey::SMSGatewayConnectionMethod), 2);
        method->setCurrentText(u"HTTP"_s);
        QCOMPARE(link->text(), u"http://gw/x"_s);
        QCOMPARE(Config::readText(ConfigKey::SMSGatewayAddress), u"http://gw/x"_s);
        QVERIFY(button(window, u"BBSave"_s)->isEnabled());
    }

    void smsMethodOutOfRangeSelectsTheLastRow()
    {
        // 9 lies beyond the rows of the menu. Passed straight to Qt it would leave the menu with
        // no selection, so the window has to bring it down to row 4.
        store(ConfigKey::SMSGatewayConnectionMethod, 9);
        WManageConfiguration* window = open();
        QCOMPARE(menu(window, u"PMSMSGatewayConnectionMethod"_s)->currentIndex(), 4);
    }

    void contextMenuInsertsTags()
    {
        store(ConfigKey::SMSGatewayAddress, u"https://gw/?to=&t="_s);
        store(ConfigKey::SMSGatewayStatus, true);
        WManageConfiguration* window = open();
        QLineEdit* link = field(window, u"TFSMSGatewayAddress"_s);
        // The caller owns the menu that is returned, hence the unique_ptr. From here on the local
        // name hides the menu() helper.
        std::unique_ptr<QMenu> menu(window->TFSMSGatewayAddress_ConstructContextualMenu());
        QStringList tags;
        // Only the last two actions are examined, so the test does not depend on how many actions
        // stand before the tags.
        for (QAction* action : menu->actions().mid(menu->actions().size() - 2))
            tags.append(action->text());
        QCOMPARE(tags, QStringList({u"<.Recipients>"_s, u"<.MessageContents>"_s}));
        // Position 15, just behind "to=". The first tag goes in at the cursor, and the second one
        // is added at the end of the text as it then stands.
        link->setCursorPosition(u"https://gw/?to="_s.size());
        menu->actions().at(menu->actions().size() - 2)->trigger();
        link->setCursorPosition(link->text().size());
        menu->actions().last()->trigger();
        QCOMPARE(link->text(), u"https://gw/?to=<.Recipients>&t=<.MessageContents>"_s);
        // Selects "https". The tag must take the place of a selection as typed text does, which is
        // why the expected link starts with the tag followed by "://".
        link->setSelection(0, 5);
        menu->actions().last()->trigger();
        QCOMPARE(Config::readText(ConfigKey::SMSGatewayAddress),
                 u"<.MessageContents>://gw/?to=<.Recipients>&t=<.MessageContents>"_s);
    }

    void encodingIgnoresCase_data()
    {
        QTest::addColumn<QString>("storedText");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("kept");
        QTest::newRow("other case") << u"latin-9 (iso 8859-15)"_s << u"Latin-9 (ISO 8859-15)"_s
                                    << u"Latin-9 (ISO 8859-15)"_s;
        // A stored name without a row shows UTF-8 but stays in the setting, so opening the window
        // alone does not lose it. A name that differs only in case is replaced by the menu's own
        // spelling, as the row above shows.
        QTest::newRow("no row") << u"EBCDIC"_s << u"UTF-8"_s << u"EBCDIC"_s;
    }
    void encodingIgnoresCase()
    {
        QFETCH(QString, storedText);
        QFETCH(QString, shown);
        QFETCH(QString, kept);
        store(ConfigKey::SMSGatewayEncoding, storedText);
        WManageConfiguration* window = open();
        QCOMPARE(menu(window, u"PMSMSGatewayEncoding"_s)->currentText(), shown);
        QCOMPARE(Config::readText(ConfigKey::SMSGatewayEncoding), kept);
    }

    // Each encoding shows whole in the 140-pixel menu; the open list keeps the normal text.
    void encodingMenuShowsTheChosenRowWhole()
    {
        WManageConfiguration* window = open();
        QComboBox* encodings = menu(window, u"PMSMSGatewayEncoding"_s);
        QCOMPARE(encodings->width(), 140);
        // The window's font serves as the measure of normal size, because the menu's own font may
        // change with the row chosen.
        const QFont normal = window->font();
        QStringList cut;
        for (int row = 0; row < encodings->count(); ++row) {
            encodings->setCurrentIndex(row);
            QStyleOptionComboBox option;
            // initFrom() fills in rectangle, state and font of the real menu, so the style works
            // out the same edit field that it would draw.
            option.initFrom(encodings);
            option.currentText = encodings->currentText();
            const QRect field = encodings->style()->subControlRect(
                QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, encodings);
            // The metrics are fetched again for each row, after the row was chosen, because the
            // font can differ from row to row. Two pixels of the field are kept as a margin.
            if (encodings->fontMetrics().horizontalAdvance(encodings->currentText()) >
                field.width() - 2)
                cut.append(encodings->currentText());
        }
        // Comparing lists instead of a flag makes a failure print the names of the rows that were
        // cut.
        QCOMPARE(cut, QStringList());
        // QFontInfo gives the size actually used. QFont::pixelSize() would return -1 for a font
        // set in points, and two such fonts would seem equal whatever their size.
        QCOMPARE(QFontInfo(encodings->view()->font()).pixelSize(), QFontInfo(normal).pixelSize());
        // After the long names the menu must return to full size for a short one, so a reduction
        // must not stick or add up.
        encodings->setCurrentText(u"UTF-8"_s);
        QCOMPARE(QFontInfo(encodings->font()).pixelSize(), QFontInfo(normal).pixelSize());
    }

    // The success value is needed only while both gateways and the mail fallback of SMS are on.
    // The test first satisfies the need with a text, then empties the field again and takes the
    // need itself away.
    void successValueSign()
    {
        mailComplete();
        Config::set(ConfigKey::SMSGatewayStatus, true);
        Config::set(ConfigKey::SMSMailFallback, true);
        WManageConfiguration* window = open();
        control<QTabBar>(window, u"TabPanel1"_s)->setCurrentIndex(1);
        QVERIFY(signRed(window, u"CSignTFSMSGatewaySuccessValue"_s));
        field(window, u"TFSMSGatewaySuccessValue"_s)->setText(u"OK"_s);
        QVERIFY(!signRed(window, u"CSignTFSMSGatewaySuccessValue"_s));
        field(window, u"TFSMSGatewaySuccessValue"_s)->clear();
        box(window, u"CBSMSMailFallback"_s)->setChecked(false);
        QVERIFY(!signRed(window, u"CSignTFSMSGatewaySuccessValue"_s));
        QVERIFY(!window->MissingElements.value(u"2.SMSSuccessReturnValue"_s));
    }

    void gatewaySwitchesSetTheirControls_data()
    {
        // All four combinations are needed: the fallback follows "both on" and the caption of the
        // recovery notices "either on", and one gateway alone cannot tell these two apart.
        QTest::addColumn<bool>("mail");
        QTest::addColumn<bool>("sms");
        QTest::newRow("both off") << false << false;
        QTest::newRow("mail on") << true << false;
        QTest::newRow("SMS on") << false << true;
        QTest::newRow("both on") << true << true;
    }

    // Each gateway's tick-box greys the captions of its controls and switches the controls off,
    // as the window opens and at every click; the mail fallback of SMS works only with both on,
    // and the caption of the recovery notices is black while either is on.
    void gatewaySwitchesSetTheirControls()
    {
        QFETCH(bool, mail);
        QFETCH(bool, sms);
        Config::set(ConfigKey::MailGatewayStatus, mail);
        Config::set(ConfigKey::SMSGatewayStatus, sms);
        WManageConfiguration* window = open();
        const QStringList mailFields = {u"TFSMTPServerAddress"_s,
                                        u"PMSMTPConnectionMethod"_s,
                                        u"TFSMTPPort"_s,
                                        u"TFSMTPSender"_s,
                                        u"TFSMTPDefaultRecipient"_s,
                                        u"TFSMTPUserName"_s,
                                        u"TFSMTPPassword"_s,
                                        u"CBNetworkRecoveryNotificationEMail"_s,
                                        u"CBURLMailFallback"_s};
        const QStringList mailLabels = {u"LTFSMTPServerAddress"_s, u"LSMTPConnection"_s,
                                        u"LTFSMTPSender"_s,        u"LTFSMTPDefaultRecipient"_s,
                                        u"LTFSMTPUserName"_s,      u"LTFSMTPPassword"_s};
        const QStringList smsFields = {u"TFSMSGatewayAddress"_s,
                                       u"PMSMSGatewayConnectionMethod"_s,
                                       u"PMSMSGatewayEncoding"_s,
                                       u"TFSMSDefaultRecipient"_s,
                                       u"TFSMSGatewaySuccessValue"_s,
                                       u"BBCheckConnectionSMS"_s,
                                       u"CBNetworkRecoveryNotificationSMS"_s};
        const QStringList smsLabels = {u"LTFSMSGatewayAddress"_s,
                                       u"LPMSMSGatewayConnectionMethod"_s,
                                       u"LPMSMSGatewayEncoding"_s, u"LTFSMSDefaultRecipient"_s,
                                       u"LTFSMSGatewaySuccessValue"_s};
        // The names of the controls that are off (fields) or grey (captions).
        const auto off = [window](bool on, const QStringList& fields, const QStringList& labels) {
            QStringList found;
            // isEnabled() is also right for controls on a page that is not shown, since hiding a
            // widget does not disable it. So controls of all tabs can be asked in one go.
            for (const QString& name : fields)
                if (control<QWidget>(window, name)->isEnabled() != on)
                    found.append(name);
            // Captions are judged by their text colour and not by their enabled state.
            for (const QString& name : labels)
                if (control<QLabel>(window, name)->palette().color(QPalette::WindowText) !=
                    (on ? Palette::black : Palette::greyText))
                    found.append(name);
            return found;
        };
        // The gateway states are captured by reference, so each call checks against the values as
        // flipped by the loop below. QVERIFY2 returns from this lambda only; the loop goes on to
        // the next click after a failure.
        const auto verify = [&](const char* step) {
            // The list is built a second time for the message, so that a failure names the
            // controls concerned and the step.
            QVERIFY2(off(mail, mailFields, mailLabels).isEmpty(),
                     qPrintable(off(mail, mailFields, mailLabels).join(u' ') + u" "_s +
                                QString::fromLatin1(step)));
            QVERIFY2(off(sms, smsFields, smsLabels).isEmpty(),
                     qPrintable(off(sms, smsFields, smsLabels).join(u' ') + u" "_s +
                                QString::fromLatin1(step)));
            QVERIFY2(off(mail && sms, {u"CBSMSMailFallback"_s}, {}).isEmpty(), step);
            QVERIFY2(off(mail || sms, {}, {u"LCBNetworkRecoveryNotification"_s}).isEmpty(), step);
            // The mail test runs on the fields' values whatever the switch says.
            QVERIFY2(control<QWidget>(window, u"BBCheckConnectionSMTP"_s)->isEnabled(), step);
        };
        verify("opened");
        control<QTabBar>(window, u"TabPanel1"_s)->setCurrentIndex(1);
        // Each click is tied to the variable it flips. Starting from both off the states run
        // on/off, on/on, off/on, off/off, so each data row passes through all four combinations
        // and ends where it began.
        const struct
        {
            const char* name;
            bool* state;
        } clicks[] = {{"CBMailGateway", &mail},
                      {"CBSMSGateway", &sms},
                      {"CBMailGateway", &mail},
                      {"CBSMSGateway", &sms}};
        for (const auto& [name, state] : clicks) {
            box(window, QString::fromLatin1(name))->click();
            *state = !*state;
            verify(name);
        }
    }

    // ------------------------------------------------------------ focus order

    void focusWalksEachTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("order");
        // Disabled controls are passed over: "Save" before any change, the cancel buttons
        // without a running test, the restore buttons without backups.
        QTest::newRow("General Behaviour") << 0
                                           << QStringList{u"PMMainWindowState"_s,
                                                          u"PMURLCallConnectionType"_s,
                                                          u"CBURLDownloadLimit"_s,
                                                          u"CBURLMailFallback"_s,
                                                          u"PMLogPeriod"_s,
                                                          u"CBNetworkRecoveryNotificationEMail"_s,
                                                          u"CBNetworkRecoveryNotificationSMS"_s};
        QTest::newRow("Mail && SMS Gateways")
            << 1 << QStringList{u"CBMailGateway"_s,          u"TFSMTPServerAddress"_s,
                                u"PMSMTPConnectionMethod"_s, u"TFSMTPPort"_s,
                                u"TFSMTPSender"_s,           u"TFSMTPDefaultRecipient"_s,
                                u"TFSMTPUserName"_s,         u"TFSMTPPassword"_s,
                                u"BBCheckConnectionSMTP"_s,  u"CBSMSGateway"_s,
                                u"TFSMSGatewayAddress"_s,    u"PMSMSGatewayConnectionMethod"_s,
                                u"PMSMSGatewayEncoding"_s,   u"TFSMSGatewaySuccessValue"_s,
                                u"CBSMSMailFallback"_s,      u"TFSMSDefaultRecipient"_s,
                                u"BBCheckConnectionSMS"_s};
        QTest::newRow("Global Preferences")
            << 2
            << QStringList{u"CBUpdateAutoSearch"_s, u"BBNewsletter"_s, u"CBReliableWANCheck"_s,
                           u"BBPasswordProtection"_s, u"PMDatabaseBackupInterval"_s};
    }
    // Walks with real Tab presses and so sees what a user would reach, disabled controls left out.
    // focusChainHoldsEveryControl() covers the full order, whatever is enabled.
    void focusWalksEachTab()
    {
        QFETCH(int, tab);
        QFETCH(QStringList, order);
        // With both gateways on and complete, their controls are enabled and take part in the
        // walk.
        mailComplete();
        Config::set(ConfigKey::SMSGatewayStatus, true);
        WManageConfiguration* window = open();
        control<QTabBar>(window, u"TabPanel1"_s)->setCurrentIndex(tab);
        QVERIFY(!button(window, u"BBSave"_s)->isEnabled());
        // Starts on the tab list, so the first press must land on the first control of the page
        // shown.
        control<QWidget>(window, u"TabPanel1"_s)->setFocus(Qt::TabFocusReason);
        QStringList walked;
        // After the page come the window's own buttons, then the tab list again, which closes the
        // ring. For General Behaviour that is 7 controls and 3 more stops, 10 presses in all.
        const QStringList expected =
            order + QStringList{u"BBClose"_s, u"BBTasks"_s, u"TabPanel1"_s};
        for (qsizetype step = 0; step < expected.size(); ++step) {
            // The key goes to the widget that holds the focus within this window, which is known
            // even when the window is not the active one.
            QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
            walked.append(window->focusWidget()->objectName());
        }
        QCOMPARE(walked, expected);
    }

    // Ctrl+Tab and Ctrl+PageDown show the next tab, Ctrl+Shift+Tab and Ctrl+PageUp the one
    // before, round at either end, from wherever the focus is; a focused menu keeps its value.
    void tabKeysSwitchTabs()
    {
        WManageConfiguration* window = open();
        QComboBox* state = menu(window, u"PMMainWindowState"_s);
        const int stateRow = state->currentIndex();
        const int before = Config::readInt(ConfigKey::MainWindowVisibility);
        // Starting on tab 0 the list reads: on to 1, back to 0, round the left end to 2, round the
        // right end to 0, then once more on and back.
        QCOMPARE(tabsAfterTabKeys(window, control<QTabBar>(window, u"TabPanel1"_s), state),
                 QList<int>({1, 0, 2, 0, 1, 0}));
        // A combo box moves its own row on the page keys. An unchanged row shows that the key with
        // Ctrl was taken for the tabs before the menu could act on it.
        QCOMPARE(state->currentIndex(), stateRow);
        QCOMPARE(Config::readInt(ConfigKey::MainWindowVisibility), before);
        QVERIFY(!button(window, u"BBSave"_s)->isEnabled());
    }

    void focusChainHoldsEveryControl()
    {
        // The whole chain of the window's controls, whatever is enabled or shown: the window's
        // buttons, the tab panel, then each tab's controls from the left tab on.
        WManageConfiguration* window = open();
        const QWidget* body = window->body();
        // The focus chain also holds inner parts of compound widgets. Only direct children of the
        // body, or of a page that is itself a child of the body, count as controls.
        const auto isControl = [body](const QWidget* widget) {
            const QWidget* parent = widget->parentWidget();
            return parent == body || (parent && parent->parentWidget() == body &&
                                      parent->objectName().startsWith(u"TabPanel1Page"_s));
        };
        QWidget* first = control<QWidget>(window, u"BBClose"_s);
        QStringList chain;
        QWidget* widget = first;
        // The chain is a ring, so the walk ends on coming back to the start. The limit of 100
        // stops a walk that keeps gathering controls without meeting that start again.
        do {
            // The mask is compared with the whole TabFocus value, so stronger policies that
            // include it, such as StrongFocus, match too.
            if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && isControl(widget))
                chain.append(widget->objectName());
            widget = widget->nextInFocusChain();
        } while (widget != first && chain.size() < 100);
        QCOMPARE(chain, QStringList({u"BBClose"_s,
                                     u"BBSave"_s,
                                     u"BBTasks"_s,
                                     u"TabPanel1"_s,
                                     u"PMMainWindowState"_s,
                                     u"PMURLCallConnectionType"_s,
                                     u"CBURLDownloadLimit"_s,
                                     u"CBURLMailFallback"_s,
                                     u"PMLogPeriod"_s,
                                     u"CBNetworkRecoveryNotificationEMail"_s,
                                     u"CBNetworkRecoveryNotificationSMS"_s,
                                     u"CBMailGateway"_s,
                                     u"TFSMTPServerAddress"_s,
                                     u"PMSMTPConnectionMethod"_s,
                                     u"TFSMTPPort"_s,
                                     u"TFSMTPSender"_s,
                                     u"TFSMTPDefaultRecipient"_s,
                                     u"TFSMTPUserName"_s,
                                     u"TFSMTPPassword"_s,
                                     u"BBCheckConnectionSMTP"_s,
                                     u"BBCheckConnectionSMTPCancel"_s,
                                     u"CBSMSGateway"_s,
                                     u"TFSMSGatewayAddress"_s,
                                     u"PMSMSGatewayConnectionMethod"_s,
                                     u"PMSMSGatewayEncoding"_s,
                                     u"TFSMSGatewaySuccessValue"_s,
                                     u"CBSMSMailFallback"_s,
                                     u"TFSMSDefaultRecipient"_s,
                                     u"BBCheckConnectionSMS"_s,
                                     u"BBCheckConnectionSMSCancel"_s,
                                     u"CBUpdateAutoSearch"_s,
                                     u"BBNewsletter"_s,
                                     u"CBReliableWANCheck"_s,
                                     u"BBPasswordProtection"_s,
                                     u"PMDatabaseBackupInterval"_s,
                                     u"BBRestoreBackup1"_s,
                                     u"BBRestoreBackup2"_s,
                                     u"BBRestoreBackup3"_s}));
    }

    void signsJudgeWithoutBeingPainted()
    {
        // The gateway tab is never shown, so its signs are never painted; they judge all the
        // same, and the mark and the closing question follow.
        mailComplete();
        Config::set(ConfigKey::SMTPGatewayPort, u"5"_s);
        WManageConfiguration* window = open();
        QVERIFY(window->MissingElements.value(u"2.SMTPPort"_s));
        // isRed() is read directly here, without the repaint that signRed() asks for.
        QVERIFY(control<ValiditySign>(window, u"CSignSMTPConnection"_s)->isRed());
        // Goes from tab 0 straight to tab 2, so the marks are brought up to date while the gateway
        // page stays unseen.
        control<QTabBar>(window, u"TabPanel1"_s)->setCurrentIndex(2);
        QCOMPARE(tabTexts(window).at(1), u"✘ Mail && SMS Gateways"_s);
        QStringList asked;
        answerQuestion(1, &asked);
        window->close();
        QCOMPARE(asked, QStringList({u"The configuration is incomplete !"_s}));
        QVERIFY(window->isVisible());
    }

    // ------------------------------------------------------------ marks

    void tabMarksFollowTabChanges()
    {
        // A tab's mark is worked out when the window opens and when the shown tab changes, not at
        // each edit. The server name is emptied first, so that the gateway tab starts with the
        // cross.
        mailComplete();
        Config::set(ConfigKey::SMTPGatewayServerAddress, QString());
        WManageConfiguration* window = open();
        QCOMPARE(tabTexts(window).at(1), u"✘ Mail && SMS Gateways"_s);
        QCOMPARE(tabTexts(window).at(0), u"✔ General Behaviour"_s);
        auto* tabs = control<QTabBar>(window, u"TabPanel1"_s);
        tabs->setCurrentIndex(1);
        field(window, u"TFSMTPServerAddress"_s)->setText(u"mail.example"_s);
        // Called for the repaint alone; the result is not used. Even with the sign judged again,
        // the mark must stay as it was until the tab changes.
        signRed(window, u"CSignTFSMTPServerAddress"_s);
        QCOMPARE(tabTexts(window).at(1), u"✘ Mail && SMS Gateways"_s);
        tabs->setCurrentIndex(2);
        QCOMPARE(tabTexts(window).at(1), u"✔ Mail && SMS Gateways"_s);
    }

    // A screen reader reads the tab list by the tab shown, with its mark. A reader keeps the
    // names it has read: each change of the shown tab, by keys on the list or from a page, is
    // told with the list's new name, and each change of a tab's mark with the tab's new name.
    void tabListIsReadByTheShownTab()
    {
        mailComplete();
        Config::set(ConfigKey::SMTPGatewayServerAddress, QString());
        WManageConfiguration* window = open();
        auto* tabs = control<QTabBar>(window, u"TabPanel1"_s);
        window->activateWindow();
        // Focus moves only in an active window, and activation comes from the window system some
        // time later, so the test has to wait for it.
        QVERIFY(QTest::qWaitForWindowActive(window));
        tabs->setFocus(Qt::TabFocusReason);
        // Created after the focus was set, so what is told on entering the list does not count.
        AnnouncementLog log;
        // The list's name and the names of its tabs as told after each step.
        QStringList heard;
        const auto listen = [&] {
            for (const AnnouncementLog::Announcement& told : log.take()) {
                // Other objects and other kinds of event are passed over, so the test does not
                // break on messages that have nothing to do with names.
                if (told.object != tabs || told.type != QAccessible::NameChanged)
                    continue;
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(tabs);
                // A child number below zero stands for the list itself, otherwise it is the number
                // of the tab. The names are read at this moment, as a screen reader would ask for
                // them.
                heard.append(told.child < 0 ? face->text(QAccessible::Name)
                                            : u"tab %1: "_s.arg(told.child) +
                                                  face->child(told.child)->text(QAccessible::Name));
            }
        };
        // Moves to tab 1 while the server name is still empty, so the list is told with the cross.
        // The spoken name has a single ampersand, unlike the text of the tab.
        QTest::keyClick(tabs, Qt::Key_Right);
        listen();
        field(window, u"TFSMTPServerAddress"_s)->setText(u"mail.example"_s);
        // Two things change at once: the list now goes by tab 2, and the mark of tab 1 turns to
        // the tick because of the edit made before. The tab's own name must therefore be told as
        // well, after that of the list.
        QTest::keyClick(tabs, Qt::Key_Right);
        listen();
        QWidget* onPage = box(window, u"CBReliableWANCheck"_s);
        // The last step starts from a control on the page and not from the list, and must still be
        // told with the list's new name.
        onPage->setFocus(Qt::TabFocusReason);
        QTest::keyClick(onPage, Qt::Key_PageUp, Qt::ControlModifier);
        listen();
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(heard,
                 QStringList({u"✘ Mail & SMS Gateways"_s, u"✔ Global Preferences"_s,
                              u"tab 1: ✔ Mail & SMS Gateways"_s, u"✔ Mail & SMS Gateways"_s}));
    }

    void menuMark_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<bool>("complete");
        // Values such as "s" and "x" are no proper server or addresses. That is enough here,
        // because the mark in the menu asks only whether a setting is empty.
        const auto mail = [] {
            QVariantMap m{{ConfigKey::MailGatewayStatus, true},
                          {ConfigKey::SMTPGatewayServerAddress, u"s"_s},
                          {ConfigKey::SMTPGatewaySender, u"x"_s},
                          {ConfigKey::SMTPGatewayDefaultRecipient, u"y"_s},
                          {ConfigKey::SMTPGatewayUserName, u"u"_s},
                          {ConfigKey::SMTPGatewayPassword, u"p"_s}};
            return m;
        };
        QTest::newRow("both off") << QVariantMap() << true;
        QTest::newRow("mail filled") << mail() << true;
        QVariantMap noPassword = mail();
        noPassword.insert(ConfigKey::SMTPGatewayPassword, QString());
        QTest::newRow("mail without password") << noPassword << false;
        QVariantMap fallback = mail();
        fallback.insert(ConfigKey::SMSGatewayStatus, true);
        fallback.insert(ConfigKey::SMSGatewayAddress, u"a"_s);
        fallback.insert(ConfigKey::SMSDefaultRecipient, u"r"_s);
        fallback.insert(ConfigKey::SMSMailFallback, true);
        QTest::newRow("fallback without success value") << fallback << false;
        // The row above has already taken its own copy, so the map can be altered for the next
        // one. With mail off the fallback cannot work, and the success value it would need is no
        // longer asked for.
        fallback.insert(ConfigKey::MailGatewayStatus, false);
        QTest::newRow("fallback, mail off") << fallback << true;
        QTest::newRow("sms without recipient")
            << QVariantMap{{ConfigKey::SMSGatewayStatus, true},
                           {ConfigKey::SMSGatewayAddress, u"a"_s}}
            << false;
        // The port "0" and the bad sender still give the tick in the menu; wrong forms are the
        // business of the signs inside the window.
        QVariantMap badForms = mail();
        badForms.insert(ConfigKey::SMTPGatewayPort, u"0"_s);
        badForms.insert(ConfigKey::SMTPGatewaySender, u"not an address"_s);
        QTest::newRow("forms not judged") << badForms << true;
        QVariantMap blank = mail();
        blank.insert(ConfigKey::SMTPGatewayUserName, u" "_s);
        QTest::newRow("blank counts as filled") << blank << true;
    }
    void menuMark()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(bool, complete);
        // Sets memory only, so the window judges values that have never been saved.
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            Config::set(it.key(), it.value());
        WManageConfiguration* window = open();
        // Incomplete settings ask first, and so does a form that a sign finds wrong although
        // the mark counts only empty settings; "Ignore" lets the window close unchanged.
        answerQuestion(2, nullptr);
        window->close();
        QVERIFY(!window->isVisible());
        const QString expected = (complete ? u"✔ "_s : u"✘ "_s) + u"Preferences..."_s;
        QCOMPARE(MenuBarMain::instance()->item(u"MIMyPreferences"_s)->text(), expected);
        // The mark is worked out once more by hand and must not change, which shows that closing
        // the window had already brought it up to date.
        SayMe::SetPreferencesStatusMark();
        QCOMPARE(MenuBarMain::instance()->item(u"MIMyPreferences"_s)->text(), expected);
    }

    // ------------------------------------------------------------ closing

    void editAsksToSaveAndNoRestores()
    {
        WManageConfiguration* window = open();
        // The tick reaches Config at once, before any save. That is why refusing to save has to
        // undo something, and not merely close the window.
        box(window, u"CBReliableWANCheck"_s)->setChecked(true);
        QVERIFY(Config::readBool(ConfigKey::ReliableWANCheck));
        QStringList asked;
        answerQuestion(2, &asked);
        window->close();
        QCOMPARE(asked, QStringList({u"Do you want to save your changes ?"_s}));
        // Answer 2 puts the old value back into memory, and the row in the database has not moved
        // from its stored text "false".
        QVERIFY(!Config::readBool(ConfigKey::ReliableWANCheck));
        QCOMPARE(stored(ConfigKey::ReliableWANCheck), u"false"_s);
    }

    void incompleteAsksFirstAndGoBackKeeps()
    {
        Config::set(ConfigKey::MailGatewayStatus, true);
        WManageConfiguration* window = open();
        QStringList asked;
        answerQuestion(1, &asked);
        window->close();
        QCOMPARE(asked, QStringList({u"The configuration is incomplete !"_s}));
        QVERIFY(window->isVisible());
        QCOMPARE(WManageConfiguration::Instance(), window);

        // The quit asks the same; "Go back" refuses this window's close.
        answerQuestion(1, &asked);
        // Sends a close to each window of the application, as an ordinary quit does. The second
        // headline proves that the question was asked again and not skipped after the first
        // refusal.
        QApplication::closeAllWindows();
        QCOMPARE(asked.size(), 2);
        QVERIFY(window->isVisible());

        box(window, u"CBReliableWANCheck"_s)->setChecked(true);
        // Two answers are armed for two questions in a row: 2 passes over the incomplete settings,
        // which leads on to the question about saving, and 1 saves.
        answerQuestion(2, &asked);
        answerQuestion(1, &asked);
        window->close();
        QCOMPARE(asked.mid(2), QStringList({u"The configuration is incomplete !"_s,
                                            u"Do you want to save your changes ?"_s}));
        // Incomplete settings may be saved: the gateway is stored as on although its fields are
        // still empty.
        QCOMPARE(stored(ConfigKey::MailGatewayStatus), u"true"_s);
    }

    void forcedQuitClosesWithoutQuestions()
    {
        WManageConfiguration* window = open();
        // An unsaved edit is there on purpose, since it would bring up the question on an ordinary
        // close.
        box(window, u"CBReliableWANCheck"_s)->setChecked(true);
        m_session->app().DataExchange.insert(ExchangeKey::ForcedQuit, true);
        window->close();
        QVERIFY(!window->isVisible());
    }

    // A save that cannot reach the settings database keeps the window, its edits and Save.
    void failedSaveKeepsTheWindow()
    {
        WManageConfiguration* window = open();
        box(window, u"CBReliableWANCheck"_s)->setChecked(true);
        // A folder in place of the file keeps the database from being opened. Taking write
        // permission away would not do for a user whom permissions do not hold back.
        QVERIFY(QFile::remove(MyIdentity::settingsFile()));
        QVERIFY(QDir().mkpath(MyIdentity::settingsFile()));
        // The count before the click limits the search to what this save attempt logs.
        const int before = m_session->workspace().logMessages().size();
        click(window, u"BBSave"_s);
        QVERIFY(window->isVisible());
        QVERIFY(button(window, u"BBSave"_s)->isEnabled());
        QVERIFY(box(window, u"CBReliableWANCheck"_s)->isChecked());
        QVERIFY(!m_session->workspace().logMessages().mid(before).contains(
            QRegularExpression(u"saved successfully"_s)));
        QCOMPARE(m_errorsShown.size(), 1);

        // Choosing to save on closing runs into the same failure, so the close must be refused;
        // otherwise the edits would go down with the window.
        answerQuestion(1, nullptr);
        window->close();
        QVERIFY(window->isVisible());
        QVERIFY(button(window, u"BBSave"_s)->isEnabled());
    }

    // ------------------------------------------------------------ tasks

    void tasksMenuRows()
    {
        WManageConfiguration* window = open();
        QMenu* tasks = button(window, u"BBTasks"_s)->menu();
        QVERIFY(tasks);
        // The position in this list is the number that the later tests pass to BBTasks_Action(),
        // with separators counted: 0 reload, 1 reset, 3 print, 4 text file, 6 export, 7 import.
        QStringList rows;
        for (QAction* action : tasks->actions())
            rows.append(action->isSeparator() ? u"-"_s : action->text());
        QCOMPARE(rows, QStringList({u"Restore the current settings from the database..."_s,
                                    u"Reset to factory default settings..."_s, u"-"_s,
                                    u"Print configuration sheet..."_s,
                                    u"Save configuration sheet as text file..."_s, u"-"_s,
                                    u"Export configuration (save AppSettings.db)..."_s,
                                    u"Import configuration (load AppSettings.db)..."_s}));
    }

    void tasksWithoutConfirmation_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("print") << 3;
        QTest::newRow("text") << 4;
        QTest::newRow("export") << 6;
    }
    void tasksWithoutConfirmation()
    {
        QFETCH(int, row);
        WManageConfiguration* window = open();
        bool asked = false;
        // Not an expected dialog but a trap: should a question come up, it is noted and answered,
        // and the test fails on the flag below.
        whenShown<WGenericTwoButtonDialogue>([&asked](QWidget* w) {
            asked = true;
            click(w, u"BBAction2"_s);
        });
        // Both kinds of answer are queued for each row, so one test body serves the file tasks and
        // the printing alike.
        SystemDialogs::queueFileAnswer(QString());
        SystemDialogs::queuePrintAnswer([](QPrinter&) { return false; });
        window->BBTasks_Action(row);
        QVERIFY(!asked);
        QCOMPARE(WManageConfiguration::Instance(), window);
        // The trap holds a reference to the local flag, so it must not remain armed after this
        // function has ended.
        ModalSeam::clear();
    }

    void overwritingTasksEndInAFreshWindow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("logPeriod");
        // The expected period tells where the value came from: 90 from the database, 30 from the
        // factory defaults, 365 from the exported file.
        QTest::newRow("reload") << 0 << 90;
        QTest::newRow("reset") << 1 << 30;
        QTest::newRow("import") << 7 << 365;
    }
    void overwritingTasksEndInAFreshWindow()
    {
        QFETCH(int, row);
        QFETCH(int, logPeriod);
        QTemporaryDir out;
        const QString exported = exportWithAYearsPeriod(out);
        QVERIFY(!exported.isEmpty());
        WManageConfiguration* window = open();
        // An unsaved choice that is none of the three expected values. It must be gone afterwards,
        // whichever task ran.
        menu(window, u"PMLogPeriod"_s)->setCurrentText(u"180 days"_s);
        QStringList shown;
        answerQuestion(1, &shown);
        answerNote(&shown);
        SystemDialogs::queueFileAnswer(exported);
        // A QPointer turns null when the window is deleted. With a plain pointer the check could
        // fail by chance, if the new window were given the address of the old one.
        QPointer<WManageConfiguration> old = window;
        window->BBTasks_Action(row);
        QCOMPARE(shown, QStringList({u"Are you sure ?"_s, u"Task completed..."_s}));
        WManageConfiguration* fresh = WManageConfiguration::Instance();
        QVERIFY(fresh != old.data());
        QCOMPARE(menu(fresh, u"PMLogPeriod"_s)->currentText(),
                 QString::number(logPeriod) + u" days"_s);
        QCOMPARE(Config::readInt(ConfigKey::LogPeriod), logPeriod);
    }

    void overwritingTaskOfAClosedWindowLeavesIt_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("atTheNote"); // closed while the note waits, else while asked
        QTest::addColumn<int>("logPeriod");  // the period in force afterwards
        // The reload expects 90 at both moments, because database and memory agree from the start;
        // its two rows test only that the window's end is handled. Reset and import differ by
        // moment: 90 if the task did not run, 30 or 365 if it did.
        QTest::newRow("reload, closed while asked") << 0 << false << 90;
        QTest::newRow("reset, closed while asked") << 1 << false << 90;
        QTest::newRow("import, closed while asked") << 7 << false << 90;
        QTest::newRow("reload, closed at the note") << 0 << true << 90;
        QTest::newRow("reset, closed at the note") << 1 << true << 30;
        QTest::newRow("import, closed at the note") << 7 << true << 365;
    }

    // A reload, reset or import whose window is closed while it waits for an answer (by a
    // quit, or by code) ends without touching the window, which goes once the handler has
    // ended. Closed while it asked, the task does not run; closed while its note waited, the
    // task stands and no fresh window opens.
    void overwritingTaskOfAClosedWindowLeavesIt()
    {
        QFETCH(int, row);
        QFETCH(bool, atTheNote);
        QFETCH(int, logPeriod);
        QTemporaryDir out;
        const QString exported = exportWithAYearsPeriod(out);
        QVERIFY(!exported.isEmpty());
        QPointer<WManageConfiguration> window = open();
        QStringList shown;
        // Makes a callback that closes the window first and only then answers the dialog, which is
        // the order under test. The button name is copied, since the parameter is gone by the time
        // the callback runs; the list and the window pointer are locals that outlive it.
        const auto closeThenAnswer = [&shown, &window](const QString& button) {
            return [&shown, &window, button](QWidget* asked) {
                shown.append(labelText(asked, u"LHeadline"_s));
                // Nothing was edited and the settings are complete, so this close goes through
                // without a question of its own.
                QVERIFY(window->close());
                click(asked, button);
            };
        };
        // One of the two dialogs gets the callback that closes, the other a plain answer, so the
        // window is closed exactly once and at the chosen moment.
        if (atTheNote) {
            answerQuestion(1, &shown);
            whenShown<WGenericOneButtonDialogue>(closeThenAnswer(u"BBAction"_s));
        } else {
            whenShown<WGenericTwoButtonDialogue>(closeThenAnswer(u"BBAction1"_s));
            answerNote(&shown);
        }
        SystemDialogs::queueFileAnswer(exported);
        window->BBTasks_Action(row);
        QStringList expected{u"Are you sure ?"_s};
        if (atTheNote)
            expected.append(u"Task completed..."_s);
        QCOMPARE(shown, expected);
        // The window is deleted later and not inside the handler, so the event loop has to run
        // before the pointer turns null.
        QTRY_VERIFY(window.isNull());
        // Looks through all top-level windows and not just the one remembered, so a fresh
        // preferences window would be found too.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<WManageConfiguration*>(top) || !top->isVisible());
        QCOMPARE(Config::readInt(ConfigKey::LogPeriod), logPeriod);
        // In the rows closed while asked, the answer for the note was never used, and it still
        // points to the local list.
        ModalSeam::clear();
    }

    // The closing question is answered, but another wait lies over its handler (a search at
    // an activation, say): until the handler goes on, the window takes no input and does not
    // close, and what is saved is what stood when the user answered.
    void answeredClosingQuestionTakesNoMoreInput()
    {
        WManageConfiguration* window = open();
        QComboBox* period = menu(window, u"PMLogPeriod"_s);
        period->setCurrentText(u"90 days"_s);
        // The focus must be on the period menu, or the Down key sent later would have nothing to
        // change and the test would pass without proving anything.
        period->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), period);
        QPointer<WManageConfiguration> guarded = window;
        QStringList shown;
        bool openAfterClose = false;
        whenShown<WGenericTwoButtonDialogue>([&](QWidget* question) {
            shown.append(labelText(question, u"LHeadline"_s));
            // This inner loop plays the other wait. It runs inside the question's own callback, so
            // the closing handler cannot go on before over.quit().
            QEventLoop over;
            // Zero delay puts the work into the inner loop and not before it. The loop is also the
            // timer's context, so nothing fires once it is gone.
            QTimer::singleShot(0, &over, [&] {
                click(question, u"BBAction1"_s);
                // Through the window system, as a person's keys and the close box come.
                QTest::keyClick(guarded->windowHandle(), Qt::Key_Down);
                // Synchronous delivery means the close has been handled when the call returns, so
                // the next line reads its result.
                QWindowSystemInterface::handleCloseEvent<
                    QWindowSystemInterface::SynchronousDelivery>(guarded->windowHandle());
                openAfterClose = guarded && guarded->isVisible();
                over.quit();
            });
            over.exec();
        });
        window->close();
        QCOMPARE(shown, QStringList{u"Do you want to save your changes ?"_s});
        QVERIFY(openAfterClose);
        // The Down key would have moved the period to another row; 90 shows that it was ignored.
        QCOMPARE(Config::readInt(ConfigKey::LogPeriod), 90);
        QCOMPARE(stored(ConfigKey::LogPeriod), Config::readText(ConfigKey::LogPeriod));
        // Once the handler goes on, the window may be hidden or already deleted; either counts as
        // closed.
        QTRY_VERIFY(!guarded || !guarded->isVisible());
    }

    void importOfAnUnrelatedFileFails()
    {
        QTemporaryDir out;
        const QString unrelated = out.filePath(u"notes.db"_s);
        QFile file(unrelated);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain text, no database");
        // Closing writes the text out of the buffer, so the import finds the whole content on
        // disk.
        file.close();
        WManageConfiguration* window = open();
        QStringList shown;
        answerQuestion(1, &shown);
        answerNote(&shown);
        SystemDialogs::queueFileAnswer(unrelated);
        window->BBTasks_Action(7);
        // The same single-button note that reports success elsewhere carries the failure here. The
        // window stays the one it was, since there is nothing new to show.
        QCOMPARE(shown, QStringList({u"Are you sure ?"_s, u"Authenticity check failed !"_s}));
        QCOMPARE(WManageConfiguration::Instance(), window);
    }

    // ------------------------------------------------------------ global preferences

    void restoreButtonsShowTheBackups()
    {
        // Only the second of three backups is created, so the test also shows that each button
        // goes by its own file. It has to exist before the window opens.
        const QString backup = Paths::backupFile(u"Resources.db.backup2"_s);
        QFile file(backup);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // The time is read back from the file, so the expected text agrees with what the file
        // system kept and not with a clock read at another moment.
        const QDateTime when = QFileInfo(backup).lastModified();
        WManageConfiguration* window = open();
        const QLocale locale;
        QCOMPARE(button(window, u"BBRestoreBackup2"_s)->text(),
                 u"Backup from "_s + locale.toString(when.date(), QLocale::ShortFormat) + u", "_s +
                     locale.toString(when.time(), QLocale::ShortFormat) + u" "_s);
        QVERIFY(button(window, u"BBRestoreBackup2"_s)->isEnabled());
        for (const QString& name : {u"BBRestoreBackup1"_s, u"BBRestoreBackup3"_s}) {
            QCOMPARE(button(window, name)->text(), u"No backup found"_s);
            QVERIFY(!button(window, name)->isEnabled());
        }
    }

    void newsletterAndPasswordButtons()
    {
        QList<QUrl> opened;
        // Addresses are collected in the list instead of being opened, so no browser starts during
        // the test.
        SystemDialogs::setOpenUrlRecorder([&opened](const QUrl& url) { opened.append(url); });
        WManageConfiguration* window = open();
        control<QTabBar>(window, u"TabPanel1"_s)->setCurrentIndex(2);
        click(window, u"BBNewsletter"_s);
        QCOMPARE(opened, QList<QUrl>({MakerSite::newsletterPage()}));
        // The password window, as a sheet of this window.
        QWidget* over = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
        // Parent and modality are copied while the sheet is open, because the sheet may be gone
        // after the click that ends it.
        whenShown<WSetPassword>([&over, &modality](QWidget* sheet) {
            over = sheet->parentWidget();
            modality = sheet->windowModality();
            click(sheet, u"BBAction3"_s);
        });
        click(window, u"BBPasswordProtection"_s);
        QCOMPARE(over, window);
        QCOMPARE(modality, Qt::ApplicationModal);
        QVERIFY(window->isVisible());
    }
};

// Supplies main(), with an application object and the run of all slots. The class with Q_OBJECT is
// defined in a source file, so the generated .moc has to be included after it.
QTEST_MAIN(Test_preferences)
#include "tst_preferences.moc"
