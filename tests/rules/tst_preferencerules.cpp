/*
 * Calls the rule functions of PreferenceRules with plain values. The first tests take the single
 * judgements one by one: port, mail address, SMS link, scheme rewrite and success value.
 * signRules() then goes through the functions that take a SignInput, where the switches and the
 * fields' texts and rows arrive in one struct. In both forms, true from a "missing" function means
 * a red sign, and a feature that is switched off gives false.
 */
#include "rules/PreferenceRules.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The judgements behind the preferences window's signs, without the window.
class Test_preferencerules : public QObject
{
    Q_OBJECT

private slots:
    // Two or more ASCII digits and nothing else make a port. It is judged by its form, not by its
    // numeric range: 123456 passes, while the two non-ASCII digits fail although Unicode counts
    // them as digits.
    void portRule_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("valid");
        QTest::newRow("one digit") << u"5"_s << false;
        QTest::newRow("letter") << u"2a"_s << false;
        QTest::newRow("blank") << u"2 5"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("non-ASCII digits") << u"٢٥"_s << false;
        QTest::newRow("two digits") << u"25"_s << true;
        QTest::newRow("six digits") << u"123456"_s << true;
    }
    void portRule()
    {
        QFETCH(QString, port);
        QFETCH(bool, valid);
        QCOMPARE(PreferenceRules::isSmtpPort(port), valid);
        // Row 4 counts as a chosen method, so with mail on the port alone decides. With mail off
        // even a bad port is not reported as missing.
        QCOMPARE(PreferenceRules::smtpConnectionMissing(true, 4, port), !valid);
        QVERIFY(!PreferenceRules::smtpConnectionMissing(false, 4, port));
    }

    // The part after the @ needs at least two characters: one is rejected, two are accepted. A
    // list, angle brackets, a display name and a blank each fail, since the rule wants one bare
    // address.
    void addressRule_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("short domain") << u"a@b"_s << false;
        QTest::newRow("list") << u"a@bc,d@ef"_s << false;
        QTest::newRow("angle brackets") << u"<a@bc>"_s << false;
        QTest::newRow("display name") << u"Ann <a@bc>"_s << false;
        QTest::newRow("blank") << u"a @bc"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("shortest") << u"a@bc"_s << true;
        QTest::newRow("usual") << u"ops.team@mail.example.org"_s << true;
    }
    void addressRule()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(PreferenceRules::isSingleMailAddress(address), valid);
    }

    void linkRule_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("valid");
        // Holds both tags the rule asks for. Rows that add it therefore pass or fail by the start
        // of the link alone.
        const QString tags = u"?to=<.Recipients>&text=<.MessageContents>"_s;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("no scheme") << u"gw.example/send"_s + tags << false;
        QTest::newRow("ftp") << u"ftp://gw.example/send"_s + tags << false;
        QTest::newRow("no recipients tag") << u"https://gw/?text=<.MessageContents>"_s << false;
        QTest::newRow("no contents tag") << u"https://gw/?to=<.Recipients>"_s << false;
        // Tags are matched with their case, unlike the scheme, which passes in capitals below.
        QTest::newRow("tag in capitals")
            << u"https://gw/?to=<.RECIPIENTS>&t=<.MessageContents>"_s << false;
        QTest::newRow("http") << u"http://gw/send"_s + tags << true;
        QTest::newRow("scheme in capitals") << u"HTTPS://gw/send"_s + tags << true;
        QTest::newRow("mixed case scheme") << u"HtTp://gw/send"_s + tags << true;
        QTest::newRow("tag twice")
            << u"https://gw/send"_s + tags + u"&again=<.Recipients>"_s << true;
    }
    void linkRule()
    {
        QFETCH(QString, link);
        QFETCH(bool, valid);
        QCOMPARE(PreferenceRules::isSmsLink(link), valid);
        QCOMPARE(PreferenceRules::smsLinkMissing(true, link), !valid);
        QVERIFY(!PreferenceRules::smsLinkMissing(false, link));
    }

    // A link that already has the wanted scheme comes back as it was, even in capitals. The other
    // of the two schemes is replaced, and anything else gets the wanted scheme put in front, so an
    // ftp link ends up with two prefixes.
    void schemeRewrite_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty, https") << QString() << true << u"https://"_s;
        QTest::newRow("http to https") << u"http://gw/x"_s << true << u"https://gw/x"_s;
        QTest::newRow("https stays") << u"https://gw/x"_s << true << u"https://gw/x"_s;
        QTest::newRow("no scheme, https") << u"gw/x"_s << true << u"https://gw/x"_s;
        QTest::newRow("ftp, https") << u"ftp://gw"_s << true << u"https://ftp://gw"_s;
        QTest::newRow("empty, http") << QString() << false << u"http://"_s;
        QTest::newRow("https to http") << u"https://gw/x"_s << false << u"http://gw/x"_s;
        QTest::newRow("http stays") << u"http://gw/x"_s << false << u"http://gw/x"_s;
        QTest::newRow("capitals count") << u"HTTP://gw/x"_s << false << u"HTTP://gw/x"_s;
        QTest::newRow("ftp, http") << u"ftp://gw"_s << false << u"http://ftp://gw"_s;
    }
    void schemeRewrite()
    {
        QFETCH(QString, before);
        QFETCH(bool, secure);
        QFETCH(QString, after);
        QCOMPARE(PreferenceRules::smsLinkForScheme(before, secure), after);
    }

    // Red needs all three switches on and an empty value. Each row after the first changes just
    // one of these four conditions, which is enough to turn the sign off.
    void successValueRule_data()
    {
        QTest::addColumn<bool>("mail");
        QTest::addColumn<bool>("sms");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("red");
        QTest::newRow("all on, empty") << true << true << true << QString() << true;
        QTest::newRow("all on, filled") << true << true << true << u"OK"_s << false;
        QTest::newRow("mail off") << false << true << true << QString() << false;
        QTest::newRow("sms off") << true << false << true << QString() << false;
        QTest::newRow("fallback off") << true << true << false << QString() << false;
    }
    void successValueRule()
    {
        QFETCH(bool, mail);
        QFETCH(bool, sms);
        QFETCH(bool, fallback);
        QFETCH(QString, value);
        QFETCH(bool, red);
        QCOMPARE(PreferenceRules::smsSuccessValueMissing(mail, sms, fallback, value), red);
    }

    // The rules as the window's sign rows name them: each reads the switches and the judged
    // values from the one input, in its row's order.
    void signRules_data()
    {
        using namespace PreferenceRules;
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("switches"); // m: mail on, s: SMS on, f: mail fallback
        // Goes with the first text only; -1 means that no list row is chosen, and is also what the
        // plain text fields carry.
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("red");
        QTest::newRow("mail field, empty")
            << u"mailField"_s << u"m"_s << -1 << QStringList{u""_s} << true;
        QTest::newRow("mail field, mail off")
            << u"mailField"_s << u"sf"_s << -1 << QStringList{u""_s} << false;
        // A single blank counts as filled: the text is not trimmed before it is judged.
        QTest::newRow("mail field, blank")
            << u"mailField"_s << u"m"_s << -1 << QStringList{u" "_s} << false;
        QTest::newRow("address, list")
            << u"mailAddress"_s << u"m"_s << -1 << QStringList{u"a@bc,d@ef"_s} << true;
        QTest::newRow("address") << u"mailAddress"_s << u"m"_s << -1 << QStringList{u"a@bc"_s}
                                 << false;
        // The port is good here, so the red comes from the method.
        QTest::newRow("connection, no method")
            << u"smtpConnection"_s << u"m"_s << -1 << QStringList{u""_s, u"587"_s} << true;
        QTest::newRow("connection, one-digit port")
            << u"smtpConnection"_s << u"m"_s << 4 << QStringList{u"Secure (TLS 1.2)"_s, u"5"_s}
            << true;
        QTest::newRow("connection") << u"smtpConnection"_s << u"m"_s << 4
                                    << QStringList{u"Secure (TLS 1.2)"_s, u"587"_s} << false;
        QTest::newRow("connection, mail off")
            << u"smtpConnection"_s << QString() << -1 << QStringList{u""_s, u""_s} << false;
        QTest::newRow("link, no tags")
            << u"smsLink"_s << u"s"_s << -1 << QStringList{u"https://gw/"_s} << true;
        QTest::newRow("link, SMS off")
            << u"smsLink"_s << u"m"_s << -1 << QStringList{u"https://gw/"_s} << false;
        QTest::newRow("recipient, empty")
            << u"smsRecipient"_s << u"s"_s << -1 << QStringList{u""_s} << true;
        QTest::newRow("success value, all on")
            << u"smsSuccessValue"_s << u"msf"_s << -1 << QStringList{u""_s} << true;
        QTest::newRow("success value, no fallback")
            << u"smsSuccessValue"_s << u"ms"_s << -1 << QStringList{u""_s} << false;
    }
    void signRules()
    {
        using namespace PreferenceRules;
        QFETCH(QString, rule);
        QFETCH(QString, switches);
        QFETCH(int, row);
        QFETCH(QStringList, texts);
        QFETCH(bool, red);
        // value() below returns a default-made SignRule for a name without an entry, so each name
        // used in the rows must be a key here.
        const QMap<QString, SignRule> rules = {
            {u"mailField"_s, &missingMailField},
            {u"mailAddress"_s, &missingMailAddress},
            {u"smtpConnection"_s, &missingSmtpConnection},
            {u"smsLink"_s, &missingSmsLink},
            {u"smsRecipient"_s, &missingSmsRecipient},
            {u"smsSuccessValue"_s, &missingSmsSuccessValue},
        };
        SignInput input;
        // Only the presence of a letter counts, not its place: msf turns on all three switches, sf
        // leaves mail off.
        input.mailOn = switches.contains(u'm');
        input.smsOn = switches.contains(u's');
        input.mailFallback = switches.contains(u'f');
        // The list is empty only while the first text is added, so that one gets the row and later
        // ones get -1. For the row "connection" this gives the method text with 4 and the port 587
        // with -1.
        for (const QString& text : texts)
            input.values.append({text, input.values.isEmpty() ? row : -1});
        QCOMPARE(rules.value(rule)(input), red);
    }
};

// QCoreApplication is enough, as no window is opened. The moc include below is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(Test_preferencerules)
#include "tst_preferencerules.moc"
