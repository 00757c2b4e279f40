/*
 * Tests a search that receives an answer in pieces and reports whether a text or regular
 * expression occurs in it. Bytes go in through feed(), which returns the outcome so far, and
 * outcome() gives the final one; keptBytes() lets the tests bound the memory held between pieces.
 * AsItArrives judges while pieces come in and lets a window slide along, whereas WholeAnswer holds
 * a regular expression to the answer from its start. The central demand is that the place of a cut
 * never changes the result. The window ceiling is static, so tests lower it before feeding and
 * cleanup() resets it.
 */
#include "checks/ResponseSearch.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using Outcome = ResponseSearch::Outcome;
using Judging = ResponseSearch::Judging;

// Lets an Outcome be stored in a test-data column and read back with QFETCH.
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
    void regularExpressionJudgesTheWholeAnswer_data();
    void regularExpressionJudgesTheWholeAnswer();
    void longAnswerIsJudgedFromItsStart_data();
    void longAnswerIsJudgedFromItsStart();
    void windowStartIsNoStartOfTheAnswer_data();
    void windowStartIsNoStartOfTheAnswer();
};

// Runs after each function and data row, also after a failed one, so a ceiling of 256 cannot carry
// over into tests that count on the normal size.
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
        // The answer has 35 bytes, so there are 36 cuts, the first and last with an empty piece.
        // Cut 19 divides "Status: " from "READY", and cut 29 separates the two bytes of ü, so a
        // piece cannot be decoded on its own.
        ResponseSearch search(searchText, regularExpression, Judging::AsItArrives);
        search.feed(answer.first(cut));
        QCOMPARE(search.feed(answer.sliced(cut)), Outcome::Found);
    }
    // Feeding goes on after the match is complete, so this also needs a found outcome to survive
    // the bytes that follow.
    ResponseSearch search(searchText, regularExpression, Judging::AsItArrives);
    for (const char byte : answer)
        search.feed(QByteArrayView(&byte, 1));
    QCOMPARE(search.outcome(), Outcome::Found);
}

void Test_responsesearch::plainSearchKeepsOnlyTheOverlap()
{
    // A plain text of 6 bytes can have at most 5 of them at the end of a piece without being
    // found, so 5 is all that must be kept. That holds even with WholeAnswer, while 64 × 64 KiB =
    // 4 MiB pass through.
    ResponseSearch search(u"NEEDLE"_s, false, Judging::WholeAnswer);
    const QByteArray piece(64 * 1024, 'x');
    for (int i = 0; i < 64; ++i) {
        QCOMPARE(search.feed(piece), Outcome::NotFound);
        QVERIFY(search.keptBytes() <= 5);
    }
    // The match begins in one piece and ends in the next, which works only if the kept overlap
    // includes "NEE".
    search.feed("NEE");
    QCOMPARE(search.feed("DLE"), Outcome::Found);
}

