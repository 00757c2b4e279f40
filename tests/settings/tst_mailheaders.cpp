#include "platform/EmailMessage.h"
#include "settings/MailHeaders.h"
#include "support/StandardMailReader.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Characters that readers take for blanks, though they are no ASCII blank: C1 controls at both
// ends of their block and the next line, and the line and paragraph separators.
constexpr char16_t kReadAsBlanks[] = {0x80, 0x85, 0x90, 0x9f, 0x2028, 0x2029};

// The lines of the Subject header as they went out, the first one with its name.
QList<QByteArray> subjectLines(const QByteArray& wire)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : wire.left(wire.indexOf("\r\n\r\n")).split('\n')) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        if (text.startsWith("Subject: ") || (!lines.isEmpty() && text.startsWith(' ')))
            lines.append(text);
        else if (!lines.isEmpty())
            break;
    }
    return lines;
}

} // namespace

class Test_mailheaders : public QObject
{
    Q_OBJECT

private slots:
    void messageId_data();
    void messageId();
    void mailerNamesProductAndMaker();
    void subject_data();
    void subject();
    void subjectReadsWhole_data();
    void subjectReadsWhole();
    void identityHeadersComeFirstAndInOrder();
    void senderReadsWhole_data();
    void senderReadsWhole();
};

void Test_mailheaders::messageId_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("tail");

    QTest::newRow("bare address") << u"monitor@example.org"_s << u"@example.org>"_s;
    QTest::newRow("display name") << u"Monitor <monitor@example.org>"_s << u"@example.org>"_s;
    QTest::newRow("no @") << u"monitor"_s << u"monitor>"_s;
    QTest::newRow("two @") << u"a@b@example.org"_s << u"@b@example.org>"_s;
    // The address names the domain, not the name before it.
    QTest::newRow("a display name holding @") << u"ops@night <k@x.test>"_s << u"@x.test>"_s;
    QTest::newRow("empty") << QString() << u">"_s;
}

void Test_mailheaders::messageId()
{
    QFETCH(QString, sender);
    QFETCH(QString, tail);
    const QString id = MailHeaders::messageId(sender);
    const QRegularExpressionMatch match = QRegularExpression(u"^<(\\d{22})(.*)$"_s).match(id);
    QVERIFY2(match.hasMatch(), qPrintable(id));
    QCOMPARE(match.captured(2), tail);
    // Date and time of now, then eight random digits.
    QVERIFY(QDateTime::fromString(match.captured(1).left(14), u"yyyyMMddhhmmss"_s).isValid());
    QVERIFY(match.captured(1).mid(14).toInt() >= 10000000);
}

void Test_mailheaders::mailerNamesProductAndMaker()
{
    QCOMPARE(MailHeaders::mailer(), u"Velmoran | VELMORAN SOFTWARE - www.velmoran.com"_s);
}

