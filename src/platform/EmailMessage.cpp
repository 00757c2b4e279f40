#include "platform/EmailMessage.h"

#include "platform/DisplayText.h"
#include "platform/DomainNames.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kLineEnd = "\r\n";
// A line of a message holds at most 998 octets, and should hold at most 78 (RFC 5322).
constexpr qsizetype kLongestLine = 998;
constexpr qsizetype kFoldedLine = 78;
// A header line that holds an encoded word holds at most 76 (RFC 2047).
constexpr qsizetype kEncodedWordLine = 76;
// A quoted-printable line holds at most 76 characters, its soft break included (RFC 2045).
constexpr qsizetype kEncodedLine = 76;
// The longest address an envelope carries (RFC 5321).
constexpr qsizetype kLongestAddress = 254;
// Enough of a refused address to tell which of a list it is.
constexpr qsizetype kShownAddress = 100;

// A header line stays one line whatever the text holds: line ends and other control
// characters would start a header of the text's own choosing.
QString oneHeaderLine(const QString& text)
{
    QString line = text;
    for (QChar& character : line) {
        if (character.unicode() < 0x20 || character.unicode() == 0x7f)
            character = QLatin1Char(' ');
    }
    return line;
}

// The header line with a line end put before a blank wherever the line would pass `longest`
// octets and a blank allows it; unfolded it is the line as given. It never folds before the
// value's first word, and before the last blank of a run only, so that no line is blanks
// alone. A word longer than a line keeps its line.
QByteArray folded(const QByteArray& line, qsizetype longest)
{
    if (line.size() <= longest)
        return line;
    qsizetype from = line.indexOf(':') + 1;
    while (from < line.size() && line.at(from) == ' ')
        ++from;
    QByteArray out;
    qsizetype start = 0;
    qsizetype end = 0;
    for (qsizetype i = from; i <= line.size(); ++i) {
        const bool fold =
            i == line.size() || (line.at(i) == ' ' && i + 1 < line.size() && line.at(i + 1) != ' ');
        if (!fold)
            continue;
        if (i - start > longest && end > start) {
            out += line.mid(start, end - start) + kLineEnd;
            start = end;
        }
        end = i;
    }
    return out + line.mid(start);
}

bool holdsEncodedWord(const QString& value)
{
    static const QRegularExpression word(u"=\\?[^?\\s]+\\?[BbQq]\\?[^?\\s]*\\?="_s);
    return word.match(value).hasMatch();
}

void addHeader(QByteArray& out, const QString& name, const QString& value)
{
    out += folded(oneHeaderLine(name).toUtf8() + ": " + oneHeaderLine(value).toUtf8(),
                  holdsEncodedWord(value) ? kEncodedWordLine : kFoldedLine) +
           kLineEnd;
}

bool isNamed(const QString& name, const char* other)
{
    return name.trimmed().compare(QLatin1String(other), Qt::CaseInsensitive) == 0;
}