void Test_responsesearch::windowStaysWithinTheCeiling()
{
    constexpr qsizetype ceiling = 256;
    constexpr qsizetype piece = 40;
    ResponseSearch::setWindowCeilingForTests(ceiling);
    ResponseSearch search(u"END-\\d{3}"_s, true, Judging::AsItArrives);

    // Far more than the ceiling streams through, with characters of two bytes cut anywhere.
    const QByteArray filler = u"ö-"_s.toUtf8().repeated(5000);
    // The filler repeats 3 bytes, two for ö and one for the dash. As 40 = 13 × 3 + 1, the first
    // cut already falls inside an ö, and the 15000 bytes come in 375 pieces.
    for (qsizetype at = 0; at < filler.size(); at += piece) {
        QCOMPARE(search.feed(filler.mid(at, piece)), Outcome::NotFound);
        // The bound is 256 + 40 = 296: the window may go over the ceiling by the piece just added.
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
    // As a regular expression, $5 could not match here, since $ would demand a line or text end
    // before the 5.
    QTest::newRow("plain dollar is literal")
        << "$5" << false << QByteArray("pay $5 now") << Outcome::Found;
    // A pattern that does not compile has an outcome of its own, distinct from NotFound, and needs
    // no data to reach it, as the row with the empty answer shows.
    QTest::newRow("invalid pattern") << "[" << true << QByteArray("[") << Outcome::InvalidPattern;
    QTest::newRow("plain text, empty answer") << "OK" << false << QByteArray() << Outcome::NotFound;
    QTest::newRow("empty match, empty answer") << "x*" << true << QByteArray() << Outcome::Found;
    QTest::newRow("invalid pattern, empty answer")
        << "(" << true << QByteArray() << Outcome::InvalidPattern;
    // The two leading bytes must not spoil the text after them. The escape \xfe ends at the O
    // because that is no hexadecimal digit; a letter from A to F there would be read as part of
    // the escape.
    QTest::newRow("bytes that are not UTF-8")
        << "OK" << true << QByteArray("\xff\xfeOK") << Outcome::Found;
}

void Test_responsesearch::outcomes()
{
    QFETCH(QString, searchText);
    QFETCH(bool, regularExpression);
    QFETCH(QByteArray, answer);
    QFETCH(Outcome, outcome);

    ResponseSearch search(searchText, regularExpression, Judging::WholeAnswer);
    // An empty answer is not fed at all, so these rows require outcome() to judge without any call
    // of feed().
    if (!answer.isEmpty())
        search.feed(answer);
    QCOMPARE(search.outcome(), outcome);
}

void Test_responsesearch::foundStaysFound()
{
    ResponseSearch search(u"OK"_s, false, Judging::WholeAnswer);
    QCOMPARE(search.feed("OK"), Outcome::Found);
    QCOMPARE(search.feed(QByteArray(1024, 'x')), Outcome::Found);
    // Once the text is found nothing more has to be compared, so the 1024 further bytes are not
    // kept.
    QCOMPARE(search.keptBytes(), 0);
}

void Test_responsesearch::regularExpressionJudgesTheWholeAnswer_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("answer");
    // Where a cut into two pieces leaves a first piece that the pattern would judge otherwise.
    QTest::addColumn<qsizetype>("misleadingCut");
    QTest::addColumn<Outcome>("outcome");

    const QByteArray status = "<html>\nStatus: OKAY\nend\n";
    // This is 17: 7 bytes for the first line, 8 for "Status: " and 2 for "OK". The first piece
    // then ends in "Status: OK", where OK$, \bOK\b and OK(?!AY) would all match although the
    // answer goes on with AY.
    const qsizetype afterOk = status.indexOf("AY");
    QTest::newRow("$ where the first piece ends")
        << "Status: OK$" << status << afterOk << Outcome::NotFound;
    QTest::newRow("$ where the line ends")
        << "Status: OKAY$" << status << afterOk << Outcome::Found;
    QTest::newRow("negative lookahead") << "OK(?!AY)" << status << afterOk << Outcome::NotFound;
    QTest::newRow("positive lookahead") << "OK(?=AY$)" << status << afterOk << Outcome::Found;
    QTest::newRow("word boundary") << "\\bOK\\b" << status << afterOk << Outcome::NotFound;
    QTest::newRow("word boundary at a line end")
        << "\\bend\\b" << status << status.indexOf("nd\n") << Outcome::Found;
    // The cut is written as qsizetype(3) because Qt Test requires a value of the column's exact
    // type; a plain 3 would be an int.
    QTest::newRow("^ at the first line") << "^<html>$" << status << qsizetype(3) << Outcome::Found;
    // The mirror case: the second piece begins with "OK", and taken alone it would satisfy ^.
    QTest::newRow("^ only where a line starts")
        << "^OK" << status << status.indexOf("OK") << Outcome::NotFound;
    QTest::newRow("$ at the last line without its line end")
        << "^end$" << QByteArray("Status\nend") << qsizetype(8) << Outcome::Found;
    // Cut 9 leaves "Status\nen", which fits ^en$ until the last byte arrives.
    QTest::newRow("$ at a line cut short")
        << "^en$" << QByteArray("Status\nend") << qsizetype(9) << Outcome::NotFound;
    // ü takes bytes 2 and 3, so cut 4 ends the first piece right after it, with the forbidden n
    // still to come.
    QTest::newRow("lookahead after a character of two bytes")
        << u"Grü(?!n)"_s << u"Grün\n"_s.toUtf8() << qsizetype(4) << Outcome::NotFound;
}

