#pragma once

#include <QString>

class EmailMessage;

// What every mail the program writes carries alike: its "Message-ID" and "X-Mailer"
// headers and the way its subject is encoded.
namespace MailHeaders {

// "<", a new identifier of 22 digits, the sender from its first "@" on (the whole sender
// when it has none) and one ">".
QString messageId(const QString& sender);
// The product, its maker and the maker's domain.
QString mailer();
// Every character above 127 becomes an encoded word of its own ("=?UTF-8?B?…?="), set
// directly between its neighbours; the others stay as they are.
QString encodeSubject(const QString& subject);

// Appends "Message-ID" (for the message's sender) and then "X-Mailer".
void appendIdentity(EmailMessage& message);

} // namespace MailHeaders
