#include "checks/CCheckSMTPSSocket.h"

using namespace Qt::StringLiterals;

CCheckSMTPSSocket::CCheckSMTPSSocket(const QString& idTag, const QString& connectionType)
    : CCheckSMTPSocket(idTag)
{
    makeSecure(connectionType, u"SMTPS"_s);
}
