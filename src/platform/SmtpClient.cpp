#include "platform/SmtpClient.h"

#include "platform/Clock.h"
#include "platform/DisplayText.h"
#include "platform/TlsSocket.h"

#include <QHostInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSmtpPort = 25;
// The server closes the session: no recipient after it would fare better.
constexpr int kClosing = 421;

// The name the client introduces itself with: the host's name where it is a valid domain
// name, else a name that every server takes.
QByteArray clientName()
{
    static const QRegularExpression domain(u"^[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$"_s);
    const QString name = QHostInfo::localHostName();
    return domain.match(name).hasMatch() ? name.toLatin1() : QByteArray("localhost");
}

bool isPositive(int code, int firstDigit)
{
    return code / 100 == firstDigit;
}

} // namespace

SmtpClient::SmtpClient(QObject* parent) : LineClient(kSmtpPort, parent)
{
}

QString SmtpClient::notSecuredText()
{
    return u"A secure connection could not be established."_s;
}

void SmtpClient::sendMail()
{
    if (refuseUnusable())
        return;
    switch (m_state) {
    case State::Ready:
        nextMessage();
        return;
    case State::Idle:
    case State::Stopped:
        break;
    default:
        // A session is under way; it takes the whole queue.
        if (isOpen())
            return;
        break;
    }
    m_state = State::Greeting;
    m_reply.clear();
    m_encrypted = false;
    openConnection(port() == 0 ? kSmtpPort : port(), upgradesByStartTls());
}

void SmtpClient::disconnectFromServer()
{
    if (!isOpen())
        return;
    LineClient::disconnectFromServer();
    m_state = State::Stopped;
}

void SmtpClient::connectionOpened()
{
    // The greeting comes by itself.
}

void SmtpClient::connectionFailed(int code)
{
    m_state = State::Idle;
    setLastErrorCode(code);
    emit error();
}

int SmtpClient::replyCode(const QByteArray& reply)
{
    int code = 0;
    for (qsizetype i = 0; i < reply.size() && i < 3 && std::isdigit(uchar(reply.at(i))); ++i)
        code = code * 10 + (reply.at(i) - '0');
    return code;
}

void SmtpClient::lineReceived(const QByteArray& line)
{
    if (m_state == State::Idle || m_state == State::Stopped)
        return;
    m_reply += line;
    // "250-…" announces more lines of the same reply; the last one has a blank there. A line
    // without its CR LF was cut at the line limit.
    const bool cut = !line.endsWith("\r\n");
    const bool continued = line.size() >= 4 && replyCode(line) >= 100 && line.at(3) == '-';
    if (continued && !cut && m_reply.size() < MaxLineBytes)
        return;
    const QByteArray reply = std::exchange(m_reply, {});
    const int code = replyCode(reply);
    // A reply that has not ended is no yes: the rest of it would be read as the answer to the
    // next command. A refusal stays the server's own answer, as far as it came.
    if ((cut || continued) && code >= 200 && code < 400) {
        const QString text = unendedText(m_state == State::Greeting);
        close();
        return fail(Unended, text);
    }
    handleReply(code, reply);
}

void SmtpClient::sendCommand(State next, const QByteArray& command)
{
    m_state = next;
    sendLine(command);
}

void SmtpClient::fail(int code, const QByteArray& reply)
{
    fail(code, decodeText(reply));
}

void SmtpClient::fail(int code, const QString& text)
{
    const EmailMessage concerned =
        m_state >= State::MailFrom && !m_messages.isEmpty() ? m_messages.first() : EmailMessage();
    m_state = State::Stopped;
    emit serverError(code, text, concerned);
}