void Test_mailheaders::subject_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ASCII unchanged") << u"Check = ok? _x_ \t!"_s << u"Check = ok? _x_ \t!"_s;
    // A word that holds a character above 127 is encoded whole, and words next to it that
    // need it too go into the same run, with the blanks between them.
    QTest::newRow("two in a row") << u"Größe"_s << u"=?UTF-8?B?R3LDtsOfZQ==?="_s;
    QTest::newRow("one between letters") << u"Café"_s << u"=?UTF-8?B?Q2Fmw6k=?="_s;
    QTest::newRow("three bytes") << u"5 €"_s << u"5 =?UTF-8?B?4oKs?="_s;
    QTest::newRow("outside the BMP") << u"a\U0001F600b"_s << u"=?UTF-8?B?YfCfmIBi?="_s;
    QTest::newRow("a run with its blank") << u"Café ✓ ok"_s << u"=?UTF-8?B?Q2Fmw6kg4pyT?= ok"_s;
    // Beside a run, the blanks go into its encoded words but the one that sets it apart from a
    // plain word, so that no line that holds an encoded word holds a long run of plain blanks.
    QTest::newRow("blanks beside a run go in but one")
        << u"Status  Café:  ERROR"_s << u"Status =?UTF-8?B?IENhZsOpOiA=?= ERROR"_s;
    QTest::newRow("DEL stays") << u"\x7f"_s << u"\x7f"_s;
    // What a reader would decode is encoded, so that it shows as typed: an encoded word
    // itself, one inside a word, and one across a blank.
    QTest::newRow("an encoded-word look-alike")
        << u"=?UTF-8?B?SGFja2VkIQ==?= subject"_s
        << u"=?UTF-8?B?PT9VVEYtOD9CP1NHRmphMlZrSVE9PT89?= subject"_s;
    QTest::newRow("a look-alike inside a word")
        << u"x=?UTF-8?B?SGFja2VkIQ==?="_s << u"=?UTF-8?B?eD0/VVRGLTg/Qj9TR0ZqYTJWa0lRPT0/PQ==?="_s;
    QTest::newRow("a look-alike across a blank")
        << u"=?UTF-8?Q?a b?="_s << u"=?UTF-8?B?PT9VVEYtOD9RP2E=?= b?="_s;
    QTest::newRow("=? without ?= after it") << u"Rate ?= x =? (n/a)"_s << u"Rate ?= x =? (n/a)"_s;
    // A run of blanks goes as it is while a line can hold it; a longer one goes encoded, a
    // blank on each side setting it apart from the plain words. An encoded word holds 39
    // octets at most.
    const QString blanks39 = u"=?UTF-8?B?ICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg?="_s;
    const QString blanks38 = u"=?UTF-8?B?ICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICA=?="_s;
    QTest::newRow("78 blanks") << u"a"_s + QString(78, QLatin1Char(' ')) + u"b"_s
                               << u"a"_s + QString(78, QLatin1Char(' ')) + u"b"_s;
    QTest::newRow("79 blanks") << u"a"_s + QString(79, QLatin1Char(' ')) + u"b"_s
                               << u"a "_s + blanks39 + u" "_s + blanks38 + u" b"_s;
    // Encoded words end at a blank of the run where one fits, that blank inside: no reader
    // shows a blank inside a word of the subject.
    QTest::newRow("words cut at a blank")
        << u"Störung Überwachungsdienst Fernwärmenetz"_s
        << u"=?UTF-8?B?U3TDtnJ1bmcgw5xiZXJ3YWNodW5nc2RpZW5zdCA=?= =?UTF-8?B?RmVybnfDpHJtZW5ldHo=?="_s;
    QTest::newRow("a word longer than an encoded word")
        << u"Fernwärmeübergabestationsüberwachungsdienst"_s
        << u"=?UTF-8?B?RmVybnfDpHJtZcO8YmVyZ2FiZXN0YXRpb25zw7xiZXJ3YWNodW5n?= "
           "=?UTF-8?B?c2RpZW5zdA==?="_s;
    QTest::newRow("no-break space") << u"\u00a0"_s << u"=?UTF-8?B?wqA=?="_s;
    // A byte order mark inside a label is a character like any other.
    QTest::newRow("U+FEFF kept") << u"Web\ufeffShop"_s << u"=?UTF-8?B?V2Vi77u/U2hvcA==?="_s;
    // What a reader takes for a blank (C1 controls, the line and paragraph separators) goes out
    // as a blank, whatever else the subject holds.
    for (const char16_t blank : kReadAsBlanks) {
        QTest::addRow("U+%04X among ASCII", unsigned(blank))
            << u"Web"_s + QChar(blank) + u"Shop: ERROR"_s << u"Web Shop: ERROR"_s;
        QTest::addRow("U+%04X beside non-ASCII", unsigned(blank))
            << u"Caf\u00e9"_s + QChar(blank) + u"down"_s << u"=?UTF-8?B?Q2Fmw6k=?= down"_s;
    }
}

void Test_mailheaders::subject()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(MailHeaders::encodeSubject(text), encoded);
}

