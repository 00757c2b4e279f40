#pragma once

#include "support/ServerProcess.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A real SMTP server (aiosmtpd, Debian package "python3-aiosmtpd") on 127.0.0.1, plain,
// with STARTTLS or with TLS from the start, with or without SMTPUTF8 and 8BITMIME on offer. It
// takes mail for everyone but the refused recipients, up to a number of recipients in one
// transaction where asked, and records every login attempt and every message taken, each with
// the TLS version of its connection.
class SmtpTestServer
{
public:
    // Debian's interpreter: another python3 on PATH may lack Debian's modules.
    static constexpr const char* Interpreter = "/usr/bin/python3";

    enum class Mode { Plain, StartTls, Implicit };

    struct Options
    {
        Mode mode = Mode::Plain;
        QString certificateFile;
        QString keyFile;
        QString minimumTls; // "1.0" … "1.3", empty for the default
        QString maximumTls;
        QStringList users;          // "name:password"
        QStringList authMechanisms; // offer only these; empty for all
        QStringList refusedRecipients;
        // Recipients refused with a reply of their own ("550 …").
        QList<QPair<QString, QString>> refusedWith;
        // Refuse, as a strict gateway does, a message holding a NUL, a CR or LF that is no line
        // end, a line over 998 octets, 8-bit octets in its header without SMTPUTF8 asked, or in
        // its body without BODY=8BITMIME asked of a server that offers it.
        bool strict = false;
        // Offer SMTPUTF8 and take addresses in UTF-8; without, they are answered 500.
        bool smtpUtf8 = false;
        bool eightBitMime = true;
        // Offer SMTPUTF8, then answer 555 to a MAIL FROM that asks for it.
        bool refuseSmtpUtf8 = false;
        // Take this many recipients in one transaction and answer the next ones
        // "452 4.5.3 Too many recipients"; 0 for no limit.
        int maxRecipients = 0;
    };

    SmtpTestServer();

    bool start(const Options& options);
    void stop() { m_server.stop(); }
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

    // Records of one kind ("auth", "mail" or "refused") so far.
    QList<QJsonObject> events(const QString& kind);
    // The message of a "mail" record as it arrived after DATA.
    static QByteArray messageData(const QJsonObject& mail);
    // A header of a message as it arrived, by name (letter case aside); empty when absent.
    static QString header(const QByteArray& data, const QString& name);
    // What follows the message's head.
    static QString body(const QByteArray& data);

private:
    void readOutput();

    ServerProcess m_server;
    quint16 m_port = 0;
    QByteArray m_pending;
    QList<QJsonObject> m_events;
    QString m_error;
};
