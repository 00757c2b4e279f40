/*
 * Checks how a reader of the Resources table learns which rows to read again. A reader takes a
 * stamp with now(), and since() later gives the rowids touched after that stamp, or no value when
 * the whole table must be read again; readRows() then fetches the rows by rowid. Each test starts
 * from a fresh store with two resources, takes a stamp, changes something and compares what is
 * told. The stamp must be taken before the change, and rowids must be looked up while their rows
 * exist.
 */
#include "platform/Paths.h"
#include "store/ResourceChanges.h"
#include "support/FullDisk.h"
#include "support/StoreFixture.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// kFirst sorts before kSecond, and the sorted results are compared with lists written in that
// order.
const QString kFirst = u"2025-03-01 08:00:00...111111"_s;
const QString kSecond = u"2025-03-01 08:00:01...222222"_s;

// What a test does to the workspace between taking the stamp and asking what changed.
enum class Action {
    Nothing,
    UpdateOne,
    InsertOne,
    DeleteOne,
    DeleteAll,
    WriteStatistics,
    RollBack,
    CommitElsewhere,
    // A commit here is looked at with now() before the other connection commits, so the look must
    // not hide the foreign commit from an older stamp.
    CommitElsewhereAfterOwn,
    Reconnect,
    Vacuum,
};

} // namespace

class Test_resourcechanges : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, ahead of the first init(), so it comes before any store is opened.
    void initTestCase() { QVERIFY(FullDisk::install()); }
    void init();
    void cleanup() { m_store.reset(); }
    void changesSinceAStamp_data();
    void changesSinceAStamp();
    void rollbackTellsItsRowsAgain_data();
    void rollbackTellsItsRowsAgain();
    void eachReaderKeepsItsOwnStamp();
    void readRowsByRowid_data();
    void readRowsByRowid();

private:
    qint64 rowid(const QString& idTag);
    std::unique_ptr<StoreFixture> m_store;
};

// Runs before every data row. When a check fails here, Qt Test skips the test function for that
// row.
void Test_resourcechanges::init()
{
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
    QVERIFY(m_store->addResource(kFirst));
    QVERIFY(m_store->addResource(kSecond));
}

// Gives 0 when no row has the tag, since each value() falls back to an empty default. A row's
// rowid must therefore be asked for before the row is deleted.
qint64 Test_resourcechanges::rowid(const QString& idTag)
{
    return StoreFixture::rows(m_store->app().DBResources,
                              u"SELECT rowid FROM Resources WHERE IDTag = ?"_s, {idTag})
        .value(0)
        .value(0)
        .toLongLong();
}

void Test_resourcechanges::changesSinceAStamp_data()
{
    QTest::addColumn<Action>("action");
    // The IDTags of the rows told, or "*" when every row must be read again.
    QTest::addColumn<QStringList>("told");

    const QStringList everything{u"*"_s};
    QTest::newRow("nothing") << Action::Nothing << QStringList();
    QTest::newRow("one row changed") << Action::UpdateOne << QStringList{kFirst};
    QTest::newRow("one row added") << Action::InsertOne << QStringList{u"new"_s};
    QTest::newRow("one row deleted") << Action::DeleteOne << QStringList{kSecond};
    // Both rows are expected by name: emptying the table is no reason to answer with "*".
    QTest::newRow("every row deleted at once") << Action::DeleteAll << QStringList{kFirst, kSecond};
    QTest::newRow("statistics written") << Action::WriteStatistics << QStringList();
    // The row is told although it ends as it began, because a reader may have read it while the
    // change was visible.
    QTest::newRow("a change rolled back") << Action::RollBack << QStringList{kFirst};
    // This connection cannot know which rows another one wrote, so no list would be complete.
    QTest::newRow("a commit by another connection") << Action::CommitElsewhere << everything;
    QTest::newRow("a commit elsewhere after one here, looked at")
        << Action::CommitElsewhereAfterOwn << everything;
    QTest::newRow("connected again") << Action::Reconnect << everything;
    // A reader that keeps its rows by rowid could otherwise take one row for another.
    QTest::newRow("vacuumed (rowids may move)") << Action::Vacuum << everything;
}