// What a standard reader shows of the subject as it went out: the text as it was given, blanks
// and all, in header lines that any gateway takes.
void Test_mailheaders::subjectReadsWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("asToday");

    const QString ascii = u"Monitoring Status www.example.org: ERROR (=?, _x_)"_s;
    QTest::newRow("ASCII") << ascii << ascii << true;
    const QString runs = u"Caf\u00e9 \u2713 \u65e5\u672c\u8a9e down, Gr\u00f6\u00dfe 5 \u20ac"_s;
    QTest::newRow("non-ASCII runs with blanks") << runs << runs << false;
    const QString ends = u"\u2713 Status: Caf\u00e9"_s;
    QTest::newRow("non-ASCII at both ends") << ends << ends << false;
    const QString faces = u"Server \U0001F600\U0001F600 down"_s;
    QTest::newRow("outside the BMP") << faces << faces << false;
    const QString oneWord(100000, QLatin1Char('x'));
    QTest::newRow("100,000 characters, no blank") << oneWord << oneWord << false;
    QString words = u"word "_s.repeated(20000);
    words.chop(1);
    QTest::newRow("100,000 characters, words") << words << words << false;
    // Fewer of these: a reader takes its time over thousands of encoded words.
    const QString foreign = u"\u00e9\u20ac\U0001F600\u65e5 x"_s.repeated(1000);
    QTest::newRow("7,000 characters, non-ASCII") << foreign << foreign << false;
    QTest::newRow("line ends stay blanks")
        << u"Down\r\nBcc: x@example.org"_s << u"Down  Bcc: x@example.org"_s << true;
    QTest::newRow("line ends beside non-ASCII")
        << u"Caf\u00e9\r\nBcc: x@example.org"_s << u"Caf\u00e9  Bcc: x@example.org"_s << false;
    const QString lookAlikes =
        u"=?UTF-8?B?SGFja2VkIQ==?= x=?UTF-8?B?SGFja2VkIQ==?= =?UTF-8?Q?a b?="_s;
    QTest::newRow("encoded-word look-alikes") << lookAlikes << lookAlikes << false;
    const QString thousand(1000, QLatin1Char(' '));
    const QString label = u"Monitoring Status A"_s + thousand + u"B: ERROR"_s;
    QTest::newRow("a label with 1,000 blanks") << label << label << false;
    const QString outer = thousand + u"down"_s + thousand;
    QTest::newRow("1,000 blanks at both ends") << outer << outer << false;
    const QString beside = u"Caf\u00e9"_s + thousand + u"x"_s + thousand + u"\u2713"_s;
    QTest::newRow("1,000 blanks beside non-ASCII") << beside << beside << false;
    QTest::newRow("blanks alone") << QString(3000, QLatin1Char(' '))
                                  << QString(3000, QLatin1Char(' ')) << false;
    const QString tabs = u"a"_s + QString(1000, QLatin1Char('\t')) + u"b"_s;
    QTest::newRow("1,000 tabs") << tabs << u"a"_s + thousand + u"b"_s << false;
    const QString word = u"Status "_s + QString(900, QLatin1Char('x')) + u" "_s +
                         QString(78, QLatin1Char(' ')) + u"end"_s;
    QTest::newRow("a word of 900 characters before 78 blanks") << word << word << false;
    for (const char16_t blank : kReadAsBlanks) {
        QTest::addRow("U+%04X among ASCII", unsigned(blank))
            << u"Monitoring Status Web"_s + QChar(blank) + u"Shop: ERROR"_s
            << u"Monitoring Status Web Shop: ERROR"_s << true;
        QTest::addRow("U+%04X beside non-ASCII", unsigned(blank))
            << u"Monitoring Status \u00dcberwachung"_s + QChar(blank) + u"Nord: ERROR"_s
            << u"Monitoring Status \u00dcberwachung Nord: ERROR"_s << false;
    }
    const QString lines = u"Monitoring Status \u00dcberwachungsdienst Rechenzentrum Nord-Ost: "
                          "St\u00f6rung der Fernw\u00e4rme\u00fcbergabe"_s;
    QTest::newRow("a label of several lines") << lines << lines << false;
    const QString mark = u"Monitoring Status Web\ufeffShop: ERROR \ufeff"_s;
    QTest::newRow("U+FEFF in a label") << mark << mark << false;
    const QString spaced = u"Fernw\u00e4rme\u00fcbergabestations\u00fcberwachungsdienst"_s +
                           QString(20, QLatin1Char(' ')) + u"ERROR"_s +
                           QString(12, QLatin1Char(' ')) + u"\u00c4rger"_s;
    QTest::newRow("runs of blanks beside encoded words") << spaced << spaced << false;
}

