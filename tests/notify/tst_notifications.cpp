/*
 * Checks the alerts given on the local machine (speech, sound, pop-up) and the refusal to send
 * mail through a gateway that is incomplete or switched off. The tests call static functions of
 * Notifications and read the outcome from a NotifyFixture: local alerts arrive as text entries in
 * its local list, activity lines in its lines list. The fixture has to exist before the call under
 * test, because it is what collects the output. Each _data function supplies the rows for the test
 * of the same name.
 */
#include "NotifyFixture.h"
#include "notify/Notifications.h"
#include "settings/ConfigKeys.h"
#include "texts/Texts.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class Test_notifications : public QObject
{
    Q_OBJECT

private slots:
    void speech_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("failure") << u"Web server"_s << 1
                                 << QStringList{u"speak:Important note: The resource Web server "
                                                "does not work as specified."_s};
        // An empty label is spoken as "My network device", so the sentence never has a gap where
        // the name belongs.
        QTest::newRow("recovery, no label")
            << QString() << 2
            << QStringList{u"speak:Important note: The resource My network device returned to "
                           "normal operation."_s};
        // The blanks around the label survive, which gives two spaces on either side of the "a" in
        // the sentence.
        QTest::newRow("label unchanged") << u" a "_s << 1
                                         << QStringList{u"speak:Important note: The resource  "
                                                        "a  does not work as specified."_s};
        // Kind 3 has no sentence, so the expected list is empty: nothing is spoken, not even a
        // blank text.
        QTest::newRow("other kind") << u"Web"_s << 3 << QStringList();
    }

    void speech()
    {
        QFETCH(QString, label);
        QFETCH(int, kind);
        QFETCH(QStringList, expected);
        NotifyFixture fixture;
        Notifications::Speak(label, static_cast<AlertKind>(kind));
        QCOMPARE(fixture.local, expected);
    }

    void popUpAndSound()
    {
        NotifyFixture fixture;
        QVERIFY(Notifications::PlaySound());
        Notifications::ShowPopUp(QString(), 10000, AlertKind::Failure);
        Notifications::ShowPopUp(u" [10.0.0.5]"_s, 30000, AlertKind::Recovery);
        QCOMPARE(fixture.local, QStringList({u"sound"_s, u"popup:My network device|10000|1"_s,
                                             u"popup: [10.0.0.5]|30000|2"_s}));
    }

    void withoutLocalAlertsNothingHappens()
    {
        NotifyFixture fixture;
        // Takes the receiver away after the fixture is set up. PlaySound must still report true,
        // and the other calls must cope with the null receiver.
        Notifications::setLocalAlerts(nullptr);
        QVERIFY(Notifications::PlaySound());
        Notifications::Speak(u"x"_s, AlertKind::Failure);
        Notifications::ShowPopUp(u"x"_s, 1000, AlertKind::Failure);
        QVERIFY(fixture.local.isEmpty());
    }

    void mailGatewayUnusable_data()
    {
        QTest::addColumn<QString>("emptyKey");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("line");
        const QString notConfigured = SayProject::NotificationMailNotConfigured();
        // Mail is disabled in these rows as well, so they fix the order of the checks: a missing
        // setting is reported ahead of the disabled state.
        for (const QString& key :
             {ConfigKey::SMTPGatewayServerAddress, ConfigKey::SMTPGatewayPort,
              ConfigKey::SMTPGatewayUserName, ConfigKey::SMTPGatewayPassword,
              ConfigKey::SMTPGatewaySender, ConfigKey::SMTPGatewayDefaultRecipient})
            QTest::addRow("%s empty, disabled", qPrintable(key)) << key << false << notConfigured;
        QTest::newRow("disabled") << QString() << false << SayProject::NotificationMailDisabled();
    }

    void mailGatewayUnusable()
    {
        QFETCH(QString, emptyKey);
        QFETCH(bool, enabled);
        QFETCH(QString, line);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.configureMail(u"127.0.0.1"_s, 1);
        fixture.set(ConfigKey::MailGatewayStatus, enabled);
        if (!emptyKey.isEmpty())
            fixture.set(emptyKey, QString());
        Notifications::SendMail(u"a@x.test"_s, u"s"_s, u"b"_s);
        QCOMPARE(fixture.lines, QStringList{line});
    }
};

QTEST_GUILESS_MAIN(Test_notifications)
#include "tst_notifications.moc"
