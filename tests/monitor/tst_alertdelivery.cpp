/*
 * Sends alerts through the real mail, SMS and URL senders to small servers on the local machine
 * and checks what arrives. Each test drops the fixture's recorder, points the gateway settings at
 * its servers, stores a resource and feeds it results through ProcessCheckResults. The servers
 * show what was sent, and the window's pending activity shows what was reported to the user.
 * Remote sends finish later than the call that starts them, so their outcome is polled.
 */
#include "monitor/CheckResults.h"
#include "notify/Notifications.h"
#include "settings/ConfigKeys.h"
#include "support/HttpScriptServer.h"
#include "support/MonitorFixture.h"
#include "support/SmtpTestServer.h"
#include "texts/Texts.h"

#include <QJsonArray>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"2025-03-01 08:00:00...123456"_s;

// Stands in for sound, speech and pop-ups, so the test needs no audio or screen. The calls go into
// a list owned by the test, which must outlive the recorder.
class LocalRecorder : public Notifications::LocalAlerts
{
public:
    explicit LocalRecorder(QStringList& calls) : m_calls(calls) {}
    void playSound() override { m_calls.append(u"sound"_s); }
    void speak(const QString& sentence) override { m_calls.append(u"speak "_s + sentence); }
    void showPopUp(const QString& headline, int, AlertKind kind) override
    {
        // The auto-close time is left out of the entry; headline and kind are enough to tell a
        // failure (1) from a recovery (2).
        m_calls.append(u"popup %1 %2"_s.arg(headline).arg(alertKindNumber(kind)));
    }

private:
    QStringList& m_calls;
};

QByteArray ok()
{
    // Content-Length must match the two bytes of the body, so that the client sees a complete
    // answer.
    return "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nOK";
}

} // namespace

