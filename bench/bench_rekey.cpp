// How long a password change holds the window: a workspace of 10,000 resources with 30 days of
// statistics (one check an hour each), re-encrypted as the password window does it: a forced
// backup of the three databases, its copies made on a thread of their own, then the three
// files copied and re-encrypted on a thread of their own, while the window's thread runs its
// event loop; then the copies swapped in and the connections reopened. Then back to the
// built-in key, as the factory default does. Each change reports the longest time the event
// loop was held during the backup and the change, next to their times. The number of
// resources may be given as the only argument.
//
// First it measures the backup's steps one by one (ANALYZE, VACUUM, the copy) and proves
// that a copy made without VACUUM is whole: every copy passes the engine's integrity check and
// holds every row.

#include "BenchWorkspace.h"
#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/FileSync.h"
#include "platform/Paths.h"
#include "store/Backups.h"
#include "store/WorkspaceDatabases.h"
#include "store/WorkspaceKey.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using BenchWorkspace::mib;
using BenchWorkspace::seconds;

// Resources in the workspace; the first argument may set another number.
int g_resources = 10000;
constexpr int kDays = 30;

QString rowCount(Database& db, const QString& table)
{
    const auto rows = db.select(u"SELECT count(*) FROM "_s + table);
    return rows && !rows->isEmpty() ? rows->field(0, u"count(*)"_s) : u"?"_s;
}

// The backup's steps one by one, and a copy made without VACUUM proven whole.
void measureBackupSteps(AppState& app, QTextStream& out)
{
    const std::array<std::pair<QString, QString>, 3> tables = {{
        {u"Resources.db"_s, u"Resources"_s},
        {u"ResourcesStats.db"_s, u"Statistics"_s},
        {u"Security.db"_s, u"Security"_s},
    }};
    const auto databases = workspaceDatabases(app);
    // The housekeeping's daily purge leaves free pages behind, as in a running workspace.
    app.DBResourcesStats.execute(u"DELETE FROM Statistics WHERE LogDate = '2026-11-01'"_s);
    for (std::size_t i = 0; i < databases.size(); ++i) {
        const auto& [name, db] = databases.at(i);
        const QString live = Paths::databaseFile(name);
        const QString copy = Paths::backupFile(name + u".plain"_s);
        const double before = mib(live);
        const double copying =
            seconds([&] { db->whileReading([&] { return FileSync::copyFile(live, copy); }); });
        const QByteArray key(kBuiltInDatabaseKey);
        Database copied(copy, key);
        const bool opened = copied.connect();
        const auto check = copied.select(u"PRAGMA integrity_check"_s);
        const QString integrity =
            opened && check && !check->isEmpty() ? check->row(0).at(0) : copied.errorString();
        const bool sameRows =
            rowCount(copied, tables.at(i).second) == rowCount(*db, tables.at(i).second);
        copied.close();
        QFile::remove(copy);
        const double analyze = seconds([&] { db->execute(u"ANALYZE"_s); });
        const double vacuum = seconds([&] { db->execute(u"VACUUM"_s); });
        out << name << ": copy " << QString::number(copying, 'f', 2) << " s (integrity "
            << integrity << ", " << (sameRows ? "every row" : "ROWS DIFFER") << "), ANALYZE "
            << QString::number(analyze, 'f', 2) << " s, VACUUM " << QString::number(vacuum, 'f', 2)
            << " s (" << QString::number(before, 'f', 1) << " MiB before, "
            << QString::number(mib(live), 'f', 1) << " MiB after)\n";
        out.flush();
    }
}

// The event loop of the window's thread turns while the work runs on a thread of its own: a
// 5 ms timer; the longest gap between two of its ticks is the longest time the loop was held.
// Returns that gap in seconds; `workSeconds` gets the work's time.
template <typename Work> double whileLoopTurns(Work&& work, double& workSeconds)
{
    QEventLoop loop;
    QElapsedTimer sinceTick;
    QTimer ticker;
    double longestGap = 0;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, static_cast<double>(sinceTick.nsecsElapsed()) / 1e9);
        sinceTick.restart();
    });
    QElapsedTimer working;
    const std::unique_ptr<QThread> thread(QThread::create(std::forward<Work>(work)));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    working.start();
    sinceTick.start();
    ticker.start();
    thread->start();
    loop.exec();
    ticker.stop();
    thread->wait();
    workSeconds = static_cast<double>(working.nsecsElapsed()) / 1e9;
    return longestGap;
}

