#include "settings/MailHeaders.h"

#include "platform/DisplayText.h"
#include "platform/EmailMessage.h"
#include "platform/MakerSite.h"
#include "settings/MyStaticBasisTools.h"

#include <QList>

#include <algorithm>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// An encoded word holds at most 42 octets of text: 56 characters of Base64 and 12 of its
// frame make 68, which fits a line of 78 after "Subject: " (a word may have 75).
constexpr qsizetype kWordOctets = 42;
// What goes as it is. EmailMessage folds a header line before a blank only, and only before
// the last blank of a run, so that no line is blanks alone: its longest line is the header's
// name ("Subject: ", 9 octets, the longest here), a run of blanks, a word and the next run but
// its last blank. With these bounds that stays within 998 octets (RFC 5322); a longer run of
// blanks, and a longer word, goes into encoded words.
constexpr qsizetype kLongestPlainBlanks = 78;
constexpr qsizetype kLongestPlainWord = 998 - 9 - 2 * kLongestPlainBlanks;

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
}

// The text with what a reader takes for a blank though it is no ASCII (the C1 controls, the
// line and paragraph separators) made a blank. ASCII controls stay: EmailMessage makes them
// blanks in every header line.
QString withReadersBlanks(const QString& text)
{
    QString plain = text;
    for (QChar& character : plain) {
        if (character.unicode() >= 128 && DisplayText::isControl(character))
            character = QLatin1Char(' ');
    }
    return plain;
}

// A run of blanks, or a word, of a header value whose control characters are blanks already.
struct Part
{
    QString text;
    bool blanks = false;
    bool encoded = false;
};

QList<Part> partsOf(const QString& text)
{
    QList<Part> parts;
    for (qsizetype at = 0; at < text.size();) {
        const bool blank = text.at(at) == QLatin1Char(' ');
        qsizetype end = at;
        while (end < text.size() && (text.at(end) == QLatin1Char(' ')) == blank)
            ++end;
        parts.append({text.mid(at, end - at), blank, false});
        at = end;
    }
    return parts;
}

// Marks the words that cannot go as they are: a character above 127, more than a line's worth,
// or what a reader would take for an encoded word ("=?" with a "?=" after it, in the word or
// further on: some readers find encoded words inside words and across blanks). True when any
// word or run of blanks cannot go as it is.
bool markEncoded(QList<Part>& parts)
{
    bool any = false;
    qsizetype at = 0;
    const QString text = [&parts] {
        QString joined;
        for (const Part& part : parts)
            joined += part.text;
        return joined;
    }();
    for (Part& part : parts) {
        if (part.blanks) {
            any = any || part.text.size() > kLongestPlainBlanks;
        } else {
            const qsizetype opening = part.text.indexOf(u"=?"_s);
            part.encoded = !isAscii(part.text) || part.text.size() > kLongestPlainWord ||
                           (opening >= 0 && text.indexOf(u"?="_s, at + opening + 2) >= 0);
            any = any || part.encoded;
        }
        at += part.text.size();
    }
    return any;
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

// The sender as "Name <address>": the name without its quotes, and the address with its
// brackets; none for any other form.
std::optional<std::pair<QString, QString>> nameAndAddress(const QString& sender)
{
    const QString entry = sender.trimmed();
    if (!entry.endsWith(QLatin1Char('>')) || entry.count(QLatin1Char('<')) != 1 ||
        entry.count(QLatin1Char('>')) != 1)
        return std::nullopt;
    const qsizetype open = entry.indexOf(QLatin1Char('<'));
    QString name = entry.left(open).trimmed();
    // Encoded words are words of their own, never read inside quotes: the quotes go, and what
    // they escaped stands for itself.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) {
        QString unquoted;
        for (qsizetype i = 1; i + 1 < name.size(); ++i) {
            if (name.at(i) == QLatin1Char('\\') && i + 2 < name.size())
                ++i;
            unquoted += name.at(i);
        }
        name = unquoted;
    }
    return std::pair{name, entry.mid(open)};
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
    QList<Part> parts = partsOf(DisplayText::withoutControls(subject));
    // A subject whose words and blanks all fit goes as it always has, with blanks where a
    // reader sees them.
    if (!markEncoded(parts))
        return withReadersBlanks(subject);
    // A long run of blanks goes into encoded words too, with the encoded words beside it, but
    // for one blank that sets it apart from a plain word (a reader keeps that blank, and drops
    // those between two encoded words).
    for (qsizetype i = 0; i < parts.size(); ++i) {
        Part& part = parts[i];
        if (!part.blanks)
            continue;
        const bool encodedBefore = i > 0 && parts.at(i - 1).encoded;
        const bool encodedAfter = i + 1 < parts.size() && parts.at(i + 1).encoded;
        if (encodedBefore && encodedAfter) {
            part.encoded = true;
        } else if (part.text.size() > kLongestPlainBlanks) {
            const bool plainBefore = i > 0 && !encodedBefore;
            const bool plainAfter = i + 1 < parts.size() && !encodedAfter;
            const QString run = part.text;
            const qsizetype from = plainBefore ? 1 : 0;
            part = {run.mid(from, run.size() - from - (plainAfter ? 1 : 0)), true, true};
            if (plainAfter)
                parts.insert(i + 1, {u" "_s, true, false});
            if (plainBefore)
                parts.insert(i++, {u" "_s, true, false});
        }
    }
    QString encoded;
    QString run;
    for (const Part& part : parts) {
        if (part.encoded) {
            run += part.text;
            continue;
        }
        if (!run.isEmpty())
            encoded += encodedWords(std::exchange(run, {}));
        encoded += part.text;
    }
    if (!run.isEmpty())
        encoded += encodedWords(run);
    return encoded;
}

QString encodeSender(const QString& sender)
{
    // An address that cannot be used is refused as it was written, never disguised.
    if (!EmailMessage::unusableAddress(u"sender"_s, sender, true).isEmpty())
        return sender;
    const auto split = nameAndAddress(sender);
    if (!split || split->first.isEmpty())
        return sender;
    QList<Part> parts = partsOf(DisplayText::withoutControls(sender.trimmed()));
    if (!markEncoded(parts))
        return sender;
    // The name goes whole into encoded words: a plain word beside them could hold what a
    // mailbox list reads otherwise (a comma, a quote).
    return encodedWords(DisplayText::withoutControls(split->first)) + QLatin1Char(' ') +
           split->second;
}

void appendIdentity(EmailMessage& message)
{
    message.appendHeader(u"Message-ID"_s, messageId(message.fromAddress()));
    message.appendHeader(u"X-Mailer"_s, mailer());
}

} // namespace MailHeaders
