/*
 * Builds LoopbackServer scripts that play the server side of line protocols. One kind answers by
 * position, whatever the line says; the SMTP peer goes by the verb and tracks whether a message
 * body is arriving. Both only peek at the socket and rely on LoopbackServer to read the same bytes
 * right after them; otherwise the next peek would return those bytes again and lines would count
 * twice. Their progress is kept per connection, so a client that reconnects starts from the
 * greeting.
 */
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
            // One signal may bring several lines or half of one; an unfinished line waits in
            // `pending` for the rest.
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

LoopbackServer::Script smtpPeer(const SmtpReplies& replies)
{
    return [replies](QTcpSocket* peer) {
        struct State
        {
            QByteArray pending;
            bool inData = false;
            QHash<QByteArray, qsizetype> used;
        };
        auto state = std::make_shared<State>();
        // The verb's next reply, or `fallback` where none is given.
        const auto answer = [replies, state](const QByteArray& verb, const QByteArray& fallback) {
            const QList<QByteArray> answers = replies.value(verb);
            // The count starts at 0 and is capped at the last index, so two replies are used as 0,
            // 1, 1 and so on.
            return answers.isEmpty() ? fallback
                                     : answers.at(qMin(state->used[verb]++, answers.size() - 1));
        };
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, state, answer] {
            // LoopbackServer collects what arrives too; peek so that both see every byte.
            state->pending += peer->peek(peer->bytesAvailable());
            qsizetype end;
            while ((end = state->pending.indexOf("\r\n")) >= 0) {
                const QByteArray line = state->pending.left(end);
                state->pending.remove(0, end + 2);
                // Within a message body only the line "." gets an answer, under this verb; other
                // body lines are swallowed.
                QByteArray verb = ".";
                if (state->inData) {
                    if (line != ".")
                        continue;
                    state->inData = false;
                } else {
                    // `mail FROM:<a@b>` becomes MAIL. What is not in the list below, RSET and NOOP
                    // included, is answered under the empty verb.
                    verb = line.split(' ').first().toUpper();
                    if (verb.contains(':'))
                        verb = verb.left(verb.indexOf(':'));
                    if (!QList<QByteArray>{"EHLO", "HELO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT",
                                           "STARTTLS"}
                             .contains(verb))
                        verb.clear();
                }
                const QByteArray reply = answer(verb, verb == "DATA" ? "354 go ahead\r\n"
                                                      : verb == "."  ? "250 2.0.0 taken\r\n"
                                                                     : "250 ok\r\n");
                if (reply == "<close>") {
                    peer->disconnectFromHost();
                    return;
                }
                // Only a 3xx reply opens the body. After a refusal the next lines are still read
                // as commands.
                if (verb == "DATA" && reply.startsWith('3'))
                    state->inData = true;
                peer->write(reply);
            }
        });
        peer->write(answer("greeting", "220 test ESMTP\r\n"));
    };
}

SmtpReplies smtpAfterLogin(const QByteArray& verb, const QByteArray& reply)
{
    SmtpReplies replies{{"EHLO", {"250-mail.test\r\n250 AUTH PLAIN\r\n"}},
                        {"AUTH", {"235 2.7.0 ok\r\n"}}};
    // Replaces an entry of the same verb, so passing AUTH turns the accepted login into the given
    // reply.
    replies.insert(verb, {reply});
    return replies;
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
    // PLAIN encodes NUL, user, NUL and password as one text. Base64 works in groups of three
    // bytes, so with a user of two letters the password starts at offset 4 and its own encoding
    // does not show; hence the separate search. The password must not be empty, as every text
    // contains the empty one.
    const QByteArray plain = '\0' + user + '\0' + password;
    return received.contains("AUTH") || received.contains(password) ||
           received.contains(password.toBase64()) || received.contains(plain.toBase64());
}

} // namespace LineDialogue
