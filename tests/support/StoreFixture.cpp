/*
 * Sets up a workspace with its keyed databases and gives tests short ways to fill and inspect
 * them. Single rows are written and read through the application's own connections, while the
 * backup and statistics entry helpers open files by path and key, apart from those connections.
 * The constructor makes the folders first, then the configuration, then each database, and records
 * in m_ready whether all of that worked. The two checks at the end share entriesOf(), which
 * gathers the entries of both databases into one list for each resource.
 */
#include "support/StoreFixture.h"

#include "platform/BuiltInKey.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "store/BackupRestore.h"
#include "store/Backups.h"
#include "store/WorkspaceDatabases.h"

#include <QFile>
#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

StoreFixture::StoreFixture()
{
    m_workspace.makeFolders();
    m_app.ConfigDetails = buildConfiguration();
    const QByteArray key = builtInKey();
    const auto databases = workspaceDatabases(m_app);
    m_ready = true;
    for (const auto& [name, db] : databases) {
        const QString file = Paths::databaseFile(name);
        db->setFile(file);
        db->setKey(key);
        // After the first failure the && skips creating and connecting the remaining databases,
        // although each still gets its file and key; m_ready cannot become true again.
        m_ready = m_ready && GlobalFunctions::CreateDatabase(name, file, key) && db->connect();
    }
}

QString StoreFixture::backupFile(const QString& name, int generation)
{
    return Backups::generationFile(name, generation);
}

