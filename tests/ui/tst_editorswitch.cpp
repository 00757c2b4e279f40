/*
 * Checks what changing the connection type does to the resource editor window: which controls
 * become enabled, what they hold, how labels are coloured, and how address, port, missing-entry
 * signs and the unsaved flag follow. The helpers at the top model the expected outcome on their
 * own, apart from default ports, branch lookup and control names, which come from
 * ConnectionSwitch. Qt Test calls each _data slot first to build a table, then runs the slot of
 * the same name once per row. The large table test shares one form between consecutive rows with
 * the same change of type, while the other tests build a fresh form for each run.
 */
#include "EditorForm.h"
#include "support/StoreFixture.h"
#include "ui/editor/ConnectionSwitch.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The controls the connection type sets, by the section that uses them.
const QStringList kTcp = {u"LPage2Headline1"_s,         u"LTATCPRequestData"_s,
                          u"TATCPRequestData"_s,        u"LPMTCPLineEndingsType"_s,
                          u"PMTCPLineEndingsType"_s,    u"LPMTCPMaxResponseSize"_s,
                          u"PMTCPMaxResponseSize"_s,    u"LTFTCPSearchResponseData"_s,
                          u"TFTCPSearchResponseData"_s, u"CBTCPSearchResponseDataEnableRegEx"_s};
const QStringList kHttp = {u"LPage3Headline1"_s,
                           u"LTAHTTPRequestHeader"_s,
                           u"TAHTTPRequestHeader"_s,
                           u"RBGetHTTPRequestData"_s,
                           u"RBPostHTTPRequestData"_s,
                           u"LTAHTTPRequestData"_s,
                           u"TAHTTPRequestData"_s,
                           u"LHTTPAuthentication"_s,
                           u"TFHTTPAuthenticationUser"_s,
                           u"TFHTTPAuthenticationPassword"_s,
                           u"LTFRequiredHTTPStatusCode"_s,
                           u"TFRequiredHTTPStatusCode"_s,
                           u"LPMHTTPMaxResponseSize"_s,
                           u"PMHTTPMaxResponseSize"_s,
                           u"LTFHTTPSearchResponseData"_s,
                           u"TFHTTPSearchResponseData"_s,
                           u"CBHTTPSearchResponseDataEnableRegEx"_s};
// Both mail families use these controls, while the list below belongs to SMTP alone. A switch to
// POP3 therefore enables this list and leaves the test mail controls disabled.
const QStringList kAccount = {u"LPage3Headline2"_s, u"LTFMailAccountUserName"_s,
                              u"TFMailAccountUserName"_s, u"LTFMailAccountPassword"_s,
                              u"TFMailAccountPassword"_s};
const QStringList kTestMail = {
    u"LTFTestMailSender"_s,   u"TFTestMailSender"_s, u"LTFTestMailRecipient"_s,
    u"TFTestMailRecipient"_s, u"LTestMail"_s,        u"TFTestMailSubject"_s,
    u"TATestMailBody"_s};

// What the form holds before the switch, in every field of the four sections: a switch within
// a family must keep it, a full reset must not.
const QList<std::pair<QString, QString>> kTyped = {
    {u"TATCPRequestData"_s, u"tcp data"_s},
    {u"PMTCPLineEndingsType"_s, u"row 2"_s},
    {u"PMTCPMaxResponseSize"_s, u"row 3"_s},
    {u"TFTCPSearchResponseData"_s, u"tcp search"_s},
    {u"CBTCPSearchResponseDataEnableRegEx"_s, u"off"_s},
    {u"TAHTTPRequestHeader"_s, u"A=1"_s},
    {u"RBPostHTTPRequestData"_s, u"on"_s},
    {u"TAHTTPRequestData"_s, u"d=1"_s},
    {u"TFHTTPAuthenticationUser"_s, u"u"_s},
    {u"TFHTTPAuthenticationPassword"_s, u"p"_s},
    {u"TFRequiredHTTPStatusCode"_s, u"204"_s},
    {u"PMHTTPMaxResponseSize"_s, u"row 3"_s},
    {u"TFHTTPSearchResponseData"_s, u"find"_s},
    {u"CBHTTPSearchResponseDataEnableRegEx"_s, u"off"_s},
    {u"TFMailAccountUserName"_s, u"user"_s},
    {u"TFMailAccountPassword"_s, u"secret"_s},
    {u"TFTestMailSender"_s, u"a@bc"_s},
    {u"TFTestMailRecipient"_s, u"d@ef"_s},
    {u"TFTestMailSubject"_s, u"subject"_s},
    {u"TATestMailBody"_s, u"body"_s},
    {u"TFTimeout"_s, u"5000"_s},
};

