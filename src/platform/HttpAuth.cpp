/*
 * Splits WWW-Authenticate fields into challenges, picks one to answer and builds the Authorization
 * value for it. A ChallengeReader walks each field once; choose() takes the first Digest challenge
 * that canAnswerDigest() accepts, or else the first Basic one; authorization() computes the answer
 * from that challenge's parameters. Names are lowered on reading, so lookups must use lower case.
 */
#include "platform/HttpAuth.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// The characters of an RFC 9110 token.
bool isTokenChar(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool sameText(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && a.toByteArray().toLower() == b.toByteArray().toLower();
}

// Tells schemes from parameters by what follows a token: with "=" it is a parameter of the last
// scheme, without it a new scheme. So Digest realm="a, b", nonce=x, Basic realm="c" gives Digest
// with two parameters and Basic with one; the comma inside the quotes stays in the value.
class ChallengeReader
{
public:
    explicit ChallengeReader(QByteArrayView text) : m_text(text) {}

    QList<HttpAuth::Challenge> readAll()
    {
        QList<HttpAuth::Challenge> challenges;
        for (;;) {
            // Commas part challenges and parameters alike, so they carry no meaning here and empty
            // list items vanish.
            skip([](char c) { return isSpace(c) || c == ','; });
            if (m_pos >= m_text.size())
                break;
            const QByteArrayView token = readToken();
            if (token.isEmpty()) {
                // readToken() did not move, so without this step the loop would never end.
                ++m_pos; // a byte that cannot begin anything
                continue;
            }
            skip(isSpace);
            if (m_pos < m_text.size() && m_text.at(m_pos) == '=') {
                ++m_pos;
                skip(isSpace);
                const QByteArray value = m_pos < m_text.size() && m_text.at(m_pos) == '"'
                                             ? readQuoted()
                                             : readToken().toByteArray();
                // A parameter before any scheme belongs to nothing.
                if (!challenges.isEmpty())
                    challenges.last().params.append({token.toByteArray().toLower(), value});
            } else {
                challenges.append({token.toByteArray(), {}});
            }
        }
        return challenges;
    }

private:
    template <typename Predicate> void skip(Predicate predicate)
    {
        while (m_pos < m_text.size() && predicate(m_text.at(m_pos)))
            ++m_pos;
    }

    QByteArrayView readToken()
    {
        const qsizetype start = m_pos;
        skip(isTokenChar);
        return m_text.sliced(start, m_pos - start);
    }

    // An unterminated string runs to the end of the field.
    QByteArray readQuoted()
    {
        QByteArray value;
        // Past the opening quote, which the caller has seen.
        ++m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text.at(m_pos++);
            if (c == '"')
                break;
            // A backslash gives the next byte as it is, even a quote; as the last byte of the
            // field it stands for itself.
            if (c == '\\' && m_pos < m_text.size())
                value += m_text.at(m_pos++);
            else
                value += c;
        }
        return value;
    }

    // Only a view: the field's bytes must outlive the reader. The challenges it returns hold
    // copies.
    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

// Tells a missing parameter from an empty one, which param() does not. Of duplicates the first
// counts.
std::optional<QByteArray> findParam(const HttpAuth::Challenge& challenge, const QByteArray& name)
{
    for (const auto& [key, value] : challenge.params) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

bool asksForQopAuth(const HttpAuth::Challenge& challenge)
{
    // The server offers a list: "auth-int, auth" passes, "auth-int" alone does not.
    const QList<QByteArray> options = challenge.param("qop").split(',');
    return std::any_of(options.cbegin(), options.cend(),
                       [](const QByteArray& option) { return sameText(option.trimmed(), "auth"); });
}

// Without a nonce there is nothing to compute. A missing algorithm counts as MD5, and a missing or
// empty qop selects the older form of the answer; a qop list without "auth" is refused.
bool canAnswerDigest(const HttpAuth::Challenge& challenge)
{
    const QByteArray algorithm = challenge.param("algorithm");
    const bool withQop = !challenge.param("qop").isEmpty();
    return !challenge.param("nonce").isEmpty() &&
           (algorithm.isEmpty() || sameText(algorithm, "MD5")) &&
           (!withQop || asksForQopAuth(challenge));
}

// Line ends and NUL from a server's parameters or a user's name must not reach the
// request's header block.
QByteArray quoted(const QByteArray& value)
{
    QByteArray result = "\"";
    for (const char c : value) {
        if (c == '\r' || c == '\n' || c == '\0')
            continue;
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + '"';
}

QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

} // namespace

namespace HttpAuth {

QByteArray Challenge::param(const QByteArray& name) const
{
    return findParam(*this, name).value_or(QByteArray());
}

bool Challenge::isDigest() const
{
    return sameText(scheme, "Digest");
}

QList<Challenge> parseChallenges(QByteArrayView fieldValue)
{
    return ChallengeReader(fieldValue).readAll();
}

std::optional<Challenge> choose(const HttpHeaders& responseHeaders)
{
    // Remembered while the search goes on, as a usable Digest challenge in a later field still
    // wins.
    std::optional<Challenge> basic;
    for (const QByteArray& field : responseHeaders.values("WWW-Authenticate")) {
        for (const Challenge& challenge : parseChallenges(field)) {
            if (challenge.isDigest() && canAnswerDigest(challenge))
                return challenge;
            if (!basic && sameText(challenge.scheme, "Basic"))
                basic = challenge;
        }
    }
    return basic;
}

QByteArray authorization(const Challenge& challenge, const QString& user, const QString& password,
                         const QByteArray& method, const QByteArray& requestTarget, int nonceCount,
                         const QByteArray& clientNonce)
{
    if (!challenge.isDigest())
        return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();

    const QByteArray realm = challenge.param("realm");
    const QByteArray nonce = challenge.param("nonce");
    const QByteArray ha1 = md5Hex(user.toUtf8() + ':' + realm + ':' + password.toUtf8());
    // The server hashes the request it received, so method and target must be exactly those sent.
    const QByteArray ha2 = md5Hex(method + ':' + requestTarget);
    const bool withQop = asksForQopAuth(challenge);
    // Eight hexadecimal digits: request 10 gives 0000000a. The hash and the nc value below must
    // carry the same text.
    const QByteArray count = QByteArray::number(nonceCount, 16).rightJustified(8, '0');
    const QByteArray response =
        withQop ? md5Hex(ha1 + ':' + nonce + ':' + count + ':' + clientNonce + ":auth:" + ha2)
                : md5Hex(ha1 + ':' + nonce + ':' + ha2);

    QByteArray value = "Digest username=" + quoted(user.toUtf8()) + ", realm=" + quoted(realm) +
                       ", nonce=" + quoted(nonce) + ", uri=" + quoted(requestTarget);
    // Named only when the server named it; canAnswerDigest() lets no other algorithm than MD5
    // through.
    if (!challenge.param("algorithm").isEmpty())
        value += ", algorithm=MD5";
    if (withQop)
        value += ", qop=auth, nc=" + count + ", cnonce=" + quoted(clientNonce);
    value += ", response=" + quoted(response);
    // Sent back even when empty, as long as the server gave one.
    if (const std::optional<QByteArray> opaque = findParam(challenge, "opaque"))
        value += ", opaque=" + quoted(*opaque);
    return value;
}

} // namespace HttpAuth
