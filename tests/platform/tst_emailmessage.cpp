/*
 * Checks the bytes that an EmailMessage writes for sending, and the addresses and faults it
 * reports for the envelope. Most cases are table driven: a slot ending in _data fills rows, and Qt
 * Test runs the slot of the same name once per row, which builds a fresh message, so no state
 * passes between rows. Wire texts are cut at the first blank line into header lines and body, and
 * the parts are compared byte for byte with what the row expects. Address cases go from extracting
 * the bare address, through the fault text for an unusable one, to the copy prepared for a server
 * with or without SMTPUTF8.
 */
#include "platform/DisplayText.h"
#include "platform/EmailMessage.h"

#include <QTimeZone>
#include <QtTest>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// The date is fixed so that the Date header can be compared literally. The offset of 3600 seconds
// must come out as "+0100", and the small numbers show the padding: the day stays "2" while the
// time becomes "09:05:07".
const QDateTime kDate(QDate(2026, 3, 2), QTime(9, 5, 7), QTimeZone(3600));

// The header lines of a wire text, up to the blank line.
QList<QByteArray> headerLines(const QByteArray& wire)
{
    // The cut falls before the CR LF that ends the last header, and the split takes away only the
    // LF. So the lines keep a trailing CR except the last one, and expected values must be written
    // the same way.
    return wire.left(wire.indexOf("\r\n\r\n")).split('\n');
}

QByteArray bodyOf(const QByteArray& wire)
{
    // The 4 skips the two CR LF pairs that end the headers. What follows still has its leading
    // dots doubled, since nothing here undoes that.
    return wire.mid(wire.indexOf("\r\n\r\n") + 4);
}

// Gives the value of the first header line with this name in exactly this spelling, or an empty
// array if there is none.
QByteArray transferEncoding(const QByteArray& wire)
{
    for (const QByteArray& line : headerLines(wire)) {
        // The name with its colon and blank is 27 characters long. Trimming takes off the CR,
        // which is there unless this is the last header.
        if (line.startsWith("Content-Transfer-Encoding: "))
            return line.mid(27).trimmed();
    }
    return {};
}

