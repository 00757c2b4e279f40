#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>

// One plain-text e-mail as the SMTP client sends it: sender, recipients, extra header lines
// in the order given, subject and body. The subject is sent as it is set; whoever wants an
// encoded subject encodes it first. Header lines are folded at their blanks, and a body that
// 8bit cannot carry (a NUL, a line over 998 octets), or that is not ASCII where the server
// does not offer 8BITMIME, goes quoted-printable.
class EmailMessage
{
public:
    using Header = QPair<QString, QString>;

    void setFromAddress(const QString& address) { m_fromAddress = address; }
    // The sender as it goes in the header (its name encoded) and as the user typed it: the
    // program names it so wherever it speaks of it.
    void setFromAddress(const QString& address, const QString& asTyped)
    {
        m_fromAddress = address;
        m_fromAddressAsTyped = asTyped;
    }
    const QString& fromAddress() const { return m_fromAddress; }
    const QString& fromAddressAsTyped() const
    {
        return m_fromAddressAsTyped.isNull() ? m_fromAddress : m_fromAddressAsTyped;
    }

    void addRecipient(const QString& address) { m_recipients.append(address); }
    const QStringList& recipients() const { return m_recipients; }

    // A "Content-Type" or "Content-Transfer-Encoding" given here replaces the message's own.
    void appendHeader(const QString& name, const QString& value);
    const QList<Header>& headers() const { return m_headers; }

    void setSubject(const QString& subject) { m_subject = subject; }
    const QString& subject() const { return m_subject; }

    void setBodyPlainText(const QString& body) { m_bodyPlainText = body; }
    const QString& bodyPlainText() const { return m_bodyPlainText; }

    // The address an envelope command carries: the part inside "<" and ">" where the text has
    // them, else the whole text, without surrounding blanks.
    static QString envelopeAddress(const QString& address);
    QString envelopeSender() const;
    // The recipients' envelope addresses; empty ones are left out.
    QStringList envelopeRecipients() const;

    // "The <role> address "…" cannot be used: <why>." when the address cannot stand in an
    // envelope, else empty: when it holds "<", ">", a blank, a line end or a control character,
    // is longer than 254 octets, or its domain is not ASCII and has no valid form (IDNA 2008).
    // Blanks around it are its list's separators, and a sender may be written as a display name
    // with the address in angle brackets (the name holds no line end or control character, may hold
    // any other character, and its length is not the address's). An empty address is none to judge.
    // The address is shown as shownAddress() shows it. Whether a server can take what is not ASCII
    // is judged by preparedFor().
    static QString unusableAddress(const QString& role, const QString& address,
                                   bool sender = false);
    // The <why> of unusableAddress(), "it holds a blank"; empty when the address can be used.
    static QString addressFault(const QString& address, bool sender = false);
    // "The <role> address "…" cannot be used: <why>."
    static QString refusal(const QString& role, const QString& address, const QString& why);
    // An address as a refusal shows it: without the blanks that set it apart in its list, its
    // first 100 characters, and what shows no ink or only looks like a blank by its number
    // (DisplayText::unhidden), so that "a@b.c" and a trailing no-break space tell apart.
    static QString shownAddress(const QString& address);
    // The same for a sender that cannot be used (named as typed), or for the first recipient
    // when none of them can be: a message with one usable recipient goes, its unusable ones
    // left out.
    QString unusableAddress() const;

    // A recipient the message does not go to, and why ("it holds a blank").
    struct LeftOut
    {
        QString address;
        QString why;
    };
    // The message as a server takes it. A domain that is not ASCII is looked up as IDNA 2008
    // has it (DomainNames), on either path. With SMTPUTF8 on offer the addresses go as typed
    // but for that mapping, and `utf8` tells whether one of them needs it; without, such a
    // domain goes in its ASCII form, and an address that still is not ASCII cannot go: the
    // sender's fault is set, or the recipient is left out (the reason says whether the server
    // did not offer SMTPUTF8 or refused it once asked). Each recipient goes once: one typed
    // again (its domain compared as IDNA maps it, the part before "@" as typed) is dropped. The
    // From and To lines name the addresses as they go.
    struct Prepared;
    Prepared preparedFor(bool smtpUtf8Offered, bool refusedOnceAsked = false) const;

    // The message as it goes out after DATA: header lines, a blank line and the body, every
    // line ended by CR LF, lines beginning with "." doubled, without the closing ".". A body
    // that is not ASCII goes as it is only where the server offers 8BITMIME.
    QByteArray wireText(const QDateTime& date, bool eightBitMime = true) const;

private:
    QString m_fromAddress;
    QString m_fromAddressAsTyped;
    QStringList m_recipients;
    QList<Header> m_headers;
    QString m_subject;
    QString m_bodyPlainText;
};

struct EmailMessage::Prepared
{
    EmailMessage message;
    // Each recipient of `message` as it was typed, in the same order.
    QStringList typed;
    bool utf8 = false;
    QString senderFault;
    QList<LeftOut> leftOut;
};

Q_DECLARE_METATYPE(EmailMessage)
