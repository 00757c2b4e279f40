/*
 * Logs in to a mailbox and lets the client's signals decide the result. begin() reads the row,
 * marks it running, connects the handlers and opens the connection last. The handlers go through
 * guarded(), so signals that come after the decision are dropped.
 */
#include "checks/CCheckPOP3Socket.h"

#include "platform/Pop3Client.h"

using namespace Qt::StringLiterals;

namespace {

const QString kSelectOwnRow =
    u"SELECT IDTag,CheckRunningFlag,Port,Address,MailAccountUserName,MailAccountPassword,"
    "Timeout FROM Resources WHERE IDTag = ?"_s;

} // namespace

CCheckPOP3Socket::CCheckPOP3Socket(const QString& idTag) : CCheckPOP3Socket(idTag, new Pop3Client)
{
}

// The base and m_client hold the same client, so what MailCheck sets on it applies to the
// connection opened in begin().
CCheckPOP3Socket::CCheckPOP3Socket(const QString& idTag, Pop3Client* client)
    : MailCheck(idTag, client, u"POP3"_s), m_client(client)
{
}

bool CCheckPOP3Socket::begin()
{
    std::optional<RecordSet> row = prepare(kSelectOwnRow);
    if (!row)
        return false;
    markRunning(*row);

    // Connected before connectToServer(), so that no signal of the login can come before its
    // handler.
    connect(m_client, &Pop3Client::loginSuccessful, this, guarded(&CCheckPOP3Socket::onSuccess));
    connect(m_client, &Pop3Client::serverError, this, guarded(&CCheckPOP3Socket::onServerError));
    startWatching();
    m_client->connectToServer();
    return true;
}
