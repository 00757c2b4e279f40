#pragma once

#include "support/LoopbackServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>

// A scripted peer for line protocols: it sends the greeting when a client connects, then
// answers each line the client sends with the next reply, as it stands (a reply holds its
// own line ends and may hold several lines or none). Once the replies are used up it stays
// silent.
namespace LineDialogue {

LoopbackServer::Script script(const QByteArray& greeting, const QList<QByteArray>& replies);

// A scripted SMTP peer: greets with 220 (or the reply under "greeting"), answers each command by
// its verb from the given replies (each verb's list used in order, the last one repeated) or with
// a plain yes, and takes a message after DATA up to its "." line (answered by the verb ".").
// Lines that are no command (login data) are answered by the verb "". The reply "<close>" ends
// the connection instead.
using SmtpReplies = QHash<QByteArray, QList<QByteArray>>;
LoopbackServer::Script smtpPeer(const SmtpReplies& replies);
// The replies of a server that offers AUTH PLAIN and takes any login, and answers `verb` with
// `reply`.
SmtpReplies smtpAfterLogin(const QByteArray& verb, const QByteArray& reply);

// An SMTP server that offers no login, as Exim does on a plain connection: it greets, answers
// EHLO without AUTH (or refuses EHLO and takes HELO), then refuses the next command with 503.
LoopbackServer::Script smtpWithoutLogin(bool ehlo = true);

// Whether what a client sent holds a login: an AUTH command, or the password as it is or in
// Base64, alone (LOGIN) or with the user (PLAIN).
bool holdsLogin(const QByteArray& received, const QByteArray& user, const QByteArray& password);

} // namespace LineDialogue
