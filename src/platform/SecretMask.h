#pragma once

#include <QString>
#include <QStringView>

// The one rule for secrets in what the program writes out, the log, its windows and the
// health report alike: the user information of every URL goes, and so does every value whose
// name says it is a secret.
namespace SecretMask {

// What stands in a text for what was masked.
inline constexpr QStringView Mark = u"***";

// Whether a name (of a query or form field, an environment variable, a setting) says that its
// value is a secret: split into words at "_", "-" and every other character that is neither
// letter nor digit, at changes between letters and digits and at changes of letter case
// ("apiKey", "APIKey", "X-Auth-Token"), one of its words is, in any case, pass, passwd,
// password, pwd, pw, pin, otp, secret, token, key, apikey, auth, credential, credentials,
// sig, signature, session, sessionid, jsessionid, phpsessid or cookie. Only whole words count:
// "keyword", "monkey", "author", "pinned" and "tokenizer" are no secrets.
bool isSecretName(QStringView name);

// Whether the value under a name is masked: the name is a secret name, or it holds PASS,
// SECRET or TOKEN anywhere, in any case, for names glue their words ("PGPASSWORD",
// "accesstoken", "clientsecret"). Those three hardly stand inside a harmless word; KEY, PIN
// and AUTH do ("keyword", "pinned", "author") and count as words of their own only. A harmless
// name that holds one of the three by chance ("passenger", "bypass") is masked too.
bool masksValueOf(QStringView name);

// The text with Mark in place of the user information of every URL ("scheme://user:pass@")
// and of the value of every "name=value" whose value masksValueOf masks: query strings, form
// data and "NAME=value" words in running text. A value ends at a blank, "&", ";" or "#".
// A text that is shown cut is masked whole first: cut first, it could lose the "@" or the
// name that the mask looks for and show the first characters of a secret.
QString masked(const QString& text);

} // namespace SecretMask
