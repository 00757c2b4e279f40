#pragma once

#include <QString>

class EmailMessage;

// What every mail the program writes carries alike: its "Message-ID" and "X-Mailer"
// headers and the way its subject and its sender's name are encoded.
namespace MailHeaders {

// "<", a new identifier of 22 digits, the sender's address (inside "<" and ">" where it has
// them) from its first "@" on (the whole address when it has none; a domain that is not ASCII
// in its ASCII form) and one ">".
QString messageId(const QString& sender);
// The product, its maker and the maker's domain.
QString mailer();
// An ASCII subject whose words and runs of blanks fit a line stays as it is, but for the
// characters that a reader takes for blanks (C1 controls, the line and paragraph separators):
// they are blanks in every subject. In any other, a word that holds a character above 127 (or
// is too long for a line, or reads like an encoded word: "=?" with a "?=" after it) is encoded,
// and with it the words next to it that need it too, blanks between them included, and the
// blanks beside them but one: each such run becomes encoded words ("=?UTF-8?B?…?=") of whole
// characters, at most 64 characters each and set apart by blanks, where the header may be
// folded. A word ends at a blank of the run where one fits; only a word longer than an
// encoded word holds is cut inside. A run of blanks too long for a line goes into encoded words
// as well, so that no line of the header passes 998 octets. Control characters become blanks
// there, as they do in every header line. A reader shows the subject as it was given.
QString encodeSubject(const QString& subject);
// A sender written "Name <address>" whose name holds what encodeSubject would encode (or a
// quoted name that does) has the name encoded as a subject is, without its quotes, and with
// every word that is no plain word of a name (a comma, a quote) encoded too. An ASCII name
// with such a word (a comma, a dot, parentheses, quotes, a backslash, "<>@:;[]") goes as a
// quoted string (RFC 5322). Any other sender, and one that cannot be used, stays as it is.
QString encodeSender(const QString& sender);

// Appends "Message-ID" (for the message's sender) and then "X-Mailer".
void appendIdentity(EmailMessage& message);

} // namespace MailHeaders