// Quoted-printable lines of `count` octets "x", 75 and a soft break each, then the rest.
QByteArray softLines(qsizetype count)
{
    QByteArray out;
    // The comparison is strict so that a rest of exactly 75 stays on the last line without a soft
    // break. For 999 octets the loop writes 13 broken lines (975 octets) and leaves 24. With its
    // "=", a broken line has 76 characters, the most quoted-printable allows.
    for (; count > 75; count -= 75)
        out += QByteArray(75, 'x') + "=\r\n";
    return out + QByteArray(count, 'x');
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs them by name, so a slot and
// its _data partner must be renamed together. The slots without a partner run once.
class Test_emailmessage : public QObject
{
    Q_OBJECT

private slots:
    void headersInOrder();
    void callersContentHeadersReplaceTheDefaults();
    void headerValuesStayOneLine();
    void body_data();
    void body();
    void headerLinesFolded_data();
    void headerLinesFolded();
    void envelope_data();
    void envelope();
    void unusableAddress_data();
    void unusableAddress();
    void preparedFor_data();
    void preparedFor();
};

// Pins the complete header block, so adding, dropping or moving a header in wireText() fails here.
// Headers appended by the caller come after MIME-Version in the order they were added, and before
// the default content headers.
void Test_emailmessage::headersInOrder()
{
    EmailMessage mail;
    mail.setFromAddress(u"Monitor <monitor@example.org>"_s);
    mail.addRecipient(u"ops@example.org"_s);
    // An entry of blanks alone must leave no trace in the To header, not even a stray comma.
    mail.addRecipient(u" "_s);
    mail.addRecipient(u"second@example.org"_s);
    mail.appendHeader(u"Message-ID"_s, u"<1@example.org>"_s);
    mail.appendHeader(u"X-Mailer"_s, u"Test"_s);
    // The subject already holds an encoded word. It is plain ASCII and must go out unchanged, not
    // be encoded a second time.
    mail.setSubject(u"Gr=?UTF-8?B?w7Y=?=e"_s);
    mail.setBodyPlainText(u"Hello"_s);

    const QByteArray wire = mail.wireText(kDate);
    QCOMPARE(headerLines(wire), (QList<QByteArray>{
                                    "Date: Mon, 2 Mar 2026 09:05:07 +0100\r",
                                    "From: Monitor <monitor@example.org>\r",
                                    "To: ops@example.org, second@example.org\r",
                                    "Subject: Gr=?UTF-8?B?w7Y=?=e\r",
                                    "MIME-Version: 1.0\r",
                                    "Message-ID: <1@example.org>\r",
                                    "X-Mailer: Test\r",
                                    "Content-Type: text/plain; charset=UTF-8\r",
                                    "Content-Transfer-Encoding: 8bit",
                                }));
    // The text was set without a line end, and the wire text closes its last line with CR LF.
    QCOMPARE(bodyOf(wire), QByteArray("Hello\r\n"));
}

// A content header set by the caller must suppress the default of the same name, or the message
// would carry it twice with values that disagree.
void Test_emailmessage::callersContentHeadersReplaceTheDefaults()
{
    EmailMessage mail;
    // The lower-case name shows that the match with the default ignores case, while the header is
    // written in the spelling given.
    mail.appendHeader(u"content-type"_s, u"text/plain; charset=ISO-8859-1"_s);
    mail.appendHeader(u"Content-Transfer-Encoding"_s, u"quoted-printable"_s);
    const QList<QByteArray> lines = headerLines(mail.wireText(kDate));
    // Leaving out the first letter counts both "content-" and "Content-". Two matching lines mean
    // that neither default was added beside the caller's.
    QCOMPARE(std::count_if(lines.begin(), lines.end(),
                           [](const QByteArray& line) { return line.contains("ontent-"); }),
             2);
    QVERIFY(lines.contains("content-type: text/plain; charset=ISO-8859-1\r"));
    QVERIFY(lines.contains("Content-Transfer-Encoding: quoted-printable"));
}

// A line end inside a value must not start a new header or the body. Each CR, LF, tab or other
// control character turns into one blank, so CR LF leaves two blanks and the subject's CR LF CR LF
// leaves four.
void Test_emailmessage::headerValuesStayOneLine()
{
    EmailMessage mail;
    mail.setFromAddress(u"a@example.org\r\nBcc: victim@example.org"_s);
    mail.addRecipient(u"b@example.org\nX-Evil: 1"_s);
    mail.setSubject(u"Hi\r\n\r\nInjected body\tand\x01"_s);
    mail.appendHeader(u"X-Note"_s, u"one\rtwo"_s);

    const QList<QByteArray> lines = headerLines(mail.wireText(kDate));
    QVERIFY(lines.contains("From: a@example.org  Bcc: victim@example.org\r"));
    QVERIFY(lines.contains("To: b@example.org X-Evil: 1\r"));
    QVERIFY(lines.contains("Subject: Hi    Injected body and \r"));
    QVERIFY(lines.contains("X-Note: one two\r"));
    // Date, From, To, Subject, MIME-Version, X-Note and the two content headers make 8. A larger
    // number would mean that a value had broken out into a line of its own.
    QCOMPARE(lines.size(), 8);
}

// The wire column holds the body as SMTP transfers it, with leading dots already doubled but
// without the final line holding a single dot.
void Test_emailmessage::body_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("encoding");

    // An empty text yields no octets at all, so the closing CR LF is added only where there is
    // text.
    QTest::newRow("empty") << QString() << QByteArray() << QByteArray("8bit");
    // LF, CR LF and a lone CR each count as one line end, and the last line gets the one it lacks.
    QTest::newRow("line ends made CR LF")
        << u"one\ntwo\r\nthree\rfour"_s << QByteArray("one\r\ntwo\r\nthree\r\nfour\r\n")
        << QByteArray("8bit");
    // Only a dot at the start of a line is doubled, because the receiving server removes one
    // there. The dot that ends "end." stays single.
    QTest::newRow("a leading dot doubled")
        << u".hidden\n..two\nend."_s << QByteArray("..hidden\r\n...two\r\nend.\r\n")
        << QByteArray("8bit");
    // A line holding a single dot ends the message in SMTP, so without doubling the text would
    // stop after "a".
    QTest::newRow("a lone dot line")
        << u"a\n.\nb"_s << QByteArray("a\r\n..\r\nb\r\n") << QByteArray("8bit");
    // The literal is split after \x9f because the "e" that follows is a hex digit and would be
    // read as part of the escape.
    QTest::newRow("UTF-8") << u"Größe €"_s
                           << QByteArray("Gr\xc3\xb6\xc3\x9f"
                                         "e \xe2\x82\xac\r\n")
                           << QByteArray("8bit");
    // The limit of 998 octets to a line does not count the CR LF, so this is the longest line that
    // may still go as 8bit.
    QTest::newRow("998 octets fit")
        << QString(998, QLatin1Char('x')) << QByteArray(998, 'x') + "\r\n"
        << QByteArray("8bit");
    // What 8bit cannot carry goes quoted-printable: lines of at most 76 characters that
    // decode to the text's own.
    QTest::newRow("999 octets") << QString(999, QLatin1Char('x')) << softLines(999) + "\r\n"
                                << QByteArray("quoted-printable");
    // The text has 998 octets, but the doubled dot makes 999, which is too long for 8bit. Encoding
    // comes first and doubling after it: the first line is broken at 75 octets with one dot, and
    // the second dot then comes on top. In the expected value mid(1) drops one "x" to make room
    // for the dot of the text.
    QTest::newRow("998 octets and the doubled dot")
        << u"."_s + QString(997, QLatin1Char('x')) << ".." + softLines(997 + 1).mid(1) + "\r\n"
        << QByteArray("quoted-printable");
    // The NUL is what forces quoted-printable here. Blanks and tabs are encoded only at the end of
    // a line, where they could be lost in transit, so the blanks around "=" stay as they are. The
    // _s literal keeps the NUL, where a plain C string would end at it.
    QTest::newRow("NUL, non-ASCII, blanks at the ends, '='")
        << u"a\0b\n\u00e9 = x \nend\t"_s << QByteArray("a=00b\r\n=C3=A9 =3D x=20\r\nend=09\r\n")
        << QByteArray("quoted-printable");
    // The dot stands in the middle of the text's line and comes to the start of a wire line only
    // through the soft break. So doubling has to look at the encoded lines, not at the text. The
    // NUL at the end is there to force the encoding.
    QTest::newRow("a dot after a soft break doubled")
        << QString(75, QLatin1Char('x')) + u".y\0"_s << QByteArray(75, 'x') + "=\r\n..y=00\r\n"
        << QByteArray("quoted-printable");
    // After 74 characters one place is left before the soft break, and "=C3" needs three. The
    // break must come before it, since an escape cut in two could not be decoded.
    QTest::newRow("an encoded octet kept whole") << QString(74, QLatin1Char('x')) + u"\u00e9\0"_s
                                                 << QByteArray(74, 'x') + "=\r\n=C3=A9=00\r\n"
                                                 << QByteArray("quoted-printable");
}

