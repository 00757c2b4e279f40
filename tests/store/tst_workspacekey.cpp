#include "platform/Paths.h"
#include "store/WorkspaceKey.h"
#include "support/SteppedReader.h"
#include "support/StoreFixture.h"

#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kNewKey = QByteArrayLiteral("n\xc3\xa9w key ");

} // namespace

class Test_workspacekey : public QObject
{
    Q_OBJECT

private slots:
    void allThreeOrNone_data()
    {
        QTest::addColumn<QString>("locked");
        QTest::newRow("nothing in the way") << QString();
        QTest::newRow("first database read elsewhere") << u"Resources.db"_s;
        QTest::newRow("second database read elsewhere") << u"ResourcesStats.db"_s;
        QTest::newRow("third database read elsewhere") << u"Security.db"_s;
    }

    void allThreeOrNone()
    {
        QFETCH(QString, locked);
        StoreFixture store;
        QVERIFY(store.isReady());
        QVERIFY(store.writeToEach(u"before"_s));
        std::optional<SteppedReader> reader;
        if (!locked.isEmpty()) {
            reader.emplace(Paths::databaseFile(locked), StoreFixture::builtInKey(),
                           u"SELECT name FROM sqlite_master"_s);
            QVERIFY(reader->isHolding());
        }

        const QString failure = WorkspaceKey::change(kNewKey);

        QCOMPARE(failure.isEmpty(), locked.isEmpty());
        if (!locked.isEmpty()) {
            QVERIFY2(failure.startsWith(locked + u" (5: "_s), qPrintable(failure));
            QVERIFY2(failure.contains(u"database is locked"_s), qPrintable(failure));
            QVERIFY2(failure.endsWith(u"the databases keep their former key"_s),
                     qPrintable(failure));
        }
        reader.reset();

        // One key for all three, and the application's connections go on with it.
        const QByteArray key = locked.isEmpty() ? kNewKey : StoreFixture::builtInKey();
        const QByteArray other = locked.isEmpty() ? StoreFixture::builtInKey() : kNewKey;
        QVERIFY(store.writeToEach(u"after"_s));
        for (Database* db :
             {&store.app().DBResources, &store.app().DBResourcesStats, &store.app().DBSecurity}) {
            QCOMPARE(db->key(), key);
            db->close();
        }
        for (const QString& name : StoreFixture::databaseNames()) {
            const QString file = Paths::databaseFile(name);
            QCOMPARE(integrityCheck(file, key), u"ok"_s);
            QCOMPARE(integrityCheck(file, other), u"not readable with this key"_s);
        }
        QCOMPARE(
            readRows(Paths::databaseFile(u"Security.db"_s), key,
                     u"SELECT Identifier FROM Security WHERE Identifier IN ('after', 'before') "
                     u"ORDER BY Identifier"_s),
            QList<QStringList>({{u"after"_s}, {u"before"_s}}));
        QCOMPARE(readRows(Paths::databaseFile(u"ResourcesStats.db"_s), key,
                          u"SELECT count(*) FROM Statistics"_s),
                 QList<QStringList>({{u"2"_s}}));
    }
};

QTEST_GUILESS_MAIN(Test_workspacekey)
#include "tst_workspacekey.moc"
