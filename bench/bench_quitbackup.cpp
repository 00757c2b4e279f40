// How long the quit's backup takes on a large statistics file: the three workspace databases in
// `folder` (made there at the first run: a statistics file of about `MiB` mebibytes of rows of
// 10,000 characters over the 31 days before today, one row in thirty deleted, as a day purged
// leaves it: too few free pages to compact), the backup forced as the quit makes it when it is due,
// on this thread, through the application's connections. Each run makes one backup and prints its
// time; the files stay for the next run, of this build or another, so that runs of two builds can
// take turns on the same files.
// `./build/bench/bench_quitbackup folder [MiB]` (1000 when none is given)

#include "BenchWorkspace.h"
#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "store/Backups.h"
#include "store/WorkspaceDatabases.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using BenchWorkspace::loadAverage;
using BenchWorkspace::mib;
using BenchWorkspace::seconds;

constexpr int kRowSize = 10000;

// The three databases connected, each made first where it is missing.
bool openWorkspace(AppState& app, const QString& folder)
{
    Paths::setApplicationDir(folder);
    QDir().mkpath(Paths::systemDir());
    QDir().mkpath(Paths::backupsDir());
    app.ConfigDetails = buildConfiguration();
    const QByteArray key(kBuiltInDatabaseKey);
    for (const auto& [name, db] : workspaceDatabases(app)) {
        db->setFile(Paths::databaseFile(name));
        db->setKey(key);
        if ((!QFileInfo::exists(db->file()) &&
             !GlobalFunctions::CreateDatabase(name, db->file(), key)) ||
            !db->connect()) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(name));
            return false;
        }
    }
    return true;
}

// Rows of kRowSize characters up to about `size` MiB, in transactions of a thousand; then one in
// thirty deleted.
bool fill(Database& stats, double size)
{
    const int rows = int(size * 1024 * 1024 / (kRowSize + 500));
    for (int first = 0; first < rows; first += 1000) {
        const int last = std::min(rows, first + 1000) - 1;
        // Over the 31 days before today: a start's purge takes the oldest day.
        if (!stats.execute(u"WITH RECURSIVE k(n) AS (SELECT %1 UNION ALL SELECT n + 1 FROM k "
                           "WHERE n < %2), d(n, day) AS (SELECT n, date('now', '-' || (1 + n "
                           "% 31) || ' days') FROM k) INSERT INTO Statistics (RecordID, LogDate, "
                           "Resource, RawLogs) SELECT day || '|' || n, day, n, printf('%.%3c', "
                           "'1') FROM d"_s.arg(first)
                               .arg(last)
                               .arg(kRowSize)))
            return false;
    }
    return stats.execute(u"DELETE FROM Statistics WHERE CAST(Resource AS INTEGER) % 30 = 0"_s);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_quitbackup folder [MiB]\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const double size = argc > 2 ? std::max(1.0, QString::fromLocal8Bit(argv[2]).toDouble()) : 1000;
    QTextStream out(stdout);
    AppState app;
    if (!openWorkspace(app, folder))
        return 1;
    const QString stats = app.DBResourcesStats.file();
    if (mib(stats) < size / 2) {
        out << "making " << QString::number(size, 'f', 0) << " MiB of statistics: ";
        out.flush();
        bool filled = false;
        const double took = seconds([&] { filled = fill(app.DBResourcesStats, size); });
        out << QString::number(took, 'f', 1) << " s\n";
        out.flush();
        if (!filled) {
            std::fprintf(stderr, "cannot fill: %s\n",
                         qPrintable(app.DBResourcesStats.errorString()));
            return 1;
        }
    }
    // Every call of the quit's backup makes one.
    Config::set(ConfigKey::DatabaseBackupInterval, 5);
    bool made = false;
    const QString load = loadAverage();
    const double took = seconds([&] { made = GlobalFunctions::BackupDatabases(false); });
    out << "ResourcesStats.db " << QString::number(mib(stats), 'f', 1) << " MiB, load average "
        << load << ": backup " << QString::number(took, 'f', 2) << " s" << (made ? "" : " NOT MADE")
        << "\n";
    out.flush();
    Paths::setApplicationDir(QString());
    return made ? 0 : 1;
}