void Test_emailmessage::body()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, encoding);
    EmailMessage mail;
    mail.setBodyPlainText(text);
    const QByteArray sent = mail.wireText(kDate);
    QCOMPARE(bodyOf(sent), wire);
    QCOMPARE(transferEncoding(sent), encoding);
    // A caller's 8bit is the same promise: what it cannot carry goes quoted-printable as well.
    EmailMessage declared;
    // The row expects the same encoding as without the header, so for a text that 8bit cannot
    // carry, the header line itself must change along with the body.
    declared.appendHeader(u"Content-Transfer-Encoding"_s, u"8bit"_s);
    declared.setBodyPlainText(text);
    QCOMPARE(transferEncoding(declared.wireText(kDate)), encoding);
    QCOMPARE(bodyOf(declared.wireText(kDate)), wire);
}

// Every header line under 998 octets, and under 78 where a blank allows it; unfolded it is the
// value as given.
void Test_emailmessage::headerLinesFolded_data()
{
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QString>("subject");
    // Holds the physical lines of the To and Subject headers, without their CR. A continuation
    // line keeps the blank it starts with.
    QTest::addColumn<QList<QByteArray>>("lines");

    QTest::newRow("short lines stay")
        << QStringList{u"a@example.org"_s} << u"Server down"_s
        << QList<QByteArray>{"To: a@example.org", "Subject: Server down"};
    // The first line has 72 characters including its closing blank, and " ERRORS" would bring it
    // to 79. The fold falls between the two blanks, so one stays at the end and the other starts
    // the next line, and unfolding gives both back.
    QTest::newRow("a long subject at its blanks")
        << QStringList{u"a@example.org"_s}
        << u"Monitoring status of the web server in the second data centre:  ERRORS after 3 "
           "checks"_s
        << QList<QByteArray>{
               "To: a@example.org",
               "Subject: Monitoring status of the web server in the second data centre: ",
               " ERRORS after 3 checks"};
    // Three addresses to a line, the first line with the header's name.
    QStringList many;
    QList<QByteArray> to;
    // Forty addresses make 14 lines, the last with a single address. An address with its blank and
    // comma takes 25 characters, so "To:" and three of them fill exactly 78, which must still fit.
    for (int i = 0; i < 40; ++i) {
        // The number is padded to two digits so that all addresses are equally long. Without that,
        // the first ones would be shorter and the count of three to a line might not hold.
        many.append(u"recipient%1@example.org"_s.arg(i, 2, 10, QLatin1Char('0')));
        if (i % 3 == 0)
            to.append(i == 0 ? "To:" : "");
        // The comma stays at the end of its line and the blank opens the next one, because a fold
        // is made before a blank.
        to.last() += " " + many.last().toLatin1() + (i < 39 ? "," : "");
    }
    QTest::newRow("many recipients after their commas")
        << many << u"s"_s << to + QList<QByteArray>{"Subject: s"};
    const QString word(120, QLatin1Char('w'));
    // No blank offers a place to break the 120 letters, so they stand alone on a line over 78 but
    // well under 998. The text before and after them moves to lines of its own.
    QTest::newRow("a word longer than 78 keeps its line")
        << QStringList{u"a@example.org"_s} << u"x "_s + word + u" y"_s
        << QList<QByteArray>{"To: a@example.org", "Subject: x", " " + word.toLatin1(), " y"};
    // A line that holds an encoded word has at most 76 characters (RFC 2047).
    const QByteArray encoded = "=?UTF-8?B?" + QByteArray(39, 'x').toBase64() + "?=";
    // The encoded word has 64 characters: 52 of Base64 for 39 octets and 12 around them. With
    // "Subject: " that makes 73, and " abcd" would bring it to 78, which an ordinary line may have
    // but one with an encoded word may not. So "abcd" goes to the next line.
    QTest::newRow("a line with an encoded word within 76")
        << QStringList{u"a@example.org"_s} << QString::fromLatin1(encoded + " abcd " + encoded)
        << QList<QByteArray>{"To: a@example.org", "Subject: " + encoded, " abcd " + encoded};
}