// The header text expected after a full reset to HTTP or HTTPS. It is compared as one string, so
// the order of the lines and the absence of a final line break matter.
const QString kHeaders =
    u"Accept=*/*\nAccept-Language=de,en\nUser-Agent=Velmoran\nConnection=close"_s;

// Looks a control up in kTyped by name. A control that is not listed, such as TFPort or
// RBGetHTTPRequestData, gives an empty string, so callers must set the expectation for those
// themselves.
QString typed(const QString& control)
{
    for (const auto& [name, value] : kTyped)
        if (name == control)
            return value;
    return {};
}

// Gives an empty string when the type has no branch, so callers can pass any type text, including
// the empty one that stands for the fresh form.
QString defaultPort(const QString& type)
{
    const auto branch = ConnectionSwitch::branchOf(type);
    return branch ? ConnectionSwitch::defaultPort(*branch) : QString();
}

// Relies on the naming of the controls: labels start with a capital L, fields with prefixes such
// as TF, TA, PM, RB or CB. A field named with a leading L would be checked for colour instead of
// value.
bool isLabel(const QString& control)
{
    return control.startsWith(u'L');
}

// The family a type belongs to, as the switch tells them apart.
QString familyOf(const QString& type)
{
    // Four letters are enough to drop the S and the protocol version: "HTTPS (TLS 1.2)" and "HTTP"
    // both give "HTTP", "Ping (ICMP 8)" gives "PING". "TCP" is shorter than four and comes back
    // whole.
    return type.left(4).toUpper();
}

// The expectation for one control. Labels are judged by colour alone and fields by value and
// enabled state, so the part that does not apply is left out of the comparison.
struct Expected
{
    // Written the way the tests spell field contents: plain text for text fields, "row N" for
    // combo boxes, "on" or "off" for check boxes and radio buttons.
    QString value;
    bool enabled = false;
    QString colour;
};

// What a full reset to `to` leaves in a control, the form having held `port` before.
Expected afterReset(const QString& to, const QString& control, const QString& port)
{
    const QString family = familyOf(to);
    const bool ping = family == u"PING";
    // Stays false for a control that no branch below names. A control added to
    // ConnectionSwitch::controlNames() must also be added here, or it is expected to be disabled,
    // empty or grey for all types.
    bool inUse = false;
    if (kTcp.contains(control))
        inUse = family == u"TCP";
    else if (kHttp.contains(control))
        inUse = family == u"HTTP";
    else if (kAccount.contains(control))
        inUse = family == u"POP3" || family == u"SMTP";
    else if (kTestMail.contains(control))
        inUse = family == u"SMTP";
    else if (control == u"LTFPort" || control == u"TFPort")
        inUse = !ping;
    else if (control == u"LTFTimeout" || control == u"TFTimeout")
        inUse = true;

    Expected expected;
    expected.enabled = inUse;
    if (isLabel(control)) {
        expected.colour = inUse ? u"black"_s : u"grey"_s;
        return expected;
    }
    // TCP keeps the port the form held before, while other types get their own default. The
    // time-out becomes 2000 for Ping and 30000 otherwise. The TCP regular expression box is the
    // exception to the reset: its expected value is the typed "off" whatever the target, so this
    // result only fits a form filled by formFrom().
    if (control == u"TFPort")
        expected.value = family == u"TCP" ? port : defaultPort(to);
    else if (control == u"TFTimeout")
        expected.value = ping ? u"2000"_s : u"30000"_s;
    else if (control == u"TAHTTPRequestHeader")
        expected.value = family == u"HTTP" ? kHeaders : QString();
    else if (control.startsWith(u"PMTCP"))
        expected.value = u"row 0"_s;
    else if (control == u"PMHTTPMaxResponseSize")
        expected.value = u"row 1"_s;
    else if (control == u"CBTCPSearchResponseDataEnableRegEx")
        expected.value = typed(control);
    else if (control == u"CBHTTPSearchResponseDataEnableRegEx")
        expected.value = family == u"TCP" ? u"off"_s : u"on"_s;
    else if (control == u"RBGetHTTPRequestData")
        expected.value = u"on"_s;
    else if (control == u"RBPostHTTPRequestData")
        expected.value = u"off"_s;
    // Fields without a branch above, such as TATCPRequestData or TFMailAccountUserName, keep the
    // default value and are thus expected to be empty. A null and an empty QString compare equal,
    // so either passes.
    return expected;
}