QByteArray StoreFixture::contents(const QString& file)
{
    QFile in(file);
    // A file that cannot be opened gives the same empty array as an empty file, so two missing
    // files compare as equal.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

bool StoreFixture::makeBackupGeneration(int generation, const QByteArray& key,
                                        const QString& marker)
{
    for (const QString& name : databaseNames()) {
        const QString file = backupFile(name, generation);
        // Removing the file of an earlier call lets the generation start without its old rows and
        // its old key.
        QFile::remove(file);
        if (!GlobalFunctions::CreateDatabase(name, file, key))
            return false;
    }
    // The marker becomes the IDTag of the only row written here, so a test that restores or reads
    // the file can tell which generation it has.
    Database resources;
    resources.setFile(backupFile(u"Resources.db"_s, generation));
    resources.setKey(key);
    const bool marked =
        resources.connect() && resources.insertRecord(u"Resources"_s, {{u"IDTag"_s, marker}});
    resources.close();
    return marked;
}

QByteArray StoreFixture::builtInKey()
{
    return QByteArray(kBuiltInDatabaseKey);
}

Record StoreFixture::tcpResource(const QString& label, const Record& fields)
{
    // The address follows from the label: "Web" gives "web.example".
    Record record{{u"Label"_s, label},
                  {u"Address"_s, label.toLower() + u".example"_s},
                  {u"ConnectionType"_s, u"TCP"_s},
                  {u"Port"_s, u"22"_s},
                  {u"StatusFlag"_s, u"TRUE"_s},
                  {u"CheckRunningFlag"_s, u"FALSE"_s},
                  {u"CheckPeriod"_s, u"600000"_s},
                  {u"CheckThresholdValue"_s, u"2"_s},
                  {u"ConsecutiveFailedChecks"_s, QString()},
                  {u"LastCheckResult"_s, QString()},
                  {u"LastCheckDate"_s, QString::fromLatin1(SqlDate::NeverChecked)}};
    // A given field whose name is in the record replaces the value in place, and another is added
    // at the end: Port with "2525" takes the place of "22". Each name therefore stays in the
    // record once.
    for (const auto& [name, value] : fields) {
        const auto known = std::find_if(record.begin(), record.end(),
                                        [&](const auto& field) { return field.first == name; });
        if (known != record.end())
            known->second = value;
        else
            record.append({name, value});
    }
    return record;
}

bool StoreFixture::addResource(const QString& idTag, const Record& fields)
{
    // The key is put in here, so the fields must not hold an IDTag themselves; a record from
    // tcpResource() fits, unless one was passed to it.
    Record record{{u"IDTag"_s, idTag}};
    record.append(fields);
    return m_app.DBResources.insertRecord(u"Resources"_s, record);
}

bool StoreFixture::addStatistics(const QString& idTag, const QString& day)
{
    return m_app.DBResourcesStats.insertRecord(u"Statistics"_s,
                                               {{u"RecordID"_s, day + QLatin1Char('|') + idTag},
                                                {u"LogDate"_s, day},
                                                {u"Resource"_s, idTag},
                                                {u"ChecksTotal"_s, u"1"_s}});
}

bool StoreFixture::writeToEach(const QString& tag)
{
    // The writes stop at the first failure and are not undone, so after false some of the
    // databases may already hold the row.
    return addResource(tag) && addStatistics(tag, u"2026-12-01"_s) &&
           m_app.DBSecurity.insertRecord(u"Security"_s,
                                         {{u"Identifier"_s, tag}, {u"Contents"_s, tag}});
}

QStringList StoreFixture::databaseNames()
{
    return BackupRestore::databaseNames();
}

QString StoreFixture::resourceField(const QString& idTag, const QString& column)
{
    const auto selected =
        m_app.DBResources.select(u"SELECT * FROM Resources WHERE IDTag = ?"_s, {idTag});
    return selected ? selected->field(0, column) : QString();
}

QList<QStringList> StoreFixture::rows(Database& db, const QString& sql, const QStringList& values)
{
    const auto selected = db.select(sql, values);
    QList<QStringList> result;
    if (!selected)
        return result;
    for (int i = 0; i < selected->rowCount(); ++i)
        result.append(selected->row(i));
    return result;
}

namespace {

// Every statistics entry of each resource in the files, pending or folded.
QHash<QString, QStringList> entriesOf(const QString& databasesDir, const QByteArray& key)
{
    // Read often by some tests: the keys are derived once.
    for (const QString& name : {u"/Resources.db"_s, u"/ResourcesStats.db"_s}) {
        if (Database::derivedKey(databasesDir + name, key).isEmpty())
            Database::deriveKey(databasesDir + name, key);
    }
    // The rows of several days for one resource add to the same list.
    QHash<QString, QStringList> entries;
    for (const QStringList& row : readRows(databasesDir + u"/ResourcesStats.db"_s, key,
                                           u"SELECT Resource, RawLogs FROM Statistics"_s)) {
        // Splitting an empty string would give one empty part, which entriesInFiles() would count
        // as an entry.
        if (!row.at(1).isEmpty())
            entries[row.at(0)] += row.at(1).split(u'\n');
    }
    // None when the table is not there (nothing waits).
    for (const QStringList& row : readRows(databasesDir + u"/Resources.db"_s, key,
                                           u"SELECT Resource, Entry FROM PendingStatistics"_s))
        entries[row.at(0)].append(row.at(1));
    return entries;
}

} // namespace

QStringList StoreFixture::rowsAheadOfTheirEntries(const QString& databasesDir,
                                                  const QByteArray& key)
{
    const QHash<QString, QStringList> entries = entriesOf(databasesDir, key);
    QStringList ahead;
    // A resource that was never checked has no TRUE or FALSE as its last result and so is not
    // compared.
    for (const QStringList& row :
         readRows(databasesDir + u"/Resources.db"_s, key,
                  u"SELECT IDTag, LastCheckDate, LastCheckResult, LastCheckDuration FROM "
                  "Resources WHERE LastCheckResult IN ('TRUE', 'FALSE')"_s)) {
        // Rebuilds the text of the entry from the row: a date D, the result TRUE and a duration of
        // 35 give "D,1,35|". If the format of the stored entries changes, this must change with
        // it, or all compared rows are reported.
        const QString entry = row.at(1) + QLatin1Char(',') +
                              (row.at(2) == u"TRUE"_s ? u"1"_s : u"0"_s) + QLatin1Char(',') +
                              row.at(3) + QLatin1Char('|');
        // The whole text must match, so a different duration alone makes a row count as ahead. A
        // resource without entries gets an empty list from value() and is reported too.
        if (!entries.value(row.at(0)).contains(entry))
            ahead.append(row.at(0) + QLatin1Char(' ') + entry);
    }
    return ahead;
}

qsizetype StoreFixture::entriesInFiles(const QString& databasesDir, const QByteArray& key)
{
    qsizetype count = 0;
    // Iterating over the hash gives its values, one list for each resource. An entry that is both
    // pending and folded counts twice.
    for (const QStringList& entries : entriesOf(databasesDir, key))
        count += entries.size();
    return count;
}
