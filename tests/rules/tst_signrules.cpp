/*
 * Runs the sign rules against form values built in memory and compares their verdicts with
 * expected ones. formOf starts from default pop-up rows and applies a test's steps; the resulting
 * ResourceForm goes to a rule that SignRules::find looks up by its sign's name, or to
 * allWeekdaysHold. A table row lists only what differs from those defaults, so changing a default
 * in formOf changes what the rows test. The last test takes no form: it compares the two address
 * checks with regular expressions over generated strings.
 */
#include "rules/SignRules.h"

#include <QRegularExpression>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A form as a new editor holds it, with the steps applied: "name=text" for a field, "name=on"
// or "name=off" for a box, "name:text" for the chosen row of a pop-up.
ResourceForm formOf(const QStringList& steps)
{
    ResourceForm form;
    // Without a step for it the connection type is ping, which is why the port row with no steps
    // expects the rule to hold and the TCP row has to choose its type.
    form.rowTexts.insert(u"PMConnectionType"_s, u"Ping (ICMP 8)"_s);
    // The weekday frames start out as the whole day, 00:00 to 24:00, so a step that moves one end
    // of a frame is judged against the default at the other end.
    for (const QString& day : ResourceFormMapping::dayNames()) {
        form.rowTexts.insert(u"PM"_s + day + u"Start"_s, u"00:00"_s);
        form.rowTexts.insert(u"PM"_s + day + u"Stop"_s, u"24:00"_s);
    }
    form.rowTexts.insert(u"PMDailyMaintenanceStart"_s, u"00:00"_s);
    form.rowTexts.insert(u"PMDailyMaintenanceStop"_s, u"24:00"_s);
    for (const QString& step : steps) {
        if (const qsizetype colon = step.indexOf(u':'); colon > 0 && step.startsWith(u"PM")) {
            form.rowTexts.insert(step.left(colon), step.mid(colon + 1));
            continue;
        }
        const qsizetype equals = step.indexOf(u'=');
        const QString name = step.left(equals);
        const QString value = step.mid(equals + 1);
        // A box gets an entry only when a step names it, and any value other than "on" is stored
        // as unticked.
        if (name.startsWith(u"CB"))
            form.ticks.insert(name, value == u"on");
        else
            form.texts.insert(name, value);
    }
    return form;
}

} // namespace

// The editor's sign rules judge the form's values; no window is needed.
class Test_signrules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the two slots by name: verdicts_data fills the table, then verdicts runs once
    // for each of its rows.
    void verdicts_data();
    void verdicts();
    void weekdaysShareOneKey();
    void recipientsAgreeWithThePattern();
};

void Test_signrules::verdicts_data()
{
    QTest::addColumn<QString>("sign");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("holds");
    QTest::newRow("label empty") << u"CSignTFLabel"_s << QStringList() << false;
    QTest::newRow("label given") << u"CSignTFLabel"_s << QStringList{u"TFLabel=a"_s} << true;
    QTest::newRow("ping needs no port") << u"CSignTFPort"_s << QStringList() << true;
    QTest::newRow("tcp needs a port")
        << u"CSignTFPort"_s << QStringList{u"PMConnectionType:TCP"_s} << false;
    QTest::newRow("address only a scheme")
        << u"CSignTFAddress"_s << QStringList{u"TFAddress=HTTP://"_s} << false;
    QTest::newRow("pop3 account without a name")
        << u"CSignTFMailAccountUserName"_s << QStringList{u"PMConnectionType:pop3"_s} << false;
    // Two addresses joined by a comma, each well formed by itself, so the row fails if the sender
    // is judged as a list instead of as one address.
    QTest::newRow("smtp sender list")
        << u"CSignTFTestMailSender"_s
        << QStringList{u"PMConnectionType:SMTPS (TLS 1)"_s, u"TFTestMailSender=a@bc,d@ef"_s}
        << false;
    QTest::newRow("weekday stops before it starts")
        << u"CSignCBCheckWeekdayFriday"_s
        << QStringList{u"PMFridayStart:10:00"_s, u"PMFridayStop:09:45"_s} << false;
    // Ticking the box is the only step: the frame that must be refused, 00:00 to 24:00, comes from
    // formOf's defaults.
    QTest::newRow("maintenance all day")
        << u"CSignCBDailyMaintenanceTimeFrame"_s << QStringList{u"CBDailyMaintenanceTimeFrame=on"_s}
        << false;
    // The steps are those of the complete mail below less the message body, so the differing
    // verdicts of the two rows hang on the body alone.
    QTest::newRow("mail without a body")
        << u"CSignCBRemoteNotificationEMail"_s
        << QStringList{u"CBRemoteNotificationEMail=on"_s,
                       u"TFRemoteNotificationEMailRecipients=a@bc"_s,
                       u"TFRemoteNotificationEMailSubject=s"_s}
        << false;
    QTest::newRow("mail complete") << u"CSignCBRemoteNotificationEMail"_s
                                   << QStringList{u"CBRemoteNotificationEMail=on"_s,
                                                  u"TFRemoteNotificationEMailRecipients=a@bc"_s,
                                                  u"TFRemoteNotificationEMailSubject=s"_s,
                                                  u"TARemoteNotificationEMailMessageBody=b"_s}
                                   << true;
    // The box is ticked and the port filled in, which leaves the address as the reason for the
    // refusal.
    QTest::newRow("url too short") << u"CSignCBRemoteNotificationURL"_s
                                   << QStringList{u"CBRemoteNotificationURLAddress=on"_s,
                                                  u"TFRemoteNotificationURLAddress=http://a"_s,
                                                  u"TFRemoteNotificationURLPort=80"_s}
                                   << false;
}