struct BackupTimes
{
    double begin = 0;      // on the window's thread: deciding, settling the statistics
    double copies = 0;     // on the backup's thread
    double longestGap = 0; // of the event loop while the copies are made
    double end = 0;        // on the window's thread: recording
    double total = 0;
    bool made = false;
};

// The forced backup as the password window makes it before the change.
BackupTimes backup()
{
    BackupTimes times;
    QElapsedTimer total;
    total.start();
    Backups::Run run;
    bool due = false;
    times.begin = seconds([&] { due = run.begin(true); });
    QString failure = u"not due"_s;
    if (due)
        times.longestGap = whileLoopTurns([&] { failure = run.make(); }, times.copies);
    times.end = seconds([&] { times.made = run.end(failure); });
    times.total = static_cast<double>(total.nsecsElapsed()) / 1e9;
    return times;
}

struct ChangeTimes
{
    double start = 0;      // on the window's thread
    double copies = 0;     // on the change's thread
    double longestGap = 0; // of the event loop while the copies are made
    double finish = 0;     // on the window's thread
    double total = 0;
    QString failure;
};

// The change as the password window runs it: the copies on a thread of their own while the
// event loop turns, the swap and reopening on the window's thread.
ChangeTimes change(const QByteArray& key)
{
    ChangeTimes times;
    QElapsedTimer total;
    total.start();
    WorkspaceKey::Change change(key);
    times.start = seconds([&] { times.failure = change.start(); });
    if (!times.failure.isEmpty())
        return times;
    times.longestGap = whileLoopTurns([&] { times.failure = change.prepare(); }, times.copies);
    if (times.failure.isEmpty())
        times.finish = seconds([&] { times.failure = change.finish(); });
    times.total = static_cast<double>(total.nsecsElapsed()) / 1e9;
    return times;
}

QString ms(double secs)
{
    return QString::number(secs * 1000, 'f', 0) + u" ms"_s;
}

QString s2(double secs)
{
    return QString::number(secs, 'f', 2) + u" s"_s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc > 1)
        g_resources = std::max(1, QString::fromLocal8Bit(argv[1]).toInt());
    QTextStream out(stdout);
    QTemporaryDir dir;
    AppState app;
    if (!openWorkspaceWithHistory(app, dir.path(), g_resources, QDate(2026, 11, 1), kDays))
        return 1;
    const QByteArray builtIn(kBuiltInDatabaseKey);
    for (const QString& name : {u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s})
        out << name << ": " << QString::number(mib(Paths::databaseFile(name)), 'f', 1) << " MiB\n";
    out.flush();
    measureBackupSteps(app, out);

    const QList<std::pair<QString, QByteArray>> changes = {
        {u"to a password"_s, QByteArrayLiteral("a new password")},
        {u"back to the built-in key"_s, builtIn},
    };
    for (int round = 1; round <= 2; ++round) {
        for (const auto& [what, key] : changes) {
            const BackupTimes saved = backup();
            const ChangeTimes times = change(key);
            const double held = std::max({saved.begin, saved.longestGap, saved.end, times.start,
                                          times.longestGap, times.finish});
            out << "Round " << round << ", " << what << ": backup " << s2(saved.total)
                << (saved.made ? "" : " NOT MADE") << " (begin " << ms(saved.begin) << ", copies "
                << s2(saved.copies) << ", end " << ms(saved.end) << "), change " << s2(times.total)
                << " (start " << ms(times.start) << ", copies " << s2(times.copies)
                << ", swap and reopening " << ms(times.finish)
                << "), longest event-loop stall during backup and change " << ms(held)
                << (times.failure.isEmpty() ? QString() : u" FAILED: "_s + times.failure) << "\n";
            out.flush();
        }
    }
    Paths::setApplicationDir(QString());
    return 0;
}
