#include "support/LineDialogue.h"

#include <memory>

namespace LineDialogue {

LoopbackServer::Script script(const QByteArray& greeting, const QList<QByteArray>& replies)
{
    return [greeting, replies](QTcpSocket* client) {
        struct Progress
        {
            QByteArray pending;
            qsizetype next = 0;
        };
        auto progress = std::make_shared<Progress>();
        QObject::connect(client, &QTcpSocket::readyRead, client, [client, replies, progress] {
            // LoopbackServer collects what arrives too; peek so that both see every byte.
            progress->pending += client->peek(client->bytesAvailable());
            qsizetype end;
            while ((end = progress->pending.indexOf("\r\n")) >= 0) {
                progress->pending.remove(0, end + 2);
                if (progress->next < replies.size())
                    client->write(replies.at(progress->next++));
            }
        });
        if (!greeting.isEmpty())
            client->write(greeting);
    };
}

LoopbackServer::Script smtpWithoutLogin(bool ehlo)
{
    const QByteArray refused = "503 5.5.1 AUTH command used when not advertised\r\n";
    if (!ehlo)
        return script("220 mail.test ESMTP\r\n",
                      {"502 5.5.2 EHLO not known\r\n", "250 mail.test\r\n", refused});
    return script("220 mail.test ESMTP\r\n",
                  {"250-mail.test\r\n250-8BITMIME\r\n250 SIZE 52428800\r\n", refused});
}

bool holdsLogin(const QByteArray& received, const QByteArray& user, const QByteArray& password)
{
    const QByteArray plain = '\0' + user + '\0' + password;
    return received.contains("AUTH") || received.contains(password) ||
           received.contains(password.toBase64()) || received.contains(plain.toBase64());
}

} // namespace LineDialogue