void Test_signrules::verdicts()
{
    QFETCH(QString, sign);
    QFETCH(QStringList, steps);
    QFETCH(bool, holds);
    const SignRules::Rule* rule = SignRules::find(sign);
    // Ends the row here when no rule has the sign's name, before the pointer is used.
    QVERIFY(rule);
    QCOMPARE(rule->holds(formOf(steps)), holds);
}

void Test_signrules::weekdaysShareOneKey()
{
    // No steps: the seven default frames of 00:00 to 24:00 must all pass. The next check then
    // spoils Sunday alone, with a frame that would have to run past midnight.
    QVERIFY(SignRules::allWeekdaysHold(formOf({})));
    QVERIFY(
        !SignRules::allWeekdaysHold(formOf({u"PMSundayStart:23:45"_s, u"PMSundayStop:01:00"_s})));
    for (const QString& day : ResourceFormMapping::dayNames())
        QCOMPARE(SignRules::find(u"CSignCBCheckWeekday"_s + day)->keys,
                 QStringList{u"CheckPeriod"_s});
}

void Test_signrules::recipientsAgreeWithThePattern()
{
    // Each part after the at sign needs at least two characters, as two repeated classes must each
    // take one: "a@bc" matches, "a@b" does not. The dot between them is optional and also belongs
    // to both classes, so "a@.." matches as well.
    const QRegularExpression list(
        u"^([^,\\|@\\<\\>\\s]+@[^,\\|@\\<\\>\\s]+(\\.){0,1}[^,\\|@\\<\\>\\s]+,{0,1}){1,}$"_s);
    const QRegularExpression one(
        u"^([^,\\|@\\<\\>\\s]+@[^,\\|@\\<\\>\\s]+(\\.){0,1}[^,\\|@\\<\\>\\s]+)$"_s);
    // One character of each class: a name character, the dot, the at sign, the comma, a bar
    // and a blank.
    const QString alphabet = u"a.@,| "_s;
    QString text;
    int checked = 0;
    // Visits the strings over the alphabet depth first, checking the current text before extending
    // it. A std::function is used because the lambda has to call itself. All levels share one
    // text, so each append must be undone by the chop before the next character is tried.
    const std::function<void(int)> walk = [&](int length) {
        QCOMPARE(SignRules::isAddressList(text), list.match(text).hasMatch());
        QCOMPARE(SignRules::isOneAddress(text), one.match(text).hasMatch());
        ++checked;
        // Seven characters is the limit: six choices at each place make 1 + 6 + 36 + ... + 279,936
        // = 335,923 strings.
        if (length == 7)
            return;
        for (const QChar c : alphabet) {
            text.append(c);
            walk(length + 1);
            text.chop(1);
            // A failed QCOMPARE returns only from the call it stands in. Without this test the
            // outer levels would go on and report further mismatches.
            if (QTest::currentTestFailed())
                return;
        }
    };
    walk(0);
    // Proves that the walk reached full length: the strings of up to six characters number only
    // 55,987.
    QVERIFY(checked > 300000);
}

QTEST_GUILESS_MAIN(Test_signrules)
#include "tst_signrules.moc"
