#include "platform/EmailMessage.h"

#include <QTimeZone>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kDate(QDate(2026, 3, 2), QTime(9, 5, 7), QTimeZone(3600));

// The header lines of a wire text, up to the blank line.
QList<QByteArray> headerLines(const QByteArray& wire)
{
    return wire.left(wire.indexOf("\r\n\r\n")).split('\n');
}

QByteArray bodyOf(const QByteArray& wire)
{
    return wire.mid(wire.indexOf("\r\n\r\n") + 4);
}

} // namespace

class Test_emailmessage : public QObject
{
    Q_OBJECT

private slots:
    void headersInOrder();
    void callersContentHeadersReplaceTheDefaults();
    void headerValuesStayOneLine();
    void body_data();
    void body();
    void envelope_data();
    void envelope();
};

void Test_emailmessage::headersInOrder()
{
    EmailMessage mail;
    mail.setFromAddress(u"Monitor <monitor@example.org>"_s);
    mail.addRecipient(u"ops@example.org"_s);
    mail.addRecipient(u" "_s);
    mail.addRecipient(u"second@example.org"_s);
    mail.appendHeader(u"Message-ID"_s, u"<1@example.org>"_s);
    mail.appendHeader(u"X-Mailer"_s, u"Test"_s);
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
    QCOMPARE(bodyOf(wire), QByteArray("Hello\r\n"));
}

void Test_emailmessage::callersContentHeadersReplaceTheDefaults()
{
    EmailMessage mail;
    mail.appendHeader(u"content-type"_s, u"text/plain; charset=ISO-8859-1"_s);
    mail.appendHeader(u"Content-Transfer-Encoding"_s, u"quoted-printable"_s);
    const QList<QByteArray> lines = headerLines(mail.wireText(kDate));
    QCOMPARE(std::count_if(lines.begin(), lines.end(),
                           [](const QByteArray& line) { return line.contains("ontent-"); }),
             2);
    QVERIFY(lines.contains("content-type: text/plain; charset=ISO-8859-1\r"));
    QVERIFY(lines.contains("Content-Transfer-Encoding: quoted-printable"));
}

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
    QCOMPARE(lines.size(), 8);
}

void Test_emailmessage::body_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("line ends made CR LF")
        << u"one\ntwo\r\nthree\rfour"_s << QByteArray("one\r\ntwo\r\nthree\r\nfour\r\n");
    QTest::newRow("a leading dot doubled")
        << u".hidden\n..two\nend."_s << QByteArray("..hidden\r\n...two\r\nend.\r\n");
    QTest::newRow("a lone dot line") << u"a\n.\nb"_s << QByteArray("a\r\n..\r\nb\r\n");
    QTest::newRow("UTF-8") << u"Größe €"_s
                           << QByteArray("Gr\xc3\xb6\xc3\x9f"
                                         "e \xe2\x82\xac\r\n");
}

void Test_emailmessage::body()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    EmailMessage mail;
    mail.setBodyPlainText(text);
    QCOMPARE(bodyOf(mail.wireText(kDate)), wire);
}

void Test_emailmessage::envelope_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("envelope");

    QTest::newRow("bare") << u"a@example.org"_s << u"a@example.org"_s;
    QTest::newRow("blanks") << u"  a@example.org \t"_s << u"a@example.org"_s;
    QTest::newRow("display name") << u"Ann Example <a@example.org>"_s << u"a@example.org"_s;
    QTest::newRow("brackets with blanks") << u"< a@example.org >"_s << u"a@example.org"_s;
    QTest::newRow("open bracket only") << u"<a@example.org"_s << u"<a@example.org"_s;
    QTest::newRow("empty") << QString() << QString();
}

void Test_emailmessage::envelope()
{
    QFETCH(QString, address);
    QFETCH(QString, envelope);
    QCOMPARE(EmailMessage::envelopeAddress(address), envelope);

    EmailMessage mail;
    mail.setFromAddress(address);
    mail.addRecipient(address);
    mail.addRecipient(u"x@example.org"_s);
    QCOMPARE(mail.envelopeSender(), envelope);
    const QStringList expected = envelope.isEmpty() ? QStringList{u"x@example.org"_s}
                                                    : QStringList{envelope, u"x@example.org"_s};
    QCOMPARE(mail.envelopeRecipients(), expected);
}

QTEST_GUILESS_MAIN(Test_emailmessage)
#include "tst_emailmessage.moc"
