#include "settings/MailHeaders.h"

#include "platform/DisplayText.h"
#include "platform/EmailMessage.h"
#include "platform/MakerSite.h"
#include "settings/MyStaticBasisTools.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// An encoded word holds at most 42 octets of text: 56 characters of Base64 and 12 of its
// frame make 68, which fits a line of 78 after "Subject: " (a word may have 75).
constexpr qsizetype kWordOctets = 42;
// The longest word sent as it is: with "Subject: " before it, it fills a line of 998 octets.
constexpr qsizetype kLongestPlainWord = 998 - 9;

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
}

bool needsEncoding(QStringView word)
{
    return !isAscii(word) || word.size() > kLongestPlainWord || word.contains(u"=?"_s);
}

QString encodedWord(const QByteArray& octets)
{
    return u"=?UTF-8?B?"_s + QString::fromLatin1(octets.toBase64()) + u"?="_s;
}

// The run as encoded words of whole characters, a blank between each two.
QString encodedWords(const QString& run)
{
    QStringList words;
    QByteArray octets;
    for (const char32_t codePoint : run.toUcs4()) {
        const QByteArray character = QString::fromUcs4(&codePoint, 1).toUtf8();
        if (octets.size() + character.size() > kWordOctets) {
            words.append(encodedWord(octets));
            octets.clear();
        }
        octets += character;
    }
    if (!octets.isEmpty())
        words.append(encodedWord(octets));
    return words.join(QLatin1Char(' '));
}

} // namespace

namespace MailHeaders {

QString messageId(const QString& sender)
{
    const qsizetype at = sender.indexOf(QLatin1Char('@'));
    QString tail = (at < 0 ? sender : sender.mid(at)) + QLatin1Char('>');
    // A sender written as "Name <address>" already brings its closing bracket.
    const qsizetype doubled = tail.indexOf(u">>"_s);
    if (doubled >= 0)
        tail.replace(doubled, 2, QLatin1Char('>'));
    return QLatin1Char('<') + MyStaticBasisTools::MakeIdentifier(true, false, false) + tail;
}

QString mailer()
{
    return u"Velmoran | "_s + MakerSite::companyName() + u" - "_s + MakerSite::domain();
}

QString encodeSubject(const QString& subject)
{
    const QStringList words = DisplayText::withoutControls(subject).split(QLatin1Char(' '));
    // An ASCII subject whose words fit a line goes as it always has.
    if (isAscii(subject) && std::none_of(words.begin(), words.end(), [](const QString& word) {
            return word.size() > kLongestPlainWord;
        }))
        return subject;
    // Blanks stay as they are where a plain word meets a run; between the encoded words of one
    // run a reader drops them, so a run carries the blanks between its words inside.
    QString encoded;
    QString run;
    QString blanks;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (i > 0)
            blanks += QLatin1Char(' ');
        if (word.isEmpty())
            continue;
        if (needsEncoding(word)) {
            if (run.isEmpty())
                encoded += blanks;
            else
                run += blanks;
            run += word;
        } else {
            if (!run.isEmpty())
                encoded += encodedWords(std::exchange(run, {}));
            encoded += blanks + word;
        }
        blanks.clear();
    }
    if (!run.isEmpty())
        encoded += encodedWords(run);
    return encoded + blanks;
}

void appendIdentity(EmailMessage& message)
{
    message.appendHeader(u"Message-ID"_s, messageId(message.fromAddress()));
    message.appendHeader(u"X-Mailer"_s, mailer());
}

} // namespace MailHeaders
