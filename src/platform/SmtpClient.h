#pragma once

#include "platform/EmailMessage.h"
#include "platform/LineClient.h"

#include <QList>
#include <QStringList>

// An SMTP client that sends its queue of messages: EHLO (HELO when the server refuses
// EHLO), a login only when a user name is set and only with a mechanism the server offers
// (AUTH PLAIN, or LOGIN where only that is offered; a server that offers neither gets QUIT
// and no credentials, and error() with NoLoginOffered follows), then for each message
// MAIL FROM, RCPT TO and DATA. A message leaves the queue once the server has taken it.
// Secure connections of type 1 are encrypted from the start; those of the other types start
// plain and are upgraded by STARTTLS before anything else is said, or not at all: a server
// that does not offer it gets QUIT and serverError(NotSecured). A reply that does not end
// within the line limits is never taken for a yes: serverError(Unended) follows. A sender
// that could bend the envelope, or recipients none of whom can be used, keep a message from
// being sent: it leaves the queue before a word is said, and serverError(UnusableAddress) says
// which address and why. A sender that this server cannot take (see EmailMessage::preparedFor)
// is told by senderRefused and serverError(UnusableAddress) as soon as the server has said what
// it offers, before the login, and the session ends with QUIT. Otherwise the message goes to
// every recipient that can be reached: one the client cannot write for this server or that the
// server refuses is left out and told by recipientLeftOut; the message is sent once one
// recipient took it, and fails with the last refusal when none did. A server that takes no
// more recipients in a transaction (RFC 5321 4.5.3.1.10: 452, or 552 "too many recipients",
// once it took one) gets the others in further transactions of the same session, each
// recipient once; a failure of such a further transaction (a refusal, the connection's end)
// leaves its recipients out, named for what happened, the message having gone to the others.
// Where the server offers them, SMTPUTF8 is asked for a message with an address that is not
// ASCII, and BODY=8BITMIME for one whose body goes as 8-bit octets; a server that answers 555 to
// them is sent the message again as one that does not offer them. The outcome arrives as events;
// an error reply of the server stops the client until the next sendMail, which starts on a new
// connection.
class SmtpClient : public LineClient
{
    Q_OBJECT

public:
    // The client's own failure, raised as error(): the message names no usable recipient.
    static constexpr int NoRecipient = 110;
    // The client's own failure, raised as error(): a user name is set, and the server offers
    // no login the client can use. The password is never sent where no login was asked for.
    static constexpr int NoLoginOffered = 112;
    // The code of serverError when a secure connection was asked for and the server does
    // not offer one.
    static constexpr int NotSecured = -1;
    // The code of serverError, with EmailMessage::unusableAddress() as its text, for a message
    // that holds an address that could bend the envelope; no other failure has it (Unended is
    // -2), so a reader can tell a refusal of its own from a server's answer.
    static constexpr int UnusableAddress = -3;
    // serverError has the code Unended (with unendedText()) when a reply that would let the
    // session go on does not end within MaxLineBytes: a line without its CR LF, or
    // continuation lines ("220-…") without a last one. The connection is closed; what the
    // server sends after is never read.

    explicit SmtpClient(QObject* parent = nullptr);

    void appendMessage(const EmailMessage& message) { m_messages.append(message); }
    const QList<EmailMessage>& messages() const { return m_messages; }
    void clearMessages() { m_messages.clear(); }

    // Connects where needed (port 0 means 25) and sends every queued message.
    void sendMail();
    void disconnectFromServer() override;
    // Gives up a further transaction of the first message (the caller's time limit): the message
    // went in an earlier one, so it leaves the queue as sent, told by messageSent (and mailSent
    // when no other waits), its recipients not yet served left out for `why`. False, and nothing
    // done, while no such transaction is under way.
    bool endAfterDelivery(const QString& why);