// A resource fails up to its threshold and recovers: every chosen channel goes out through
// the real senders once per alert.
class Test_alertdelivery : public MonitorTestCase
{
    Q_OBJECT

private:
    // The mail and SMS gateways of the settings point at these servers.
    QVariantMap& useGateways(const SmtpTestServer& smtp, const HttpScriptServer& gateway)
    {
        // This is the application's own map, so changes take effect for the senders directly, and
        // a test can add switches through the returned reference. Both servers must be listening
        // already, because their ports are read here.
        QVariantMap& config = m_monitor->app().ConfigDetails;
        config.insert(ConfigKey::SMTPGatewayServerAddress, u"127.0.0.1"_s);
        config.insert(ConfigKey::SMTPGatewayPort, QString::number(smtp.port()));
        // The login must match the account that the tests enter in the options of SmtpTestServer.
        config.insert(ConfigKey::SMTPGatewayUserName, u"alerts"_s);
        config.insert(ConfigKey::SMTPGatewayPassword, u"secret"_s);
        config.insert(ConfigKey::SMTPGatewaySender, u"alerts@d.test"_s);
        config.insert(ConfigKey::SMTPGatewayDefaultRecipient, u"ops@d.test"_s);
        config.insert(ConfigKey::SMTPConnectionMethod, 0);
        config.insert(ConfigKey::MailGatewayStatus, true);
        config.insert(ConfigKey::SMSGatewayAddress,
                      gateway.url(u"/sms?to=<.Recipients>&text=<.MessageContents>"_s));
        config.insert(ConfigKey::SMSGatewayStatus, true);
        return config;
    }

private slots:
    void eachChannelOncePerAlert()
    {
        SmtpTestServer smtp;
        SmtpTestServer::Options options;
        options.users = {u"alerts:secret"_s};
        QVERIFY2(smtp.start(options), qPrintable(smtp.errorString()));
        HttpScriptServer gateway(HttpScriptServer::reply(ok()));
        HttpScriptServer hook(HttpScriptServer::reply(ok()));

        // Removes the recorder that the fixture installed; from here on alerts reach the real
        // senders and the fixture's sent list stays empty.
        Notifications::setDelivery(nullptr);
        QStringList local;
        Notifications::setLocalAlerts(std::make_unique<LocalRecorder>(local));
        useGateways(smtp, gateway);

        // Threshold 2 and a recovery alert give two alerts in three results. The hook's address
        // carries no port, so the request can only arrive if RemoteNotificationURLPort is applied
        // to it.
        QVERIFY(m_monitor->addResource(
            kTag,
            {{u"CheckThresholdValue"_s, u"2"_s},
             {u"AlertWhenBackAvailable"_s, u"TRUE"_s},
             {u"LocalNotifications"_s, u"sound,voice,popupwindow"_s},
             {u"LocalNotificationPopUpWindowAutoClosePeriod"_s, u"10000"_s},
             {u"RemoteNotifications"_s, u"email,sms,url"_s},
             {u"RemoteNotificationEMailRecipients"_s, u"a@x.test"_s},
             {u"RemoteNotificationEMailSubject"_s, u"<.ResourceLabel>: <.LastCheckResult>"_s},
             {u"RemoteNotificationSMSRecipients"_s, u"42"_s},
             {u"RemoteNotificationSMSMessage"_s, u"<.LastCheckResult>"_s},
             {u"RemoteNotificationURLAddress"_s, u"http://127.0.0.1/hook?r=<.LastCheckResult>"_s},
             {u"RemoteNotificationURLPort"_s, QString::number(hook.port())}}));

        // The first failure stays below the threshold, the second raises the failure alert and the
        // success raises the recovery alert.
        for (const int code : {1, 1, 0})
            GlobalFunctions::ProcessCheckResults(kTag, code, 100, u"refused"_s);

        const QString label = u"Web server"_s;
        // Local alerts are complete when ProcessCheckResults returns, so they are compared without
        // waiting. The order within an alert is sound, speech, pop-up.
        QCOMPARE(
            local,
            QStringList({u"sound"_s,
                         u"speak "_s + Notifications::spokenSentence(label, AlertKind::Failure),
                         u"popup Web server [10.0.0.5] 1"_s, u"sound"_s,
                         u"speak "_s + Notifications::spokenSentence(label, AlertKind::Recovery),
                         u"popup Web server [10.0.0.5] 2"_s}));
        // QTRY_COMPARE keeps the event loop running while it waits, which the network traffic
        // needs. Two alerts make two deliveries on each channel.
        QTRY_COMPARE(smtp.events(u"mail"_s).size(), 2);
        QTRY_COMPARE(gateway.requests().size(), 2);
        QTRY_COMPARE(hook.requests().size(), 2);
        // The space after ERROR is the one before the HTTP version, so the match also proves that
        // nothing follows the message text.
        QVERIFY(gateway.requests().at(0).startsWith("GET /sms?to=42&text=ERROR "));
        QVERIFY(gateway.requests().at(1).startsWith("GET /sms?to=42&text=OK "));
        QVERIFY(hook.requests().at(0).startsWith("GET /hook?r=ERROR "));
        QVERIFY(hook.requests().at(1).startsWith("GET /hook?r=OK "));
        // Two alerts on three remote channels give six lines. Waiting for all of them first lets
        // the counts below work on one finished copy.
        QTRY_COMPARE(m_monitor->window.pendingActivity().filter(u"... Notification by"_s).size(),
                     6);
        const QStringList lines = m_monitor->window.pendingActivity();
        QCOMPARE(lines.filter(SayProject::NotificationMailSuccess()).size(), 2);
        QCOMPARE(lines.filter(SayProject::NotificationSMSSuccess()).size(), 2);
        QCOMPARE(lines.filter(SayProject::NotificationURLSuccess()).size(), 2);
        Notifications::setLocalAlerts(nullptr);
    }

