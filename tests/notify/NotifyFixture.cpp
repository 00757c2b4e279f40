/*
 * Collects what the notification code puts out in the fixture's lists, so that a test compares
 * whole lists. The constructor installs the activity writer and the recorder of the local
 * channels; mails are recorded only after recordMails(). The writer and both recorders refer back
 * to the fixture, so they must not outlive it.
 */
#include "NotifyFixture.h"

#include "HttpScriptServer.h"
#include "core/ActivityLog.h"
#include "platform/Clock.h"
#include "settings/ConfigKeys.h"

using namespace Qt::StringLiterals;

namespace {

class MailRecorder : public Notifications::Delivery
{
public:
    explicit MailRecorder(NotifyFixture& fixture) : m_fixture(fixture) {}
    void SendMail(const QString& recipients, const QString& subject, const QString& body) override
    {
        m_fixture.mails.append(recipients + u"|"_s + subject + u"|"_s + body);
    }

private:
    NotifyFixture& m_fixture;
};

class LocalRecorder : public Notifications::LocalAlerts
{
public:
    explicit LocalRecorder(NotifyFixture& fixture) : m_fixture(fixture) {}
    void playSound() override { m_fixture.local.append(u"sound"_s); }
    void speak(const QString& sentence) override { m_fixture.local.append(u"speak:"_s + sentence); }
    void showPopUp(const QString& headline, int autoCloseMs, AlertKind kind) override
    {
        m_fixture.local.append(
            u"popup:%1|%2|%3"_s.arg(headline).arg(autoCloseMs).arg(alertKindNumber(kind)));
    }

private:
    NotifyFixture& m_fixture;
};

} // namespace

NotifyFixture::NotifyFixture()
{
    // Both lists grow together, so lines[i] and stamps[i] belong to the same activity line.
    ActivityLog::setWriter([this](const QString& text, const QDateTime& when) {
        lines.append(text);
        stamps.append(when);
    });
    Notifications::setLocalAlerts(std::make_unique<LocalRecorder>(*this));
}

NotifyFixture::~NotifyFixture()
{
    // The destructor's body runs before the lists are destroyed, so nothing can write into them
    // once they are gone. The last step puts back the system clock, which a test may have frozen
    // or moved forward; otherwise the next test would start with that time.
    ActivityLog::setWriter(nullptr);
    Notifications::setLocalAlerts(nullptr);
    Notifications::setDelivery(nullptr);
    Clock::useSystemClock();
}

void NotifyFixture::recordMails()
{
    Notifications::setDelivery(std::make_unique<MailRecorder>(*this));
}

void NotifyFixture::configureMail(const QString& host, int port)
{
    set(ConfigKey::SMTPGatewayServerAddress, host);
    set(ConfigKey::SMTPGatewayPort, QString::number(port));
    set(ConfigKey::SMTPGatewayUserName, u"alerts"_s);
    set(ConfigKey::SMTPGatewayPassword, u"secret"_s);
    set(ConfigKey::SMTPGatewaySender, u"Velmoran <alerts@d.test>"_s);
    set(ConfigKey::SMTPGatewayDefaultRecipient, u"ops@d.test"_s);
    set(ConfigKey::MailGatewayStatus, true);
}

QByteArray NotifyFixture::httpResponse(int status, const QByteArray& body)
{
    return HttpScriptServer::response(status, body);
}