void SmtpClient::handleReply(int code, const QByteArray& reply)
{
    switch (m_state) {
    case State::Greeting:
        if (!isPositive(code, 2))
            return fail(code, reply);
        emit connectionEstablished(decodeText(reply));
        if (m_state == State::Greeting)
            sayHello();
        return;
    case State::Ehlo:
        if (isPositive(code, 2)) {
            readCapabilities(reply);
            return afterIntroduction();
        }
        // A server that does not know EHLO is greeted the old way.
        if (isPositive(code, 5))
            return sendCommand(State::Helo, "HELO " + clientName());
        return fail(code, reply);
    case State::Helo:
        if (!isPositive(code, 2))
            return fail(code, reply);
        m_capabilities.clear();
        m_authMechanisms.clear();
        return afterIntroduction();
    case State::StartTls:
        if (!isPositive(code, 2))
            return fail(code, reply);
        m_state = State::Encrypting;
        return startEncryption();
    case State::AuthPlain:
        // A server that wants the credentials after the command gets them again.
        if (code == 334)
            return sendCommand(State::AuthLoginDone, plainCredentials());
        [[fallthrough]];
    case State::AuthLoginDone:
        if (!isPositive(code, 2))
            return fail(code, reply);
        m_state = State::Ready;
        return nextMessage();
    case State::AuthLoginUser:
        if (code != 334)
            return fail(code, reply);
        return sendCommand(State::AuthLoginPassword, commandText(username()).toBase64());
    case State::AuthLoginPassword:
        if (code != 334)
            return fail(code, reply);
        return sendCommand(State::AuthLoginDone, commandText(password()).toBase64());
    case State::MailFrom:
        if (!isPositive(code, 2))
            return fail(code, reply);
        return nextRecipient();
    case State::RcptTo:
        if (isPositive(code, 2)) {
            ++m_acceptedRecipients;
        } else if (code >= 400 && code < 600 && code != kClosing) {
            // One recipient refused costs the others nothing.
            m_refusalCode = code;
            m_refusal = reply;
            emit recipientLeftOut(m_recipients.at(m_nextRecipient - 1),
                                  u"the mail server refused it: "_s +
                                      DisplayText::peerLine(decodeText(reply)));
            if (m_state != State::RcptTo)
                return;
        } else {
            return fail(code, reply);
        }
        return nextRecipient();
    case State::Data:
        if (!isPositive(code, 3))
            return fail(code, reply);
        return sendCommand(State::Content, m_wire);
    case State::Content: {
        if (!isPositive(code, 2))
            return fail(code, reply);
        const EmailMessage sent = m_messages.takeFirst();
        m_state = State::Ready;
        emit messageSent(sent);
        if (m_state == State::Ready)
            nextMessage();
        return;
    }
    case State::Idle:
    case State::Encrypting:
    case State::Ready:
    case State::Stopped:
        // Nothing was asked.
        return;
    }
}

void SmtpClient::readCapabilities(const QByteArray& reply)
{
    m_capabilities.clear();
    m_authMechanisms.clear();
    const QList<QByteArray> lines = reply.split('\n');
    // The first line greets; each further one names an extension and its parameters.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString words = decodeText(lines.at(i).mid(4)).trimmed().toUpper();
        if (words.isEmpty())
            continue;
        const QStringList parts = words.split(QRegularExpression(u"[\\s=]+"_s));
        m_capabilities.append(parts.first());
        if (parts.first() == QLatin1String("AUTH"))
            m_authMechanisms += parts.mid(1);
    }
}

bool SmtpClient::upgradesByStartTls() const
{
    return isSecure() && effectiveConnectionType() != TlsSocket::SecureProtocols;
}

void SmtpClient::sayHello()
{
    sendCommand(State::Ehlo, "EHLO " + clientName());
}

void SmtpClient::encryptionStarted()
{
    if (m_state != State::Encrypting)
        return;
    m_encrypted = true;
    // What the server offered in plain text no longer holds.
    sayHello();
}

void SmtpClient::afterIntroduction()
{
    if (upgradesByStartTls() && !m_encrypted) {
        if (m_capabilities.contains(u"STARTTLS"_s))
            return sendCommand(State::StartTls, "STARTTLS");
        disconnectFromServer();
        emit serverError(NotSecured, notSecuredText(), EmailMessage());
        return;
    }
    authenticate();
}

void SmtpClient::authenticate()
{
    if (username().isEmpty()) {
        m_state = State::Ready;
        return nextMessage();
    }
    if (m_authMechanisms.contains(u"PLAIN"_s))
        return sendCommand(State::AuthPlain, "AUTH PLAIN " + plainCredentials());
    if (m_authMechanisms.contains(u"LOGIN"_s))
        return sendCommand(State::AuthLoginUser, "AUTH LOGIN");
    // A server that offers no login would only refuse it, and the credentials would have
    // crossed the wire for nothing: the session ends without them.
    disconnectFromServer();
    setLastErrorCode(NoLoginOffered);
    emit error();
}

