#include "platform/EmailMessage.h"

using namespace Qt::StringLiterals;

namespace {

const QByteArray kLineEnd = "\r\n";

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

void addHeader(QByteArray& out, const QString& name, const QString& value)
{
    out += oneHeaderLine(name).toUtf8() + ": " + oneHeaderLine(value).toUtf8() + kLineEnd;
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

// Every line ended by CR LF, and a line that begins with "." given a second one, so that no
// line of the text can end the transfer early.
QByteArray bodyLines(const QString& body)
{
    QString text = body;
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    QByteArray out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('.')))
            out += '.';
        out += line.toUtf8() + kLineEnd;
    }
    // The split leaves one empty part after the last line end.
    out.chop(kLineEnd.size());
    return out;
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

QByteArray EmailMessage::wireText(const QDateTime& date) const
{
    QStringList to;
    for (const QString& recipient : m_recipients) {
        if (!recipient.trimmed().isEmpty())
            to.append(recipient.trimmed());
    }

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
        hasTransferEncoding = hasTransferEncoding || isNamed(name, "Content-Transfer-Encoding");
        addHeader(out, name, value);
    }
    if (!hasContentType)
        addHeader(out, u"Content-Type"_s, u"text/plain; charset=UTF-8"_s);
    if (!hasTransferEncoding)
        addHeader(out, u"Content-Transfer-Encoding"_s, u"8bit"_s);
    out += kLineEnd;
    out += bodyLines(m_bodyPlainText);
    return out;
}