// The date as mail headers write it, in English whatever the user's language.
QString mailDate(const QDateTime& date)
{
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int offsetSeconds = date.offsetFromUtc();
    const int offsetMinutes = qAbs(offsetSeconds) / 60;
    return u"%1, %2 %3 %4 %5 %6%7%8"_s.arg(QLatin1String(kDays[date.date().dayOfWeek() - 1]))
        .arg(date.date().day())
        .arg(QLatin1String(kMonths[date.date().month() - 1]))
        .arg(date.date().year())
        .arg(date.time().toString(u"hh:mm:ss"_s))
        .arg(offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(offsetMinutes / 60, 2, 10, QLatin1Char('0'))
        .arg(offsetMinutes % 60, 2, 10, QLatin1Char('0'));
}

// The body's lines in UTF-8, without their ends: CR LF, CR and LF each end a line, and the
// last line has an end whether the text gave it one or not.
QList<QByteArray> bodyLines(const QString& body)
{
    QString text = body;
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QList<QByteArray> lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines.append(line.toUtf8());
    // The split leaves one part after the last line end, empty when the text ended with one.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// What 8bit carries: no NUL, and no line over 998 octets as it goes out (a leading "." is
// doubled there).
bool fitsEightBit(const QList<QByteArray>& lines)
{
    for (const QByteArray& line : lines) {
        if (line.contains('\0') || line.size() + (line.startsWith('.') ? 1 : 0) > kLongestLine)
            return false;
    }
    return true;
}

bool carriesOctetsAsTheyAre(const QString& encoding)
{
    const QString name = encoding.trimmed().toLower();
    return name == u"7bit"_s || name == u"8bit"_s || name == u"binary"_s;
}

// Quoted-printable: printable ASCII stays (but "="), blanks stay but at a line's end, every
// other octet becomes "=" and two hexadecimal digits; a line longer than 76 characters ends
// in a soft break ("=") and goes on in the next.
QList<QByteArray> quotedPrintable(const QList<QByteArray>& lines)
{
    QList<QByteArray> encoded;
    for (const QByteArray& line : lines) {
        QByteArray current;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto octet = static_cast<uchar>(line.at(i));
            const bool last = i + 1 == line.size();
            const bool plain = (octet >= 33 && octet <= 126 && octet != '=') ||
                               ((octet == ' ' || octet == '\t') && !last);
            const QByteArray token =
                plain ? QByteArray(1, char(octet))
                      : "=" + QByteArray::number(octet, 16).toUpper().rightJustified(2, '0');
            // The line's last octet may take the room that a soft break needs.
            if (current.size() + token.size() > (last ? kEncodedLine : kEncodedLine - 1)) {
                encoded.append(current + '=');
                current.clear();
            }
            current += token;
        }
        encoded.append(current);
    }
    return encoded;
}

// Every line ended by CR LF, and a line that begins with "." given a second one, so that no
// line of the text can end the transfer early.
QByteArray wireLines(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& line : lines) {
        if (line.startsWith('.'))
            out += '.';
        out += line + kLineEnd;
    }
    return out;
}

bool isBlank(QChar character)
{
    return character == QLatin1Char(' ') || character == QLatin1Char('\t');
}

QStringView withoutBlanksAround(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
}

bool isAscii(const QList<QByteArray>& lines)
{
    return std::all_of(lines.begin(), lines.end(), [](const QByteArray& line) {
        return std::all_of(line.begin(), line.end(), [](char octet) { return octet >= 0; });
    });
}

// Why a domain that is not ASCII cannot be looked up, or empty when it can.
QString domainFault(const QString& domain, const DomainNames::Forms& forms)
{
    return forms.fault.isEmpty()
               ? QString()
               : u"its domain \"%1\" is not a valid internationalized domain name: %2"_s.arg(
                     DisplayText::unhidden(domain), forms.fault);
}

// The envelope address as the server takes it. A domain that is not ASCII is looked up as IDNA
// has it, alike whether the server offers SMTPUTF8 or not (its letters' case, a soft hyphen):
// with SMTPUTF8 it goes in Unicode, without in its ASCII form. The part before "@" has no such
// form: without SMTPUTF8 it must be ASCII. Empty, with `fault` set, when the address cannot go.
QString serverAddress(const QString& address, bool smtpUtf8, bool refusedOnceAsked, QString& fault)
{
    if (isAscii(address))
        return address;
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    const QString local = at < 0 ? address : address.left(at);
    if (!smtpUtf8) {
        for (const char32_t code : local.toUcs4()) {
            if (code >= 128) {
                fault =
                    u"its part before \"@\" holds \"%1\", which is not ASCII, and the mail "
                    "server %2"_s.arg(DisplayText::unhidden(
                                          QChar::fromUcs4(code).operator QStringView().toString()),
                                      refusedOnceAsked ? u"refused SMTPUTF8"_s
                                                       : u"does not offer SMTPUTF8"_s);
                return {};
            }
        }
    }
    if (at < 0)
        return address;
    const QString domain = address.mid(at + 1);
    const DomainNames::Forms forms = DomainNames::lookUp(domain);
    fault = domainFault(domain, forms);
    if (!fault.isEmpty())
        return {};
    return address.left(at + 1) + (smtpUtf8 ? forms.unicode : forms.ascii);
}

// The address as any other entry for the same recipient gives it: the part before "@" as typed,
// the domain as IDNA maps it (its ASCII form; an ASCII one in small letters, as the mapping has
// it), so that "ops@BÜCHER.test" and "ops@xn--bcher-kva.test" are one.
QString sameRecipient(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return address;
    const QString domain = address.mid(at + 1);
    if (isAscii(domain))
        return address.left(at + 1) + domain.toLower();
    const DomainNames::Forms forms = DomainNames::lookUp(domain);
    return address.left(at + 1) + (forms.fault.isEmpty() ? forms.ascii : domain);
}

