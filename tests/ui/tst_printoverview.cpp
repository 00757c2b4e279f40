/*
 * Checks the printed overview of the resource list from text to PDF: the wording of a block, the
 * order of the blocks, their split into pages and the file that comes out. The wording and paging
 * tests call PrintOverview directly with made-up values and a simple line measure. The others put
 * rows into the store, let the main window load them and then read its blocks or print them. The
 * print dialog is answered by a queued lambda, which must be in place before
 * PrintResourcesOverview runs.
 */
#include "core/QuitRequest.h"
#include "platform/Clock.h"
#include "platform/NetworkState.h"
#include "platform/SqlDate.h"
#include "support/StoreFixture.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/main/PrintOverview.h"
#include "ui/main/ResourceCommands.h"
#include "ui/main/WMain.h"

#include <QFile>
#include <QPrinter>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Every line one unit high; a line longer than ten characters wraps onto further lines.
double lineHeight(const QString& text)
{
    double lines = 0;
    // Adding 9 before the whole-number division rounds up: 10 characters give 19 / 10 = 1 line, 11
    // give 20 / 10 = 2. An empty line would come out as 0 that way, so it is counted as 1 by
    // itself.
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines += line.isEmpty() ? 1 : (line.size() + 9) / 10;
    return lines;
}

QString blockOf(const QString& name)
{
    // With these values the first line reads "S (Last Check: -)", which has 17 characters and so
    // takes two units in lineHeight.
    return PrintOverview::block(u"S"_s, name, u"C"_s, u"-"_s);
}

} // namespace