void Test_resourcechanges::changesSinceAStamp()
{
    QFETCH(Action, action);
    QFETCH(QStringList, told);

    Database& db = m_store->app().DBResources;
    // Known rows, as a reader that has read them all.
    QHash<qint64, QString> known{{rowid(kFirst), kFirst}, {rowid(kSecond), kSecond}};
    const ResourceChanges::Stamp stamp = ResourceChanges::now(db);
    // The stamp answers with a list at first, so a missing value further down comes from the
    // action.
    QVERIFY(ResourceChanges::since(db, stamp).has_value());

    switch (action) {
    case Action::Nothing:
        break;
    case Action::UpdateOne:
        QVERIFY(db.execute(u"UPDATE Resources SET Label = 'x' WHERE IDTag = ?"_s, {kFirst}));
        break;
    case Action::InsertOne:
        QVERIFY(m_store->addResource(u"new"_s));
        known.insert(rowid(u"new"_s), u"new"_s);
        break;
    case Action::DeleteOne:
        QVERIFY(db.execute(u"DELETE FROM Resources WHERE IDTag = ?"_s, {kSecond}));
        break;
    case Action::DeleteAll:
        // Without a WHERE clause the engine can empty the table in one go and call its update hook
        // for no row. Both rows must be told all the same.
        QVERIFY(db.execute(u"DELETE FROM Resources"_s));
        QCOMPARE(StoreFixture::rows(db, u"SELECT count(*) FROM Resources"_s).value(0).value(0),
                 u"0"_s);
        break;
    case Action::WriteStatistics:
        QVERIFY(m_store->addStatistics(kFirst, u"2025-03-03"_s));
        break;
    case Action::RollBack:
        QVERIFY(db.beginTransaction());
        QVERIFY(db.execute(u"UPDATE Resources SET Label = 'x' WHERE IDTag = ?"_s, {kFirst}));
        QVERIFY(db.rollback());
        break;
    case Action::CommitElsewhereAfterOwn:
        QVERIFY(db.execute(u"UPDATE Resources SET Label = 'y' WHERE IDTag = ?"_s, {kSecond}));
        // The returned stamp is dropped on purpose: since() below is still asked with the older
        // one.
        ResourceChanges::now(db);
        [[fallthrough]];
    // The braces give `other` a scope of its own, so it is gone before since() is asked, and the
    // later cases do not jump over its initialisation.
    case Action::CommitElsewhere: {
        Database other(db.file(), StoreFixture::builtInKey());
        QVERIFY(other.connect());
        QVERIFY(other.execute(u"UPDATE Resources SET Label = 'x' WHERE IDTag = ?"_s, {kFirst}));
        break;
    }
    case Action::Reconnect:
        // The Database object stays the same while its connection is new, and a stamp does not
        // carry over from one connection to the next.
        db.close();
        QVERIFY(db.connect());
        break;
    case Action::Vacuum:
        QVERIFY(db.execute(u"VACUUM"_s));
        break;
    }

    const auto changed = ResourceChanges::since(db, stamp);
    if (told == QStringList{u"*"_s}) {
        QVERIFY(!changed.has_value());
        return;
    }
    QVERIFY(changed.has_value());
    QStringList tags;
    // A rowid that is not known becomes "?", so a row told by mistake fails the comparison instead
    // of being dropped.
    for (const qint64 row : *changed)
        tags.append(known.value(row, u"?"_s));
    tags.sort();
    QCOMPARE(tags, told);
    // Told once: a reader that has read them again is up to date.
    QVERIFY(ResourceChanges::since(db, ResourceChanges::now(db))->isEmpty());
}

void Test_resourcechanges::rollbackTellsItsRowsAgain_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("rolled back") << u"rollback"_s;
    QTest::newRow("commit refused by a full disk") << u"refused"_s;
    // Told by no hook of the engine's.
    QTest::newRow("rolled back to a savepoint, then committed") << u"savepoint"_s;
}

// A transaction that ends without its commit puts back the rows it wrote, and only those: a
// reader that read them inside it reads them again, and the others stay as it read them, so
// that a disk refusing every commit costs no reader a read of the whole table.
void Test_resourcechanges::rollbackTellsItsRowsAgain()
{
    QFETCH(QString, ending);
    Database& db = m_store->app().DBResources;
    const auto label = [&db] {
        return StoreFixture::rows(db, u"SELECT Label FROM Resources WHERE IDTag = ?"_s, {kFirst});
    };
    const auto before = label();
    ResourceChanges::now(db);
    QVERIFY(db.beginTransaction());
    // Set before the update, so that going back to it undoes the update while the transaction
    // itself stays open.
    if (ending == u"savepoint"_s)
        QVERIFY(db.savepoint(u"change"_s));
    QVERIFY(db.execute(u"UPDATE Resources SET Label = 'x' WHERE IDTag = ?"_s, {kFirst}));
    // Taken after the update, so the update is already behind this stamp. If the row is told
    // again, it can only be because it was put back.
    const ResourceChanges::Stamp inside = ResourceChanges::now(db);
    if (ending == u"savepoint"_s) {
        // Going back to a savepoint leaves it in place, so it is released before the commit. The
        // commit then succeeds, although the row has returned to its old label.
        QVERIFY(db.rollbackToSavepoint(u"change"_s));
        QVERIFY(db.releaseSavepoint(u"change"_s));
        QVERIFY(db.commit());
    } else if (ending == u"refused"_s) {
        // The disk counts as full only while this object lives, and refused() confirms that the
        // commit failed for that reason. The rollback then ends the transaction.
        const FullDisk full(Paths::databasesDir());
        QVERIFY(!db.commit());
        QVERIFY(full.refused());
        QVERIFY(db.rollback());
    } else {
        QVERIFY(db.rollback());
    }
    // Exactly one rowid is expected: kSecond was not written, and a missing value would mean
    // reading the whole table.
    QCOMPARE(ResourceChanges::since(db, inside), QList<qint64>{rowid(kFirst)});
    QCOMPARE(label(), before);

    // What a later transaction commits stays committed: its rows are told once.
    const ResourceChanges::Stamp committing = ResourceChanges::now(db);
    QVERIFY(db.beginTransaction());
    QVERIFY(db.execute(u"UPDATE Resources SET Label = 'y' WHERE IDTag = ?"_s, {kSecond}));
    QVERIFY(db.commit());
    const ResourceChanges::Stamp after = ResourceChanges::now(db);
    // This transaction writes nothing. Its rollback must not bring back kSecond, which the
    // transaction before it committed: the row is told since `committing`, but not since `after`.
    QVERIFY(db.beginTransaction());
    QVERIFY(db.rollback());
    QCOMPARE(ResourceChanges::since(db, committing), QList<qint64>{rowid(kSecond)});
    QVERIFY(ResourceChanges::since(db, after)->isEmpty());
}

