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
// MAIL FROM parameters not recognized or not implemented (RFC 5321).
constexpr int kParametersRefused = 555;
// A transaction that holds no more recipients (RFC 5321 4.5.3.1.10): 452, which older servers
// answer as 552.
constexpr int kNoRoom = 452;
constexpr int kNoRoomOfOld = 552;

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

// Whether a refusal says that the transaction holds no more recipients: the enhanced code of
// "too many recipients" (RFC 3463: x.5.3), or the words.
bool saysTooManyRecipients(const QByteArray& reply)
{
    const QByteArray text = reply.mid(4).trimmed().toLower();
    return text.startsWith("4.5.3") || text.startsWith("5.5.3") ||
           text.contains("too many recipients");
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
    m_smtpUtf8Refused = false;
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
    setLastErrorCode(code);
    // A message that went in an earlier transaction stays sent: those of the transaction the
    // connection ended in are left out.
    if (inFurtherTransaction() &&
        (!leaveOutMissed(u"the connection to the mail server ended before it took the mail "
                         "(error code %1)"_s.arg(code)) ||
         !sentBeforeTheEnd()))
        return;
    m_state = State::Idle;
    emit error();
}

bool SmtpClient::inFurtherTransaction() const
{
    return m_delivered && m_state >= State::MailFrom && m_state <= State::Content;
}

bool SmtpClient::endAfterDelivery(const QString& why)
{
    if (!inFurtherTransaction())
        return false;
    if (leaveOutMissed(why))
        sentBeforeTheEnd();
    return true;
}

int SmtpClient::replyCode(const QByteArray& reply)
{
    int code = 0;
    for (qsizetype i = 0; i < reply.size() && i < 3 && std::isdigit(uchar(reply.at(i))); ++i)
        code = code * 10 + (reply.at(i) - '0');
    return code;
}