class Test_printoverview : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QuitRequest::reset();
        SystemDialogs::clearSeams();
        Clock::setFixedNow(QDateTime(QDate(2025, 3, 3), QTime(10, 0)));
        NetworkState::setLinkOverride(true);
        m_store = std::make_unique<StoreFixture>();
        QVERIFY(m_store->isReady());
    }
    void cleanup()
    {
        // The quit request stands while the main window is deleted and is withdrawn again for the
        // next test. The store goes last, because the window takes its rows from it.
        QuitRequest::request();
        delete WMain::Instance();
        QuitRequest::reset();
        m_store.reset();
    }

    void blockText()
    {
        QCOMPARE(PrintOverview::header(), u"Velmoran\n\n\n"_s);
        QCOMPARE(PrintOverview::block(u"✔ Online"_s, u"● A [a]"_s, u"TCP (22) | x"_s,
                                      u"3/3/25 10:00:00 AM: OK"_s),
                 u"✔ Online (Last Check: 3/3/25 10:00:00 AM: OK)\n  ● A [a]\n  TCP (22) | x\n\n"_s);
    }

    void lastRowFirst()
    {
        for (const QString& tag : {u"a"_s, u"b"_s, u"c"_s})
            QVERIFY(m_store->addResource(
                tag, {{u"Label"_s, tag.toUpper()}, {u"StatusFlag"_s, u"TRUE"_s}}));
        WMain* window = WMain::Instance();
        window->RefreshWMainAllResources();
        const QStringList blocks = PrintOverview::blocks(*window);
        QCOMPARE(blocks.size(), 3);
        QVERIFY(blocks.at(0).contains(u"● C ["_s));
        QVERIFY(blocks.at(2).contains(u"● A ["_s));
    }

    void pagination_data()
    {
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<double>("pageHeight");
        QTest::addColumn<QStringList>("pages");

        const QString header = PrintOverview::header();
        // The header and a short block: 9 units; each further short block: 5.
        QTest::newRow("one page") << QStringList{blockOf(u"C"_s), blockOf(u"B"_s), blockOf(u"A"_s)}
                                  << 40.0
                                  << QStringList{header + blockOf(u"C"_s) + blockOf(u"B"_s) +
                                                 blockOf(u"A"_s)};
        // Header and C take 9 units, and B would make it 14, over the 13 of the page. Without the
        // header B and A take 6 + 5 = 11, so they share the second page.
        QTest::newRow("header on the first page only")
            << QStringList{blockOf(u"C"_s), blockOf(u"B"_s), blockOf(u"A"_s)} << 13.0
            << QStringList{header + blockOf(u"C"_s), blockOf(u"B"_s) + blockOf(u"A"_s)};
        QTest::newRow("whole blocks only")
            << QStringList{blockOf(u"C"_s), blockOf(u"B"_s), blockOf(u"A"_s)} << 10.0
            << QStringList{header + blockOf(u"C"_s), blockOf(u"B"_s), blockOf(u"A"_s)};
        const QString longName = QString(25, QLatin1Char('L'));
        // The name line has 27 characters and takes three units, so header and first block reach
        // 11; another 5 make 16, over 15. If the line counted as one unit, both blocks would fit
        // with 14.
        QTest::newRow("long lines take more room")
            << QStringList{blockOf(longName), blockOf(u"A"_s)} << 15.0
            << QStringList{header + blockOf(longName), blockOf(u"A"_s)};
        // Neither block fits into 3 units. Each still gets a page of its own, uncut, and no empty
        // page comes before it.
        QTest::newRow("a block taller than a page")
            << QStringList{blockOf(u"B"_s), blockOf(u"A"_s)} << 3.0
            << QStringList{header + blockOf(u"B"_s), blockOf(u"A"_s)};
        QTest::newRow("nothing") << QStringList{} << 40.0 << QStringList{};
    }

    void pagination()
    {
        QFETCH(QStringList, blocks);
        QFETCH(double, pageHeight);
        QFETCH(QStringList, pages);
        QCOMPARE(PrintOverview::paginate(blocks, &lineHeight, pageHeight), pages);
    }

    void printsAPdf()
    {
        // Enough rows, some with long labels that wrap, for more than one page.
        for (int i = 0; i < 80; ++i)
            QVERIFY(m_store->addResource(
                u"r%1"_s.arg(i), {{u"Label"_s, QString(i % 3 == 0 ? 150 : 10, QLatin1Char('x'))},
                                  {u"StatusFlag"_s, u"TRUE"_s}}));
        WMain::Instance()->RefreshWMainAllResources();
        const QString file = m_store->workspace().file(u"overview.pdf"_s);
        SystemDialogs::queuePrintAnswer([file](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            return true;
        });
        QVERIFY(GlobalFunctions::PrintResourcesOverview());
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray content = pdf.readAll();
        QVERIFY(content.startsWith("%PDF"));
        // The character after "/Page" is part of each pattern, so a "/Type /Pages" node of the
        // page tree is not counted as a page.
        const int pages =
            static_cast<int>(content.count("/Type /Page\n") + content.count("/Type /Page\r") +
                             content.count("/Type /Page "));
        QVERIFY2(pages >= 2, QByteArray::number(pages).constData());
    }

    void cancelPrintsNothing_data()
    {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("result");
        QTest::newRow("cancelled") << true << false << false;
        QTest::newRow("empty list") << false << true << true;
    }

    void cancelPrintsNothing()
    {
        QFETCH(bool, rows);
        QFETCH(bool, confirmed);
        QFETCH(bool, result);
        if (rows)
            QVERIFY(m_store->addResource(u"a"_s, {{u"StatusFlag"_s, u"TRUE"_s}}));
        WMain::Instance()->RefreshWMainAllResources();
        const QString file = m_store->workspace().file(u"overview.pdf"_s);
        int asked = 0;
        SystemDialogs::queuePrintAnswer([&](QPrinter& printer) {
            ++asked;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            return confirmed;
        });
        QCOMPARE(GlobalFunctions::PrintResourcesOverview(), result);
        // The dialog is asked once in both cases, so an empty list does not skip it. Confirming an
        // empty list counts as success, though there is nothing to print.
        QCOMPARE(asked, 1);
        // No painter was opened, so no file was written.
        QVERIFY(!QFile::exists(file));
    }

private:
    std::unique_ptr<StoreFixture> m_store;
};

QTEST_MAIN(Test_printoverview)
#include "tst_printoverview.moc"