    // The text that goes with NotSecured.
    static QString notSecuredText();

signals:
    void connectionEstablished(const QString& greeting);
    void messageSent(const EmailMessage& message);
    // Every queued message has been taken.
    void mailSent();
    // A socket failure or the client's own (lastErrorCode()).
    void error();
    // An error reply: its code (the number it begins with), the whole reply as received and
    // the message being sent (an empty one before any message).
    void serverError(int code, const QString& text, const EmailMessage& message);
    // A recipient of the message being sent that does not get it, as typed, and why, in words
    // that follow "because": "the mail server refused it: 550 …" for one whose RCPT the server
    // refused (the server's words with what shows no ink or turns the line around by its number,
    // DisplayText::quotedPeerLine); one that a further transaction would have served, and that
    // the failure of that transaction leaves out, is named for what happened: "the mail server
    // refused the further transaction: 451 …", the connection's end, the caller's time limit.
    void recipientLeftOut(const QString& address, const QString& why);
    // The sender of the message being sent, as typed, cannot be taken by this server, and why;
    // serverError(UnusableAddress) follows with the whole refusal.
    void senderRefused(const QString& address, const QString& why);

protected:
    void connectionOpened() override;
    void lineReceived(const QByteArray& line) override;
    void connectionFailed(int code) override;
    void encryptionStarted() override;

private:
    enum class State {
        Idle,
        Greeting,
        Ehlo,
        Helo,
        StartTls,
        Encrypting,
        AuthPlain,
        AuthLoginUser,
        AuthLoginPassword,
        AuthLoginDone,
        Ready,
        MailFrom,
        RcptTo,
        Data,
        Content,
        Reset,
        Stopped,
    };

    // A recipient as its envelope names it and as it was typed.
    struct Recipient
    {
        QString envelope;
        QString typed;
    };

    static int replyCode(const QByteArray& reply);
    // "the mail server refused it: " and the server's words as one line, what shows no ink or
    // turns the line around by its number.
    static QString refusedBecause(const QByteArray& reply);
    void handleReply(int code, const QByteArray& reply);
    void sendCommand(State next, const QByteArray& command);
    void fail(int code, const QByteArray& reply);
    void fail(int code, const QString& text);
    void readCapabilities(const QByteArray& reply);
    void afterIntroduction();
    bool upgradesByStartTls() const;
    void sayHello();
    void authenticate();
    QByteArray plainCredentials() const;
    void nextMessage();
    // Prepares the first message for what the server offers now and begins its transaction.
    void startMessage();
    void startTransaction();
    // Takes the first message with an unusable address out of the queue and tells it.
    bool refuseUnusable();
    // The first message leaves the queue unsent, told by serverError(UnusableAddress); the
    // session, if open, ends.
    void refuseFirst(const QString& text);
    void refuseSender(const QString& why);
    void nextRecipient();
    void recipientReplied(int code, const QByteArray& reply);
    // A further transaction of a message that went to others failed: those it missed are left
    // out, and the message counts as sent.
    void failFurtherTransaction(int code, const QByteArray& reply);
    // The recipients of the transaction under way and those waiting for a further one are left
    // out for `why`, but the one whose RCPT the server has just answered, when `answeredWhy`
    // is given, for that; false when a handler of that stopped the client.
    bool leaveOutMissed(const QString& why, const QString& answeredWhy = {});
    // A transaction of the first message after one that took it.
    bool inFurtherTransaction() const;
    // The first message, which went in an earlier transaction, leaves the queue as sent in a
    // session that cannot go on; true while messages after it are left to fail.
    bool sentBeforeTheEnd();
    // The first message leaves the queue as sent; with `transactionOpen` the next one is
    // preceded by RSET.
    void messageDone(bool transactionOpen);

    QList<EmailMessage> m_messages;

    State m_state = State::Idle;
    QByteArray m_reply;
    QStringList m_capabilities;
    QStringList m_authMechanisms;
    // The server answered 555 to SMTPUTF8 in this session.
    bool m_smtpUtf8Refused = false;
    // The first message's MAIL FROM, the same in each of its transactions, and what it asks.
    QByteArray m_mailFrom;
    bool m_asksSmtpUtf8 = false;
    bool m_asksEightBitMime = false;
    // The recipients of this transaction, the next to ask, and those it took.
    QList<Recipient> m_batch;
    qsizetype m_nextRecipient = 0;
    QList<Recipient> m_taken;
    // Those that wait for a further transaction.
    QList<Recipient> m_deferred;
    // An earlier transaction of the first message went.
    bool m_delivered = false;
    // Recipients of the first message told as left out, so that a second preparation tells
    // only the new ones.
    QStringList m_toldLeftOut;
    // The last refusal of a recipient: the message fails with it when nobody took it.
    int m_refusalCode = 0;
    QByteArray m_refusal;
    // The message being sent as it goes after DATA, with the closing ".".
    QByteArray m_wire;
    bool m_encrypted = false;
};
