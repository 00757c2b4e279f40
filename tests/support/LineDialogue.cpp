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

} // namespace LineDialogue