// The entry with its address (inside "<" and ">" where it has them) replaced.
QString withAddress(const QString& entry, const QString& address)
{
    const qsizetype open = entry.indexOf(QLatin1Char('<'));
    const qsizetype close = entry.indexOf(QLatin1Char('>'), open + 1);
    if (open >= 0 && close > open)
        return entry.left(open + 1) + address + entry.mid(close);
    return address;
}

// Why the address cannot stand in an envelope, in words, or empty when it can.
QString formFault(const QString& address, bool sender)
{
    const QStringView entry = withoutBlanksAround(address);
    QStringView name;
    QStringView bare = entry;
    // "Name <address>": a sender's display name may hold blanks of its own.
    if (sender && entry.endsWith(QLatin1Char('>')) && entry.count(QLatin1Char('<')) == 1 &&
        entry.count(QLatin1Char('>')) == 1) {
        const qsizetype open = entry.indexOf(QLatin1Char('<'));
        name = entry.left(open);
        bare = withoutBlanksAround(entry.mid(open + 1, entry.size() - open - 2));
    }
    for (const QStringView part : {name, bare}) {
        if (part.contains(QLatin1Char('\r')) || part.contains(QLatin1Char('\n')))
            return u"it holds a line end"_s;
    }
    for (const QStringView part : {name, bare}) {
        for (const QChar character : part) {
            if (DisplayText::isControl(character) && !isBlank(character))
                return u"it holds a control character"_s;
        }
    }
    for (const QChar character : bare) {
        if (character == QLatin1Char('<') || character == QLatin1Char('>'))
            return u"it holds \"%1\""_s.arg(character);
    }
    if (std::any_of(bare.begin(), bare.end(), [](QChar character) { return character.isSpace(); }))
        return u"it holds a blank"_s;
    // Only the address goes into the envelope: a sender's name may be longer, and is encoded
    // into words that fit a header line.
    if (bare.toUtf8().size() > kLongestAddress)
        return u"it is longer than %1 octets"_s.arg(kLongestAddress);
    // A domain without a valid form reaches nobody, whatever the server offers.
    const qsizetype at = bare.lastIndexOf(QLatin1Char('@'));
    if (at < 0 || isAscii(bare.mid(at + 1)))
        return {};
    const QString domain = bare.mid(at + 1).toString();
    return domainFault(domain, DomainNames::lookUp(domain));
}

} // namespace

void EmailMessage::appendHeader(const QString& name, const QString& value)
{
    m_headers.append({name, value});
}

QString EmailMessage::envelopeAddress(const QString& address)
{
    const qsizetype open = address.indexOf(QLatin1Char('<'));
    const qsizetype close = address.indexOf(QLatin1Char('>'), open + 1);
    if (open >= 0 && close > open)
        return address.mid(open + 1, close - open - 1).trimmed();
    return address.trimmed();
}

QString EmailMessage::shownAddress(const QString& address)
{
    return DisplayText::unhidden(
        DisplayText::shortened(withoutBlanksAround(address).toString(), kShownAddress));
}

QString EmailMessage::addressFault(const QString& address, bool sender)
{
    return formFault(address, sender);
}

QString EmailMessage::refusal(const QString& role, const QString& address, const QString& why)
{
    // The address is cut, not the reason: a huge one still says why.
    return u"The %1 address \"%2\" cannot be used: %3."_s.arg(role, shownAddress(address), why);
}

QString EmailMessage::unusableAddress(const QString& role, const QString& address, bool sender)
{
    const QString fault = formFault(address, sender);
    return fault.isEmpty() ? QString() : refusal(role, address, fault);
}