QByteArray SmtpClient::plainCredentials() const
{
    return (QByteArray(1, '\0') + commandText(username()) + QByteArray(1, '\0') +
            commandText(password()))
        .toBase64();
}

bool SmtpClient::refuseUnusable()
{
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        const QString unusable = m_messages.at(i).unusableAddress();
        if (unusable.isEmpty())
            continue;
        // The other messages wait for the next sendMail. The refusal is told on the next
        // turn, as every other outcome: the caller's sendMail() returns first.
        const EmailMessage refused = m_messages.takeAt(i);
        QMetaObject::invokeMethod(
            this,
            [this, unusable, refused] { emit serverError(UnusableAddress, unusable, refused); },
            Qt::QueuedConnection);
        return true;
    }
    return false;
}

void SmtpClient::nextMessage()
{
    // A message queued while the session ran is judged as well, before its envelope.
    if (!m_messages.isEmpty()) {
        if (const QString unusable = m_messages.first().unusableAddress(); !unusable.isEmpty()) {
            const EmailMessage refused = m_messages.takeFirst();
            m_state = State::Stopped;
            emit serverError(UnusableAddress, unusable, refused);
            return;
        }
    }
    if (m_messages.isEmpty()) {
        emit mailSent();
        return;
    }
    const EmailMessage& message = m_messages.first();
    const bool smtpUtf8 = m_capabilities.contains(u"SMTPUTF8"_s);
    const bool eightBitMime = m_capabilities.contains(u"8BITMIME"_s);
    const EmailMessage::Prepared prepared = message.preparedFor(smtpUtf8);
    const auto refuse = [this](const QString& text) {
        const EmailMessage refused = m_messages.takeFirst();
        m_state = State::Stopped;
        emit serverError(UnusableAddress, text, refused);
    };
    if (!prepared.senderFault.isEmpty())
        return refuse(
            EmailMessage::refusal(u"sender"_s, message.fromAddress(), prepared.senderFault));
    m_recipients = prepared.message.envelopeRecipients();
    m_state = State::Ready;
    for (const EmailMessage::LeftOut& leftOut : prepared.leftOut) {
        emit recipientLeftOut(leftOut.address, leftOut.why);
        if (m_state != State::Ready)
            return;
    }
    // When nobody is left, the refusal names the first one left out.
    if (m_recipients.isEmpty() && !prepared.leftOut.isEmpty()) {
        const EmailMessage::LeftOut& first = prepared.leftOut.first();
        return refuse(EmailMessage::refusal(u"recipient"_s, first.address, first.why));
    }
    m_nextRecipient = 0;
    m_acceptedRecipients = 0;
    m_refusalCode = 0;
    m_refusal.clear();
    if (m_recipients.isEmpty()) {
        // Nobody to send it to: it can never go out, so it leaves the queue.
        m_messages.removeFirst();
        m_state = State::Stopped;
        setLastErrorCode(NoRecipient);
        emit error();
        return;
    }
    m_wire = prepared.message.wireText(Clock::now(), eightBitMime) + QByteArray(".");
    QByteArray parameters;
    if (prepared.utf8)
        parameters += " SMTPUTF8";
    // The body goes as 8-bit octets only where the server offers 8BITMIME.
    if (eightBitMime && std::any_of(m_wire.begin(), m_wire.end(), [](char c) { return c < 0; }))
        parameters += " BODY=8BITMIME";
    sendCommand(State::MailFrom,
                "MAIL FROM:<" + prepared.message.envelopeSender().toUtf8() + '>' + parameters);
}

void SmtpClient::nextRecipient()
{
    if (m_nextRecipient >= m_recipients.size()) {
        if (m_acceptedRecipients == 0)
            return fail(m_refusalCode, m_refusal);
        return sendCommand(State::Data, "DATA");
    }
    const QString& recipient = m_recipients.at(m_nextRecipient++);
    sendCommand(State::RcptTo, "RCPT TO:<" + recipient.toUtf8() + '>');
}