void Test_emailmessage::headerLinesFolded()
{
    QFETCH(QStringList, recipients);
    QFETCH(QString, subject);
    QFETCH(QList<QByteArray>, lines);
    EmailMessage mail;
    for (const QString& recipient : recipients)
        mail.addRecipient(recipient);
    mail.setSubject(subject);
    QList<QByteArray> shown;
    bool inside = false;
    // Collects the To and Subject headers with their continuation lines. A line starting with a
    // blank belongs to the header above it and leaves the flag alone; a line starting another
    // header clears it.
    for (const QByteArray& line : headerLines(mail.wireText(kDate))) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        if (text.startsWith("To: ") || text.startsWith("Subject: "))
            inside = true;
        else if (!text.startsWith(' '))
            inside = false;
        if (inside)
            shown.append(text);
    }
    QCOMPARE(shown, lines);
}

void Test_emailmessage::envelope_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("envelope");

    QTest::newRow("bare") << u"a@example.org"_s << u"a@example.org"_s;
    QTest::newRow("blanks") << u"  a@example.org \t"_s << u"a@example.org"_s;
    QTest::newRow("display name") << u"Ann Example <a@example.org>"_s << u"a@example.org"_s;
    QTest::newRow("brackets with blanks") << u"< a@example.org >"_s << u"a@example.org"_s;
    QTest::newRow("empty") << QString() << QString();
}

