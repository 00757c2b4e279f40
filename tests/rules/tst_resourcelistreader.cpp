#include "platform/Database.h"
#include "rules/ResourceListReader.h"
#include "support/StoreFixture.h"

#include <QtTest>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

Record resource(const QString& label)
{
    return StoreFixture::tcpResource(
        label, {{u"ConsecutiveFailedChecks"_s, u"0"_s}, {u"LastCheckResult"_s, u"TRUE"_s}});
}

QStringList texts(const QList<ResourceListRow>& rows)
{
    QStringList all;
    for (const ResourceListRow& row : rows)
        all.append(row.idTag + u": "_s + row.texts[0] + u" | "_s + row.texts[1]);
    return all;
}

// Changes a test makes between two reads: on the list's connection, or on another one.
using Change = std::function<bool(Database& own, Database& other)>;

Change onOwn(const QStringList& statements)
{
    return [statements](Database& own, Database&) {
        for (const QString& statement : statements) {
            if (!own.execute(statement))
                return false;
        }
        return true;
    };
}

} // namespace

Q_DECLARE_METATYPE(Change)

class Test_resourcelistreader : public QObject
{
    Q_OBJECT

private slots:
    void followsEveryChange_data();
    void followsEveryChange();
    void manyChangesCatchUpOverReads();
};

void Test_resourcelistreader::followsEveryChange_data()
{
    QTest::addColumn<Change>("change");

    const QString failB = u"UPDATE Resources SET ConsecutiveFailedChecks = '5' WHERE IDTag = 'b'"_s;
    QTest::newRow("nothing") << onOwn({});
    QTest::newRow("a row updated") << onOwn({failB});
    QTest::newRow("the first and the last row updated") << onOwn(
        {u"UPDATE Resources SET ConsecutiveFailedChecks = '2' WHERE IDTag IN ('a', 'c')"_s});
    QTest::newRow("a row paused and one deleted")
        << onOwn({u"UPDATE Resources SET StatusFlag = 'FALSE' WHERE IDTag = 'c'"_s,
                  u"DELETE FROM Resources WHERE IDTag = 'a'"_s});
    QTest::newRow("a row's key changed")
        << onOwn({u"UPDATE Resources SET IDTag = 'z' WHERE IDTag = 'b'"_s});
    QTest::newRow("a row added") << Change([](Database& own, Database&) {
        Record row = resource(u"D"_s);
        row.prepend({u"IDTag"_s, u"d"_s});
        return own.insertRecord(u"Resources"_s, row);
    });
    QTest::newRow("every row deleted at once") << onOwn({u"DELETE FROM Resources"_s});
    QTest::newRow("a row replaced under its key") << onOwn(
        {u"DELETE FROM Resources WHERE IDTag = 'a'"_s,
         u"INSERT INTO Resources (IDTag, Label, StatusFlag) VALUES ('a', 'New', 'TRUE')"_s});
    QTest::newRow("a row changed, then renumbered")
        << onOwn({u"UPDATE Resources SET ConsecutiveFailedChecks = '1' WHERE IDTag = 'c'"_s,
                  u"DELETE FROM Resources WHERE IDTag = 'a'"_s, u"VACUUM"_s});
    QTest::newRow("a row updated by another program")
        << Change([failB](Database&, Database& other) { return other.execute(failB); });
}

// Whatever changed, a read that works out only the changed rows shows what a read of every row
// shows.
void Test_resourcelistreader::followsEveryChange()
{
    QFETCH(Change, change);
    StoreFixture store;
    QVERIFY(store.isReady());
    for (const QString& tag : {u"a"_s, u"b"_s, u"c"_s})
        QVERIFY(store.addResource(tag, resource(tag.toUpper())));
    Database& own = store.app().DBResources;
    Database other(own.file(), StoreFixture::builtInKey());
    QVERIFY(other.connect());

    ResourceListReader reader;
    const auto before = reader.read(own);
    QVERIFY(before);
    QCOMPARE(before->size(), 3);
    const QStringList shownBefore = texts(*before);
    // A read with nothing changed in between: the next one names only what the change did.
    QVERIFY(reader.read(own));

    QVERIFY2(change(own, other), qPrintable(own.errorString() + other.errorString()));
    const auto after = reader.read(own);
    QVERIFY(after);
    const auto whole = ResourceListReader().read(own);
    QVERIFY(whole);
    QCOMPARE(texts(*after), texts(*whole));
    QVERIFY(*after == *whole);
    // What an earlier read gave stays as it was.
    QCOMPARE(texts(*before), shownBefore);
}

// When more rows changed than a read in steps works out again, the rest show as they were and
// follow in the next reads; a row added meanwhile shows at once, a row deleted meanwhile goes at
// once.
void Test_resourcelistreader::manyChangesCatchUpOverReads()
{
    StoreFixture store;
    QVERIFY(store.isReady());
    QStringList tags;
    for (int n = 0; n < 10; ++n) {
        tags.append(u"r%1"_s.arg(n));
        QVERIFY(store.addResource(tags.last(), resource(tags.last().toUpper())));
    }
    Database& own = store.app().DBResources;
    ResourceListReader reader(3);
    QVERIFY(reader.read(own));
    QVERIFY(reader.read(own));

    QVERIFY(own.execute(u"UPDATE Resources SET ConsecutiveFailedChecks = '5'"_s));
    const auto first = reader.read(own, ResourceListReader::Catching::InSteps);
    QVERIFY(first);
    auto whole = ResourceListReader().read(own);
    QVERIFY(whole);
    QCOMPARE(first->size(), 10);
    QVERIFY(texts(*first) != texts(*whole));

    // Meanwhile one row comes and one goes, while seven changed rows still wait.
    Record added = resource(u"NEW"_s);
    added.prepend({u"IDTag"_s, u"new"_s});
    QVERIFY(own.insertRecord(u"Resources"_s, added));
    QVERIFY(own.execute(u"DELETE FROM Resources WHERE IDTag = 'r9'"_s));
    const auto second = reader.read(own, ResourceListReader::Catching::InSteps);
    QVERIFY(second);
    QCOMPARE(second->size(), 10);
    QCOMPARE(second->last().idTag, u"new"_s);
    QVERIFY(std::none_of(second->cbegin(), second->cend(),
                         [](const ResourceListRow& row) { return row.idTag == u"r9"; }));

    whole = ResourceListReader().read(own);
    QVERIFY(whole);
    std::optional<QList<ResourceListRow>> caught;
    for (int reads = 0; reads < 4 && !(caught && *caught == *whole); ++reads) {
        caught = reader.read(own, ResourceListReader::Catching::InSteps);
        QVERIFY(caught);
    }
    QCOMPARE(texts(*caught), texts(*whole));
    QVERIFY(*caught == *whole);

    // A read all at once after a read in steps leaves nothing waiting.
    QVERIFY(own.execute(u"UPDATE Resources SET ConsecutiveFailedChecks = '0'"_s));
    QVERIFY(reader.read(own, ResourceListReader::Catching::InSteps));
    QVERIFY(reader.hasLeftovers());
    const auto atOnce = reader.read(own);
    QVERIFY(atOnce);
    QVERIFY(!reader.hasLeftovers());
    whole = ResourceListReader().read(own);
    QVERIFY(whole);
    QVERIFY(*atOnce == *whole);
}

QTEST_MAIN(Test_resourcelistreader)
#include "tst_resourcelistreader.moc"
