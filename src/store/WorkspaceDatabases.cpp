#include "store/WorkspaceDatabases.h"

#include "core/AppState.h"
#include "platform/CrashPoint.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "settings/MyLog.h"
#include "store/Backups.h"
#include "store/DamageMarks.h"
#include "store/Schemas.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

using namespace Qt::StringLiterals;

namespace {

using namespace Schemas;

// The workspace connections closed because one of their files was found damaged, with the
// connection they had then: until they connect again.
QHash<const Database*, quint64>& closedForDamage()
{
    static QHash<const Database*, quint64> closed;
    return closed;
}

bool writeSchema(const QString& name, Database& db)
{
    // Where a test stops the program with the file's table written, before the rest of its
    // schema.
    const auto tableWritten = [&name] {
        CrashPoint::reached(("create-schema-" + name.toUtf8()).constData());
        return true;
    };
    if (name == QLatin1String("Resources.db")) {
        return db.execute(createTable(Resources::Table, resourceColumns())) && tableWritten() &&
               db.execute(
                   u"CREATE INDEX Index1 ON %1 (%2)"_s.arg(Resources::Table, Resources::IDTag));
    }
    if (name == QLatin1String("ResourcesStats.db")) {
        return db.execute(createTable(Statistics::Table, statisticsColumns())) && tableWritten() &&
               db.execute(u"CREATE INDEX Index1 ON %1 (%2, %3, %4)"_s.arg(
                   Statistics::Table, Statistics::RecordID, Statistics::LogDate,
                   Statistics::Resource));
    }
    if (name == QLatin1String("Security.db")) {
        return db.execute(createTable(Security::Table, securityColumns())) && tableWritten() &&
               db.insertRecord(Security::Table, {{Security::Identifier, u"Kelvor"_s},
                                                 {Security::Contents, u"1977-09-01"_s}});
    }
    return false;
}

// The whole schema in one transaction: a start killed while it is written leaves a file that
// holds nothing, which the next start makes again, never a table without its index or the
// security table without its row. `error` gets the reason of a failure.
bool createSchema(const QString& name, Database& db, QString& error)
{
    if (db.beginTransaction() && writeSchema(name, db) && db.commit())
        return true;
    // Taken before the rollback, which clears it.
    error = db.errorString();
    db.rollback();
    return false;
}

} // namespace

const QStringList& workspaceDatabaseNames()
{
    static const QStringList names = {u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s};
    return names;
}

std::array<std::pair<QString, Database*>, 3> workspaceDatabases(AppState& app)
{
    const QStringList& names = workspaceDatabaseNames();
    return {{
        {names.at(0), &app.DBResources},
        {names.at(1), &app.DBResourcesStats},
        {names.at(2), &app.DBSecurity},
    }};
}

QStringList workspaceDatabaseFiles()
{
    QStringList files;
    for (const QString& name : workspaceDatabaseNames())
        files.append(Paths::databaseFile(name));
    return files;
}

const QString& workspaceTable(const QString& name)
{
    static const QString none;
    if (name == QLatin1String("Resources.db"))
        return Resources::Table;
    if (name == QLatin1String("ResourcesStats.db"))
        return Statistics::Table;
    if (name == QLatin1String("Security.db"))
        return Security::Table;
    return none;
}

QString workspaceJournal()
{
    return Paths::databaseFile(u"Workspace.journal"_s);
}

void reportDamagedDatabase(const QString& file, const QString& error)
{
    const QString name = QFileInfo(file).fileName();
    Database* own = nullptr;
    for (const auto& [unused, db] : workspaceDatabases(AppState::current())) {
        if (QFileInfo(db->file()) == QFileInfo(file))
            own = db;
    }
    if (!own) {
        MyLog::Write(MyLog::Error,
                     name + u" cannot be used ("_s + error + u"); the file is left as it is."_s,
                     true);
        return;
    }
    // Two connections read the statistics file: the damage both met before the first report
    // closed them is named once, until the file's connection is opened again.
    static QHash<QString, quint64> reported;
    const auto last = reported.constFind(name);
    if (!own->isConnected() && last != reported.cend() && *last == own->connectionSerial())
        return;
    closeForDamage(AppState::current());
    reported.insert(name, own->connectionSerial());
    // Until a restore replaces it: the next start reads it whole, and no backup copies it.
    DamageMarks::remember(own->file(), error);
    MyLog::Write(MyLog::Error,
                 name + u" cannot be used ("_s + error +
                     u"); the file is left as it is and the internal databases are closed until "
                     u"the next start. Its backups are in ./Workspace/Databases/Backups/."_s,
                 true);
}

void noteClosedForDamage(AppState& app)
{
    for (const auto& [unused, db] : workspaceDatabases(app)) {
        if (!db->isConnected())
            closedForDamage().insert(db, db->connectionSerial());
    }
}

void closeForDamage(AppState& app)
{
    for (const auto& [unused, db] : workspaceDatabases(app))
        db->close();
    noteClosedForDamage(app);
}

bool failsForNamedDamage(const Database& db)
{
    if (Database::isDamageCode(db.errorCode()))
        return true;
    const auto closed = closedForDamage().constFind(&db);
    return !db.isConnected() && closed != closedForDamage().cend() &&
           *closed == db.connectionSerial();
}

namespace GlobalFunctions {

bool CreateDatabase(const QString& name, const QString& file, const QByteArray& key, QString* error)
{
    Database::removeWithJournal(file);
    Database db(file, key);
    const auto failed = [&](const QString& reason) {
        if (error)
            *error = reason;
        MyLog::Write(MyLog::Error, u"GlobalFunctions.CreateDatabase: "_s + name +
                                       u": DB engine error... "_s + reason);
    };
    if (!db.create()) {
        failed(db.errorString());
        return false;
    }
    QString reason;
    if (!createSchema(name, db, reason)) {
        failed(reason);
        db.close();
        // A file without its schema would connect and then fail on every statement.
        Database::removeWithJournal(file);
        return false;
    }
    db.close();
    MyLog::Write(MyLog::Info, name + u" successfully created."_s);
    return true;
}

bool MakeAgainIfUnfinished(const QString& name, Database& db, const QByteArray& key)
{
    for (int generation = 1; generation <= 3; ++generation) {
        if (QFileInfo::exists(Backups::generationFile(name, generation)))
            return false;
    }
    if (!db.holdsNothing())
        return false;
    MyLog::Write(MyLog::Info, u"Database "_s + name +
                                  u" holds nothing and has no backup: a start that never "
                                  "finished left it; it is made again."_s);
    const QString file = db.file();
    db.close();
    // Where making it fails, the log says why, and the next start, finding no file, makes it.
    GlobalFunctions::CreateDatabase(name, file, key);
    return db.connect() && db.hasTable(workspaceTable(name));
}

} // namespace GlobalFunctions