void Test_emailmessage::envelope()
{
    QFETCH(QString, address);
    QFETCH(QString, envelope);
    // The function is static and turns one typed address into its bare form. Below, the same row
    // goes through a message, as sender and as recipient.
    QCOMPARE(EmailMessage::envelopeAddress(address), envelope);

    EmailMessage mail;
    mail.setFromAddress(address);
    mail.addRecipient(address);
    // A second recipient shows that the order is kept, and that an empty entry is dropped rather
    // than handed on as an empty address.
    mail.addRecipient(u"x@example.org"_s);
    QCOMPARE(mail.envelopeSender(), envelope);
    const QStringList expected = envelope.isEmpty() ? QStringList{u"x@example.org"_s}
                                                    : QStringList{envelope, u"x@example.org"_s};
    QCOMPARE(mail.envelopeRecipients(), expected);
}

// An address that could carry a command or a second address into the envelope is no address:
// the message says which one and why, with what hides in it shown by its number. Blanks around
// an entry are its list's separators; the sender alone may be written with a display name and
// the address in angle brackets.
void Test_emailmessage::unusableAddress_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("recipient");
    // The full text that unusableAddress() must return. An empty one means that the message can
    // go.
    QTest::addColumn<QString>("fault");

    const QString good = u"a@example.org"_s;
    QTest::newRow("usable") << u"Ann Example <a@example.org>"_s << u" b@example.org"_s << QString();
    // A missing sender is no fault here either: both addresses are empty and the result is still
    // empty.
    QTest::newRow("empty entries are no addresses") << QString() << u" "_s << QString();
    QTest::newRow("recipient with \"<\"")
        << good << u"ops@example.org<rcpt@evil.example"_s
        << u"The recipient address \"ops@example.org<rcpt@evil.example\" cannot be used: it "
           "holds \"<\"."_s;
    // The blank comes before the bracket, yet the bracket is reported, so the reason named is not
    // simply the first odd character. Only a sender may be written in this form.
    QTest::newRow("recipient in angle brackets")
        << good << u"Ops <ops@example.org>"_s
        << u"The recipient address \"Ops <ops@example.org>\" cannot be used: it holds \"<\"."_s;
    QTest::newRow("recipient with \">\" and a parameter")
        << good << u"x@y> NOTIFY=NEVER"_s
        << u"The recipient address \"x@y> NOTIFY=NEVER\" cannot be used: it holds \">\"."_s;
    QTest::newRow("recipient with a line end")
        << good << u"ops@example.org\r\nRCPT TO:<rcpt@evil.example>"_s
        << u"The recipient address \"ops@example.org[U+000D][U+000A]RCPT TO:<rcpt@evil.example>\" "
           "cannot be used: it holds a line end."_s;
    QTest::newRow("recipient with a blank")
        << good << u"ops @example.org"_s
        << u"The recipient address \"ops @example.org\" cannot be used: it holds a blank."_s;
    QTest::newRow("recipient with a control character")
        << good << u"ops\x1b@example.org"_s
        << u"The recipient address \"ops[U+001B]@example.org\" cannot be used: it holds a control "
           "character."_s;
    QTest::newRow("sender with blanks")
        << u"a b@example.org"_s << good
        << u"The sender address \"a b@example.org\" cannot be used: it holds a blank."_s;
    // Without an opening bracket there is no display name to set aside, so the whole text is
    // judged as the address.
    QTest::newRow("sender with \">\" only")
        << u"a@example.org> X"_s << good
        << u"The sender address \"a@example.org> X\" cannot be used: it holds \">\"."_s;
    // The blank after "Ann" is allowed, as the first row shows. The one reported stands between
    // the brackets.
    QTest::newRow("sender, a blank inside the brackets")
        << u"Ann <a b@example.org>"_s << good
        << u"The sender address \"Ann <a b@example.org>\" cannot be used: it holds a blank."_s;
    // The display name is not wholly exempt: a line end in it makes the sender unusable although
    // the address in the brackets is well formed.
    QTest::newRow("sender, a line end in the display name")
        << u"Ann\nBcc: x <a@example.org>"_s << good
        << u"The sender address \"Ann[U+000A]Bcc: x <a@example.org>\" cannot be used: it holds a "
           "line end."_s;
    // 242 letters and the 12 characters of "@example.org" make 254 octets, the longest address
    // accepted.
    const QString longest = QString(242, QLatin1Char('l')) + u"@example.org"_s;
    QTest::newRow("254 octets") << longest << longest << QString();
    // The envelope holds the address alone: a sender's long name is no reason to refuse it.
    QTest::newRow("sender with a name of 300 characters")
        << QString(300, QLatin1Char('n')) + u" <"_s + longest + u">"_s << good << QString();
    QTest::newRow("sender with a non-ASCII name")
        << u"J\u00f6rg M\u00fcller <joerg@example.org>"_s << good << QString();
    // A domain without a valid form is known before any server is asked.
    QTest::newRow("sender whose domain has no valid form")
        << u"J\u00f6rg <j@-b\u00fccher.test>"_s << good
        << u"The sender address \"J\u00f6rg <j@-b\u00fccher.test>\" cannot be used: its domain "
           "\"-b\u00fccher.test\" is not a valid internationalized domain name: a label begins or "
           "ends with \"-\"."_s;
    QTest::newRow("recipient whose domain has an empty label")
        << good << u"e@b\u00fccher..test"_s
        << u"The recipient address \"e@b\u00fccher..test\" cannot be used: its domain "
           "\"b\u00fccher..test\" is not a valid internationalized domain name: a label is "
           "empty."_s;
    // What shows no ink, or looks like a blank, is shown by its number.
    QTest::newRow("recipient with a trailing no-break space")
        << good << u"ops@example.org\u00a0"_s
        << u"The recipient address \"ops@example.org[U+00A0]\" cannot be used: it holds a "
           "blank."_s;
    // The message shows the long address shortened, so the expected text is built with the same
    // helper and the same limit of 100.
    QTest::newRow("255 octets") << good << longest + u"x"_s
                                << u"The recipient address \""_s +
                                       DisplayText::shortened(longest + u"x"_s, 100) +
                                       u"\" cannot be used: it is longer than 254 octets."_s;
}

