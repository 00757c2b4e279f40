#include "settings/MailHeaders.h"

#include "platform/DisplayText.h"
#include "platform/DomainNames.h"
#include "platform/EmailMessage.h"
#include "platform/MakerSite.h"
#include "settings/MyStaticBasisTools.h"

#include <QList>

#include <algorithm>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// An encoded word holds at most 39 octets of text: 52 characters of Base64 and 12 of its
// frame make 64. A line that holds an encoded word may have 76 characters (RFC 2047), and
// EmailMessage folds such a header at 76: "Subject: " and a word make 73, a folded line's
// blank and a word 65.
constexpr qsizetype kWordOctets = 39;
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

// What a name may hold as a plain word (an atom of RFC 5322): ASCII letters, digits and these
// signs; a comma, a dot, a quote or a bracket means something else there.
bool isAtom(QStringView word)
{
    static const QString kSigns = u"!#$%&'*+-/=?^_`{|}~"_s;
    return std::all_of(word.begin(), word.end(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || kSigns.contains(c);
    });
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

// The run as encoded words of whole characters, a blank between each two. A reader drops that
// blank and keeps those inside the words (RFC 2047), but some readers (Python's email package
// in a name) keep it and show it inside a word: so a word ends after the last blank of the run
// that fits, or before a blank, and only a word of the run too long for an encoded word is cut
// inside.
QString encodedWords(const QString& run)
{
    QStringList words;
    QByteArray octets;
    // The octets up to the last blank in `octets` and that blank, 0 when it holds none.
    qsizetype throughBlank = 0;
    for (const char32_t codePoint : run.toUcs4()) {
        // QString::fromUcs4 would drop a U+FEFF as a byte order mark.
        const QByteArray character = QStringView(QChar::fromUcs4(codePoint)).toUtf8();
        const bool blank = codePoint == U' ';
        while (octets.size() + character.size() > kWordOctets) {
            const qsizetype cut = !blank && throughBlank > 0 ? throughBlank : octets.size();
            words.append(encodedWord(octets.left(cut)));
            octets.remove(0, cut);
            throughBlank = 0;
        }
        octets += character;
        if (blank)
            throughBlank = octets.size();
    }
    if (!octets.isEmpty())
        words.append(encodedWord(octets));
    return words.join(QLatin1Char(' '));
}

// The parts with each run of marked words encoded. A run of blanks between two marked words
// goes into their encoded words. Beside a marked word a run goes in but for the one blank that
// sets it apart from a plain word (a reader keeps that one, and drops those between two encoded
// words), so that a line that holds an encoded word holds no plain run of blanks; a run of
// blanks too long for a line goes in the same way between plain words.
QString encodedText(QList<Part> parts)
{
    for (qsizetype i = 0; i < parts.size(); ++i) {
        Part& part = parts[i];
        if (!part.blanks)
            continue;
        const bool encodedBefore = i > 0 && parts.at(i - 1).encoded;
        const bool encodedAfter = i + 1 < parts.size() && parts.at(i + 1).encoded;
        if (!encodedBefore && !encodedAfter && part.text.size() <= kLongestPlainBlanks)
            continue;
        const bool plainBefore = i > 0 && !encodedBefore;
        const bool plainAfter = i + 1 < parts.size() && !encodedAfter;
        const qsizetype kept = (plainBefore ? 1 : 0) + (plainAfter ? 1 : 0);
        if (part.text.size() <= kept)
            continue;
        const QString run = part.text;
        part = {run.mid(plainBefore ? 1 : 0, run.size() - kept), true, true};
        if (plainAfter)
            parts.insert(i + 1, {u" "_s, true, false});
        if (plainBefore)
            parts.insert(i++, {u" "_s, true, false});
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

// The text as an RFC 5322 quoted string: in quotes, a quote or backslash escaped.
QString quotedString(const QString& text)
{
    QString quoted = u"\""_s;
    for (const QChar character : text) {
        if (character == QLatin1Char('"') || character == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += character;
    }
    return quoted + QLatin1Char('"');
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
    // The address, not the name before it, which may hold an "@" of its own.
    const QString address = EmailMessage::envelopeAddress(sender);
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    QString tail = at < 0 ? address : address.mid(at);
    // A domain that is not ASCII goes in its ASCII form, which every server takes in a header.
    if (at >= 0 && !isAscii(tail)) {
        const DomainNames::Forms forms = DomainNames::lookUp(tail.mid(1));
        if (forms.fault.isEmpty())
            tail = u"@"_s + forms.ascii;
    }
    return QLatin1Char('<') + MyStaticBasisTools::MakeIdentifier(true, false, false) + tail +
           QLatin1Char('>');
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
    return encodedText(parts);
}

QString encodeSender(const QString& sender)
{
    // An address that cannot be used is refused as it was written, never disguised.
    if (!EmailMessage::unusableAddress(u"sender"_s, sender, true).isEmpty())
        return sender;
    const auto split = nameAndAddress(sender);
    if (!split || split->first.isEmpty())
        return sender;
    QList<Part> whole = partsOf(DisplayText::withoutControls(sender.trimmed()));
    if (!markEncoded(whole)) {
        // A name of plain words goes as it always has; one with a comma, a dot, a bracket or a
        // quote goes as a quoted string, or it would mean something else in a mailbox list.
        const QList<Part> words = partsOf(split->first);
        if (std::all_of(words.begin(), words.end(),
                        [](const Part& part) { return part.blanks || isAtom(part.text); }))
            return sender;
        return quotedString(DisplayText::withoutControls(split->first)) + QLatin1Char(' ') +
               split->second;
    }
    // A word of the name that is no atom goes into encoded words as well: as it is it could mean
    // something else in a mailbox list (a comma, a quote). The atoms stay plain: a reader that
    // keeps the blank between two encoded words (Python's email package) shows one too many
    // where the name's words are cut into two encoded words, and plain words between them leave
    // fewer such cuts.
    QList<Part> parts = partsOf(DisplayText::withoutControls(split->first));
    markEncoded(parts);
    for (Part& part : parts)
        part.encoded = part.encoded || (!part.blanks && !isAtom(part.text));
    return encodedText(parts) + QLatin1Char(' ') + split->second;
}

void appendIdentity(EmailMessage& message)
{
    message.appendHeader(u"Message-ID"_s, messageId(message.fromAddress()));
    message.appendHeader(u"X-Mailer"_s, mailer());
}

} // namespace MailHeaders
