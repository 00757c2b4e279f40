#include "checks/CCheckPOP3SSocket.h"

using namespace Qt::StringLiterals;

CCheckPOP3SSocket::CCheckPOP3SSocket(const QString& idTag, const QString& connectionType)
    : CCheckPOP3Socket(idTag)
{
    makeSecure(connectionType, u"POP3S"_s);
}
