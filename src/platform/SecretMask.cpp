#include "platform/SecretMask.h"

#include <QRegularExpression>

#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr std::array<QStringView, 21> kSecretWords = {
    u"pass",       u"passwd",      u"password", u"pwd",       u"pw",      u"pin",
    u"otp",        u"secret",      u"token",    u"key",       u"apikey",  u"auth",
    u"credential", u"credentials", u"sig",      u"signature", u"session", u"sessionid",
    u"jsessionid", u"phpsessid",   u"cookie"};

// The secret words that count wherever they stand in a name.
constexpr std::array<QStringView, 3> kGluedWords = {u"pass", u"secret", u"token"};

bool isSecretWord(QStringView word)
{
    for (QStringView secret : kSecretWords) {
        if (word.compare(secret, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

enum class Kind { Separator, Lower, Upper, Digit };

Kind kindOf(QChar character)
{
    if (character.isDigit())
        return Kind::Digit;
    if (character.isUpper())
        return Kind::Upper;
    // Letters without case count as lower case: they never start a word of their own.
    return character.isLetter() ? Kind::Lower : Kind::Separator;
}

// Whether a word ends before `at`, the character at `at` not being a separator.
bool wordBreaksAt(QStringView name, qsizetype at)
{
    const Kind previous = kindOf(name[at - 1]);
    const Kind kind = kindOf(name[at]);
    if ((previous == Kind::Digit) != (kind == Kind::Digit))
        return true;
    if (previous == Kind::Lower && kind == Kind::Upper)
        return true;
    // The last capital of a run begins the next word when a small letter follows: "APIKey".
    return previous == Kind::Upper && kind == Kind::Upper && at + 1 < name.size() &&
           kindOf(name[at + 1]) == Kind::Lower;
}

// A value runs to the next field, blank or fragment.
bool isValueEnd(QChar character)
{
    return character.isSpace() || character == u'&' || character == u';' || character == u'#' ||
           character == u'"';
}

} // namespace

namespace SecretMask {

bool isSecretName(QStringView name)
{
    qsizetype start = -1;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const bool separator = i == name.size() || kindOf(name[i]) == Kind::Separator;
        if (start >= 0 && (separator || wordBreaksAt(name, i))) {
            if (isSecretWord(name.sliced(start, i - start)))
                return true;
            start = -1;
        }
        if (start < 0 && !separator)
            start = i;
    }
    return false;
}

bool masksValueOf(QStringView name)
{
    for (QStringView glued : kGluedWords) {
        if (name.contains(glued, Qt::CaseInsensitive))
            return true;
    }
    return isSecretName(name);
}

QString masked(const QString& text)
{
    // The user information runs from the scheme to the last "@" before the path, query or
    // fragment begins, so a password holding "@" is masked whole.
    static const QRegularExpression userInformation(u"([A-Za-z][A-Za-z0-9+.\\-]*://)[^/?#\\s]*@"_s);
    // A name begins after a delimiter, so that each is read once however long the text. The
    // value of any name may hold further fields (a link as the value of an environment
    // variable), so only the name is matched.
    static const QRegularExpression name(
        u"(?:^|(?<=[\\s=&;?#/\"'<>,:@]))([^\\s=&;?#/\"'<>,:@]+)="_s);
    QString result = text;
    if (result.contains(QLatin1Char('@')))
        result.replace(userInformation, u"\\1"_s + Mark.toString() + u"@"_s);
    if (!result.contains(QLatin1Char('=')))
        return result;
    QString out;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& match : name.globalMatch(result)) {
        const qsizetype start = match.capturedEnd(0);
        if (start < done || !masksValueOf(match.capturedView(1)))
            continue;
        qsizetype end = start;
        while (end < result.size() && !isValueEnd(result.at(end)))
            ++end;
        if (end == start)
            continue;
        out += QStringView(result).sliced(done, start - done);
        out += Mark;
        done = end;
    }
    out += QStringView(result).sliced(done);
    return out;
}

} // namespace SecretMask