void Test_responsesearch::regularExpressionJudgesTheWholeAnswer()
{
    QFETCH(QString, pattern);
    QFETCH(QByteArray, answer);
    QFETCH(qsizetype, misleadingCut);
    QFETCH(Outcome, outcome);
    // As the HTTP check searches: line by line.
    const QString searchText = u"(?m)"_s + pattern;

    // Each call uses a new search and asks for the outcome only after the last piece, which is the
    // moment a WholeAnswer search has everything to judge by.
    const auto judged = [&](const QList<QByteArray>& pieces) {
        ResponseSearch search(searchText, true, Judging::WholeAnswer);
        for (const QByteArray& piece : pieces)
            search.feed(piece);
        return search.outcome();
    };
    QCOMPARE(judged({answer}), outcome);
    // The loop below covers this cut too; testing it first makes the case the row was written for
    // fail under its own line.
    QCOMPARE(judged({answer.first(misleadingCut), answer.sliced(misleadingCut)}), outcome);
    for (qsizetype cut = 0; cut <= answer.size(); ++cut) {
        QVERIFY2(judged({answer.first(cut), answer.sliced(cut)}) == outcome,
                 qPrintable(u"cut at %1"_s.arg(cut)));
    }
    QList<QByteArray> bytes;
    for (const char byte : answer)
        bytes.append(QByteArray(1, byte));
    QCOMPARE(judged(bytes), outcome);
}

void Test_responsesearch::longAnswerIsJudgedFromItsStart_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Outcome>("outcome");

    // 172 + 6 + 122 bytes: the window of the latest 128 bytes began at "Status".
    const QByteArray midLine = QByteArray(172, 'x') + "Status" + QByteArray(122, 'y') + "\n";
    // The 301 bytes are fed as 300 and 1. "Status" lies at 172 to 177, inside the first 256 bytes,
    // so the x before it is still known and rules out both a line start and a word start.
    QTest::newRow("^ in the middle of a line") << "^Status" << midLine << Outcome::NotFound;
    QTest::newRow("\\b in the middle of a word") << "\\bStatus" << midLine << Outcome::NotFound;
    QTest::newRow("^ at the first line")
        << "^Status: OK$"
        << "Status: OK\n" + QByteArray(1024, 'x') << Outcome::Found;
    // The price of the ceiling: the text begins at byte 1024, beyond the 256 that may be kept from
    // the start, and is reported as not found.
    QTest::newRow("text past what is kept") << "NEEDLE" << QByteArray(1024, 'x') + "NEEDLE\n"
                                            << Outcome::NotFound;
}

void Test_responsesearch::longAnswerIsJudgedFromItsStart()
{
    QFETCH(QString, pattern);
    QFETCH(QByteArray, answer);
    QFETCH(Outcome, outcome);

    constexpr qsizetype ceiling = 256;
    ResponseSearch::setWindowCeilingForTests(ceiling);
    // In pieces of 300 bytes and one after, as the HTTP check feeds them.
    ResponseSearch search(u"(?m)"_s + pattern, true, Judging::WholeAnswer);
    for (qsizetype at = 0; at < answer.size(); at += 300) {
        search.feed(answer.mid(at, 300));
        // Stricter than in the sliding window: no extra piece is allowed, although the first piece
        // of 300 bytes is by itself larger than the ceiling.
        QVERIFY(search.keptBytes() <= ceiling);
    }
    QCOMPARE(search.outcome(), outcome);
}

void Test_responsesearch::windowStartIsNoStartOfTheAnswer_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<Outcome>("outcome");

    // All rows place "Status" at the very start of the window, where a search that saw only the
    // window would take it for the beginning of a line or word.
    QTest::newRow("^") << "^Status" << Outcome::NotFound;
    QTest::newRow("^ line by line") << "(?m)^Status" << Outcome::NotFound;
    QTest::newRow("\\b") << "\\bStatus" << Outcome::NotFound;
    // Decided by the second piece, when the window begins at "Status".
    QTest::newRow("lookbehind") << "(?<=x)Status(?=y+\\n)" << Outcome::Found;
}

void Test_responsesearch::windowStartIsNoStartOfTheAnswer()
{
    QFETCH(QString, pattern);
    QFETCH(Outcome, outcome);

    // A window of 256 bytes keeps its newer 128 once it passes them: after the first piece it
    // begins at "Status", which stands in the middle of a line.
    ResponseSearch::setWindowCeilingForTests(256);
    // After the first piece 300 - 128 = 172 bytes are gone, exactly the x characters. The
    // lookbehind row still needs the last of them, so the window alone is not enough to judge by.
    ResponseSearch search(pattern, true, Judging::AsItArrives);
    search.feed(QByteArray(172, 'x') + "Status" + QByteArray(122, 'y'));
    // The line end completes y+\n for the lookahead, so that row cannot be decided before this
    // piece.
    search.feed("\n");
    QCOMPARE(search.outcome(), outcome);
}

QTEST_GUILESS_MAIN(Test_responsesearch)
#include "tst_responsesearch.moc"
