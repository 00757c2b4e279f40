// How long the quit's backup takes on a workspace of 10,000 resources with 30 days of
// statistics (one check an hour each), made as the quit makes it: on the window's thread,
// through the application's connections. The statistics file is backed up in three states:
// - as monitoring leaves it: the oldest day purged, its pages free for the next day's rows;
// - a week purged at once (seven days of thirty), as the quit purges after a week of running;
// - right after that backup, nothing changed since.
// For each: the free pages before, the backup's time, the files' sizes before and after, and
// the engine's integrity check of every file and every copy. In the first state it also
// compacts a copy of the statistics file by hand: what compacting would cost and gain there.
// The number of resources may be given as the only argument.

#include "BenchWorkspace.h"
#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/FileSync.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "store/Backups.h"
#include "store/WorkspaceDatabases.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using BenchWorkspace::firstField;
using BenchWorkspace::loadAverage;
using BenchWorkspace::mib;
using BenchWorkspace::seconds;

constexpr int kDays = 30;
const QDate kFirstDay(2026, 11, 1);

// Free pages of the file, as "free of all (share)".
QString freePages(Database& db)
{
    const double free = firstField(db, u"PRAGMA freelist_count"_s).toDouble();
    const double pages = firstField(db, u"PRAGMA page_count"_s).toDouble();
    return QString::number(free, 'f', 0) + u" of "_s + QString::number(pages, 'f', 0) + u" ("_s +
           QString::number(pages > 0 ? 100.0 * free / pages : 0, 'f', 1) + u" %)"_s;
}

// The engine's full check of a file through a connection of its own.
QString integrity(const QString& file)
{
    Database db(file, QByteArray(kBuiltInDatabaseKey));
    if (!db.connect())
        return u"does not open: "_s + db.errorString();
    return firstField(db, u"PRAGMA integrity_check"_s);
}

// Every live file and its newest copy: "ok" when the engine finds each whole.
QString everyFileWhole()
{
    QStringList found;
    for (const QString& name : workspaceDatabaseNames()) {
        for (const QString& file : {Paths::databaseFile(name), Backups::generationFile(name, 1)}) {
            const QString verdict = integrity(file);
            if (verdict != u"ok"_s)
                found.append(QFileInfo(file).fileName() + u": "_s + verdict);
        }
    }
    return found.isEmpty() ? u"ok"_s : found.join(u"; "_s);
}

// What compacting the statistics file would cost and gain now, measured on a copy of it.
void compactCopy(Database& stats, QTextStream& out)
{
    const QString copy = Paths::backupFile(u"ResourcesStats.db.bench"_s);
    const QString live = stats.file();
    stats.whileReading([&] { return FileSync::copyFile(live, copy); });
    Database copied(copy, QByteArray(kBuiltInDatabaseKey));
    bool done = false;
    const double took =
        seconds([&] { done = copied.connect() && copied.compact(copy + u".compacting"_s); });
    out << "  compacting a copy by hand: " << QString::number(took, 'f', 2) << " s, "
        << QString::number(mib(live), 'f', 1) << " -> " << QString::number(mib(copy), 'f', 1)
        << " MiB" << (done ? QString() : u" FAILED: "_s + copied.errorString()) << "\n";
    out.flush();
    copied.close();
    QFile::remove(copy);
}

// A figure of this process from the system's account of it, in MiB ("VmRSS" resident now,
// "VmHWM" the most resident since the peak was reset).
double memoryMiB(const QByteArray& field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// From now on "VmHWM" counts the most resident memory anew.
void resetPeakMemory()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The memory compacting the statistics file takes, on a copy of it: the engine's VACUUM, which
// builds the compacted file in memory, beside the compaction the backup makes.
void compactionMemory(Database& stats, QTextStream& out)
{
    const QString copy = Paths::backupFile(u"ResourcesStats.db.bench"_s);
    const QString live = stats.file();
    for (const bool vacuum : {true, false}) {
        stats.whileReading([&] { return FileSync::copyFile(live, copy); });
        Database copied(copy, QByteArray(kBuiltInDatabaseKey));
        const double resident = memoryMiB("VmRSS");
        resetPeakMemory();
        bool done = false;
        const double took = seconds([&] {
            done = copied.connect() &&
                   (vacuum ? copied.execute(u"VACUUM"_s) : copied.compact(copy + u".compacting"_s));
        });
        out << "  compacting a copy " << (vacuum ? "by VACUUM" : "as the backup does") << ": "
            << QString::number(took, 'f', 2) << " s, " << QString::number(resident, 'f', 0)
            << " MiB resident before, at most " << QString::number(memoryMiB("VmHWM"), 'f', 0)
            << " MiB" << (done ? QString() : u" FAILED: "_s + copied.errorString()) << "\n";
        out.flush();
        copied.close();
        QFile::remove(copy);
    }
}

void backUp(AppState& app, const QString& state, QTextStream& out)
{
    out << state << " (load average " << loadAverage() << "):\n  free pages: Resources.db "
        << freePages(app.DBResources) << ", ResourcesStats.db " << freePages(app.DBResourcesStats)
        << "\n";
    out.flush();
    const QStringList names = workspaceDatabaseNames();
    QList<double> before;
    for (const QString& name : names)
        before.append(mib(Paths::databaseFile(name)));
    bool made = false;
    const double resident = memoryMiB("VmRSS");
    resetPeakMemory();
    const double took = seconds([&] { made = GlobalFunctions::BackupDatabases(false); });
    out << "  memory: " << QString::number(resident, 'f', 0) << " MiB resident before, at most "
        << QString::number(memoryMiB("VmHWM"), 'f', 0) << " MiB during the backup\n";
    out << "  backup " << QString::number(took, 'f', 2) << " s" << (made ? "" : " NOT MADE");
    for (qsizetype i = 0; i < names.size(); ++i)
        out << ", " << names.at(i) << " " << QString::number(before.at(i), 'f', 1) << " -> "
            << QString::number(mib(Paths::databaseFile(names.at(i))), 'f', 1) << " MiB";
    out << "\n";
    out.flush();
    out << "  integrity of the files and their copies: " << everyFileWhole() << "\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int resources = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;
    QTextStream out(stdout);
    QTemporaryDir dir;
    AppState app;
    if (!openWorkspaceWithHistory(app, dir.path(), resources, kFirstDay, kDays))
        return 1;
    // Every call of the quit's backup makes one.
    Config::set(ConfigKey::DatabaseBackupInterval, 5);
    out << resources << " resources, " << kDays << " days: ";
    for (const QString& name : workspaceDatabaseNames())
        out << name << " " << QString::number(mib(Paths::databaseFile(name)), 'f', 1) << " MiB ";
    out << "\n";
    out.flush();

    const auto purgeUpTo = [&app](int days) {
        return app.DBResourcesStats.execute(u"DELETE FROM Statistics WHERE LogDate < ?"_s,
                                            {SqlDate::date(kFirstDay.addDays(days))});
    };
    if (!purgeUpTo(1))
        return 1;
    compactCopy(app.DBResourcesStats, out);
    backUp(app, u"The oldest day purged"_s, out);
    if (!purgeUpTo(7))
        return 1;
    compactionMemory(app.DBResourcesStats, out);
    backUp(app, u"A week purged"_s, out);
    backUp(app, u"Right after"_s, out);
    Paths::setApplicationDir(QString());
    return 0;
}
