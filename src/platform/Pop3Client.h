#pragma once

#include "platform/LineClient.h"

// A POP3 client that logs in with USER and PASS as soon as it is connected. Every reply
// must begin with "+OK"; any other reply ends the login with serverError, whose code names
// the step that was refused (0 greeting, 2 USER, 1 PASS) and whose text is the reply as
// received, CR LF included. A "+OK" that does not end within the line limit is no yes: the
// connection is closed and serverError follows with Unended and unendedText().
class Pop3Client : public LineClient
{
    Q_OBJECT

public:
    enum Step {
        Greeting = 0,
        PassCommand = 1,
        UserCommand = 2,
    };

    explicit Pop3Client(QObject* parent = nullptr);

    // Connects and logs in.
    void connectToServer();

signals:
    void loginSuccessful();
    // A refused step (code 0, 1 or 2 and the reply), an unended reply (Unended and its
    // text), or a socket failure (its code, an empty text). The message number is 0 at login.
    void serverError(int code, const QString& text, int messageNumber);
    // The connection was lost (socket codes 101 and 102).
    void disconnected();

protected:
    void connectionOpened() override;
    void lineReceived(const QByteArray& line) override;
    void connectionFailed(int code) override;

private:
    Step m_awaiting = Greeting;
    // The login has ended, either way: later lines answer nothing of it.
    bool m_ended = false;
};