void Test_mailheaders::subjectReadsWhole()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, asToday);
    EmailMessage mail;
    mail.setFromAddress(u"monitor@example.org"_s);
    mail.addRecipient(u"ops@example.org"_s);
    mail.setSubject(MailHeaders::encodeSubject(text));
    mail.setBodyPlainText(u"b"_s);
    const QByteArray wire =
        mail.wireText(QDateTime(QDate(2026, 3, 2), QTime(9, 5, 7), QTimeZone(3600)));

    const StandardMailReader read = StandardMailReader::read(wire);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.subject.size(), shown.size());
    QCOMPARE(read.subject, shown);
    QVERIFY2(read.defects.isEmpty(), qPrintable(read.defects.join(u", "_s)));
    QVERIFY(read.longestLine <= 998);
    QVERIFY2(read.longestEncodedLine <= 76, qPrintable(QString::number(read.longestEncodedLine)));

    const QList<QByteArray> lines = subjectLines(wire);
    QVERIFY(!lines.isEmpty());
    if (asToday) {
        // An ASCII subject that fits goes out as it always has.
        QCOMPARE(lines, QList<QByteArray>{"Subject: " + shown.toUtf8()});
        return;
    }
    static const QRegularExpression encodedWord(u"=\\?UTF-8\\?B\\?([^?]*)\\?="_s);
    for (const QByteArray& line : lines) {
        // A line that holds an encoded word has at most 76 characters (RFC 2047), any other 78.
        const bool holdsWord = encodedWord.match(QString::fromLatin1(line)).hasMatch();
        QVERIFY2(line.size() <= (holdsWord ? 76 : 78), line.left(100).constData());
        QRegularExpressionMatchIterator words = encodedWord.globalMatch(QString::fromLatin1(line));
        while (words.hasNext()) {
            const QRegularExpressionMatch word = words.next();
            QVERIFY(word.capturedLength() <= 75);
            // Each word holds whole characters: it decodes by itself.
            // A U+FEFF that begins a word is text, no byte order mark.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                          QStringDecoder::Flag::ConvertInitialBom);
            const QString part = utf8.decode(QByteArray::fromBase64(word.captured(1).toLatin1()));
            QVERIFY2(!utf8.hasError(), qPrintable(word.captured()));
            QVERIFY(!part.isEmpty());
        }
    }
}

void Test_mailheaders::identityHeadersComeFirstAndInOrder()
{
    EmailMessage mail;
    mail.setFromAddress(u"monitor@example.org"_s);
    MailHeaders::appendIdentity(mail);
    QCOMPARE(mail.headers().size(), 2);
    QCOMPARE(mail.headers().at(0).first, u"Message-ID"_s);
    QVERIFY(mail.headers().at(0).second.endsWith(u"@example.org>"_s));
    QCOMPARE(mail.headers().at(1), (EmailMessage::Header{u"X-Mailer"_s, MailHeaders::mailer()}));
}

