#include "platform/Paths.h"
#include "store/Leftovers.h"
#include "support/TestWorkspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using Files = QMap<QString, QByteArray>;

const QString kSettled = u"Leftovers of an interrupted run settled: "_s;

// Every file under "Databases", by its path relative to that folder.
Files databaseFolder()
{
    Files files;
    const QDir base(Paths::databasesDir());
    QDirIterator entries(base.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QFile file(path);
        files.insert(base.relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return files;
}

void writeFiles(const Files& files)
{
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QFile file(Paths::databaseFile(it.key()));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(it.key()));
        file.write(it.value());
    }
}

const Files kOld = {
    {u"Resources.db"_s, "old R"}, {u"ResourcesStats.db"_s, "old S"}, {u"Security.db"_s, "old K"}};
const Files kNew = {
    {u"Resources.db"_s, "new R"}, {u"ResourcesStats.db"_s, "new S"}, {u"Security.db"_s, "new K"}};

Files with(Files files, const Files& more)
{
    for (auto it = more.constBegin(); it != more.constEnd(); ++it)
        files.insert(it.key(), it.value());
    return files;
}

} // namespace

// What an interrupted password change, restore or backup left is settled at the next start:
// one side of the operation whole, nothing left behind, one line that says what was done.
class Test_leftovers : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
    }
    void cleanup() { m_workspace.reset(); }

    void settlesOneSide_data()
    {
        QTest::addColumn<Files>("left");
        QTest::addColumn<Files>("settled");
        QTest::addColumn<QString>("line");

        QTest::newRow("nothing left") << kOld << kOld << QString();
        QTest::newRow("password change with its copies listed, one already in place")
            << with(kOld, {{u"Workspace.journal"_s,
                            "# keychange\nR Resources.db\nR ResourcesStats.db\nR Security.db"},
                           {u"Resources.db"_s, "new R"},
                           {u"ResourcesStats.db.new"_s, "new S"},
                           {u"Security.db.new"_s, "new K"}})
            << kNew << u"the interrupted password change was completed"_s;
        QTest::newRow("password change before its copies were listed")
            << with(kOld, {{u"Workspace.journal"_s, "# keychange\n"},
                           {u"Resources.db.new"_s, "new R"},
                           {u"ResourcesStats.db.new"_s, "new"}})
            << kOld << u"the interrupted password change was undone"_s;
        QTest::newRow("password change stopped while a copy was re-encrypted")
            << with(kOld, {{u"Workspace.journal"_s, "# keychange\n"},
                           {u"Resources.db.new"_s, "new R"},
                           {u"ResourcesStats.db.new"_s, "half"},
                           {u"ResourcesStats.db.new-journal"_s, "hot"}})
            << kOld << u"the interrupted password change was undone"_s;
        QTest::newRow("password change whose listing was cut short while written")
            << with(kOld, {{u"Workspace.journal"_s, "# keychange\n"},
                           {u"Workspace.journal.part"_s, "# keychange\nR Resources.db\nR Re"},
                           {u"Resources.db.new"_s, "new R"},
                           {u"ResourcesStats.db.new"_s, "new S"},
                           {u"Security.db.new"_s, "new K"}})
            << kOld << u"the interrupted password change was undone"_s;
        QTest::newRow("password change whose first journal was cut short while written")
            << with(kOld, {{u"Workspace.journal.part"_s, "# keychange\n"}}) << kOld
            << u"the interrupted password change was undone"_s;
        QTest::newRow("backup whose first journal was cut short while written")
            << with(kOld, {{u"Backups/Rotation.journal.part"_s, "# backup\n"}}) << kOld
            << u"the interrupted backup was undone"_s;
        QTest::newRow("restore listed, with the old file's journal to go")
            << with(kOld, {{u"Workspace.journal"_s, "# restore\nD ResourcesStats.db-journal\n"
                                                    "R Resources.db\nR ResourcesStats.db\n"
                                                    "R Security.db"},
                           {u"ResourcesStats.db-journal"_s, "hot"},
                           {u"Resources.db.new"_s, "new R"},
                           {u"ResourcesStats.db.new"_s, "new S"},
                           {u"Security.db.new"_s, "new K"}})
            << kNew << u"the interrupted restore from backup was completed"_s;
        QTest::newRow("restore before its copies were listed")
            << with(kOld,
                    {{u"Workspace.journal"_s, "# restore\n"}, {u"Resources.db.new"_s, "new R"}})
            << kOld << u"the interrupted restore from backup was undone"_s;
        QTest::newRow("copies no journal names") << with(kOld, {{u"Security.db.new"_s, "new K"}})
                                                 << kOld << u"unfinished copies were removed"_s;
        QTest::newRow("restore of an earlier release cut short between two files")
            << Files{{u"Resources.db"_s, "new R"},
                     {u"Resources.db.replaced"_s, "old R"},
                     {u"ResourcesStats.db.replaced"_s, "old S"},
                     {u"ResourcesStats.db.replaced-journal"_s, "hot"},
                     {u"ResourcesStats.db.restore"_s, "new S"},
                     {u"Security.db"_s, "old K"},
                     {u"Security.db-journal"_s, "hot"},
                     {u"Security.db.restore"_s, "new K"}}
            << kNew << u"the interrupted restore from backup was completed"_s;
        QTest::newRow("restore of an earlier release cut short while copying")
            << with(kOld,
                    {{u"Resources.db.restore"_s, "new R"}, {u"ResourcesStats.db.restore"_s, "ne"}})
            << kOld << u"the interrupted restore from backup was undone"_s;
        QTest::newRow("backup rotation listed")
            << with(kOld, {{u"Backups/Rotation.journal"_s,
                            "# backup\nR Resources.db.backup2\nR Resources.db.backup1"},
                           {u"Backups/Resources.db.backup1"_s, "one"},
                           {u"Backups/Resources.db.backup1.new"_s, "new"},
                           {u"Backups/Resources.db.backup2.new"_s, "one"}})
            << with(kOld, {{u"Backups/Resources.db.backup1"_s, "new"},
                           {u"Backups/Resources.db.backup2"_s, "one"}})
            << u"the interrupted backup was completed"_s;
        QTest::newRow("backup copies of an earlier release, made before its journal")
            << with(kOld, {{u"Backups/Resources.db.backup1"_s, "one"},
                           {u"Backups/Resources.db.backup2.new"_s, "one"}})
            << with(kOld, {{u"Backups/Resources.db.backup1"_s, "one"}})
            << u"the interrupted backup was undone"_s;
        QTest::newRow("temporary files of copies cut short")
            << with(kOld, {{u"qt_temp.AbCdEf"_s, "half"}, {u"Backups/qt_temp.XyZaBc"_s, "half"}})
            << kOld << u"unfinished copies were removed"_s;
        QTest::newRow("a password change and a backup, both cut short")
            << with(kOld, {{u"Workspace.journal"_s, "# keychange\nR Resources.db\n"
                                                    "R ResourcesStats.db\nR Security.db"},
                           {u"Resources.db.new"_s, "new R"},
                           {u"ResourcesStats.db.new"_s, "new S"},
                           {u"Security.db.new"_s, "new K"},
                           {u"Backups/Rotation.journal"_s, "# backup\n"},
                           {u"Backups/Security.db.backup1.new"_s, "K"}})
            << kNew
            << u"the interrupted password change was completed; the interrupted backup was "
               u"undone"_s;
    }

    void settlesOneSide()
    {
        QFETCH(Files, left);
        QFETCH(Files, settled);
        QFETCH(QString, line);
        writeFiles(left);
        QCOMPARE(Leftovers::settle(), line.isEmpty() ? QString() : kSettled + line + u"."_s);
        QCOMPARE(databaseFolder(), settled);
        // Settled once: the next start finds nothing.
        QCOMPARE(Leftovers::settle(), QString());
    }

private:
    std::unique_ptr<TestWorkspace> m_workspace;
};

QTEST_GUILESS_MAIN(Test_leftovers)
#include "tst_leftovers.moc"
