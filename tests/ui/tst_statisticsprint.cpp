/*
 * Checks how statistics entries are spread over printed pages, first as bare line counts and then
 * in a PDF that is really written. The page-breaking cases hand counts to
 * StatisticsPrint::pageBreaks() and compare which entry indexes land on which page. The printing
 * cases run prepare() and printEntries() on a QPrinter that writes into a temporary folder, then
 * compare the returned lines with the entries, the page height and the file.
 */
#include "ui/statistics/StatisticsPrint.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

using Pages = QList<QList<int>>;

namespace {

// Searches the raw bytes, so it needs the page objects to stand uncompressed in the PDF. The
// lookahead leaves out /Pages, the node of the page tree, which would otherwise be counted too. A
// file that can't be opened gives -1, which no number of pages can equal.
int pdfPages(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(u"/Type\\s*/Page(?!s)"_s);
    return static_cast<int>(QString::fromLatin1(in.readAll()).count(page));
}

// Entries of the given numbers of lines, each line naming its entry and place.
QStringList entriesOf(const QList<int>& lines)
{
    QStringList entries;
    for (int entry = 0; entry < lines.size(); ++entry) {
        QString text;
        for (int line = 0; line < lines.at(entry); ++line)
            text += u"entry %1 line %2\n"_s.arg(entry).arg(line);
        entries.append(text);
    }
    return entries;
}

QList<int> repeated(int count, int lines)
{
    return QList<int>(count, lines);
}

} // namespace

class Test_statisticsprint : public QObject
{
    Q_OBJECT

private slots:
    void pageBreaks_data()
    {
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<QList<int>>("entriesPerPage");
        QTest::newRow("84 one-line entries fill one page")
            << repeated(84, 1) << 100 << QList<int>{84};
        QTest::newRow("85 one-line entries fill one page")
            << repeated(85, 1) << 100 << QList<int>{85};
        QTest::newRow("86 need a second page") << repeated(86, 1) << 100 << QList<int>{85, 1};
        QTest::newRow("201 entries") << repeated(201, 1) << 100 << QList<int>{85, 85, 31};
        QTest::newRow("lines bound the page first") << repeated(100, 1) << 80 << QList<int>{80, 20};
        // Thirteen entries take 13 * 6 = 78 lines; a fourteenth would need 84 of the 80, so it
        // moves whole to the next page.
        QTest::newRow("six-line entries are not split")
            << repeated(30, 6) << 80 << QList<int>{13, 13, 4};
        // 2 + 6 + 1 = 9 lines fit into 12, but the next 6 would make 15. The second page therefore
        // starts at the fourth entry, and 6 + 6 fills it exactly.
        QTest::newRow("mixed") << QList<int>{2, 6, 1, 6, 6} << 12 << QList<int>{3, 2};
    }
    void pageBreaks()
    {
        QFETCH(QList<int>, lines);
        QFETCH(int, perPage);
        QFETCH(QList<int>, entriesPerPage);
        const Pages pages = StatisticsPrint::pageBreaks(lines, perPage);
        QList<int> sizes;
        QList<int> order;
        for (const QList<int>& page : pages) {
            sizes.append(static_cast<int>(page.size()));
            order.append(page);
            int used = 0;
            for (int entry : page)
                used += lines.at(entry);
            // Holds because no row has an entry longer than its page; that case is tested on its
            // own below.
            QVERIFY(used <= perPage);
        }
        QCOMPARE(sizes, entriesPerPage);
        QList<int> all(lines.size());
        std::iota(all.begin(), all.end(), 0);
        // Joined in page order, the indexes must be 0, 1, 2 and so on, so a lost, doubled or moved
        // entry shows here even when the page sizes are right.
        QCOMPARE(order, all);
    }

    void entryLongerThanAPageRunsOn()
    {
        // The 25 lines don't start in the 9 left on the first page. They take 10, 10 and 5 lines
        // from a fresh page on, and the last entry joins those 5, so index 1 stands on three
        // pages.
        const Pages pages = StatisticsPrint::pageBreaks({1, 25, 1}, 10);
        QCOMPARE(pages, Pages({{0}, {1}, {1}, {1, 2}}));
    }

    void printed_data()
    {
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("84 one-line") << repeated(84, 1);
        QTest::newRow("85 one-line") << repeated(85, 1);
        QTest::newRow("86 one-line") << repeated(86, 1);
        QTest::newRow("201 one-line") << repeated(201, 1);
        QTest::newRow("85 six-line") << repeated(85, 6);
        QList<int> mixed{2};
        for (int i = 0; i < 90; ++i)
            mixed.append(i % 7 == 0 ? 6 : 1);
        QTest::newRow("mixed around 85") << mixed;
    }
    void printed()
    {
        QFETCH(QList<int>, lines);
        const QStringList entries = entriesOf(lines);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(u"out.pdf"_s);
        QPrinter printer;
        StatisticsPrint::prepare(printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        const auto pages = StatisticsPrint::printEntries(printer, entries);

        QFont font(u"Courier New"_s);
        font.setPointSizeF(8);
        // Measured on the printer, so that the descent can be added to the baselines: the part of
        // the letters below the baseline must fit on the page as well.
        const double descent = QFontMetricsF(font, &printer).descent();
        QStringList printed;
        for (const auto& page : pages) {
            QVERIFY(!page.isEmpty());
            QCOMPARE(page.first().baseline, 20.0);
            int started = 0;
            for (const auto& line : page) {
                QVERIFY2(line.baseline + descent <= printer.height(),
                         qPrintable(u"%1 below %2"_s.arg(line.baseline).arg(printer.height())));
                printed.append(line.text);
                started += line.text.endsWith(u"line 0"_s) ? 1 : 0;
            }
            QVERIFY(started <= StatisticsPrint::kEntriesPerPage);
        }
        QStringList expected;
        // Each entry ends with a line break; without chopping it, split() would add an empty line
        // that is not printed.
        for (const QString& entry : entries)
            expected.append(entry.chopped(1).split(QLatin1Char('\n')));
        QCOMPARE(printed, expected);
        QCOMPARE(pdfPages(pdf), static_cast<int>(pages.size()));
    }

    void longLinesWrapAt520Points()
    {
        QTemporaryDir dir;
        QPrinter printer;
        StatisticsPrint::prepare(printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(u"wrap.pdf"_s));
        const QString words = QStringList(60, u"word"_s).join(QLatin1Char(' '));
        const auto pages = StatisticsPrint::printEntries(printer, {words + QLatin1Char('\n')});
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.first().size() > 1);
        QFont font(u"Courier New"_s);
        font.setPointSizeF(8);
        const QFontMetricsF metrics(font, &printer);
        QString joined;
        for (const auto& line : pages.first()) {
            // The space at a break stays in the line's text, so it is trimmed for the width but
            // kept for the joined text, which must give back the 299 characters without the final
            // line break.
            QVERIFY(metrics.horizontalAdvance(line.text.trimmed()) <= 520);
            joined += line.text;
        }
        QCOMPARE(joined, words);
    }
};

QTEST_MAIN(Test_statisticsprint)
#include "tst_statisticsprint.moc"
