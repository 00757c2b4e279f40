#include "platform/SecretMask.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The one rule that keeps secrets out of the log, the windows and the health report: which
// names are secret, and what a whole line looks like once masked.
class Test_secretmask : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("secret");
        // The secret words themselves, in any case.
        for (const char* word :
             {"pass", "passwd", "password", "pwd", "pin", "secret", "token", "key", "apikey",
              "auth", "credential", "credentials", "sig", "signature", "session", "cookie"})
            QTest::newRow(word) << QString::fromLatin1(word) << true;
        QTest::newRow("PIN") << u"PIN"_s << true;
        QTest::newRow("Password") << u"Password"_s << true;
        // Split at "_", "-", other characters and changes of case.
        QTest::newRow("MYSQL_PWD") << u"MYSQL_PWD"_s << true;
        QTest::newRow("AWS_CREDENTIALS") << u"AWS_CREDENTIALS"_s << true;
        QTest::newRow("GITHUB_AUTH") << u"GITHUB_AUTH"_s << true;
        QTest::newRow("apiKey") << u"apiKey"_s << true;
        QTest::newRow("APIKey") << u"APIKey"_s << true;
        QTest::newRow("APIKEY") << u"APIKEY"_s << true;
        QTest::newRow("api_key") << u"api_key"_s << true;
        QTest::newRow("sessionId") << u"sessionId"_s << true;
        QTest::newRow("X-Auth-Token") << u"X-Auth-Token"_s << true;
        QTest::newRow("access_token") << u"access_token"_s << true;
        QTest::newRow("MySecret") << u"MySecret"_s << true;
        QTest::newRow("auth_code") << u"auth_code"_s << true;
        QTest::newRow("form field in brackets") << u"user[password]"_s << true;
        QTest::newRow("option") << u"--password"_s << true;
        QTest::newRow("digits apart") << u"pin2"_s << true;
        QTest::newRow("Set-Cookie") << u"Set-Cookie"_s << true;
        // Only whole words count.
        QTest::newRow("keyword") << u"keyword"_s << false;
        QTest::newRow("monkey") << u"monkey"_s << false;
        QTest::newRow("author") << u"author"_s << false;
        QTest::newRow("pinned") << u"pinned"_s << false;
        QTest::newRow("passenger") << u"passenger"_s << false;
        QTest::newRow("tokenizer") << u"tokenizer"_s << false;
        QTest::newRow("skip") << u"skip"_s << false;
        QTest::newRow("spin") << u"spin"_s << false;
        QTest::newRow("bypass") << u"bypass"_s << false;
        QTest::newRow("signal") << u"signal"_s << false;
        QTest::newRow("keyboardLayout") << u"keyboardLayout"_s << false;
        QTest::newRow("MYSQLPWD, one word") << u"MYSQLPWD"_s << false;
        QTest::newRow("PATH") << u"PATH"_s << false;
        QTest::newRow("user") << u"user"_s << false;
        QTest::newRow("to") << u"to"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("separators only") << u"_-_"_s << false;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, secret);
        QCOMPARE(SecretMask::isSecretName(name), secret);
    }

    // Whose value is masked: the secret names, and names that glue PASS, SECRET or TOKEN to
    // other words, as variables and query parameters do.
    void maskedValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("masked");
        QTest::newRow("pw") << u"pw"_s << true;
        QTest::newRow("otp") << u"otp"_s << true;
        QTest::newRow("sessionid") << u"sessionid"_s << true;
        QTest::newRow("JSESSIONID") << u"JSESSIONID"_s << true;
        QTest::newRow("PHPSESSID") << u"PHPSESSID"_s << true;
        QTest::newRow("PGPASSWORD") << u"PGPASSWORD"_s << true;
        QTest::newRow("accesstoken") << u"accesstoken"_s << true;
        QTest::newRow("clientsecret") << u"clientsecret"_s << true;
        QTest::newRow("GITHUBTOKEN") << u"GITHUBTOKEN"_s << true;
        QTest::newRow("passphrase") << u"passphrase"_s << true;
        QTest::newRow("a secret word") << u"api_key"_s << true;
        // The glued words cannot tell a harmless name that merely holds them.
        QTest::newRow("passenger") << u"passenger"_s << true;
        QTest::newRow("bypass") << u"bypass"_s << true;
        // KEY, PIN and AUTH count as words of their own only.
        QTest::newRow("keyword") << u"keyword"_s << false;
        QTest::newRow("KEYWORD") << u"KEYWORD"_s << false;
        QTest::newRow("MONKEY") << u"MONKEY"_s << false;
        QTest::newRow("author") << u"author"_s << false;
        QTest::newRow("pinned") << u"pinned"_s << false;
        QTest::newRow("MYSQLPWD") << u"MYSQLPWD"_s << false;
        QTest::newRow("Authorization") << u"Authorization"_s << false;
        QTest::newRow("user") << u"user"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void maskedValues()
    {
        QFETCH(QString, name);
        QFETCH(bool, masked);
        QCOMPARE(SecretMask::masksValueOf(name), masked);
    }

    void lines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");

        // The user information of a URL, wherever the URL stands.
        QTest::newRow("user and password") << u"https://alice:s3cret@sms.example.com/send?to=1"_s
                                           << u"https://***@sms.example.com/send?to=1"_s;
        QTest::newRow("user alone") << u"http://alice@host/"_s << u"http://***@host/"_s;
        QTest::newRow("password holding @")
            << u"http://u:p@ss@host:8080/x"_s << u"http://***@host:8080/x"_s;
        QTest::newRow("inside a log line, twice")
            << u"Notifications.CallURL: \"http://a:b@h1/\" then ftp://c:d@h2"_s
            << u"Notifications.CallURL: \"http://***@h1/\" then ftp://***@h2"_s;
        QTest::newRow("no credentials") << u"http://host/path"_s << u"http://host/path"_s;
        QTest::newRow("@ only in the query")
            << u"http://host/send?from=a@b.example"_s << u"http://host/send?from=a@b.example"_s;
        QTest::newRow("@ only in the path") << u"http://host/~a@b"_s << u"http://host/~a@b"_s;
        QTest::newRow("mail address, no URL")
            << u"to admin@example.com"_s << u"to admin@example.com"_s;

        // Query strings.
        QTest::newRow("secret query parameters")
            << u"https://gw.example/send?apikey=K1&to=1&Token=T2&signature=S3&msg=hi"_s
            << u"https://gw.example/send?apikey=***&to=1&Token=***&signature=***&msg=hi"_s;
        QTest::newRow("password and auth parameters, fragment kept")
            << u"http://h/x?user=u&passwd=p;auth_code=a#top"_s
            << u"http://h/x?user=u&passwd=***;auth_code=***#top"_s;
        QTest::newRow("credentials and key together")
            << u"https://u:p@gw.example/?key=k"_s << u"https://***@gw.example/?key=***"_s;
        QTest::newRow("harmless parameters")
            << u"http://h/?to=<.Recipients>&text=<.MessageContents>"_s
            << u"http://h/?to=<.Recipients>&text=<.MessageContents>"_s;
        QTest::newRow("pwd and pin, keyword kept")
            << u"https://sms.example/send?user=me&pwd=Geheim1&pin=4711&keyword=alert&to=1"_s
            << u"https://sms.example/send?user=me&pwd=***&pin=***&keyword=alert&to=1"_s;
        QTest::newRow("value with = signs")
            << u"http://h/?sig=YWJj==&x=1"_s << u"http://h/?sig=***&x=1"_s;
        QTest::newRow("quoted link") << u"called \"http://h/?session=abc\" at 10:00"_s
                                     << u"called \"http://h/?session=***\" at 10:00"_s;
        QTest::newRow("empty value stays empty")
            << u"http://h/?pwd=&to=1"_s << u"http://h/?pwd=&to=1"_s;

        // Form data and words in running text.
        QTest::newRow("form data") << u"user=me&pwd=Geheim1&pin=4711&monkey=banana"_s
                                   << u"user=me&pwd=***&pin=***&monkey=banana"_s;
        QTest::newRow("environment line") << u"MYSQL_PWD=Geheim1"_s << u"MYSQL_PWD=***"_s;
        QTest::newRow("link as a value")
            << u"HOOK=https://h.test/x?pin=4711&y=1"_s << u"HOOK=https://h.test/x?pin=***&y=1"_s;
        QTest::newRow("options in a command") << u"mysql --user=me --password=Geheim1 --host=db"_s
                                              << u"mysql --user=me --password=*** --host=db"_s;
        QTest::newRow("no names") << u"a = b; c == d"_s << u"a = b; c == d"_s;

        // Short names, session identifiers and glued words.
        QTest::newRow("pw and otp")
            << u"https://gw.example/send?user=me&pw=Geheim1&otp=123456&to=1"_s
            << u"https://gw.example/send?user=me&pw=***&otp=***&to=1"_s;
        QTest::newRow("session identifiers") << u"sessionid=a1 JSESSIONID=b2; PHPSESSID=c3"_s
                                             << u"sessionid=*** JSESSIONID=***; PHPSESSID=***"_s;
        QTest::newRow("session identifier in a path")
            << u"http://h/app;jsessionid=A1B2#top"_s << u"http://h/app;jsessionid=***#top"_s;
        QTest::newRow("glued words as query parameters")
            << u"http://h/?accesstoken=t1&clientsecret=s2&PGPASSWORD=p3&x=1"_s
            << u"http://h/?accesstoken=***&clientsecret=***&PGPASSWORD=***&x=1"_s;
        QTest::newRow("harmless names kept") << u"http://h/?keyword=k&author=a&pinned=1&monkey=m"_s
                                             << u"http://h/?keyword=k&author=a&pinned=1&monkey=m"_s;
    }

    void lines()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(SecretMask::masked(text), masked);
    }
};

QTEST_GUILESS_MAIN(Test_secretmask)
#include "tst_secretmask.moc"
