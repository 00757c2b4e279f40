#pragma once

#include "support/LoopbackServer.h"

#include <QByteArray>
#include <QList>

// A scripted peer for line protocols: it sends the greeting when a client connects, then
// answers each line the client sends with the next reply, as it stands (a reply holds its
// own line ends and may hold several lines or none). Once the replies are used up it stays
// silent.
namespace LineDialogue {

LoopbackServer::Script script(const QByteArray& greeting, const QList<QByteArray>& replies);

} // namespace LineDialogue
