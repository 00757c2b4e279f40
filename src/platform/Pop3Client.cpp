#include "platform/Pop3Client.h"

#include "platform/TcpSocket.h"

namespace {

constexpr int kPop3Port = 110;
// The connection codes that mean the connection was lost rather than refused.
constexpr int kConnectionReset = 101;

} // namespace

Pop3Client::Pop3Client(QObject* parent) : LineClient(kPop3Port, parent)
{
}

void Pop3Client::connectToServer()
{
    m_awaiting = Greeting;
    m_ended = false;
    openConnection(port());
}

void Pop3Client::connectionOpened()
{
    // The greeting comes by itself.
}

void Pop3Client::lineReceived(const QByteArray& line)
{
    if (m_ended)
        return;
    // Only "+OK" is a yes: a reply of another protocol is no login.
    if (!line.startsWith("+OK")) {
        m_ended = true;
        emit serverError(m_awaiting, decodeText(line), 0);
        return;
    }
    // A line cut at the limit has no CR LF: the rest of it would pass for the next reply. A
    // refusal above stays the server's own answer, as far as it came.
    if (!line.endsWith("\r\n")) {
        m_ended = true;
        close();
        emit serverError(Unended, unendedText(m_awaiting == Greeting), 0);
        return;
    }
    switch (m_awaiting) {
    case Greeting:
        m_awaiting = UserCommand;
        sendLine("USER " + commandText(username()));
        break;
    case UserCommand:
        m_awaiting = PassCommand;
        sendLine("PASS " + commandText(password()));
        break;
    case PassCommand:
        m_ended = true;
        emit loginSuccessful();
        break;
    }
}

void Pop3Client::connectionFailed(int code)
{
    if (code == kConnectionReset || code == TcpSocket::LostConnection)
        emit disconnected();
    else
        emit serverError(code, QString(), 0);
}