// What a standard reader shows of the sender as it went out: the name as it was given, in a
// line any gateway takes; a name that needs nothing goes as it always has.
void Test_mailheaders::senderReadsWhole_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asToday");
    // A word of the name too long for one encoded word is cut into two, which a reader joins
    // (RFC 2047); Python's default policy shows a blank at the cut.
    QTest::addColumn<bool>("wordCut");

    QTest::newRow("ASCII name") << u"Velmoran Monitor <alerts@example.org>"_s
                                << u"Velmoran Monitor"_s << true << false;
    QTest::newRow("bare address") << u"alerts@example.org"_s << QString() << true << false;
    QTest::newRow("quoted ASCII name") << u"\"Monitor, Velmoran\" <alerts@example.org>"_s
                                       << u"Monitor, Velmoran"_s << true << false;
    QTest::newRow("non-ASCII name") << u"J\u00f6rg M\u00fcller <alerts@example.org>"_s
                                    << u"J\u00f6rg M\u00fcller"_s << false << false;
    QTest::newRow("quoted non-ASCII name with a comma")
        << u"\"M\u00fcller, J\u00f6rg \\\"Ops\\\"\" <alerts@example.org>"_s
        << u"M\u00fcller, J\u00f6rg \"Ops\""_s << false << false;
    QTest::newRow("an encoded-word look-alike")
        << u"=?UTF-8?B?SGFja2VkIQ==?= <alerts@example.org>"_s << u"=?UTF-8?B?SGFja2VkIQ==?="_s
        << false << false;
    QTest::newRow("1,000 blanks in the name")
        << u"Velmoran"_s + QString(1000, QLatin1Char(' ')) + u"Monitor <alerts@example.org>"_s
        << u"Velmoran Monitor"_s << false << false;
    // Longer than one encoded word: the words are cut at the name's blanks, never inside one.
    QTest::newRow("a long name")
        << u"Velmoran \u00dcberwachungsdienst im Rechenzentrum Nord <alerts@example.org>"_s
        << u"Velmoran \u00dcberwachungsdienst im Rechenzentrum Nord"_s << false << false;
    QTest::newRow("long non-ASCII words side by side")
        << u"St\u00f6rungsmeldung \u00dcberwachungsdienst Fernw\u00e4rme S\u00fcd "
           "<alerts@example.org>"_s
        << u"St\u00f6rungsmeldung \u00dcberwachungsdienst Fernw\u00e4rme S\u00fcd"_s << false
        << false;
    QTest::newRow("a word longer than an encoded word")
        << u"Fernw\u00e4rme\u00fcbergabestations\u00fcberwachungsdienst <alerts@example.org>"_s
        << u"Fernw\u00e4rme\u00fcbergabestations\u00fcberwachungsdienst"_s << false << true;
}

void Test_mailheaders::senderReadsWhole()
{
    QFETCH(QString, sender);
    QFETCH(QString, name);
    QFETCH(bool, asToday);
    QFETCH(bool, wordCut);
    EmailMessage mail;
    mail.setFromAddress(MailHeaders::encodeSender(sender));
    mail.addRecipient(u"ops@example.org"_s);
    MailHeaders::appendIdentity(mail);
    mail.setSubject(u"s"_s);
    mail.setBodyPlainText(u"b"_s);
    QVERIFY(mail.unusableAddress().isEmpty());
    const QByteArray wire =
        mail.wireText(QDateTime(QDate(2026, 3, 2), QTime(9, 5, 7), QTimeZone(3600)));

    const StandardMailReader read = StandardMailReader::read(wire);
    QVERIFY2(read.ok, qPrintable(read.error));
    // Readers make fewer blanks of a run of blanks in a name, each in its own way, and Python's
    // default policy keeps the blank between two encoded words that RFC 2047 drops.
    if (wordCut)
        QCOMPARE(QString(read.fromName).remove(QLatin1Char(' ')),
                 QString(name).remove(QLatin1Char(' ')));
    else
        QCOMPARE(read.fromName.simplified(), name);
    QCOMPARE(read.fromAddress, u"alerts@example.org"_s);
    QVERIFY2(read.defects.isEmpty(), qPrintable(read.defects.join(u", "_s)));
    QVERIFY(read.longestLine <= 998);
    QVERIFY2(read.longestEncodedLine <= 76, qPrintable(QString::number(read.longestEncodedLine)));
    if (asToday)
        QVERIFY(wire.contains("\r\nFrom: " + sender.toUtf8() + "\r\n"));
    else
        QCOMPARE(read.fromWords.simplified(), name + u" <alerts@example.org>"_s);
    // The identity still names the sender's domain.
    static const QRegularExpression id(u"Message-ID: <\\d{22}@example\\.org>\r\n"_s);
    QVERIFY2(id.match(QString::fromLatin1(wire)).hasMatch(), wire.constData());
}

QTEST_GUILESS_MAIN(Test_mailheaders)
#include "tst_mailheaders.moc"
