/*
 * Sends one test mail built from the resource's row and turns the client's signals into the
 * check's result. begin() hands the mail to the client, marks the row running, connects the
 * handlers and sends last. A failure arrives either as an error code or as a server error with
 * text, and each has its own handler.
 */
#include "checks/CCheckSMTPSocket.h"

#include "core/OneLine.h"
#include "platform/DisplayText.h"
#include "platform/SmtpClient.h"
#include "settings/MailHeaders.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace {

const QString kSelectOwnRow =
    u"SELECT IDTag,Label,CheckRunningFlag,Port,Address,MailAccountUserName,MailAccountPassword,"
    "TestMailSender,TestMailRecipient,CustomTestMailSubject,CustomTestMailBody,Timeout "
    "FROM Resources WHERE IDTag = ?"_s;

} // namespace

CCheckSMTPSocket::CCheckSMTPSocket(const QString& idTag) : CCheckSMTPSocket(idTag, new SmtpClient)
{
}

CCheckSMTPSocket::CCheckSMTPSocket(const QString& idTag, SmtpClient* client)
    : MailCheck(idTag, client, u"SMTP"_s), m_client(client)
{
}

bool CCheckSMTPSocket::begin()
{
    std::optional<RecordSet> row = prepare(kSelectOwnRow);
    if (!row)
        return false;
    // The mail is built before the row is marked, so an exception in testMail() does not leave the
    // resource flagged as running.
    m_client->appendMessage(testMail(*row));
    markRunning(*row);

    connect(m_client, &SmtpClient::error, this, guarded(&CCheckSMTPSocket::onError));
    // This signal also carries the client's own refusal of an address, so it goes to a handler
    // that tells the two apart by code.
    connect(m_client, &SmtpClient::serverError, this,
            guarded(&CCheckSMTPSocket::onRefusalOrServerError));
    connect(m_client, &SmtpClient::mailSent, this, guarded(&CCheckSMTPSocket::onSuccess));
    startWatching();
    m_client->sendMail();
    return true;
}

EmailMessage CCheckSMTPSocket::testMail(const RecordSet& row)
{
    EmailMessage mail;
    const QString sender = row.field(0, u"TestMailSender"_s);
    mail.setFromAddress(MailHeaders::encodeSender(sender), sender);
    mail.addRecipient(row.field(0, u"TestMailRecipient"_s));
    MailHeaders::appendIdentity(mail);
    mail.appendHeader(u"Content-Type"_s, u"text/plain; charset=UTF-8"_s);
    mail.appendHeader(u"Content-Transfer-Encoding"_s, u"8bit"_s);
    const QString subject = row.field(0, u"CustomTestMailSubject"_s);
    mail.setSubject(MailHeaders::encodeSubject(subject.isEmpty() ? u"Velmoran"_s : subject));
    const QString body = row.field(0, u"CustomTestMailBody"_s);
    // With no stored body the mail names the resource: for the Label "Shop" the body is the
    // CheckingResource() text followed by ": Shop".
    mail.setBodyPlainText(body.isEmpty()
                              ? SayProject::CheckingResource() + u": "_s + row.field(0, u"Label"_s)
                              : body);
    return mail;
}

void CCheckSMTPSocket::onError()
{
    // finish() posts the last duration computed, so it has to be brought up to date first.
    updateDuration();
    const int code = m_client->lastErrorCode();
    // The client's own refusal to send the password: its words say more than a number.
    finish(1, code == SmtpClient::NoLoginOffered
                  ? SayProject::LogMessageNoLoginOffered()
                  : SayProject::LogMessageCode() + u": "_s + QString::number(code));
}

// Codes other than UnusableAddress go on to onServerError(). For UnusableAddress the check ends
// here with the client's text, put on one line and without control characters, as its message.
void CCheckSMTPSocket::onRefusalOrServerError(int code, const QString& text)
{
    if (code != SmtpClient::UnusableAddress)
        return onServerError(code, text);
    updateDuration();
    finish(1, DisplayText::withoutControls(GlobalFunctions::OneLine(text)));
}