void Test_resourcechanges::eachReaderKeepsItsOwnStamp()
{
    Database& db = m_store->app().DBResources;
    ResourceChanges::now(db);
    const ResourceChanges::Stamp early = ResourceChanges::now(db);
    QVERIFY(db.execute(u"UPDATE Resources SET Label = 'x' WHERE IDTag = ?"_s, {kFirst}));
    const ResourceChanges::Stamp late = ResourceChanges::now(db);
    QVERIFY(db.execute(u"UPDATE Resources SET Label = 'y' WHERE IDTag = ?"_s, {kSecond}));

    // The later stamp is asked first, to show that its answer uses up nothing of what the earlier
    // one is owed: `late` gets the second row alone, `early` gets both.
    QCOMPARE(ResourceChanges::since(db, late), QList<qint64>{rowid(kSecond)});
    QList<qint64> both = *ResourceChanges::since(db, early);
    std::sort(both.begin(), both.end());
    QList<qint64> expected{rowid(kFirst), rowid(kSecond)};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(both, expected);
}

void Test_resourcechanges::readRowsByRowid_data()
{
    QTest::addColumn<int>("extra");     // resources added to the two of every case
    QTest::addColumn<bool>("withGone"); // a rowid whose row was deleted is asked for too
    QTest::newRow("two") << 0 << false;
    QTest::newRow("two and one gone") << 0 << true;
    // The two resources of init() count as well: 6 more make 8 rowids, and the next row asks for
    // 9. The last one starts from 602 rows, too many for a single read.
    QTest::newRow("as many as a short read holds") << 6 << false;
    QTest::newRow("one more than a short read holds") << 7 << false;
    QTest::newRow("more than one read holds") << 600 << true;
}

// Every row asked for comes once, a row gone yields nothing, and the reads that a long list
// takes (the last one not full) miss nothing.
void Test_resourcechanges::readRowsByRowid()
{
    QFETCH(int, extra);
    QFETCH(bool, withGone);
    Database& db = m_store->app().DBResources;
    // One transaction around the inserts makes 600 rows cost one commit instead of 600. The tags
    // run from 300000 upwards, so no two are alike.
    QVERIFY(db.beginTransaction());
    for (int n = 0; n < extra; ++n)
        QVERIFY(m_store->addResource(u"2025-03-01 09:00:00...%1"_s.arg(300000 + n)));
    QVERIFY(db.commit());
    QList<qint64> asked;
    QStringList expected;
    for (const QStringList& row : StoreFixture::rows(db, u"SELECT rowid, IDTag FROM Resources"_s)) {
        asked.append(row.at(0).toLongLong());
        expected.append(row.at(1));
    }
    if (withGone) {
        // Asked for before the DELETE, while the rowid can still be found. It is in the list
        // already, so the case "two and one gone" asks with 3 entries for 2 rowids and must get
        // back only kSecond.
        asked.append(rowid(kFirst));
        QVERIFY(db.execute(u"DELETE FROM Resources WHERE IDTag = ?"_s, {kFirst}));
        expected.removeAll(kFirst);
    }

    // IDTag is named first because at(0) below reads it.
    const auto read = ResourceChanges::readRows(db, u"IDTag, rowid"_s, asked);
    QVERIFY(read);
    QStringList tags;
    for (const QStringList& row : *read)
        tags.append(row.at(0));
    // The order of the rows is left open, but their number is not: a row that came twice would
    // make the lists differ.
    tags.sort();
    expected.sort();
    QCOMPARE(tags, expected);
    // An empty list is a valid question with an empty answer, not a failure.
    QVERIFY(ResourceChanges::readRows(db, u"IDTag"_s, {})->isEmpty());
}

QTEST_GUILESS_MAIN(Test_resourcechanges)
#include "tst_resourcechanges.moc"