    // The fallback mails of a failed SMS and URL call reach every recipient the gateway can
    // take: one it cannot write (no SMTPUTF8, or SMTPUTF8 refused after it was offered) and one
    // it refuses are named, the other gets both.
    void fallbackMailsReachWhomTheyCan_data()
    {
        // The two rows take different ways to the same outcome, so the test body has one set of
        // expectations for both.
        QTest::addColumn<bool>("refuseSmtpUtf8");
        QTest::newRow("SMTPUTF8 not offered") << false;
        QTest::newRow("SMTPUTF8 refused after it was offered") << true;
    }

    void fallbackMailsReachWhomTheyCan()
    {
        QFETCH(bool, refuseSmtpUtf8);
        SmtpTestServer smtp;
        SmtpTestServer::Options options;
        options.users = {u"alerts:secret"_s};
        options.strict = true;
        options.refusedRecipients = {u"nobody@x.test"_s};
        options.refuseSmtpUtf8 = refuseSmtpUtf8;
        QVERIFY2(smtp.start(options), qPrintable(smtp.errorString()));
        // A complete answer with an error status: the gateway is reached and reports failure, as
        // opposed to a connection that breaks.
        const QByteArray failed = "HTTP/1.0 500 Broken\r\nContent-Length: 2\r\n\r\nNo";
        HttpScriptServer gateway(HttpScriptServer::reply(failed));
        HttpScriptServer hook(HttpScriptServer::reply(failed));

        Notifications::setDelivery(nullptr);
        QVariantMap& config = useGateways(smtp, gateway);
        // The resource below has no email channel, so the two mails awaited can only be the
        // fallbacks of the SMS and of the URL call.
        config.insert(ConfigKey::SMSMailFallback, true);
        config.insert(ConfigKey::URLMailFallback, true);

        // One recipient of each sort: one that works, one with a non-ASCII letter before the @,
        // and one that the server refuses. Threshold 1 lets a single failure raise the alert.
        QVERIFY(m_monitor->addResource(
            kTag, {{u"CheckThresholdValue"_s, u"1"_s},
                   {u"RemoteNotifications"_s, u"sms,url"_s},
                   {u"RemoteNotificationEMailRecipients"_s,
                    u"ok@x.test, j\u00f6rg@x.test, nobody@x.test"_s},
                   {u"RemoteNotificationSMSRecipients"_s, u"42"_s},
                   {u"RemoteNotificationURLAddress"_s, u"http://127.0.0.1/hook"_s},
                   {u"RemoteNotificationURLPort"_s, QString::number(hook.port())}}));
        GlobalFunctions::ProcessCheckResults(kTag, 1, 100, u"refused"_s);

        // Allows 20 seconds instead of the 5 seconds QTRY_COMPARE waits by default, as each mail
        // goes out only after its gateway call has failed.
        QTRY_COMPARE_WITH_TIMEOUT(smtp.events(u"mail"_s).size(), 2, 20000);
        for (const QJsonObject& mail : smtp.events(u"mail"_s))
            QCOMPARE(mail.value(u"to"_s).toArray(), QJsonArray{u"ok@x.test"_s});
        // A mail that reaches just some of its recipients is still reported as a success, once for
        // each fallback.
        QTRY_COMPARE(m_monitor->window.pendingActivity()
                         .filter(SayProject::NotificationMailSuccess())
                         .size(),
                     2);
        const QStringList lines = m_monitor->window.pendingActivity();
        // A domain can be turned into ASCII, but the part before the @ cannot, so this address
        // depends on SMTPUTF8. Each of the two mails reports it once, and the same holds for the
        // refused address below.
        QCOMPARE(
            lines.filter(u"Not sent to \"j\u00f6rg@x.test\", because its part before"_s).size(), 2);
        QCOMPARE(lines
                     .filter(u"Not sent to \"nobody@x.test\", because the mail server refused it: "
                             "550"_s)
                     .size(),
                 2);
    }
};

// Runs without a GUI application but still with an event loop, which the senders and the polling
// need.
QTEST_GUILESS_MAIN(Test_alertdelivery)
#include "tst_alertdelivery.moc"
