#include "checks/MailCheck.h"

#include "core/OneLine.h"
#include "core/StoredNumber.h"
#include "platform/DisplayText.h"
#include "platform/LineClient.h"
#include "platform/SecretMask.h"
#include "platform/TcpSocket.h"
#include "platform/TimeoutWatcher.h"
#include "platform/TlsSocket.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kServerTextShown = 70;

} // namespace

MailCheck::MailCheck(const QString& idTag, LineClient* client, const QString& connectionType)
    : CheckObject(idTag), m_client(client), m_connectionType(connectionType)
{
    m_client->setParent(this);
}

QString MailCheck::serverResponse(int code, const QString& text)
{
    // A peer's bytes: its line ends become "¶" as the message form has them, every other
    // control character a blank, so that the list and the activity view get one clean line.
    // Masked before it is cut, so that the cut cannot hide the end of a link's password.
    QString line = DisplayText::withoutControls(
        GlobalFunctions::OneLine(SecretMask::masked(text).left(kServerTextShown + 1)));
    // A socket failure comes without a text: it is named as the checks name socket errors.
    if (line.trimmed().isEmpty())
        line = code == TcpSocket::NotFoundOrRefused
                   ? SayProject::LogMessageConnectionRefused()
                   : SayProject::LogMessageCode() + u": "_s + QString::number(code);
    const QString shown =
        line.size() > kServerTextShown ? line.left(kServerTextShown) + u"..."_s : line;
    return SayProject::LogMessageServer() + u": "_s + QString::number(code) + u" - "_s + shown;
}

void MailCheck::makeSecure(const QString& connectionType)
{
    m_connectionType = connectionType;
    m_secure = true;
}

std::optional<RecordSet> MailCheck::prepare(const QString& selection)
{
    // Announced before the row is read, so also for a resource that has just gone.
    postStarted();
    RecordSet row = selectOwnRow(selection);
    if (row.isEmpty())
        return std::nullopt;

    m_timeout = StoredNumber::timeoutMs(row.field(0, u"Timeout"_s), m_connectionType);
    if (m_secure) {
        m_client->setSecure(true);
        // Another text leaves the TLS socket's default type.
        if (const int type = TlsSocket::connectionTypeOf(m_connectionType))
            m_client->setConnectionType(type);
    }
    m_client->setPort(row.field(0, u"Port"_s).toInt());
    m_client->setAddress(row.field(0, u"Address"_s));
    m_client->setUsername(row.field(0, u"MailAccountUserName"_s));
    m_client->setPassword(row.field(0, u"MailAccountPassword"_s));
    return row;
}

void MailCheck::startWatching()
{
    connect(watcher(), &TimeoutWatcher::tick, this, guarded(&MailCheck::onWatcherTick));
    watcher()->markStart();
    watcher()->start();
}

void MailCheck::onSuccess()
{
    updateDuration();
    m_leaveServer = true;
    finish(0);
}

void MailCheck::onServerError(int code, const QString& text)
{
    updateDuration();
    finish(1, serverResponse(code, text));
}

void MailCheck::endEvents()
{
    if (m_leaveServer)
        m_client->disconnectFromServer();
    m_client->close();
}

void MailCheck::onWatcherTick()
{
    updateDuration();
    if (timeLimitPassed(m_timeout))
        finish(1, SayProject::LogMessageTimeout());
}
