#include "checks/ResponseSearch.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using Outcome = ResponseSearch::Outcome;

Q_DECLARE_METATYPE(ResponseSearch::Outcome)

class Test_responsesearch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void textCutAnywhereIsFound_data();
    void textCutAnywhereIsFound();
    void plainSearchKeepsOnlyTheOverlap();
    void windowStaysWithinTheCeiling();
    void outcomes_data();
    void outcomes();
    void foundStaysFound();
};

void Test_responsesearch::cleanup()
{
    ResponseSearch::setWindowCeilingForTests(0);
}

void Test_responsesearch::textCutAnywhereIsFound_data()
{
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<bool>("regularExpression");

    QTest::newRow("plain") << "Status: READY" << false;
    QTest::newRow("plain, not ASCII") << u"Grüße"_s << false;
    QTest::newRow("regular expression") << "Status: \\w+Y" << true;
}

void Test_responsesearch::textCutAnywhereIsFound()
{
    QFETCH(QString, searchText);
    QFETCH(bool, regularExpression);
    const QByteArray answer = "220 hello\r\nStatus: READY\r\n" + u"Grüße"_s.toUtf8() + "\r\n";

    // Every cut into two pieces, and the answer one byte at a time.
    for (qsizetype cut = 0; cut <= answer.size(); ++cut) {
        ResponseSearch search(searchText, regularExpression);
        search.feed(answer.first(cut));
        QCOMPARE(search.feed(answer.sliced(cut)), Outcome::Found);
    }
    ResponseSearch search(searchText, regularExpression);
    for (const char byte : answer)
        search.feed(QByteArrayView(&byte, 1));
    QCOMPARE(search.outcome(), Outcome::Found);
}

void Test_responsesearch::plainSearchKeepsOnlyTheOverlap()
{
    ResponseSearch search(u"NEEDLE"_s, false);
    const QByteArray piece(64 * 1024, 'x');
    for (int i = 0; i < 64; ++i) {
        QCOMPARE(search.feed(piece), Outcome::NotFound);
        QVERIFY(search.keptBytes() <= 5);
    }
    search.feed("NEE");
    QCOMPARE(search.feed("DLE"), Outcome::Found);
}

void Test_responsesearch::windowStaysWithinTheCeiling()
{
    constexpr qsizetype ceiling = 256;
    constexpr qsizetype piece = 40;
    ResponseSearch::setWindowCeilingForTests(ceiling);
    ResponseSearch search(u"END-\\d{3}"_s, true);

    // Far more than the ceiling streams through, with characters of two bytes cut anywhere.
    const QByteArray filler = u"ö-"_s.toUtf8().repeated(5000);
    for (qsizetype at = 0; at < filler.size(); at += piece) {
        QCOMPARE(search.feed(filler.mid(at, piece)), Outcome::NotFound);
        QVERIFY2(search.keptBytes() <= ceiling + piece,
                 qPrintable(QString::number(search.keptBytes())));
    }
    // A match within the newer half of the window is still found, also across pieces.
    search.feed("END-");
    QCOMPARE(search.feed("042"), Outcome::Found);
}

void Test_responsesearch::outcomes_data()
{
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<bool>("regularExpression");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("case matters") << "OK" << false << QByteArray("ok") << Outcome::NotFound;
    QTest::newRow("plain dot is a dot") << "a.c" << false << QByteArray("abc") << Outcome::NotFound;
    QTest::newRow("plain dollar is literal")
        << "$5" << false << QByteArray("pay $5 now") << Outcome::Found;
    QTest::newRow("invalid pattern") << "[" << true << QByteArray("[") << Outcome::InvalidPattern;
    QTest::newRow("plain text, empty answer") << "OK" << false << QByteArray() << Outcome::NotFound;
    QTest::newRow("empty match, empty answer") << "x*" << true << QByteArray() << Outcome::Found;
    QTest::newRow("invalid pattern, empty answer")
        << "(" << true << QByteArray() << Outcome::InvalidPattern;
    QTest::newRow("bytes that are not UTF-8")
        << "OK" << true << QByteArray("\xff\xfeOK") << Outcome::Found;
}

void Test_responsesearch::outcomes()
{
    QFETCH(QString, searchText);
    QFETCH(bool, regularExpression);
    QFETCH(QByteArray, answer);
    QFETCH(Outcome, outcome);

    ResponseSearch search(searchText, regularExpression);
    if (!answer.isEmpty())
        search.feed(answer);
    QCOMPARE(search.outcome(), outcome);
}

void Test_responsesearch::foundStaysFound()
{
    ResponseSearch search(u"OK"_s, false);
    QCOMPARE(search.feed("OK"), Outcome::Found);
    QCOMPARE(search.feed(QByteArray(1024, 'x')), Outcome::Found);
    QCOMPARE(search.keptBytes(), 0);
}

QTEST_GUILESS_MAIN(Test_responsesearch)
#include "tst_responsesearch.moc"
