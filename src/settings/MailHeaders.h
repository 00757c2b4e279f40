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
// An ASCII subject whose words fit a line stays as it is. In any other, a word that holds a
// character above 127 (or is too long for a line, or reads like an encoded word) is encoded,
// and with it the words next to it that need it too, blanks between them included: each such
// run becomes encoded words ("=?UTF-8?B?…?=") of whole characters, at most 68 characters
// each and set apart by blanks, where the header may be folded. Control characters become
// blanks there, as they do in every header line.
QString encodeSubject(const QString& subject);

// Appends "Message-ID" (for the message's sender) and then "X-Mailer".
void appendIdentity(EmailMessage& message);

} // namespace MailHeaders
