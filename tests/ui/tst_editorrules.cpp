/*
 * Drives the resource editor through EditorForm and checks the rules that tie its boxes, menus,
 * fields, signs and label colours together. A test that needs a form builds its own, blank or from
 * a resource stored through the shared StoreFixture, changes widgets, then reads back text,
 * enabled state, colour, verdict and FlagUnsavedModifications. Preview requests go to a recorder
 * installed once for the run, which writes them to the global g_calls. init() empties that list
 * and sets the gateway settings again before each test and each data row, so a test may change
 * either freely as long as it does so before building its form.
 */
#include "EditorForm.h"
#include "notify/Notifications.h"
#include "settings/ConfigKeys.h"
#include "support/StoreFixture.h"
#include "texts/Texts.h"
#include "ui/editor/PlaceholderMenu.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The previews the editor asks for, one line of words per call.
QList<QStringList> g_calls;

// Notes each request as a list of strings with the method's name first, so a whole sequence of
// previews compares in one step. The entries live in g_calls and not in the object, because the
// object is handed over as a unique_ptr and the tests keep no pointer to it.
class PreviewRecorder : public Notifications::Delivery
{
public:
    bool PlaySound() override
    {
        g_calls.append({u"PlaySound"_s});
        return true;
    }
    void Speak(const QString& label, AlertKind kind) override
    {
        // The kind is stored as the text of its number so that it fits a string list; the "1" and
        // "2" in previews_data() are these numbers.
        g_calls.append({u"Speak"_s, label, QString::number(alertKindNumber(kind))});
    }
    void ShowPopUp(const QString& text, int autoCloseMs, AlertKind kind) override
    {
        // The order of the words matters: popUpMenuFollowsBox() reads the auto-close time at index
        // 2.
        g_calls.append({u"ShowPopUp"_s, text, QString::number(autoCloseMs),
                        QString::number(alertKindNumber(kind))});
    }
};

// Order and spelling both count. timeRowBox_data() builds control names from these words and takes
// index + 1 as the number of the row's labels, so Monday is 1 and Sunday 7; 8 is left for the
// maintenance row.
const QStringList kDays = {u"Monday"_s, u"Tuesday"_s,  u"Wednesday"_s, u"Thursday"_s,
                           u"Friday"_s, u"Saturday"_s, u"Sunday"_s};

// Types the text into the widget key by key, as a keyboard with these characters would.
void typeInto(QWidget* widget, const QString& text)
{
    // The character travels as the event's text while the key code stays Key_unknown, so curly
    // quotes, which QTest's char-based key functions cannot take, reach the widget too.
    // sendEvent() delivers at once, so the events may live on the stack and the widget has handled
    // them when the function returns.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &release);
    }
}

// The cast gives null for a control that is no button, and the tests use the result unchecked, so
// the name must belong to a box. Tests that fetch a column called box have a local of that name,
// which hides this function; they call it as ::box.
QAbstractButton* box(EditorForm& form, const QString& name)
{
    return qobject_cast<QAbstractButton*>(form.control(name));
}

// The same for menus: the name must belong to a QComboBox, because the result is used without a
// null check.
QComboBox* menu(EditorForm& form, const QString& name)
{
    return qobject_cast<QComboBox*>(form.control(name));
}

} // namespace

