#include "monitor/CheckResults.h"
#include "notify/Notifications.h"
#include "settings/ConfigKeys.h"
#include "support/HttpScriptServer.h"
#include "support/MonitorFixture.h"
#include "support/SmtpTestServer.h"
#include "texts/Texts.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"2025-03-01 08:00:00...123456"_s;

class LocalRecorder : public Notifications::LocalAlerts
{
public:
    explicit LocalRecorder(QStringList& calls) : m_calls(calls) {}
    void playSound() override { m_calls.append(u"sound"_s); }
    void speak(const QString& sentence) override { m_calls.append(u"speak "_s + sentence); }
    void showPopUp(const QString& headline, int, AlertKind kind) override
    {
        m_calls.append(u"popup %1 %2"_s.arg(headline).arg(alertKindNumber(kind)));
    }

private:
    QStringList& m_calls;
};

QByteArray ok()
{
    return "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nOK";
}

} // namespace

// A resource fails up to its threshold and recovers: every chosen channel goes out through
// the real senders once per alert.
class Test_alertdelivery : public MonitorTestCase
{
    Q_OBJECT

private slots:
    void eachChannelOncePerAlert()
    {
        SmtpTestServer smtp;
        SmtpTestServer::Options options;
        options.users = {u"alerts:secret"_s};
        QVERIFY2(smtp.start(options), qPrintable(smtp.errorString()));
        HttpScriptServer gateway(HttpScriptServer::reply(ok()));
        HttpScriptServer hook(HttpScriptServer::reply(ok()));

        Notifications::setDelivery(nullptr);
        QStringList local;
        Notifications::setLocalAlerts(std::make_unique<LocalRecorder>(local));
        QVariantMap& config = m_monitor->app().ConfigDetails;
        config.insert(ConfigKey::SMTPGatewayServerAddress, u"127.0.0.1"_s);
        config.insert(ConfigKey::SMTPGatewayPort, QString::number(smtp.port()));
        config.insert(ConfigKey::SMTPGatewayUserName, u"alerts"_s);
        config.insert(ConfigKey::SMTPGatewayPassword, u"secret"_s);
        config.insert(ConfigKey::SMTPGatewaySender, u"alerts@d.test"_s);
        config.insert(ConfigKey::SMTPGatewayDefaultRecipient, u"ops@d.test"_s);
        config.insert(ConfigKey::SMTPConnectionMethod, 0);
        config.insert(ConfigKey::MailGatewayStatus, true);
        config.insert(ConfigKey::SMSGatewayAddress,
                      gateway.url(u"/sms?to=<.Recipients>&text=<.MessageContents>"_s));
        config.insert(ConfigKey::SMSGatewayStatus, true);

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

        for (const int code : {1, 1, 0})
            GlobalFunctions::ProcessCheckResults(kTag, code, 100, u"refused"_s);

        const QString label = u"Web server"_s;
        QCOMPARE(
            local,
            QStringList({u"sound"_s,
                         u"speak "_s + Notifications::spokenSentence(label, AlertKind::Failure),
                         u"popup Web server [10.0.0.5] 1"_s, u"sound"_s,
                         u"speak "_s + Notifications::spokenSentence(label, AlertKind::Recovery),
                         u"popup Web server [10.0.0.5] 2"_s}));
        QTRY_COMPARE(smtp.events(u"mail"_s).size(), 2);
        QTRY_COMPARE(gateway.requests().size(), 2);
        QTRY_COMPARE(hook.requests().size(), 2);
        QVERIFY(gateway.requests().at(0).startsWith("GET /sms?to=42&text=ERROR "));
        QVERIFY(gateway.requests().at(1).startsWith("GET /sms?to=42&text=OK "));
        QVERIFY(hook.requests().at(0).startsWith("GET /hook?r=ERROR "));
        QVERIFY(hook.requests().at(1).startsWith("GET /hook?r=OK "));
        QTRY_COMPARE(m_monitor->window.pendingActivity().filter(u"... Notification by"_s).size(),
                     6);
        const QStringList lines = m_monitor->window.pendingActivity();
        QCOMPARE(lines.filter(SayProject::NotificationMailSuccess()).size(), 2);
        QCOMPARE(lines.filter(SayProject::NotificationSMSSuccess()).size(), 2);
        QCOMPARE(lines.filter(SayProject::NotificationURLSuccess()).size(), 2);
        Notifications::setLocalAlerts(nullptr);
    }
};

QTEST_GUILESS_MAIN(Test_alertdelivery)
#include "tst_alertdelivery.moc"
