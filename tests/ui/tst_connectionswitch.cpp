/*
 * Checks two lookups on connection-type names: which branch a name selects, with the port text
 * that branch fills in, and whether a previous name belongs to the family of the newly chosen one.
 * A test runs once per row of the table its _data slot builds, and fetches columns by name, so
 * column names and types in both slots must agree. The type under test goes through branchOf,
 * whose optional result then feeds isWithinFamily or defaultPort.
 */
#include "ui/editor/ConnectionSwitch.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The branches of the editor's connection-type switch: which types belong together and the
// port each branch puts in.
class Test_connectionswitch : public QObject
{
    Q_OBJECT

private slots:
    void family_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("within");
        QTest::newRow("http to https") << u"HTTP"_s << u"HTTPS (TLS 1.2)"_s << true;
        QTest::newRow("https to http") << u"HTTPS (TLS 1)"_s << u"HTTP"_s << true;
        QTest::newRow("capitals ignored") << u"https (tls 1)"_s << u"HTTP"_s << true;
        QTest::newRow("pop3 to pop3s") << u"POP3"_s << u"POP3S (TLS 1.2)"_s << true;
        QTest::newRow("smtps to smtps") << u"SMTPS (TLS 1)"_s << u"SMTPS (TLS 1.1)"_s << true;
        QTest::newRow("pop3 to smtp") << u"POP3"_s << u"SMTP"_s << false;
        QTest::newRow("none before") << QString() << u"HTTP"_s << false;
        // TCP and Ping give false even when the name is unchanged, so false does not mean that the
        // type has changed.
        QTest::newRow("tcp to tcp") << u"TCP"_s << u"TCP"_s << false;
        QTest::newRow("ping to ping") << u"Ping (ICMP 8)"_s << u"Ping (ICMP 8)"_s << false;
        QTest::newRow("smtp to http") << u"SMTP"_s << u"HTTP"_s << false;
    }
    void family()
    {
        QFETCH(QString, previous);
        QFETCH(QString, type);
        QFETCH(bool, within);
        // Only the new type is resolved here. The previous one is passed on as raw text, so
        // isWithinFamily itself has to cope with other capitals and a null string.
        const auto branch = ConnectionSwitch::branchOf(type);
        QVERIFY(branch.has_value());
        QCOMPARE(ConnectionSwitch::isWithinFamily(*branch, previous), within);
    }

    void branch_data()
    {
        using ConnectionSwitch::Branch;
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("branch"); // -1: none
        QTest::addColumn<QString>("port");
        const QList<std::tuple<const char*, Branch, const char*>> rows = {
            {"Ping (ICMP 8)", Branch::Ping, ""},
            {"TCP", Branch::Tcp, ""},
            {"HTTP", Branch::Http, "80"},
            {"HTTPS (SSL 2/3)", Branch::Https, "443"},
            {"HTTPS (TLS 1)", Branch::Https, "443"},
            {"HTTPS (TLS 1.1)", Branch::Https, "443"},
            {"HTTPS (TLS 1.2)", Branch::Https, "443"},
            {"POP3", Branch::Pop3, "110"},
            {"POP3S (SSL 2/3)", Branch::Pop3s, "995"},
            {"POP3S (TLS 1)", Branch::Pop3s, "995"},
            {"POP3S (TLS 1.1)", Branch::Pop3s, "995"},
            {"POP3S (TLS 1.2)", Branch::Pop3s, "995"},
            {"SMTP", Branch::Smtp, "25"},
            {"SMTPS (SSL 2/3)", Branch::Smtps, "587"},
            {"SMTPS (TLS 1)", Branch::Smtps, "587"},
            {"SMTPS (TLS 1.1)", Branch::Smtps, "587"},
            {"SMTPS (TLS 1.2)", Branch::Smtps, "587"},
            {"smtps (tls 1.2)", Branch::Smtps, "587"},
            {"ping (icmp 8)", Branch::Ping, ""},
        };
        for (const auto& [type, branch, port] : rows) {
            QTest::newRow(type) << QString::fromLatin1(type) << static_cast<int>(branch)
                                << QString::fromLatin1(port);
        }
        // These names have no Branch value, so they cannot sit in the list above. Their port
        // column is filled but not compared.
        QTest::newRow("empty") << QString() << -1 << QString();
        QTest::newRow("unknown") << u"HTTPS (TLS 1.3)"_s << -1 << QString();
        QTest::newRow("blank after") << u"TCP "_s << -1 << QString();
    }
    void branch()
    {
        QFETCH(QString, type);
        QFETCH(int, branch);
        QFETCH(QString, port);
        const auto found = ConnectionSwitch::branchOf(type);
        // Comparing as int lets -1 stand for an empty optional: "TCP " with its trailing blank
        // finds nothing and must yield -1.
        QCOMPARE(found ? static_cast<int>(*found) : -1, branch);
        if (found)
            QCOMPARE(ConnectionSwitch::defaultPort(*found), port);
    }
};

QTEST_GUILESS_MAIN(Test_connectionswitch)
#include "tst_connectionswitch.moc"
