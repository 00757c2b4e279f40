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
// which address and why. Otherwise the message goes to every recipient that can be reached:
// one the client cannot write for this server (see EmailMessage::preparedFor) or that the
// server refuses is left out and told by recipientLeftOut; the message is sent once one
// recipient took it, and fails with the last refusal when none did. Where the server offers
// them, SMTPUTF8 is asked for a message with an address that is not ASCII, and BODY=8BITMIME
// for one whose body goes as 8-bit octets.
// The outcome arrives as events; an error reply of the server stops the client until the
// next sendMail, which starts on a new connection.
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
    // A recipient of the message being sent that does not get it, and why, in words that follow
    // "because": "the mail server refused it: 550 …".
    void recipientLeftOut(const QString& address, const QString& why);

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
        Stopped,
    };

    static int replyCode(const QByteArray& reply);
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
    // Takes the first message with an unusable address out of the queue and tells it.
    bool refuseUnusable();
    void nextRecipient();

    QList<EmailMessage> m_messages;

    State m_state = State::Idle;
    QByteArray m_reply;
    QStringList m_capabilities;
    QStringList m_authMechanisms;
    QStringList m_recipients;
    qsizetype m_nextRecipient = 0;
    qsizetype m_acceptedRecipients = 0;
    // The last refusal of a recipient: the message fails with it when nobody took it.
    int m_refusalCode = 0;
    QByteArray m_refusal;
    // The message being sent as it goes after DATA, with the closing ".".
    QByteArray m_wire;
    bool m_encrypted = false;
};
