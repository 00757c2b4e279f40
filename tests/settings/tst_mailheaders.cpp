#include "platform/EmailMessage.h"
#include "settings/MailHeaders.h"

#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

class Test_mailheaders : public QObject
{
    Q_OBJECT

private slots:
    void messageId_data();
    void messageId();
    void mailerNamesProductAndMaker();
    void subject_data();
    void subject();
    void identityHeadersComeFirstAndInOrder();
};

void Test_mailheaders::messageId_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("tail");

    QTest::newRow("bare address") << u"monitor@example.org"_s << u"@example.org>"_s;
    QTest::newRow("display name") << u"Monitor <monitor@example.org>"_s << u"@example.org>"_s;
    QTest::newRow("no @") << u"monitor"_s << u"monitor>"_s;
    QTest::newRow("two @") << u"a@b@example.org"_s << u"@b@example.org>"_s;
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
    QTest::newRow("two in a row") << u"Größe"_s << u"Gr=?UTF-8?B?w7Y=?==?UTF-8?B?w58=?=e"_s;
    QTest::newRow("one between letters") << u"Café"_s << u"Caf=?UTF-8?B?w6k=?="_s;
    QTest::newRow("three bytes") << u"5 €"_s << u"5 =?UTF-8?B?4oKs?="_s;
    QTest::newRow("outside the BMP") << u"a\U0001F600b"_s << u"a=?UTF-8?B?8J+YgA==?=b"_s;
    QTest::newRow("DEL stays") << u"\x7f"_s << u"\x7f"_s;
    QTest::newRow("no-break space") << u"\u00a0"_s << u"=?UTF-8?B?wqA=?="_s;
}

void Test_mailheaders::subject()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(MailHeaders::encodeSubject(text), encoded);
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

QTEST_GUILESS_MAIN(Test_mailheaders)
#include "tst_mailheaders.moc"