// A new editor window with the type `from` chosen (none: the fresh form) and every field of
// the four sections typed into.
std::unique_ptr<EditorForm> formFrom(const QString& from)
{
    // The type is chosen before the typing, because choosing it afterwards could reset what was
    // typed. The port is not in kTyped, so the form keeps the one that came with the type.
    auto form = std::make_unique<EditorForm>();
    if (!from.isEmpty())
        form->select(from);
    for (const auto& [name, value] : kTyped)
        EditorForm::setValue(form->control(name), value);
    return form;
}

} // namespace

class Test_editorswitch : public QObject
{
    Q_OBJECT

private slots:
    // When this check fails, Qt Test skips the test functions, so none of them runs without a
    // working store.
    void initTestCase() { QVERIFY(m_fixture.isReady()); }

    // One row per control after one change of type.
    void switchSetsControl_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value"); // "" for a label
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("colour"); // "" for a field

        const QStringList targets = {
            u"Ping (ICMP 8)"_s,   u"TCP"_s,  u"HTTP"_s,         u"HTTPS (TLS 1.2)"_s, u"POP3"_s,
            u"POP3S (SSL 2/3)"_s, u"SMTP"_s, u"SMTPS (TLS 1)"_s};
        // One start type per family, in a different variant from those in targets where the family
        // has several. Each target skips the one of its own family, since that would not be a full
        // reset, which leaves four starts, plus the fresh form for all but Ping.
        const QStringList others = {u"Ping (ICMP 8)"_s, u"TCP"_s, u"HTTPS (TLS 1)"_s,
                                    u"POP3S (TLS 1.1)"_s, u"SMTPS (SSL 2/3)"_s};
        const QStringList controls = ConnectionSwitch::controlNames();
        for (const QString& to : targets) {
            QStringList froms;
            // The fresh form already stands on "Ping (ICMP 8)": choosing it changes nothing.
            if (to != u"Ping (ICMP 8)")
                froms << QString();
            for (const QString& from : others)
                if (familyOf(from) != familyOf(to))
                    froms << from;
            for (const QString& from : froms) {
                for (const QString& control : controls) {
                    // afterReset() has no rule for the address, whose result depends on the text
                    // it held. The address test covers it.
                    if (control == u"TFAddress")
                        continue;
                    // formFrom() types no port, so the form still holds the default of the start
                    // type when the switch happens. This matters only for TCP, which keeps it.
                    const Expected e = afterReset(to, control, defaultPort(from));
                    QTest::addRow("%s > %s: %s", qPrintable(from), qPrintable(to),
                                  qPrintable(control))
                        << from << to << control << e.value << e.enabled << e.colour;
                }
            }
        }
        // Within a family only the port and the scheme change; the typed values stay.
        const QList<std::pair<QString, QString>> within = {
            {u"HTTP"_s, u"HTTPS (TLS 1.2)"_s},
            {u"HTTPS (TLS 1)"_s, u"HTTP"_s},
            {u"HTTPS (SSL 2/3)"_s, u"HTTPS (TLS 1.1)"_s},
            {u"POP3"_s, u"POP3S (TLS 1.2)"_s},
            {u"POP3S (SSL 2/3)"_s, u"POP3"_s},
            {u"SMTP"_s, u"SMTPS (TLS 1)"_s},
            {u"SMTPS (TLS 1)"_s, u"SMTPS (TLS 1.1)"_s},
        };
        for (const auto& [from, to] : within) {
            for (const QString& control : controls) {
                if (control == u"TFAddress")
                    continue;
                // Enabled state and colour depend on the family alone, so they are taken over from
                // the reset. The values are then replaced: from "HTTP" to "HTTPS (TLS 1.2)" the
                // header field must still hold "A=1", not the standard headers. The empty port
                // passed here has no effect, as TCP is not among these targets.
                Expected e = afterReset(to, control, QString());
                if (control == u"TFPort")
                    e.value = defaultPort(to);
                else if (!isLabel(control))
                    e.value = typed(control);
                // kTyped has no entry for this button, so typed() gave an empty string. The typed
                // values switch on its counterpart RBPostHTTPRequestData, which leaves this one
                // off.
                if (control == u"RBGetHTTPRequestData")
                    e.value = u"off"_s;
                QTest::addRow("%s > %s: %s", qPrintable(from), qPrintable(to), qPrintable(control))
                    << from << to << control << e.value << e.enabled << e.colour;
            }
        }
    }
    void switchSetsControl()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(bool, enabled);
        QFETCH(QString, colour);

        // Consecutive rows share their form: one form per change of type.
        const QString key = from + u'>' + to;
        if (key != m_formKey) {
            // Destroys the old window before formFrom() builds the next one. Assigning directly
            // would keep both alive for a moment.
            m_form.reset();
            m_form = formFrom(from);
            m_form->select(to);
            m_formKey = key;
        }
        QWidget* widget = m_form->control(control);
        if (isLabel(control)) {
            QCOMPARE(EditorForm::colourOf(widget), colour);
        } else {
            QCOMPARE(EditorForm::valueOf(widget), value);
            QCOMPARE(widget->isEnabled(), enabled);
        }
    }
    // Runs after the last test function, not after the rows above, so the shared form lives on
    // through the later tests and is released here, ahead of the fixture.
    void cleanupTestCase() { m_form.reset(); }

    // The layout's start values are those of "Ping (ICMP 8)", but for the time-out.
    void freshFormMatchesPing_data()
    {
        QTest::addColumn<QString>("control");
        // The time-out and the TCP regular expression box are left out because afterReset()
        // describes them as they are after a switch on a filled form, which a fresh form does not
        // match.
        for (const QString& control : ConnectionSwitch::controlNames())
            if (control != u"TFAddress" && control != u"TFTimeout" &&
                control != u"CBTCPSearchResponseDataEnableRegEx")
                QTest::newRow(qPrintable(control)) << control;
    }
    void freshFormMatchesPing()
    {
        QFETCH(QString, control);
        EditorForm form;
        QWidget* widget = form.control(control);
        const Expected e = afterReset(u"Ping (ICMP 8)"_s, control, QString());
        if (isLabel(control)) {
            QCOMPARE(EditorForm::colourOf(widget), e.colour);
            return;
        }
        QCOMPARE(EditorForm::valueOf(widget),
                 control == u"CBHTTPSearchResponseDataEnableRegEx" ? u"on"_s : e.value);
        QCOMPARE(widget->isEnabled(), e.enabled);
    }

    void address_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString ping = u"Ping (ICMP 8)"_s;
        QTest::newRow("ping strips https") << u"HTTP"_s << ping << u"https://h/p/"_s << u"h/p/"_s;
        QTest::newRow("tcp strips http") << u"HTTP"_s << u"TCP"_s << u"http://h:81"_s << u"h:81"_s;
        QTest::newRow("capitals stripped") << u"TCP"_s << ping << u"HTTPS://h"_s << u"h"_s;
        QTest::newRow("one prefix stripped")
            << u"TCP"_s << u"SMTP"_s << u"https://http://h"_s << u"http://h"_s;
        QTest::newRow("only http stripped") << u"TCP"_s << u"POP3"_s << u"http://"_s << QString();
        QTest::newRow("other scheme stays") << u"TCP"_s << ping << u"ftp://h"_s << u"ftp://h"_s;
        QTest::newRow("short stays") << u"TCP"_s << ping << u"http:"_s << u"http:"_s;
        QTest::newRow("empty gets http") << QString() << u"HTTP"_s << QString() << u"http://"_s;
        QTest::newRow("host gets https")
            << u"TCP"_s << u"HTTPS (TLS 1)"_s << u"h"_s << u"https://h"_s;
        QTest::newRow("swap to https")
            << u"HTTP"_s << u"HTTPS (TLS 1.2)"_s << u"http://h/p"_s << u"https://h/p"_s;
        QTest::newRow("swap to http")
            << u"HTTPS (TLS 1)"_s << u"HTTP"_s << u"https://h"_s << u"http://h"_s;
        QTest::newRow("capitals kept") << u"TCP"_s << u"HTTP"_s << u"HTTP://h"_s << u"HTTP://h"_s;
        QTest::newRow("capitals swapped")
            << u"HTTP"_s << u"HTTPS (SSL 2/3)"_s << u"HTTP://h"_s << u"https://h"_s;
        QTest::newRow("https then http")
            << u"HTTPS (TLS 1)"_s << u"HTTP"_s << u"https://http://h"_s << u"http://http://h"_s;
        QTest::newRow("other scheme behind")
            << u"TCP"_s << u"HTTPS (TLS 1)"_s << u"ftp://h"_s << u"https://ftp://h"_s;
        QTest::newRow("shorter than a prefix")
            << u"TCP"_s << u"HTTP"_s << u"http"_s << u"http://http"_s;
        QTest::newRow("mail family keeps")
            << u"SMTP"_s << u"SMTPS (TLS 1.2)"_s << u"http://h"_s << u"http://h"_s;
    }
    void address()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, before);
        QFETCH(QString, after);
        EditorForm form;
        if (!from.isEmpty())
            form.select(from);
        // Set after the first choice, because choosing HTTP writes a scheme into the address
        // itself. The second choice is then the only step between before and after.
        form.window()->TFAddress()->setText(before);
        form.select(to);
        QCOMPARE(form.window()->TFAddress()->text(), after);
    }

    // An address that is only the scheme is no address: its sign is red and the key stays.
    void schemeAloneIsMissing()
    {
        EditorForm form;
        form.select(u"HTTP"_s);
        QCOMPARE(form.window()->TFAddress()->text(), u"http://"_s);
        QVERIFY(!form.signGreen(u"CSignTFAddress"_s));
        QVERIFY(form.window()->MissingElements->contains(u"Address"_s));
        // No further choice of type follows: the sign and the set of missing elements must react
        // to the edit itself.
        form.window()->TFAddress()->setText(u"http://h"_s);
        QVERIFY(form.signGreen(u"CSignTFAddress"_s));
        QVERIFY(!form.window()->MissingElements->contains(u"Address"_s));
    }

    // An empty port means that the start type's own default stays in the field. Unlike the other
    // typed values, a typed port is lost within a family: 2525 under SMTPS becomes 587 again after
    // changing only the TLS version.
    void portAfterSwitch_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tcp keeps http's") << u"HTTP"_s << QString() << u"TCP"_s << u"80"_s;
        QTest::newRow("tcp keeps own") << u"SMTP"_s << u"2525"_s << u"TCP"_s << u"2525"_s;
        QTest::newRow("smtps family")
            << u"SMTPS (TLS 1)"_s << u"2525"_s << u"SMTPS (TLS 1.1)"_s << u"587"_s;
        QTest::newRow("https family")
            << u"HTTPS (SSL 2/3)"_s << u"8443"_s << u"HTTPS (TLS 1.1)"_s << u"443"_s;
        QTest::newRow("ping empties") << u"POP3"_s << u"2110"_s << u"Ping (ICMP 8)"_s << QString();
    }
    void portAfterSwitch()
    {
        QFETCH(QString, from);
        QFETCH(QString, port);
        QFETCH(QString, to);
        QFETCH(QString, expected);
        EditorForm form;
        form.select(from);
        if (!port.isEmpty())
            form.window()->TFPort()->setText(port);
        form.select(to);
        QCOMPARE(form.window()->TFPort()->text(), expected);
    }

    // Every change of type is remembered and marks the form, and the signs follow the new type.
    void closingSteps()
    {
        EditorForm form;
        WManageResource* window = form.window();
        QCOMPARE(window->CurrentConnectionType, QString());
        QVERIFY(!window->FlagUnsavedModifications);
        form.select(u"SMTP"_s);
        QCOMPARE(window->CurrentConnectionType, u"SMTP"_s);
        QVERIFY(window->FlagUnsavedModifications);
        QVERIFY(!form.signGreen(u"CSignTFTestMailSender"_s));
        // Leaves an invalid sender behind on purpose. POP3 does not use the test mail fields, so
        // the sign must turn green and the key must go, while the empty account name now counts as
        // missing.
        window->TFTestMailSender()->setText(u"not an address"_s);
        form.select(u"POP3"_s);
        QVERIFY(form.signGreen(u"CSignTFTestMailSender"_s));
        QVERIFY(!window->MissingElements->contains(u"TestMailSender"_s));
        QVERIFY(!form.signGreen(u"CSignTFMailAccountUserName"_s));
        form.select(u"Ping (ICMP 8)"_s);
        QVERIFY(form.signGreen(u"CSignTFPort"_s));
        // Ping has emptied the port and needs none, so its sign was green. TCP keeps the port it
        // finds, here the empty one, and therefore reports it as missing.
        form.select(u"TCP"_s);
        QVERIFY(!form.signGreen(u"CSignTFPort"_s));
        QVERIFY(window->MissingElements->contains(u"Port"_s));
    }

    // With no row chosen nothing changes, but the form counts as changed.
    void noRowChangesNothing()
    {
        EditorForm form;
        WManageResource* window = form.window();
        form.select(u"TCP"_s);
        window->TFPort()->setText(u"7"_s);
        // Choosing TCP has already set the flag, so it is cleared here to show that removing the
        // choice sets it again.
        window->FlagUnsavedModifications = false;
        window->PMConnectionType()->setCurrentIndex(-1);
        QCOMPARE(window->CurrentConnectionType, QString());
        QVERIFY(window->FlagUnsavedModifications);
        QCOMPARE(window->TFPort()->text(), u"7"_s);
        QVERIFY(window->TATCPRequestData()->isEnabled());
        // With no type remembered, the next choice acts as a full reset, which the standard
        // headers show.
        form.select(u"HTTP"_s);
        QCOMPARE(window->TAHTTPRequestHeader()->toPlainText(), kHeaders);
    }

private:
    StoreFixture m_fixture;
    // The form shared by consecutive rows of switchSetsControl(), valid for the change of type
    // named in m_formKey. The two must be changed together, or rows would be checked against the
    // wrong form.
    std::unique_ptr<EditorForm> m_form;
    QString m_formKey;
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(Test_editorswitch)
#include "tst_editorswitch.moc"
