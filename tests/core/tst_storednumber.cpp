/*
 * Pins down how number texts from stored rows are read. read() takes a largest value and a
 * default: empty text gives 0, too large a number gives the largest, and anything else that isn't
 * a plain non-negative number gives the default. The field readers are held to the same rules with
 * their own bounds and defaults. count() differs: it keeps negative numbers and reads letters as
 * 0.
 */
#include "core/StoredNumber.h"

#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;

class Test_storednumber : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void fields_data();
    void fields();
    void counts_data();
    void counts();
};

void Test_storednumber::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");

    // Read with the largest 1000 and the default 7.
    QTest::newRow("empty") << QString() << qint64(0);
    QTest::newRow("digits") << "250" << qint64(250);
    QTest::newRow("blanks and plus") << " +250 " << qint64(250);
    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("the largest") << "1000" << qint64(1000);
    QTest::newRow("one more") << "1001" << qint64(1000);
    // Too long even for a qint64, but still a number, so it is capped at 1000 and does not fall
    // back to 7.
    QTest::newRow("beyond 64 bits") << "99999999999999999999999" << qint64(1000);
    // A negative number counts as unreadable: it gives the default, not the nearest allowed value
    // 0.
    QTest::newRow("minus") << "-5" << qint64(7);
    QTest::newRow("letters") << "abc" << qint64(7);
    QTest::newRow("fraction") << "2.5" << qint64(7);
    QTest::newRow("plus alone") << "+" << qint64(7);
    // The whole text has to be a number; the leading 12 is not picked out.
    QTest::newRow("digits then letters") << "12ms" << qint64(7);
}

void Test_storednumber::read()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(StoredNumber::read(text, 1000, 7), value);
}

void Test_storednumber::fields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");

    // Kept as a qint64 because Qt Test wants row values of exactly the column's type.
    const qint64 int32Max = std::numeric_limits<qint32>::max();
    QTest::newRow("timeout as typed") << "Timeout"
                                      << "5000" << qint64(5000);
    QTest::newRow("timeout beyond 32 bits") << "Timeout"
                                            << "99999999999" << int32Max;
    QTest::newRow("timeout negative") << "Timeout"
                                      << "-5" << qint64(30000);
    // The default depends on the connection type: 2000 for ping, while the HTTP row above gets
    // 30000.
    QTest::newRow("timeout nonsense, ping") << "Timeout ping"
                                            << "abc" << qint64(2000);
    QTest::newRow("timeout empty") << "Timeout" << QString() << qint64(0);
    QTest::newRow("period as stored") << "CheckPeriod"
                                      << "300000" << qint64(300000);
    // The cap is a hundred years in milliseconds, 3,153,600,000,000. That is beyond 32 bits, so
    // the product is computed as long long.
    QTest::newRow("period beyond 64 bits")
        << "CheckPeriod"
        << "99999999999999999999" << qint64(100LL * 365 * 24 * 3600 * 1000);
    QTest::newRow("period nonsense") << "CheckPeriod"
                                     << "abc" << qint64(600000);
    QTest::newRow("TCP size beyond an int") << "TCP size"
                                            << "99999999999" << qint64(int32Max);
    QTest::newRow("TCP size nonsense") << "TCP size"
                                       << "x" << qint64(0);
    // Only the int range bounds the index here; whether such a size exists is not this reader's
    // concern.
    QTest::newRow("HTTP size beyond an int") << "HTTP size"
                                             << "99999999999" << qint64(int32Max);
    // Nonsense gives index 1 for HTTP but 0 for TCP, so the two readers can't be swapped.
    QTest::newRow("HTTP size nonsense") << "HTTP size"
                                        << "x" << qint64(1);
}

void Test_storednumber::fields()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(qint64, value);

    // No row expects -1, so a field name that matches none of the branches fails the comparison.
    qint64 read = -1;
    if (field == QLatin1String("Timeout"))
        read = StoredNumber::timeoutMs(text, u"HTTP"_s);
    else if (field == QLatin1String("Timeout ping"))
        read = StoredNumber::timeoutMs(text, u"Ping (ICMP 8)"_s);
    else if (field == QLatin1String("CheckPeriod"))
        read = StoredNumber::checkPeriodMs(text);
    else if (field == QLatin1String("TCP size"))
        read = StoredNumber::tcpSizeIndex(text);
    else if (field == QLatin1String("HTTP size"))
        read = StoredNumber::httpSizeIndex(text);
    QCOMPARE(read, value);
}

// Counts as the program always read them (failures in a row, a day's checks), and the step
// to the next one, which never wraps.
void Test_storednumber::counts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("next");

    const int largest = std::numeric_limits<int>::max();
    const int smallest = std::numeric_limits<int>::min();
    QTest::newRow("empty") << QString() << 0 << 1;
    QTest::newRow("digits") << "41" << 41 << 42;
    QTest::newRow("leading zeros") << "007" << 7 << 8;
    // The step goes up towards zero, from -3 to -2.
    QTest::newRow("negative") << "-3" << -3 << -2;
    QTest::newRow("letters") << "abc" << 0 << 1;
    // Adding one to the largest int would overflow, so the step stays where it is.
    QTest::newRow("the largest stays") << "2147483647" << largest << largest;
    QTest::newRow("beyond 32 bits") << "99999999999" << largest << largest;
    // Capped at the lower end as well; from there the step is an ordinary one.
    QTest::newRow("below 32 bits") << "-99999999999" << smallest << smallest + 1;
}

void Test_storednumber::counts()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(int, next);
    QCOMPARE(StoredNumber::count(text), count);
    // Steps on from the count as read, so the capped values go through plusOne() too.
    QCOMPARE(StoredNumber::plusOne(StoredNumber::count(text)), next);
}

QTEST_GUILESS_MAIN(Test_storednumber)
#include "tst_storednumber.moc"
