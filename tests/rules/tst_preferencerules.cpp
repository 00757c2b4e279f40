#include "rules/PreferenceRules.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The judgements behind the preferences window's signs, without the window.
class Test_preferencerules : public QObject
{
    Q_OBJECT

private slots:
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
        QCOMPARE(PreferenceRules::smtpConnectionMissing(true, 4, port), !valid);
        QVERIFY(!PreferenceRules::smtpConnectionMissing(false, 4, port));
    }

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
        const QString tags = u"?to=<.Recipients>&text=<.MessageContents>"_s;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("no scheme") << u"gw.example/send"_s + tags << false;
        QTest::newRow("ftp") << u"ftp://gw.example/send"_s + tags << false;
        QTest::newRow("no recipients tag") << u"https://gw/?text=<.MessageContents>"_s << false;
        QTest::newRow("no contents tag") << u"https://gw/?to=<.Recipients>"_s << false;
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
};

QTEST_GUILESS_MAIN(Test_preferencerules)
#include "tst_preferencerules.moc"