// Qt Test runs the private slots as tests and feeds each row of a slot ending in _data to the slot
// of the same name without that ending. The fixture is shared by the whole run, so each test that
// stores a resource uses an id of its own: tcp, ping, head, loud and mail.
class Test_editorrules : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions, so none of them has to check the
    // fixture again. The recorder must be in place before the first form is built, or a preview
    // would go to another delivery.
    void initTestCase()
    {
        QVERIFY(m_fixture.isReady());
        Notifications::setDelivery(std::make_unique<PreviewRecorder>());
    }
    // Both gateways are on because the mail and SMS boxes are disabled without them, as
    // gatewaysOff() shows. The two recipients are the texts that mailDefaults() and smsDefaults()
    // expect in the fields after a tick.
    void init()
    {
        g_calls.clear();
        // This has to be a reference: a copy would take the settings and leave the application's
        // own untouched.
        auto& config = m_fixture.app().ConfigDetails;
        config[ConfigKey::MailGatewayStatus] = true;
        config[ConfigKey::SMSGatewayStatus] = true;
        config[ConfigKey::SMTPGatewayDefaultRecipient] = u"ops@example.org"_s;
        config[ConfigKey::SMSDefaultRecipient] = u"+491701234567"_s;
    }
    void cleanupTestCase() { Notifications::setDelivery(nullptr); }

    // A new form starts with the box ticked, so the first text is checked before anything changes.
    // Ticking again must bring the same sentence back, which shows that the text follows the box
    // in both directions.
    void statusText()
    {
        EditorForm form;
        WManageResource* window = form.window();
        QCOMPARE(window->LStatusFlag()->text(),
                 u"State: Active | The resource is monitored according the rules set !"_s);
        window->CBStatusFlag()->setChecked(false);
        QCOMPARE(window->LStatusFlag()->text(),
                 u"State: Inactive | The resource is not monitored."_s);
        QVERIFY(window->FlagUnsavedModifications);
        window->CBStatusFlag()->setChecked(true);
        QCOMPARE(window->LStatusFlag()->text(),
                 u"State: Active | The resource is monitored according the rules set !"_s);
    }

    // A stored resource keeps its values; the type decides only states and colours.
    void storedTcpResource()
    {
        // The last entries mix in values that belong to other types, HTTPRequestHeaders and
        // MailAccountUserName. They are stored on purpose: the form must load them and still keep
        // their fields disabled for a TCP resource.
        QVERIFY(
            m_fixture.addResource(u"tcp"_s, {{u"Label"_s, u"Echo"_s},
                                             {u"StatusFlag"_s, u"TRUE"_s},
                                             {u"ConnectionType"_s, u"TCP"_s},
                                             {u"Port"_s, u"7"_s},
                                             {u"Address"_s, u"echo.example"_s},
                                             {u"TCPRequestData"_s, u"hello"_s},
                                             {u"TCPLineEndingsType"_s, u"1"_s},
                                             {u"TCPMaxResponseSize"_s, u"2"_s},
                                             {u"TCPSearchResponseData"_s, u"ok"_s},
                                             {u"TCPSearchResponseDataOptionRegEx"_s, u"FALSE"_s},
                                             {u"HTTPRequestHeaders"_s, u"X=1"_s},
                                             {u"MailAccountUserName"_s, u"someone"_s},
                                             {u"Timeout"_s, u"4000"_s}}));
        EditorForm form(u"tcp"_s, false);
        WManageResource* window = form.window();
        // valueOf() turns each kind of control into text, so one loop covers them all: a menu
        // gives its row, so the stored "1" for the line endings reads as "row 1", and an unticked
        // box gives "off".
        const QList<std::pair<QString, QString>> tcp = {
            {u"TFPort"_s, u"7"_s},
            {u"TATCPRequestData"_s, u"hello"_s},
            {u"PMTCPLineEndingsType"_s, u"row 1"_s},
            {u"PMTCPMaxResponseSize"_s, u"row 2"_s},
            {u"TFTCPSearchResponseData"_s, u"ok"_s},
            {u"CBTCPSearchResponseDataEnableRegEx"_s, u"off"_s},
            {u"TFTimeout"_s, u"4000"_s},
        };
        for (const auto& [name, value] : tcp) {
            QCOMPARE(EditorForm::valueOf(form.control(name)), value);
            // The name is passed as the message because the loop shares one line, and a failure
            // would not tell which control it was.
            QVERIFY2(form.control(name)->isEnabled(), qPrintable(name));
        }
        for (const QString& label : {u"LTFPort"_s, u"LPage2Headline1"_s, u"LTATCPRequestData"_s,
                                     u"LPMTCPLineEndingsType"_s, u"LPMTCPMaxResponseSize"_s,
                                     u"LTFTCPSearchResponseData"_s})
            QCOMPARE(EditorForm::colourOf(form.control(label)), u"black"_s);
        // Values of other types are loaded but greyed out, not dropped, so they are still there if
        // the type changes later.
        QCOMPARE(window->TAHTTPRequestHeader()->toPlainText(), u"X=1"_s);
        QVERIFY(!window->TAHTTPRequestHeader()->isEnabled());
        QCOMPARE(EditorForm::colourOf(window->LTAHTTPRequestHeader()), u"grey"_s);
        QCOMPARE(window->TFMailAccountUserName()->text(), u"someone"_s);
        QVERIFY(!window->TFMailAccountUserName()->isEnabled());
        QCOMPARE(window->CurrentConnectionType, u"TCP"_s);
        // Filling the widgets by code must not count as a change by the user, although the same
        // widgets raise the flag when they are altered afterwards.
        QVERIFY(!window->FlagUnsavedModifications);
    }

    // A stored type that the menu already shows still sets up the form for that type.
    void storedTypeOfTheFirstRow()
    {
        QVERIFY(m_fixture.addResource(u"ping"_s, {{u"Label"_s, u"Gate"_s},
                                                  {u"ConnectionType"_s, u"Ping (ICMP 8)"_s},
                                                  {u"Address"_s, u"10.0.0.1"_s},
                                                  {u"Timeout"_s, u"2000"_s}}));
        // QComboBox sends no change signal when it is set to the row it already shows. A set-up
        // that hangs on that signal alone would not run for this resource, and
        // CurrentConnectionType would not hold the stored type.
        EditorForm form(u"ping"_s, false);
        QCOMPARE(form.window()->CurrentConnectionType, u"Ping (ICMP 8)"_s);
        QVERIFY(!form.window()->FlagUnsavedModifications);
    }

    // Types and address prefixes match whatever their letter case.
    void signsIgnoreCase_data()
    {
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("green");
        QTest::newRow("address only HTTP://")
            << u"CSignTFAddress"_s << u"TFAddress"_s << u"HTTP://"_s << false;
        QTest::newRow("address only Https://")
            << u"CSignTFAddress"_s << u"TFAddress"_s << u"Https://"_s << false;
        // One character after the prefix is enough here. The row is green only if the capitals are
        // recognised as the https prefix; the next row shows that another scheme is refused even
        // with a host behind it.
        QTest::newRow("URL in capitals")
            << u"CSignCBRemoteNotificationURL"_s << u"TFRemoteNotificationURLAddress"_s
            << u"HTTPS://h"_s << true;
        QTest::newRow("URL of another scheme")
            << u"CSignCBRemoteNotificationURL"_s << u"TFRemoteNotificationURLAddress"_s
            << u"ftp://host"_s << false;
    }
    void signsIgnoreCase()
    {
        QFETCH(QString, sign);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, green);
        EditorForm form;
        // Ticking comes first because it enables the URL fields and fills the port, which the URL
        // sign needs as well; with an empty port that sign would be red whatever the address. The
        // TFAddress rows go through the same step without depending on it.
        form.window()->CBRemoteNotificationURLAddress()->setChecked(true);
        EditorForm::setValue(form.control(field), text);
        QCOMPARE(form.signGreen(sign), green);
    }

    // Row 0 of the size menu leaves nothing of a body to send or search, so the request and search
    // controls go off together. The test follows them through row 0, a change between the HTTP
    // types and back to another row. The login field is not part of the group and must stay as it
    // is.
    void headersOnly()
    {
        EditorForm form;
        WManageResource* window = form.window();
        form.select(u"HTTPS (TLS 1.2)"_s);
        window->RBPostHTTPRequestData()->setChecked(true);
        window->TAHTTPRequestData()->setPlainText(u"d=1"_s);
        window->TFHTTPSearchResponseData()->setText(u"find"_s);
        // Set to the opposite of what row 0 leaves behind, so that finding the box ticked later
        // proves that the menu changed it.
        window->CBHTTPSearchResponseDataEnableRegEx()->setChecked(false);
        window->TFHTTPAuthenticationUser()->setText(u"u"_s);

        window->PMHTTPMaxResponseSize()->setCurrentIndex(0);
        for (QWidget* off : std::initializer_list<QWidget*>{
                 window->RBGetHTTPRequestData(), window->RBPostHTTPRequestData(),
                 window->TAHTTPRequestData(), window->TFHTTPSearchResponseData(),
                 window->CBHTTPSearchResponseDataEnableRegEx()})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
        QCOMPARE(EditorForm::colourOf(window->LTAHTTPRequestData()), u"grey"_s);
        QCOMPARE(EditorForm::colourOf(window->LTFHTTPSearchResponseData()), u"grey"_s);
        // The two groups are treated differently: the search text is emptied and its box ticked,
        // while the request text "d=1" and the POST choice are only disabled and come back
        // unchanged below.
        QCOMPARE(window->TFHTTPSearchResponseData()->text(), QString());
        QVERIFY(window->CBHTTPSearchResponseDataEnableRegEx()->isChecked());
        QVERIFY(window->TFHTTPAuthenticationUser()->isEnabled());
        QCOMPARE(window->TFHTTPAuthenticationUser()->text(), u"u"_s);

        // Within the family the size row and what it disabled stay.
        form.select(u"HTTP"_s);
        QCOMPARE(window->PMHTTPMaxResponseSize()->currentIndex(), 0);
        QVERIFY(!window->TAHTTPRequestData()->isEnabled());

        // Leaving row 0 enables the controls again but does not bring "find" back: the search text
        // was cleared, not remembered.
        window->PMHTTPMaxResponseSize()->setCurrentIndex(3);
        for (QWidget* on : std::initializer_list<QWidget*>{
                 window->RBGetHTTPRequestData(), window->RBPostHTTPRequestData(),
                 window->TAHTTPRequestData(), window->TFHTTPSearchResponseData(),
                 window->CBHTTPSearchResponseDataEnableRegEx()})
            QVERIFY2(on->isEnabled(), qPrintable(on->objectName()));
        QCOMPARE(EditorForm::colourOf(window->LTAHTTPRequestData()), u"black"_s);
        QCOMPARE(EditorForm::colourOf(window->LTFHTTPSearchResponseData()), u"black"_s);
        QCOMPARE(window->TFHTTPSearchResponseData()->text(), QString());
        QCOMPARE(window->TAHTTPRequestData()->toPlainText(), u"d=1"_s);
        QVERIFY(window->RBPostHTTPRequestData()->isChecked());
    }

    // The size menu may enable the request controls only while the type is an HTTP one. With SMTP,
    // moving to row 3 still counts as a change but must leave the request field grey.
    void headersOnlyOutsideHttp()
    {
        EditorForm form;
        WManageResource* window = form.window();
        form.select(u"SMTP"_s);
        // Choosing the type may already have raised the flag. Lowering it by hand makes sure that
        // the menu change alone raises it again.
        window->FlagUnsavedModifications = false;
        window->PMHTTPMaxResponseSize()->setCurrentIndex(3);
        QVERIFY(window->FlagUnsavedModifications);
        QVERIFY(!window->TAHTTPRequestData()->isEnabled());
        QCOMPARE(EditorForm::colourOf(window->LTAHTTPRequestData()), u"grey"_s);
    }

    // Loading must not clear what a user's choice of row 0 clears in headersOnly(): the stored
    // "abc" stays in the search field although the field is disabled. Otherwise, opening and
    // saving such a resource would lose the text.
    void storedHeadersOnly()
    {
        QVERIFY(m_fixture.addResource(u"head"_s, {{u"Label"_s, u"Web"_s},
                                                  {u"ConnectionType"_s, u"HTTP"_s},
                                                  {u"Port"_s, u"80"_s},
                                                  {u"Address"_s, u"http://web"_s},
                                                  {u"HTTPMaxResponseSize"_s, u"0"_s},
                                                  {u"HTTPSearchResponseData"_s, u"abc"_s},
                                                  {u"HTTPRequestData"_s, u"q=1"_s}}));
        EditorForm form(u"head"_s, false);
        WManageResource* window = form.window();
        QCOMPARE(window->PMHTTPMaxResponseSize()->currentIndex(), 0);
        QCOMPARE(window->TFHTTPSearchResponseData()->text(), u"abc"_s);
        QVERIFY(!window->TFHTTPSearchResponseData()->isEnabled());
        QCOMPARE(window->TAHTTPRequestData()->toPlainText(), u"q=1"_s);
        QVERIFY(!window->TAHTTPRequestData()->isEnabled());
    }

    void timeRowBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("sign");
        // For i = 0 the row holds CBCheckWeekdayMonday, PMMondayStart, PMMondayStop, 1 and
        // CSignCBCheckWeekdayMonday; the number picks the labels LHyphen1 and LClock1.
        for (int i = 0; i < kDays.size(); ++i)
            QTest::newRow(qPrintable(kDays[i]))
                << u"CBCheckWeekday"_s + kDays[i] << u"PM"_s + kDays[i] + u"Start"_s
                << u"PM"_s + kDays[i] + u"Stop"_s << i + 1 << u"CSignCBCheckWeekday"_s + kDays[i];
        // The maintenance row behaves like a day except for its verdict on the whole day, so the
        // test uses the number 8 both for the labels and to tell it apart at the end.
        QTest::newRow("maintenance")
            << u"CBDailyMaintenanceTimeFrame"_s << u"PMDailyMaintenanceStart"_s
            << u"PMDailyMaintenanceStop"_s << 8 << u"CSignCBDailyMaintenanceTimeFrame"_s;
    }
    void timeRowBox()
    {
        QFETCH(QString, box);
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(int, number);
        QFETCH(QString, sign);
        EditorForm form;
        QLabel* hyphen = qobject_cast<QLabel*>(form.control(u"LHyphen%1"_s.arg(number)));
        QLabel* clock = qobject_cast<QLabel*>(form.control(u"LClock%1"_s.arg(number)));
        ::box(form, box)->setChecked(true);
        // Neither time is the one that unticking sets, 00:00 or 24:00, so the reset further down
        // shows in both menus.
        menu(form, start)->setCurrentText(u"08:00"_s);
        menu(form, stop)->setCurrentText(u"17:00"_s);
        QVERIFY(menu(form, start)->isEnabled());
        QCOMPARE(EditorForm::colourOf(hyphen), u"black"_s);
        QCOMPARE(EditorForm::colourOf(clock), u"black"_s);
        QVERIFY(form.signGreen(sign));

        // Lowered because the steps above have changed the form; the check below must be met by
        // the unticking alone.
        form.window()->FlagUnsavedModifications = false;
        ::box(form, box)->setChecked(false);
        // Unticking sets the menus to the whole day and greys out the row. The sign stays green,
        // for the maintenance row too, since an unticked row has nothing to judge.
        QCOMPARE(menu(form, start)->currentText(), u"00:00"_s);
        QCOMPARE(menu(form, stop)->currentText(), u"24:00"_s);
        QVERIFY(!menu(form, start)->isEnabled());
        QVERIFY(!menu(form, stop)->isEnabled());
        QCOMPARE(EditorForm::colourOf(hyphen), u"grey"_s);
        QCOMPARE(EditorForm::colourOf(clock), u"grey"_s);
        QVERIFY(form.window()->FlagUnsavedModifications);
        QVERIFY(form.signGreen(sign));

        ::box(form, box)->setChecked(true);
        // Ticking again gives the menus back but not the earlier times: the start stays at 00:00
        // instead of returning to 08:00.
        QVERIFY(menu(form, start)->isEnabled());
        QVERIFY(menu(form, stop)->isEnabled());
        QCOMPARE(menu(form, start)->currentText(), u"00:00"_s);
        QCOMPARE(EditorForm::colourOf(hyphen), u"black"_s);
        QCOMPARE(EditorForm::colourOf(clock), u"black"_s);
        // All day is a check window, but no maintenance window.
        QCOMPARE(form.signGreen(sign), number != 8);
    }

    // Each day shows its own verdict; the key stands for the whole week.
    void weekdaysShareOneKey()
    {
        EditorForm form;
        WManageResource* window = form.window();
        // Equal start and stop make an empty span, which is red. Tuesday's 12:00 to 12:15 is the
        // next step up and already green.
        window->PMMondayStart()->setCurrentText(u"12:00"_s);
        window->PMMondayStop()->setCurrentText(u"12:00"_s);
        QVERIFY(!form.signGreen(u"CSignCBCheckWeekdayMonday"_s));
        window->PMTuesdayStart()->setCurrentText(u"12:00"_s);
        window->PMTuesdayStop()->setCurrentText(u"12:15"_s);
        QVERIFY(form.signGreen(u"CSignCBCheckWeekdayTuesday"_s));
        QVERIFY(!form.signGreen(u"CSignCBCheckWeekdayMonday"_s));
        // Tuesday's good verdict must not take the shared key away while Monday is still red. A
        // rule that sets or removes the key from the day changed last would fail here.
        QVERIFY(window->MissingElements->contains(u"CheckPeriod"_s));
        // Unticking Monday removes the last red day, so the sign turns green and only now the key
        // goes.
        window->CBCheckWeekdayMonday()->setChecked(false);
        QVERIFY(form.signGreen(u"CSignCBCheckWeekdayMonday"_s));
        QVERIFY(!window->MissingElements->contains(u"CheckPeriod"_s));
    }

    void maintenanceWindow_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<bool>("green");
        // A whole day of maintenance would leave no time for checks, so it is refused. A quarter
        // of an hour less at either end is enough to pass, as the next two rows show, and without
        // the tick the same times are accepted.
        QTest::newRow("whole day") << true << u"00:00"_s << u"24:00"_s << false;
        QTest::newRow("until 23:45") << true << u"00:00"_s << u"23:45"_s << true;
        QTest::newRow("from 00:15") << true << u"00:15"_s << u"24:00"_s << true;
        QTest::newRow("backwards") << true << u"03:00"_s << u"02:00"_s << false;
        QTest::newRow("unticked") << false << u"00:00"_s << u"24:00"_s << true;
    }
    void maintenanceWindow()
    {
        QFETCH(bool, ticked);
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(bool, green);
        EditorForm form;
        WManageResource* window = form.window();
        // The box is set before the times because unticking puts both menus back to 00:00 and
        // 24:00.
        window->CBDailyMaintenanceTimeFrame()->setChecked(ticked);
        window->PMDailyMaintenanceStart()->setCurrentText(start);
        window->PMDailyMaintenanceStop()->setCurrentText(stop);
        QCOMPARE(form.signGreen(u"CSignCBDailyMaintenanceTimeFrame"_s), green);
        // The key in MissingElements must agree with the sign: it is there exactly when the sign
        // is not green.
        QCOMPARE(window->MissingElements->contains(u"MaintenancePeriod"_s), !green);
    }

    void previews_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QList<QStringList>>("calls");
        // One tick shows two pop-ups, one for each kind, in this order. The text joins label and
        // address, and 10000 is the time of the menu's first row.
        QTest::newRow("pop-up")
            << u"Router"_s << u"CBLocalNotificationPopUpWindow"_s << true
            << QList<QStringList>{{u"ShowPopUp"_s, u"Router [10.0.0.1]"_s, u"10000"_s, u"1"_s},
                                  {u"ShowPopUp"_s, u"Router [10.0.0.1]"_s, u"10000"_s, u"2"_s}};
        // Without a label the text is empty altogether, even though the test has filled in the
        // address; the address is not shown alone in its brackets.
        QTest::newRow("pop-up without label")
            << QString() << u"CBLocalNotificationPopUpWindow"_s << true
            << QList<QStringList>{{u"ShowPopUp"_s, QString(), u"10000"_s, u"1"_s},
                                  {u"ShowPopUp"_s, QString(), u"10000"_s, u"2"_s}};
        // The voice gets the label without the address, again once for each kind.
        QTest::newRow("voice") << u"Router"_s << u"CBLocalNotificationVoice"_s << true
                               << QList<QStringList>{{u"Speak"_s, u"Router"_s, u"1"_s},
                                                     {u"Speak"_s, u"Router"_s, u"2"_s}};
        QTest::newRow("voice without label")
            << QString() << u"CBLocalNotificationVoice"_s << true
            << QList<QStringList>{{u"Speak"_s, QString(), u"1"_s}, {u"Speak"_s, QString(), u"2"_s}};
        // Only ticking gives a preview. The sound has no kind, so its tick is noted once and not
        // twice.
        QTest::newRow("sound untick")
            << u"Router"_s << u"CBLocalNotificationSound"_s << false << QList<QStringList>{};
        QTest::newRow("sound tick") << u"Router"_s << u"CBLocalNotificationSound"_s << true
                                    << QList<QStringList>{{u"PlaySound"_s}};
    }
    void previews()
    {
        QFETCH(QString, label);
        QFETCH(QString, box);
        QFETCH(bool, tick);
        QFETCH(QList<QStringList>, calls);
        EditorForm form;
        form.window()->TFLabel()->setText(label);
        form.window()->TFAddress()->setText(u"10.0.0.1"_s);
        // The sound box starts ticked: untick it first to tick it.
        ::box(form, box)->setChecked(!tick);
        // Setting the box to the opposite state first makes the next call a real change, since
        // setChecked() to the present state sends no signal. That step may itself ask for a
        // preview, so the list is emptied between the two.
        g_calls.clear();
        ::box(form, box)->setChecked(tick);
        QCOMPARE(g_calls, calls);
        QVERIFY(form.window()->FlagUnsavedModifications);
    }

    void popUpMenuFollowsBox()
    {
        EditorForm form;
        WManageResource* window = form.window();
        QComboBox* period = window->PMLocalNotificationPopUpWindowAutoClosePeriod();
        window->CBLocalNotificationPopUpWindow()->setChecked(true);
        QVERIFY(period->isEnabled());
        // A row other than the first, so that the fall back to row 0 after unticking can be seen.
        period->setCurrentIndex(2);
        window->CBLocalNotificationPopUpWindow()->setChecked(false);
        QCOMPARE(period->currentIndex(), 0);
        QVERIFY(!period->isEnabled());
        g_calls.clear();
        window->CBLocalNotificationPopUpWindow()->setChecked(true);
        QVERIFY(period->isEnabled());
        QCOMPARE(period->currentIndex(), 0);
        // The preview after ticking again uses the row that the reset left, 10000, and not the
        // time of row 2 chosen before.
        QCOMPARE(g_calls.size(), 2);
        QCOMPARE(g_calls.at(0).at(2), u"10000"_s);
    }

    // Loading ticks the three boxes by code, and each of them would ask for a preview when a user
    // ticks it. Opening a stored resource must stay silent and leave the form unmodified; g_calls
    // is still empty from init().
    void loadingGivesNoPreview()
    {
        QVERIFY(m_fixture.addResource(
            u"loud"_s, {{u"Label"_s, u"Loud"_s},
                        {u"ConnectionType"_s, u"Ping (ICMP 8)"_s},
                        {u"Address"_s, u"10.0.0.2"_s},
                        {u"LocalNotifications"_s, u"sound,voice,popupwindow"_s},
                        {u"LocalNotificationPopUpWindowAutoClosePeriod"_s, u"30000"_s}}));
        EditorForm form(u"loud"_s, false);
        WManageResource* window = form.window();
        QVERIFY(window->CBLocalNotificationSound()->isChecked());
        QVERIFY(window->CBLocalNotificationVoice()->isChecked());
        QVERIFY(window->CBLocalNotificationPopUpWindow()->isChecked());
        QVERIFY(window->PMLocalNotificationPopUpWindowAutoClosePeriod()->isEnabled());
        // The stored time is turned back into a menu row: 30000 is row 1, while 10000 belongs to
        // row 0.
        QCOMPARE(window->PMLocalNotificationPopUpWindowAutoClosePeriod()->currentIndex(), 1);
        QCOMPARE(g_calls, QList<QStringList>());
        QVERIFY(!window->FlagUnsavedModifications);
    }

    // Ticking the box fills the recipients from the configuration and the subject and body from
    // the templates, which together are already enough for a green sign. Unticking empties and
    // disables the fields.
    void mailDefaults()
    {
        EditorForm form;
        WManageResource* window = form.window();
        QAbstractButton* mail = window->CBRemoteNotificationEMail();
        QVERIFY(mail->isEnabled());
        mail->setChecked(true);
        QCOMPARE(window->TFRemoteNotificationEMailRecipients()->text(), u"ops@example.org"_s);
        QCOMPARE(window->TFRemoteNotificationEMailSubject()->text(),
                 SayProject::TemplateEMailSubject());
        QCOMPARE(window->TARemoteNotificationEMailMessageBody()->toPlainText(),
                 SayProject::TemplateEMailMessage());
        QVERIFY(window->TARemoteNotificationEMailMessageBody()->isEnabled());
        QCOMPARE(EditorForm::colourOf(window->LTFRemoteNotificationEMailSubject()), u"black"_s);
        QCOMPARE(EditorForm::colourOf(window->LTARemoteNotificationEMailMessageBody()), u"black"_s);
        QVERIFY(form.signGreen(u"CSignCBRemoteNotificationEMail"_s));

        // All the mail fields count for the sign: an empty subject turns it red although the
        // recipients and body are still filled.
        window->TFRemoteNotificationEMailSubject()->setText(QString());
        QVERIFY(!form.signGreen(u"CSignCBRemoteNotificationEMail"_s));
        mail->setChecked(false);
        QCOMPARE(window->TFRemoteNotificationEMailRecipients()->text(), QString());
        QVERIFY(!window->TFRemoteNotificationEMailSubject()->isEnabled());
        QCOMPARE(EditorForm::colourOf(window->LTFRemoteNotificationEMailSubject()), u"grey"_s);
        QVERIFY(form.signGreen(u"CSignCBRemoteNotificationEMail"_s));
        // Ticking once more starts from the defaults again; the subject emptied above does not
        // come back as empty.
        mail->setChecked(true);
        QCOMPARE(window->TFRemoteNotificationEMailSubject()->text(),
                 SayProject::TemplateEMailSubject());
        QCOMPARE(window->TFRemoteNotificationEMailRecipients()->text(), u"ops@example.org"_s);
    }

    void mailRecipients_data()
    {
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<bool>("green");
        // The rows mark the edges of the rule. Two characters after the @ are enough and one is
        // not; a comma or a semicolon separates addresses and a comma may also end the list, but a
        // blank after it or angle brackets turn the sign red.
        QTest::newRow("one") << u"a@bc"_s << true;
        QTest::newRow("semicolon") << u"a@bc;d@ef"_s << true;
        QTest::newRow("comma") << u"a@bc,d@ef"_s << true;
        QTest::newRow("trailing comma") << u"a@bc,"_s << true;
        QTest::newRow("comma and blank") << u"a@bc, d@ef"_s << false;
        QTest::newRow("one after @") << u"a@b"_s << false;
        QTest::newRow("brackets") << u"<a@bc>"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void mailRecipients()
    {
        QFETCH(QString, recipients);
        QFETCH(bool, green);
        EditorForm form;
        // The tick fills recipients, subject and body with values that are green by themselves, as
        // mailDefaults() shows, so the recipients set afterwards alone decide the result.
        form.window()->CBRemoteNotificationEMail()->setChecked(true);
        form.window()->TFRemoteNotificationEMailRecipients()->setText(recipients);
        QCOMPARE(form.signGreen(u"CSignCBRemoteNotificationEMail"_s), green);
    }

    void smsDefaults()
    {
        EditorForm form;
        WManageResource* window = form.window();
        QAbstractButton* sms = window->CBRemoteNotificationSMS();
        sms->setChecked(true);
        QCOMPARE(window->TFRemoteNotificationSMSRecipients()->text(), u"+491701234567"_s);
        QCOMPARE(window->TFRemoteNotificationSMSMessage()->text(),
                 SayProject::TemplateSMSMessage());
        QCOMPARE(EditorForm::colourOf(window->LTFRemoteNotificationSMSMessage()), u"black"_s);
        QVERIFY(form.signGreen(u"CSignCBRemoteNotificationSMS"_s));
        // The recipients are not checked for being a number, unlike mail addresses, which are
        // checked for their form: "letters" is still green.
        window->TFRemoteNotificationSMSRecipients()->setText(u"letters"_s);
        QVERIFY(form.signGreen(u"CSignCBRemoteNotificationSMS"_s));

        // The box marks nothing itself: only a field whose text changes does.
        window->TFRemoteNotificationSMSRecipients()->clear();
        window->TFRemoteNotificationSMSMessage()->clear();
        QVERIFY(!form.signGreen(u"CSignCBRemoteNotificationSMS"_s));
        window->FlagUnsavedModifications = false;
        // Both fields are already empty, so unticking changes no text and the flag stays down.
        // Ticking again writes the defaults into them, and that raises it.
        sms->setChecked(false);
        QVERIFY(!window->FlagUnsavedModifications);
        QVERIFY(!window->TFRemoteNotificationSMSMessage()->isEnabled());
        QCOMPARE(EditorForm::colourOf(window->LTFRemoteNotificationSMSMessage()), u"grey"_s);
        QVERIFY(form.signGreen(u"CSignCBRemoteNotificationSMS"_s));
        sms->setChecked(true);
        QCOMPARE(window->TFRemoteNotificationSMSRecipients()->text(), u"+491701234567"_s);
        QVERIFY(window->FlagUnsavedModifications);
    }

    void gatewaysOff()
    {
        // Changed before the form is built, so that the form starts with these settings. init()
        // turns both on again for the next test.
        m_fixture.app().ConfigDetails[ConfigKey::MailGatewayStatus] = false;
        m_fixture.app().ConfigDetails[ConfigKey::SMSGatewayStatus] = false;
        {
            // The block ends the first form's life before the second one is built from the stored
            // resource.
            EditorForm form;
            QVERIFY(!form.window()->CBRemoteNotificationEMail()->isEnabled());
            QVERIFY(!form.window()->CBRemoteNotificationSMS()->isEnabled());
            QVERIFY(form.signGreen(u"CSignCBRemoteNotificationEMail"_s));
        }
        // Both notifications were stored while the gateways are off. The boxes must show them as
        // ticked but not let the user change them, and the fields keep the stored texts and stay
        // editable; the configured default recipients must not replace them.
        QVERIFY(m_fixture.addResource(
            u"mail"_s, {{u"Label"_s, u"Mailed"_s},
                        {u"ConnectionType"_s, u"Ping (ICMP 8)"_s},
                        {u"Address"_s, u"10.0.0.3"_s},
                        {u"RemoteNotifications"_s, u"email,sms"_s},
                        {u"RemoteNotificationEMailRecipients"_s, u"me@example.org"_s},
                        {u"RemoteNotificationEMailSubject"_s, u"Down"_s},
                        {u"RemoteNotificationEMailMessage"_s, u"Body"_s},
                        {u"RemoteNotificationSMSRecipients"_s, u"123"_s},
                        {u"RemoteNotificationSMSMessage"_s, u"Text"_s}}));
        EditorForm form(u"mail"_s, false);
        WManageResource* window = form.window();
        QVERIFY(window->CBRemoteNotificationEMail()->isChecked());
        QVERIFY(!window->CBRemoteNotificationEMail()->isEnabled());
        QCOMPARE(window->TFRemoteNotificationEMailRecipients()->text(), u"me@example.org"_s);
        QVERIFY(window->TFRemoteNotificationEMailRecipients()->isEnabled());
        QVERIFY(window->TARemoteNotificationEMailMessageBody()->isEnabled());
        QVERIFY(window->CBRemoteNotificationSMS()->isChecked());
        QCOMPARE(window->TFRemoteNotificationSMSMessage()->text(), u"Text"_s);
        QVERIFY(window->TFRemoteNotificationSMSMessage()->isEnabled());
        QVERIFY(!window->FlagUnsavedModifications);
    }

    void urlBox()
    {
        EditorForm form;
        WManageResource* window = form.window();
        QLineEdit* address = window->TFRemoteNotificationURLAddress();
        QLineEdit* port = window->TFRemoteNotificationURLPort();
        QVERIFY(!window->FlagUnsavedModifications);
        // A tick alone is a start, not a complete entry: the address is only the prefix, so the
        // sign is red. Both keys are expected in MissingElements, the port's too, although the
        // port already holds 80.
        window->CBRemoteNotificationURLAddress()->setChecked(true);
        QCOMPARE(address->text(), u"http://"_s);
        QCOMPARE(port->text(), u"80"_s);
        QVERIFY(address->isEnabled());
        QVERIFY(port->isEnabled());
        QCOMPARE(EditorForm::colourOf(window->LTFRemoteNotificationURLPort()), u"black"_s);
        QVERIFY(window->FlagUnsavedModifications);
        QVERIFY(!form.signGreen(u"CSignCBRemoteNotificationURL"_s));
        QVERIFY(window->MissingElements->contains(u"RemoteNotificationURLAddress"_s));
        QVERIFY(window->MissingElements->contains(u"RemoteNotificationURLPort"_s));

        address->setText(u"https://hook.example"_s);
        QCOMPARE(port->text(), u"443"_s);
        QVERIFY(form.signGreen(u"CSignCBRemoteNotificationURL"_s));
        // The port follows the scheme as long as it holds a default, here from 443 back to 80, and
        // the prefix is recognised in capitals as well.
        address->setText(u"HTTP://hook.example"_s);
        QCOMPARE(port->text(), u"80"_s);
        // 8080 is no default, so it counts as the user's own choice and the change to https leaves
        // it alone instead of writing 443.
        port->setText(u"8080"_s);
        address->setText(u"https://hook.example"_s);
        QCOMPARE(port->text(), u"8080"_s);
        // Address and port are judged together: the address is complete, and the empty port is
        // enough to turn the sign red.
        port->clear();
        QVERIFY(!form.signGreen(u"CSignCBRemoteNotificationURL"_s));

        window->FlagUnsavedModifications = false;
        // Unticking empties both fields, which raises the flag, and takes both keys away, so an
        // unused URL cannot hold the form back.
        window->CBRemoteNotificationURLAddress()->setChecked(false);
        QVERIFY(window->FlagUnsavedModifications);
        QCOMPARE(address->text(), QString());
        QCOMPARE(port->text(), QString());
        QVERIFY(!address->isEnabled());
        QCOMPARE(EditorForm::colourOf(window->LTFRemoteNotificationURLPort()), u"grey"_s);
        QVERIFY(form.signGreen(u"CSignCBRemoteNotificationURL"_s));
        QVERIFY(!window->MissingElements->contains(u"RemoteNotificationURLAddress"_s));
        QVERIFY(!window->MissingElements->contains(u"RemoteNotificationURLPort"_s));
    }

    void placeholderMenu()
    {
        QMenu menu;
        PlaceholderMenu::fill(&menu);
        const QList<QAction*> items = menu.actions();
        QCOMPARE(items.size(), 50);
        // Counts the entries between separators: the list starts with one group at 0, and each
        // separator opens a new one. The eight groups below add up to 43 entries, which with seven
        // separators makes the 50 actions checked above. An entry added to the menu changes both
        // numbers.
        QList<int> groupSizes{0};
        for (const QAction* item : items) {
            if (item->isSeparator())
                groupSizes.append(0);
            else
                ++groupSizes.last();
        }
        QCOMPARE(groupSizes, (QList<int>{4, 5, 9, 6, 4, 4, 5, 6}));
        QCOMPARE(items.first()->text(), u"<.ResourceLabel>"_s);
        QCOMPARE(items.last()->text(), u"<.SQLDateTime>"_s);
    }

    void placeholderInserted()
    {
        EditorForm form;
        WManageResource* window = form.window();
        window->CBRemoteNotificationEMail()->setChecked(true);
        QLineEdit* subject = window->TFRemoteNotificationEMailSubject();
        subject->setText(u"Down: here now"_s);
        // "Down: " takes positions 0 to 5, so the four characters from 6 are "here". The
        // placeholder must replace the selection, not stand beside it.
        subject->setSelection(6, 4);
        QVERIFY(PlaceholderMenu::insert(subject, u"<.Address>"_s));
        QCOMPARE(subject->text(), u"Down: <.Address> now"_s);

        window->CBRemoteNotificationURLAddress()->setChecked(true);
        QLineEdit* url = window->TFRemoteNotificationURLAddress();
        url->end(false);
        QVERIFY(PlaceholderMenu::insert(url, u"<.ResourceLabel>"_s));
        QCOMPARE(url->text(), u"http://<.ResourceLabel>"_s);

        // The SMS box was not ticked, so its field is disabled. insert() must then return false
        // and leave the text as it was.
        QLineEdit* sms = window->TFRemoteNotificationSMSMessage();
        QVERIFY(!sms->isEnabled());
        QVERIFY(!PlaceholderMenu::insert(sms, u"<.Port>"_s));
        QCOMPARE(sms->text(), QString());
    }

    // The field's own contextual menu is the placeholder menu, and its choice goes in.
    void placeholderFromContextMenu()
    {
        EditorForm form;
        WManageResource* window = form.window();
        window->CBRemoteNotificationEMail()->setChecked(true);
        MyTextArea* body = window->TARemoteNotificationEMailMessageBody();
        // Ticking the box has put the template here; without clearing it, the text at the end
        // would not be the placeholder alone.
        body->clear();
        int shown = 0;
        // The timer must be set before the signal is sent, because the menu holds the call until
        // it is closed and the lambda runs in the meantime. A failing check inside it leaves only
        // the lambda; shown then stays 0 and the comparison after the signal fails as well.
        QTimer::singleShot(0, this, [&shown] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(popup);
            shown = int(popup->actions().size());
            // The second entry, chosen as a person would with the keyboard.
            QTest::keyClick(popup, Qt::Key_Down);
            // The first Down only highlights the first entry, since nothing is chosen when the
            // menu opens; this one moves on to the second.
            QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
        });
        // Sends the signal that a right-click gives with a custom context menu, so the form's own
        // connection to the field is tested and not just PlaceholderMenu.
        emit body->customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(shown, 50);
        QCOMPARE(body->toPlainText(), u"<.ConnectionType>"_s);
    }

    // The rows take in line edits and text areas, since the test body checks caret and undo
    // through a different class for each.
    void quotesCleaned_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("field");
        QTest::newRow("tcp request") << u"TCP"_s << u"TATCPRequestData"_s;
        QTest::newRow("tcp search") << u"TCP"_s << u"TFTCPSearchResponseData"_s;
        QTest::newRow("http headers") << u"HTTP"_s << u"TAHTTPRequestHeader"_s;
        QTest::newRow("http request") << u"HTTP"_s << u"TAHTTPRequestData"_s;
        QTest::newRow("http search") << u"HTTP"_s << u"TFHTTPSearchResponseData"_s;
    }
    void quotesCleaned()
    {
        QFETCH(QString, type);
        QFETCH(QString, field);
        EditorForm form;
        form.select(type);
        QWidget* widget = form.control(field);
        EditorForm::setValue(widget, QString());
        widget->setFocus();
        // Both curly double quotes must arrive as straight ones, so three typed characters give
        // three in the field and the caret ends at 3.
        typeInto(widget, u"\u201cx\u201d"_s);
        QCOMPARE(EditorForm::valueOf(widget), u"\"x\""_s);
        // The caret stays where typing left it, and typing can be undone.
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            QCOMPARE(line->cursorPosition(), 3);
            // The middle of the text is the harder case: a clean-up that writes the whole text
            // anew puts the caret elsewhere. From position 1 the low quote becomes a straight
            // single one, and the caret must be at 2, right behind it.
            line->setCursorPosition(1);
            typeInto(widget, u"\u201a"_s);
            QCOMPARE(line->text(), u"\"'x\""_s);
            QCOMPARE(line->cursorPosition(), 2);
            // QLineEdit::setText() clears the undo history, so this fails if the clean-up replaces
            // the text that way.
            QVERIFY(line->isUndoAvailable());
        } else {
            auto* area = qobject_cast<QTextEdit*>(widget);
            QCOMPARE(area->textCursor().position(), 3);
            QTextCursor cursor = area->textCursor();
            cursor.setPosition(1);
            // textCursor() returns a copy, so moving it has no effect on the widget until it is
            // set again.
            area->setTextCursor(cursor);
            typeInto(widget, u"\u2018"_s);
            QCOMPARE(area->toPlainText(), u"\"'x\""_s);
            QCOMPARE(area->textCursor().position(), 2);
            QVERIFY(area->document()->isUndoAvailable());
        }
    }

    void undoKeepsTheCaret_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("lefts");
        QTest::addColumn<int>("caret");
        const std::pair<const char*, const char*> fields[] = {{"TCP", "TATCPRequestData"},
                                                              {"HTTP", "TAHTTPRequestHeader"},
                                                              {"HTTP", "TAHTTPRequestData"},
                                                              {"HTTP", "TFHTTPSearchResponseData"}};
        for (const auto& [type, field] : fields) {
            // The return type is spelled out because a lambda would otherwise return the row by
            // value, while the lines below must stream the remaining columns into the row that
            // QTest keeps.
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::addRow("%s, %s", field, name)
                       << QString::fromLatin1(type) << QString::fromLatin1(field);
            };
            // The caret is the length less the steps to the left: "abc def" has 7 characters and 4
            // steps lead to 3, while "abcdef" has 6 and 2 steps lead to 4.
            row("in a given text") << u"abc def"_s << QString() << 4 << 3;
            row("in typed text") << QString() << u"abcdef"_s << 2 << 4;
        }
    }

    // Ctrl+Z takes back a quote typed in the middle of a text with its clean-up and leaves the
    // caret where the quote was, before the same character as before it was typed.
    void undoKeepsTheCaret()
    {
        QFETCH(QString, type);
        QFETCH(QString, field);
        QFETCH(QString, given);
        QFETCH(QString, typed);
        QFETCH(int, lefts);
        QFETCH(int, caret);
        EditorForm form;
        form.select(type);
        QWidget* widget = form.control(field);
        // Text set by code and text typed by key differ in what the undo history holds before the
        // quote, which is why the rows use one or the other.
        EditorForm::setValue(widget, given);
        widget->setFocus();
        const auto position = [widget] {
            if (auto* line = qobject_cast<QLineEdit*>(widget))
                return line->cursorPosition();
            return qobject_cast<QTextEdit*>(widget)->textCursor().position();
        };
        // Puts the caret at the end whatever setValue() has left, so that the steps to the left
        // count from a known place.
        QTest::keyClick(widget, Qt::Key_End);
        typeInto(widget, typed);
        for (int i = 0; i < lefts; ++i)
            QTest::keyClick(widget, Qt::Key_Left);
        // Makes sure of the starting point, so that a failure further down is due to the quote or
        // the undo and not to the steps before.
        QCOMPARE(position(), caret);
        typeInto(widget, u"“"_s);
        QCOMPARE(position(), caret + 1);
        // One Ctrl+Z has to take back both the typed quote and its replacement. If they were two
        // undo steps, the curly quote would be left in the text; if the step reached too far, it
        // would take text typed before the quote with it.
        QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(EditorForm::valueOf(widget), given + typed);
        QCOMPARE(position(), caret);
    }

private:
    // Built with the test object and kept until the run ends, so the application and its settings
    // are the same for all tests; init() is what keeps them apart.
    StoreFixture m_fixture;
};

// QTEST_MAIN creates the QApplication before the test object, so the fixture and the widgets find
// an application in place. The moc file is included below because the class with Q_OBJECT is
// declared in a source file and not in a header.
QTEST_MAIN(Test_editorrules)
#include "tst_editorrules.moc"