void Test_emailmessage::unusableAddress()
{
    QFETCH(QString, sender);
    QFETCH(QString, recipient);
    QFETCH(QString, fault);
    EmailMessage mail;
    mail.setFromAddress(sender);
    mail.addRecipient(recipient);
    QCOMPARE(mail.unusableAddress(), fault);
    // One recipient that can be used is enough: the message goes, the other left out.
    if (!fault.startsWith(u"The sender"_s)) {
        mail.addRecipient(u"first@example.org"_s);
        QCOMPARE(mail.unusableAddress(), QString());
    }
}

// What goes to a server with SMTPUTF8 on offer and to one without: addresses as typed, or the
// domain in its ASCII form; a part before "@" that is not ASCII has none, and its recipient is
// left out (the sender: the message cannot go).
void Test_emailmessage::preparedFor_data()
{
    QTest::addColumn<bool>("smtpUtf8");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QString>("envelopeSender");
    QTest::addColumn<QStringList>("envelopeRecipients");
    // Tells whether the prepared message needs SMTPUTF8, which is not the same as the server
    // offering it in the first column.
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("senderFault");
    // Entries are written as address, "|" and reason, so that a plain list of strings can be
    // compared.
    QTest::addColumn<QStringList>("leftOut");

    const QString sender = u"Ann <a@example.org>"_s;
    const QStringList three = {u"ok@example.org"_s, u" j\u00f6rg@example.org"_s,
                               u"idn@b\u00fccher.test"_s};
    // The %1 takes the characters that are not ASCII; invisible ones are shown by number, as
    // "[U+200B]".
    const QString notAscii = u"its part before \"@\" holds \"%1\", which is not ASCII, and the "
                             "mail server does not offer SMTPUTF8"_s;
    QTest::newRow("SMTPUTF8: as typed")
        << true << sender << three << u"a@example.org"_s
        << QStringList{u"ok@example.org"_s, u"j\u00f6rg@example.org"_s, u"idn@b\u00fccher.test"_s}
        << true << QString() << QStringList();
    QTest::newRow("no SMTPUTF8: the domain in ASCII, the local part left out")
        << false << sender << three << u"a@example.org"_s
        << QStringList{u"ok@example.org"_s, u"idn@xn--bcher-kva.test"_s} << false << QString()
        << QStringList{u"j\u00f6rg@example.org|"_s + notAscii.arg(u"\u00f6"_s)};
    QTest::newRow("ASCII asks nothing")
        << true << sender << QStringList{u"ok@example.org"_s} << u"a@example.org"_s
        << QStringList{u"ok@example.org"_s} << false << QString() << QStringList();
    // The soft hyphen belongs to the domain and vanishes when that is mapped, so the recipient
    // stays. In the next row the invisible character stands before "@", where nothing is mapped,
    // and the recipient is left out.
    QTest::newRow("a soft hyphen after the domain")
        << false << sender << QStringList{u"ops@d.test\u00ad"_s} << u"a@example.org"_s
        << QStringList{u"ops@d.test"_s} << false << QString() << QStringList();
    QTest::newRow("a zero-width space before \"@\"")
        << false << sender << QStringList{u"ok@example.org"_s, u"ops\u200b@example.org"_s}
        << u"a@example.org"_s << QStringList{u"ok@example.org"_s} << false << QString()
        << QStringList{u"ops\u200b@example.org|"_s + notAscii.arg(u"[U+200B]"_s)};
    QTest::newRow("a blank: left out for its form")
        << true << sender << QStringList{u"ok@example.org"_s, u"o k@example.org"_s}
        << u"a@example.org"_s << QStringList{u"ok@example.org"_s} << false << QString()
        << QStringList{u"o k@example.org|it holds a blank"_s};
    QTest::newRow("a sender's domain")
        << false << u"J\u00f6rg <j@b\u00fccher.test>"_s << QStringList{u"ok@example.org"_s}
        << u"j@xn--bcher-kva.test"_s << QStringList{u"ok@example.org"_s} << false << QString()
        << QStringList();
    // The sender's fault does not stop the recipients from being prepared. The empty envelope
    // sender in this row is not compared, because preparedFor() skips it when there is a fault.
    QTest::newRow("a sender's local part")
        << false << u"J\u00f6rg <j\u00f6rg@example.org>"_s << QStringList{u"ok@example.org"_s}
        << QString() << QStringList{u"ok@example.org"_s} << false << notAscii.arg(u"\u00f6"_s)
        << QStringList();
    QTest::newRow("a sender's local part with SMTPUTF8")
        << true << u"J\u00f6rg <j\u00f6rg@example.org>"_s << QStringList{u"ok@example.org"_s}
        << u"j\u00f6rg@example.org"_s << QStringList{u"ok@example.org"_s} << true << QString()
        << QStringList();
    // A domain that is not ASCII is looked up as IDNA 2008 has it (UTS #46): its letters' case and
    // a soft hyphen are mapped alike with SMTPUTF8 and without, and one that has no valid form
    // is left out on both paths.
    const QString invalid = u"its domain \"%1\" is not a valid internationalized domain name: %2"_s;
    const QString empty = u"a label is empty"_s;
    // The domain, why, and what tells rows of one reason apart.
    const QList<std::tuple<QString, QString, const char*>> noForm{
        {u"-b\u00fccher.test"_s, u"a label begins or ends with \"-\""_s, ""},
        {u"a\u200db.test"_s, u"it holds a joiner (U+200C or U+200D) where none may stand"_s, ""},
        {u"\u05e9\u05dc\u05d5\u05ddabc.test"_s,
         u"it mixes right-to-left and left-to-right writing as a domain name may not"_s, ""},
        {QString(60, QLatin1Char('a')) + u"\u00fc.test"_s,
         u"a label is longer than 63 octets in its ASCII form"_s, ""},
        {u"\U0001F600.test"_s, u"it holds a character that domain names do not allow"_s, ""},
        // An empty label, as typed or once mapped, reaches nobody either.
        {u"b\u00fccher..test"_s, empty, " (two dots)"},
        {u"b\u00fccher.test."_s, empty, " (a dot at the end)"},
        {u"b\u00fccher\u3002\u3002test"_s, empty, " (two ideographic full stops)"},
        {u"x.\u00ad.b\u00fccher.test"_s, u"nothing is left of a label once mapped"_s, ""}};
    for (const bool utf8 : {false, true}) {
        const QStringList mapped =
            utf8 ? QStringList{u"up@b\u00fccher.test"_s, u"shy@b\u00fccher.test"_s}
                 : QStringList{u"up@xn--bcher-kva.test"_s, u"shy@xn--bcher-kva.test"_s};
        // With SMTPUTF8 the mapped domain keeps its letters and the extension is needed; without
        // it the same domain is ASCII and it is not. That is why the expected flag equals the
        // offer here.
        QTest::addRow("a domain's case and soft hyphen, SMTPUTF8 %s", utf8 ? "offered" : "not")
            << utf8 << sender
            << QStringList{u"up@B\u00dcCHER.test"_s, u"shy@b\u00fc\u00adcher.test"_s}
            << u"a@example.org"_s << mapped << utf8 << QString() << QStringList();
        // Each recipient once: the domain compared as mapped, the part before "@" as typed. The
        // first one typed stays.
        const QString bucher = utf8 ? u"b\u00fccher.test"_s : u"xn--bcher-kva.test"_s;
        QTest::addRow("each recipient once, SMTPUTF8 %s", utf8 ? "offered" : "not")
            << utf8 << sender
            << QStringList{u"ops@B\u00dcCHER.test"_s,
                           u"a@x.test"_s,
                           u"ops@b\u00fccher.test"_s,
                           u"ops@xn--bcher-kva.test"_s,
                           u" Ops@b\u00fccher.test"_s,
                           u"a@X.Test"_s,
                           u"a@x.test "_s,
                           u"j\u00f6rg@x.test"_s,
                           u"j\u00f6rg@X.TEST"_s}
            << u"a@example.org"_s
            << (QStringList{u"ops@"_s + bucher, u"a@x.test"_s, u"Ops@"_s + bucher} +
                (utf8 ? QStringList{u"j\u00f6rg@x.test"_s} : QStringList()))
            << utf8 << QString()
            << (utf8 ? QStringList()
                     : QStringList{u"j\u00f6rg@x.test|"_s + notAscii.arg(u"\u00f6"_s)});
        for (const auto& [domain, why, which] : noForm) {
            // The reason alone would give three rows the same name, so the third field is added to
            // tell them apart.
            QTest::addRow("no valid form: %s%s, SMTPUTF8 %s", qPrintable(why), which,
                          utf8 ? "offered" : "not")
                << utf8 << sender << QStringList{u"ok@example.org"_s, u"x@"_s + domain}
                << u"a@example.org"_s << QStringList{u"ok@example.org"_s} << false << QString()
                << QStringList{u"x@"_s + domain + u"|"_s +
                               invalid.arg(DisplayText::unhidden(domain), why)};
        }
    }
}

