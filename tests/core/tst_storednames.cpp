/*
 * Checks how connection types and channel names are recognised in stored text. A type must match
 * as a whole and yields its index and its usual spelling, while a channel name is found anywhere
 * in the text, with or without separators.
 */
#include "core/ConnectionTypes.h"
#include "core/NotificationChannels.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Connection types and channel names as rows store them: hand-edited or imported rows may
// spell them in any letter case.
class Test_storednames : public QObject
{
    Q_OBJECT

private slots:
    void connectionTypes_data();
    void connectionTypes();
    void channels_data();
    void channels();
};

void Test_storednames::connectionTypes_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("canonical");

    // The indexes are fixed numbers, so adding or moving a type ahead of these makes the rows
    // fail.
    QTest::newRow("as written") << u"HTTPS (TLS 1.1)"_s << 5 << u"HTTPS (TLS 1.1)"_s;
    QTest::newRow("lower case") << u"https (tls 1.1)"_s << 5 << u"HTTPS (TLS 1.1)"_s;
    QTest::newRow("smtps lower case") << u"smtps (tls 1.2)"_s << 16 << u"SMTPS (TLS 1.2)"_s;
    QTest::newRow("ping upper case") << u"PING (ICMP 8)"_s << 0 << u"Ping (ICMP 8)"_s;
    QTest::newRow("mixed case") << u"Pop3"_s << 7 << u"POP3"_s;
    QTest::newRow("last") << u"SMTPS (TLS 1.2)"_s << 16 << u"SMTPS (TLS 1.2)"_s;
    // Nothing but letter case is forgiven.
    QTest::newRow("trailing blank") << u"TCP "_s << -1 << QString();
    QTest::newRow("a part of a type") << u"HTTPS"_s << -1 << QString();
    QTest::newRow("unknown") << u"FTP"_s << -1 << QString();
    QTest::newRow("empty") << QString() << -1 << QString();
}

void Test_storednames::connectionTypes()
{
    QFETCH(QString, stored);
    QFETCH(int, index);
    QFETCH(QString, canonical);
    QCOMPARE(ConnectionTypes::indexOf(stored), index);
    QCOMPARE(ConnectionTypes::canonical(stored), canonical);
    // Index 0 is a real type, Ping, so known means zero or more, and only -1 means unknown.
    QCOMPARE(ConnectionTypes::isKnown(stored), index >= 0);
}

void Test_storednames::channels_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("named");

    QTest::newRow("as the store writes") << u"email,sms,url"_s << u"email sms url"_s;
    QTest::newRow("upper case") << u"EMAIL,SMS,URL"_s << u"email sms url"_s;
    QTest::newRow("mixed case, leading comma") << u",Sms"_s << u"sms"_s;
    QTest::newRow("local channels") << u"Sound,VOICE,PopUpWindow"_s << u"sound voice popupwindow"_s;
    // Both names are found in the run-together text, so commas are not what the match relies on.
    QTest::newRow("no separator") << u"soundvoice"_s << u"sound voice"_s;
    QTest::newRow("empty") << QString() << QString();
}

void Test_storednames::channels()
{
    QFETCH(QString, stored);
    QFETCH(QString, named);
    QStringList found;
    // Every channel is asked for, so a name found by mistake fails the row just as a missed one
    // does.
    for (QLatin1StringView channel :
         {NotificationChannels::EMail, NotificationChannels::Sms, NotificationChannels::Url,
          NotificationChannels::Sound, NotificationChannels::Voice,
          NotificationChannels::PopUpWindow}) {
        if (NotificationChannels::names(stored, channel))
            found.append(channel);
    }
    // Both lists are sorted because the rows name the channels in a different order than the loop
    // asks for them.
    found.sort();
    // Without SkipEmptyParts the empty row would expect one empty name instead of none.
    QStringList expected = named.split(u' ', Qt::SkipEmptyParts);
    expected.sort();
    QCOMPARE(found, expected);
}

QTEST_GUILESS_MAIN(Test_storednames)
#include "tst_storednames.moc"