QString SmtpClient::refusedBecause(const QByteArray& reply)
{
    return u"the mail server refused it: "_s + DisplayText::quotedPeerLine(decodeText(reply));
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
        if (isPositive(code, 2))
            return nextRecipient();
        // A server that offered SMTPUTF8 or 8BITMIME and refuses it once asked is taken at its
        // word: the message is prepared again as for a server that does not offer it.
        if (code == kParametersRefused && !m_delivered && (m_asksSmtpUtf8 || m_asksEightBitMime)) {
            if (m_asksSmtpUtf8) {
                m_capabilities.removeAll(u"SMTPUTF8"_s);
                m_smtpUtf8Refused = true;
            }
            if (m_asksEightBitMime)
                m_capabilities.removeAll(u"8BITMIME"_s);
            return startMessage();
        }
        return m_delivered ? failFurtherTransaction(code, reply) : fail(code, reply);
    case State::RcptTo:
        return recipientReplied(code, reply);
    case State::Data:
        if (!isPositive(code, 3))
            return m_delivered ? failFurtherTransaction(code, reply) : fail(code, reply);
        return sendCommand(State::Content, m_wire);
    case State::Content:
        if (!isPositive(code, 2))
            return m_delivered ? failFurtherTransaction(code, reply) : fail(code, reply);
        m_delivered = true;
        // Those the server had no room for go in a further transaction.
        if (!m_deferred.isEmpty()) {
            m_batch = std::exchange(m_deferred, {});
            return startTransaction();
        }
        return messageDone(false);
    case State::Reset:
        if (!isPositive(code, 2))
            return fail(code, reply);
        m_state = State::Ready;
        return nextMessage();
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
    // A sender the server cannot take is known once it has said what it offers: the
    // credentials need not cross the wire for a message that cannot go.
    if (!m_messages.isEmpty()) {
        const QString fault =
            m_messages.first().preparedFor(m_capabilities.contains(u"SMTPUTF8"_s)).senderFault;
        if (!fault.isEmpty())
            return refuseSender(fault);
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

void SmtpClient::refuseFirst(const QString& text)
{
    const EmailMessage refused = m_messages.takeFirst();
    // Nothing more is to be said in this session: it ends as a session should.
    disconnectFromServer();
    m_state = State::Stopped;
    emit serverError(UnusableAddress, text, refused);
}

void SmtpClient::refuseSender(const QString& why)
{
    const QString sender = m_messages.first().fromAddressAsTyped();
    const QString text = EmailMessage::refusal(u"sender"_s, sender, why);
    m_state = State::Stopped;
    emit senderRefused(sender, why);
    if (m_state == State::Stopped && !m_messages.isEmpty())
        refuseFirst(text);
}

void SmtpClient::nextMessage()
{
    // A message queued while the session ran is judged as well, before its envelope.
    if (!m_messages.isEmpty()) {
        if (const QString unusable = m_messages.first().unusableAddress(); !unusable.isEmpty())
            return refuseFirst(unusable);
    }
    if (m_messages.isEmpty()) {
        emit mailSent();
        return;
    }
    m_delivered = false;
    m_toldLeftOut.clear();
    startMessage();
}

void SmtpClient::startMessage()
{
    const EmailMessage& message = m_messages.first();
    const bool eightBitMime = m_capabilities.contains(u"8BITMIME"_s);
    const EmailMessage::Prepared prepared =
        message.preparedFor(m_capabilities.contains(u"SMTPUTF8"_s), m_smtpUtf8Refused);
    if (!prepared.senderFault.isEmpty())
        return refuseSender(prepared.senderFault);
    m_state = State::Ready;
    // A second preparation (SMTPUTF8 refused) tells only those it leaves out anew.
    QStringList told = std::exchange(m_toldLeftOut, {});
    for (const EmailMessage::LeftOut& leftOut : prepared.leftOut) {
        m_toldLeftOut.append(leftOut.address);
        if (told.removeOne(leftOut.address))
            continue;
        emit recipientLeftOut(leftOut.address, leftOut.why);
        if (m_state != State::Ready)
            return;
    }
    m_batch.clear();
    m_deferred.clear();
    const QStringList envelopes = prepared.message.envelopeRecipients();
    for (qsizetype i = 0; i < envelopes.size() && i < prepared.typed.size(); ++i)
        m_batch.append({envelopes.at(i), prepared.typed.at(i)});
    // When nobody is left, the refusal names the first one left out.
    if (m_batch.isEmpty() && !prepared.leftOut.isEmpty()) {
        const EmailMessage::LeftOut& first = prepared.leftOut.first();
        return refuseFirst(EmailMessage::refusal(u"recipient"_s, first.address, first.why));
    }
    if (m_batch.isEmpty()) {
        // Nobody to send it to: it can never go out, so it leaves the queue.
        m_messages.removeFirst();
        m_state = State::Stopped;
        setLastErrorCode(NoRecipient);
        emit error();
        return;
    }
    m_wire = prepared.message.wireText(Clock::now(), eightBitMime) + QByteArray(".");
    m_asksSmtpUtf8 = prepared.utf8;
    // The body goes as 8-bit octets only where the server offers 8BITMIME.
    m_asksEightBitMime =
        eightBitMime && std::any_of(m_wire.begin(), m_wire.end(), [](char c) { return c < 0; });
    m_mailFrom = "MAIL FROM:<" + prepared.message.envelopeSender().toUtf8() + '>';
    if (m_asksSmtpUtf8)
        m_mailFrom += " SMTPUTF8";
    if (m_asksEightBitMime)
        m_mailFrom += " BODY=8BITMIME";
    startTransaction();
}

void SmtpClient::startTransaction()
{
    m_nextRecipient = 0;
    m_taken.clear();
    m_refusalCode = 0;
    m_refusal.clear();
    sendCommand(State::MailFrom, m_mailFrom);
}

void SmtpClient::nextRecipient()
{
    if (m_nextRecipient >= m_batch.size()) {
        if (!m_taken.isEmpty())
            return sendCommand(State::Data, "DATA");
        if (!m_delivered)
            return fail(m_refusalCode, m_refusal);
        // Everyone of a further transaction was refused: the message went to the others.
        return messageDone(true);
    }
    sendCommand(State::RcptTo, "RCPT TO:<" + m_batch.at(m_nextRecipient++).envelope.toUtf8() + '>');
}

void SmtpClient::recipientReplied(int code, const QByteArray& reply)
{
    const Recipient recipient = m_batch.at(m_nextRecipient - 1);
    if (isPositive(code, 2)) {
        m_taken.append(recipient);
        return nextRecipient();
    }
    if (code < 400 || code >= 600 || code == kClosing)
        return m_delivered ? failFurtherTransaction(code, reply) : fail(code, reply);
    // No more room in this transaction: the recipient goes in a further one, with the rest
    // when the server says that it takes no more. In a transaction that took nobody yet the
    // refusal is the recipient's own.
    const bool tooMany = saysTooManyRecipients(reply);
    if (!m_taken.isEmpty() && (code == kNoRoom || (code == kNoRoomOfOld && tooMany))) {
        m_deferred.append(recipient);
        if (tooMany) {
            m_deferred += m_batch.mid(m_nextRecipient);
            m_nextRecipient = m_batch.size();
        }
        return nextRecipient();
    }
    // One recipient refused costs the others nothing.
    m_refusalCode = code;
    m_refusal = reply;
    emit recipientLeftOut(recipient.typed, refusedBecause(reply));
    if (m_state != State::RcptTo)
        return;
    nextRecipient();
}

void SmtpClient::failFurtherTransaction(int code, const QByteArray& reply)
{
    if (!leaveOutMissed(u"the mail server refused the further transaction: "_s +
                            DisplayText::quotedPeerLine(decodeText(reply)),
                        refusedBecause(reply)))
        return;
    if (code >= 400 && code < 600 && code != kClosing)
        return messageDone(true);
    if (sentBeforeTheEnd())
        fail(code, reply);
}

bool SmtpClient::leaveOutMissed(const QString& why, const QString& answeredWhy)
{
    const bool asking = m_state == State::RcptTo;
    const qsizetype unanswered = asking ? m_nextRecipient - 1 : m_nextRecipient;
    const QList<Recipient> missed = m_taken + m_batch.mid(unanswered) + m_deferred;
    // The recipient being asked comes after those taken.
    const qsizetype answered = asking && !answeredWhy.isEmpty() ? m_taken.size() : -1;
    m_state = State::Ready;
    for (qsizetype i = 0; i < missed.size(); ++i) {
        emit recipientLeftOut(missed.at(i).typed, i == answered ? answeredWhy : why);
        if (m_state != State::Ready)
            return false;
    }
    return true;
}

bool SmtpClient::sentBeforeTheEnd()
{
    // The session cannot go on: the messages after this one fail with it.
    const EmailMessage sent = m_messages.takeFirst();
    m_state = State::Stopped;
    emit messageSent(sent);
    if (m_state != State::Stopped)
        return false;
    if (!m_messages.isEmpty())
        return true;
    emit mailSent();
    return false;
}

void SmtpClient::messageDone(bool transactionOpen)
{
    const EmailMessage sent = m_messages.takeFirst();
    m_state = State::Ready;
    emit messageSent(sent);
    if (m_state != State::Ready)
        return;
    // The next message must not join what is left of this transaction.
    if (transactionOpen && !m_messages.isEmpty())
        return sendCommand(State::Reset, "RSET");
    nextMessage();
}