void Test_emailmessage::preparedFor()
{
    QFETCH(bool, smtpUtf8);
    QFETCH(QString, sender);
    QFETCH(QStringList, recipients);
    QFETCH(QString, envelopeSender);
    QFETCH(QStringList, envelopeRecipients);
    QFETCH(bool, utf8);
    QFETCH(QString, senderFault);
    QFETCH(QStringList, leftOut);
    EmailMessage mail;
    mail.setFromAddress(sender);
    for (const QString& recipient : recipients)
        mail.addRecipient(recipient);
    // The result carries its own message, and the envelope and header checks below read that one,
    // not the message the addresses were typed into.
    const EmailMessage::Prepared prepared = mail.preparedFor(smtpUtf8);
    QCOMPARE(prepared.senderFault, senderFault);
    if (senderFault.isEmpty())
        QCOMPARE(prepared.message.envelopeSender(), envelopeSender);
    QCOMPARE(prepared.message.envelopeRecipients(), envelopeRecipients);
    QCOMPARE(prepared.utf8, utf8);
    QStringList left;
    for (const EmailMessage::LeftOut& recipient : prepared.leftOut)
        left.append(recipient.address + u"|"_s + recipient.why);
    QCOMPARE(left, leftOut);
    // The header names the addresses as the envelope does.
    const QByteArray wire = prepared.message.wireText(QDateTime::currentDateTimeUtc());
    // The To header is looked for as a single line, so the addresses of a row must fit unfolded
    // within 78 characters. The current time is good enough for the date, as nothing here compares
    // it.
    if (!envelopeRecipients.isEmpty())
        QVERIFY2(wire.contains("\r\nTo: " + envelopeRecipients.join(u", "_s).toUtf8() + "\r\n"),
                 wire.constData());
}

// Runs the slots with a core application and no GUI, so no display is needed. The include after it
// brings in the meta-object code, which a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(Test_emailmessage)
#include "tst_emailmessage.moc"