EmailMessage::Prepared EmailMessage::preparedFor(bool smtpUtf8Offered, bool refusedOnceAsked) const
{
    Prepared prepared;
    prepared.message = *this;
    const auto form = [&](const QString& entry, QString& fault) {
        const QString address = oneHeaderLine(envelopeAddress(entry)).trimmed();
        return serverAddress(address, smtpUtf8Offered, refusedOnceAsked, fault);
    };
    const QString sender = form(m_fromAddress, prepared.senderFault);
    prepared.message.m_fromAddress = withAddress(m_fromAddress, sender);
    prepared.utf8 = !isAscii(sender);
    prepared.message.m_recipients.clear();
    // A recipient typed again gets the message once all the same, and is told once.
    QSet<QString> seen;
    for (const QString& recipient : m_recipients) {
        if (recipient.trimmed().isEmpty())
            continue;
        QString fault = formFault(recipient, false);
        if (fault.isEmpty()) {
            const QString same = sameRecipient(oneHeaderLine(envelopeAddress(recipient)).trimmed());
            if (seen.contains(same))
                continue;
            seen.insert(same);
        }
        const QString address = fault.isEmpty() ? form(recipient, fault) : QString();
        if (!fault.isEmpty()) {
            prepared.leftOut.append({recipient.trimmed(), fault});
            continue;
        }
        prepared.message.m_recipients.append(withAddress(recipient.trimmed(), address));
        prepared.typed.append(recipient.trimmed());
        prepared.utf8 = prepared.utf8 || !isAscii(address);
    }
    return prepared;
}

QString EmailMessage::unusableAddress() const
{
    if (const QString fault = formFault(m_fromAddress, true); !fault.isEmpty())
        return refusal(u"sender"_s, fromAddressAsTyped(), fault);
    QString first;
    for (const QString& recipient : m_recipients) {
        const QString unusable = unusableAddress(u"recipient"_s, recipient);
        // One recipient that can be used is enough: the others are left out.
        if (unusable.isEmpty() && !recipient.trimmed().isEmpty())
            return {};
        if (first.isEmpty())
            first = unusable;
    }
    return first;
}

QString EmailMessage::envelopeSender() const
{
    return oneHeaderLine(envelopeAddress(m_fromAddress)).trimmed();
}

QStringList EmailMessage::envelopeRecipients() const
{
    QStringList addresses;
    for (const QString& recipient : m_recipients) {
        const QString address = oneHeaderLine(envelopeAddress(recipient)).trimmed();
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

QByteArray EmailMessage::wireText(const QDateTime& date, bool eightBitMime) const
{
    QStringList to;
    for (const QString& recipient : m_recipients) {
        if (!recipient.trimmed().isEmpty())
            to.append(recipient.trimmed());
    }
    // A body that 8bit cannot carry goes quoted-printable, also where the caller asked for
    // 8bit: a gateway would refuse it, or cut its lines. So does one that is not ASCII where
    // the server does not offer 8BITMIME.
    const QList<QByteArray> lines = bodyLines(m_bodyPlainText);
    QString encoding = u"8bit"_s;
    for (const auto& [name, value] : m_headers) {
        if (isNamed(name, "Content-Transfer-Encoding"))
            encoding = value;
    }
    const bool quoted = carriesOctetsAsTheyAre(encoding) &&
                        (!fitsEightBit(lines) || (!eightBitMime && !isAscii(lines)));
    const QString kQuoted = u"quoted-printable"_s;

    QByteArray out;
    addHeader(out, u"Date"_s, mailDate(date));
    addHeader(out, u"From"_s, m_fromAddress);
    if (!to.isEmpty())
        addHeader(out, u"To"_s, to.join(u", "_s));
    addHeader(out, u"Subject"_s, m_subject);
    addHeader(out, u"MIME-Version"_s, u"1.0"_s);
    bool hasContentType = false;
    bool hasTransferEncoding = false;
    for (const auto& [name, value] : m_headers) {
        hasContentType = hasContentType || isNamed(name, "Content-Type");
        const bool transferEncoding = isNamed(name, "Content-Transfer-Encoding");
        hasTransferEncoding = hasTransferEncoding || transferEncoding;
        addHeader(out, name, transferEncoding && quoted ? kQuoted : value);
    }
    if (!hasContentType)
        addHeader(out, u"Content-Type"_s, u"text/plain; charset=UTF-8"_s);
    if (!hasTransferEncoding)
        addHeader(out, u"Content-Transfer-Encoding"_s, quoted ? kQuoted : u"8bit"_s);
    out += kLineEnd;
    out += wireLines(quoted ? quotedPrintable(lines) : lines);
    return out;
}
