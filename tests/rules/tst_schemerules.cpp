/*
 * Pins down how SchemeRules takes an http or https prefix off an address, puts one on, and picks
 * the port that goes with it. Each _data() slot fills a table, and the slot of the same name runs
 * once per row. Columns are fetched by name, so a QFETCH must match its column in name and type.
 */
#include "rules/SchemeRules.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class Test_schemerules : public QObject
{
    Q_OBJECT

private slots:
    // At most one prefix is removed, in capitals or small letters, and only at the very start: a
    // leading blank or a single slash leaves the address as it was.
    void stripScheme_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https") << u"https://host/path/"_s << u"host/path/"_s;
        QTest::newRow("http") << u"http://host:81/x"_s << u"host:81/x"_s;
        QTest::newRow("capitals https") << u"HTTPS://host"_s << u"host"_s;
        QTest::newRow("capitals http") << u"HTTP://host"_s << u"host"_s;
        QTest::newRow("only https") << u"https://"_s << QString();
        QTest::newRow("only http") << u"http://"_s << QString();
        QTest::newRow("one prefix only") << u"https://http://host"_s << u"http://host"_s;
        QTest::newRow("shorter than a prefix") << u"http:"_s << u"http:"_s;
        QTest::newRow("single slash") << u"http:/host"_s << u"http:/host"_s;
        QTest::newRow("blank first") << u" http://host"_s << u" http://host"_s;
        QTest::newRow("other scheme") << u"ftp://host"_s << u"ftp://host"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("beyond Latin-1")
            << u"http://h\u00f6st\U0001F600"_s << u"h\u00f6st\U0001F600"_s;
    }
    void stripScheme()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(SchemeRules::stripScheme(address), expected);
    }

    // An address with the wanted prefix keeps it letter for letter, one with the other prefix has
    // it swapped, and the rest get the wanted one in front. Only the first prefix is looked at, so
    // a second one behind it stays.
    void applyScheme_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty to http") << false << QString() << u"http://"_s;
        QTest::newRow("empty to https") << true << QString() << u"https://"_s;
        QTest::newRow("host to http") << false << u"host"_s << u"http://host"_s;
        QTest::newRow("host to https") << true << u"host"_s << u"https://host"_s;
        QTest::newRow("swap to https") << true << u"http://host/p"_s << u"https://host/p"_s;
        QTest::newRow("swap to http") << false << u"https://host/p"_s << u"http://host/p"_s;
        QTest::newRow("already http") << false << u"http://host"_s << u"http://host"_s;
        QTest::newRow("already https") << true << u"https://host"_s << u"https://host"_s;
        QTest::newRow("capitals kept") << false << u"HTTP://host"_s << u"HTTP://host"_s;
        QTest::newRow("capitals swapped") << true << u"HTTP://host"_s << u"https://host"_s;
        QTest::newRow("only https to http") << false << u"https://"_s << u"http://"_s;
        QTest::newRow("only http to https") << true << u"http://"_s << u"https://"_s;
        QTest::newRow("double prefix") << false << u"https://http://h"_s << u"http://http://h"_s;
        QTest::newRow("other scheme") << true << u"ftp://host"_s << u"https://ftp://host"_s;
        // Without the colon and slashes http is no prefix and is treated like a host name.
        QTest::newRow("shorter than a prefix") << false << u"http"_s << u"http://http"_s;
    }
    void applyScheme()
    {
        QFETCH(bool, secure);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        // The order in the call matters: own is the prefix to end up with, other the one to be
        // replaced.
        const QStringView own = secure ? SchemeRules::kHttps : SchemeRules::kHttp;
        const QStringView other = secure ? SchemeRules::kHttp : SchemeRules::kHttps;
        QCOMPARE(SchemeRules::applyScheme(address, own, other), expected);
    }

    // Only the default port of the other scheme is changed: 80 becomes 443 under https, 443
    // becomes 80 under http. 8080, an empty port and the port of an ftp address are left alone.
    void urlPort_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("expected");
        QTest::newRow("to https") << u"https://h"_s << u"80"_s << u"443"_s;
        QTest::newRow("to http") << u"http://h"_s << u"443"_s << u"80"_s;
        QTest::newRow("capitals") << u"HTTPS://h"_s << u"80"_s << u"443"_s;
        QTest::newRow("own port survives") << u"https://h"_s << u"8080"_s << u"8080"_s;
        QTest::newRow("other scheme") << u"ftp://h"_s << u"443"_s << u"443"_s;
        QTest::newRow("empty port") << u"https://h"_s << QString() << QString();
        QTest::newRow("https keeps 443") << u"https://h"_s << u"443"_s << u"443"_s;
    }
    void urlPort()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, expected);
        QCOMPARE(SchemeRules::urlPort(address, port), expected);
    }
};

QTEST_GUILESS_MAIN(Test_schemerules)
#include "tst_schemerules.moc"
