/*
 * Builds encrypted workspaces filled with generated resources and statistics, and measures what
 * work on them costs. openBenchWorkspace comes first: it sets the files and keys of the
 * connections that the filling functions write through. The number n ties the data together, since
 * idTag(n) is the key in the resource table, in the statistics rows and in posted results. The
 * data depends on the arguments alone, without randomness, so runs can be compared. The measuring
 * half reads /proc, the process clock and, through TurnProbe, the lateness of a timer on the event
 * loop.
 */
#include "BenchWorkspace.h"

#include "platform/EngineFiles.h"
#if __has_include("platform/KeptTransaction.h")
#include "platform/KeptTransaction.h"
#endif

#include "core/AppState.h"
#include "core/CheckOutputLine.h"
#include "platform/BuiltInKey.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "store/Schemas.h"
#include "store/StatisticsWriter.h"
#include "store/WorkspaceDatabases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

using namespace Qt::StringLiterals;

bool openBenchWorkspace(AppState& app, const QString& folder)
{
    Paths::setApplicationDir(folder);
    QDir().mkpath(Paths::systemDir());
    QDir().mkpath(Paths::backupsDir());
    app.ConfigDetails = buildConfiguration();
    const QByteArray key(kBuiltInDatabaseKey);
    // The pairs hold pointers, so the loop sets up the connections inside `app` and not copies.
    // File and key must be set before connect() is called.
    for (const auto& [name, db] : {std::pair{u"Resources.db"_s, &app.DBResources},
                                   std::pair{u"ResourcesStats.db"_s, &app.DBResourcesStats}}) {
        db->setFile(Paths::databaseFile(name));
        db->setKey(key);
        if (!GlobalFunctions::CreateDatabase(name, db->file(), key) || !db->connect()) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(name));
            return false;
        }
    }
    return true;
}

namespace BenchWorkspace {

QString idTag(int n)
{
    // Adding 100000 keeps the number at six digits up to n = 899999, so the tags sort as text in
    // the order of n; n = 7 ends in "100007".
    return u"2025-01-01 00:00:00...%1"_s.arg(100000 + n);
}

bool addResources(AppState& app, int count, int periodMs, const QDateTime& due)
{
    Database& db = app.DBResources;
    // One transaction holds all the resources: a failed insert rolls back the earlier ones too,
    // and the table is left as it was.
    if (!db.beginTransaction())
        return false;
    const QString week =
        u"00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00"_s;
    // With a period of 3600000 ms and `due` at midnight, the last check is put at 23:00 the day
    // before.
    const QString last = SqlDate::dateTime(due.addMSecs(-periodMs));
    for (int n = 0; n < count; ++n) {
        if (!db.insertRecord(u"Resources"_s, {{u"IDTag"_s, idTag(n)},
                                              {u"Label"_s, u"Resource %1"_s.arg(n)},
                                              {u"StatusFlag"_s, u"TRUE"_s},
                                              {u"CheckRunningFlag"_s, u"FALSE"_s},
                                              {u"ConnectionType"_s, u"TCP"_s},
                                              {u"Address"_s, u"127.0.0.1"_s},
                                              {u"Port"_s, u"7"_s},
                                              {u"CheckPeriod"_s, QString::number(periodMs)},
                                              {u"CheckThresholdValue"_s, u"3"_s},
                                              {u"RepeatAlertDuringDowntime"_s, u"FALSE"_s},
                                              {u"ShorterDelayDuringDowntime"_s, u"FALSE"_s},
                                              {u"AlertWhenBackAvailable"_s, u"FALSE"_s},
                                              {u"LocalNotifications"_s, u"FALSE"_s},
                                              {u"RemoteNotifications"_s, u"FALSE"_s},
                                              {u"Timeout"_s, u"5000"_s},
                                              {u"CheckWeekdays"_s, week},
                                              {u"DailyMaintenance"_s, QString()},
                                              {u"LastCheckResult"_s, u"TRUE"_s},
                                              {u"LastCheckDate"_s, last}})) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

namespace {

// The hourly statistics of `openWorkspaceWithHistory`.
bool addHourlyHistory(AppState& app, int count, const QDate& first, int days)
{
    namespace S = Schemas::Statistics;
    constexpr int kChecksPerDay = 24;
    // The period of 3600000 ms must agree with kChecksPerDay. `due` is the midnight after the last
    // day, so the last check falls at 23:00, the same moment as the last entry of the history.
    if (!addResources(app, count, 3600000, QDateTime(first.addDays(days), QTime(0, 0))))
        return false;

    Database& stats = app.DBResourcesStats;
    if (!stats.beginTransaction())
        return false;
    for (int day = 0; day < days; ++day) {
        const QString date = SqlDate::date(first.addDays(day));
        QStringList entries;
        // Hour 7 gives the date followed by " 07:00:00,1,107|": the hour is padded to two digits
        // and the last figure varies with it.
        for (int hour = 0; hour < kChecksPerDay; ++hour)
            entries.append(u"%1 %2:00:00,1,%3|"_s.arg(date)
                               .arg(hour, 2, 10, QLatin1Char('0'))
                               .arg(100 + hour));
        // The day's log is the same for all resources, so it is built once per day and not once
        // per row.
        const QString raw = entries.join(QLatin1Char('\n'));
        for (int n = 0; n < count; ++n) {
            if (!stats.insertRecord(S::Table, {{S::RecordID, date + u'|' + idTag(n)},
                                               {S::LogDate, date},
                                               {S::Resource, idTag(n)},
                                               {S::ChecksTotal, QString::number(kChecksPerDay)},
                                               {S::ChecksSuccesses, QString::number(kChecksPerDay)},
                                               {S::ChecksErrors, u"0"_s},
                                               {S::RawLogs, raw}})) {
                stats.rollback();
                return false;
            }
        }
    }
    return stats.commit();
}

} // namespace

// Splits each resource's checks in two: the older ones go straight into its day row, the newer
// ones through StatisticsWriter::append as results still waiting. Together they must make up
// `total` without gap or overlap. `hours` should not reach back past midnight, because all entries
// are filed under the day of `end`.
bool addDayStatistics(AppState& app, int count, int periodMs, const QDateTime& end, int hours)
{
    namespace S = Schemas::Statistics;
    const QString day = SqlDate::date(end.date());
    // The entries end before `end`, so that none of them counts as a check of the run.
    const qint64 total = qint64(hours) * 3600000 / periodMs;
    QStringList entries;
    QList<QDateTime> moments;
    // Counting down puts the oldest check first. One hour at 60000 ms gives 60 moments, from 60
    // minutes before `end` at index 0 to one minute before it at index 59.
    for (qint64 k = total; k > 0; --k) {
        moments.append(end.addMSecs(-k * periodMs));
        entries.append(SqlDate::dateTime(moments.last()) + u",1,3|"_s);
    }
    // A period longer than `hours` gives no checks; that counts as success and writes nothing.
    if (entries.isEmpty())
        return true;
    // A row is folded by the first round of folding after its oldest result has waited long
    // enough: the program's first round finds as many rows due as one round does all day.
    const qint64 mostPending =
        std::min<qint64>(total, qint64(StatisticsWriter::Folding::kMaxWaitSecs +
                                       StatisticsWriter::Folding::kRoundPauseSecs) *
                                    1000 / periodMs);
    Database& stats = app.DBResourcesStats;
    StatisticsWriter writer(app.DBResources, app.DBResourcesStats);
    if (!writer.attach() || !stats.beginTransaction())
        return false;
    for (int n = 0; n < count; ++n) {
        // Any number from none to a full hour's, the same for every run.
        const qint64 pending = mostPending > 0 ? (qint64(n) * 7919) % mostPending : 0;
        // The remainder runs from 0 to mostPending - 1. With mostPending 60, resource 1 gets 7919
        // % 60 = 59 pending and resource 2 gets 58; with a total of 60 their rows hold 1 and 2
        // checks. A resource with nothing folded gets no row.
        const qint64 folded = total - pending;
        if (folded > 0 &&
            !stats.insertRecord(S::Table,
                                {{S::RecordID, day + u'|' + idTag(n)},
                                 {S::LogDate, day},
                                 {S::Resource, idTag(n)},
                                 {S::ChecksTotal, QString::number(folded)},
                                 {S::ChecksSuccesses, QString::number(folded)},
                                 {S::ChecksErrors, u"0"_s},
                                 {S::ChecksFatalErrors, u"0"_s},
                                 {S::ChecksFatalErrorHours, QString()},
                                 {S::RawLogs, entries.mid(0, folded).join(QLatin1Char('\n'))}})) {
            stats.rollback();
            return false;
        }
    }
    // The rows are committed before the pending results are begun, so a failure from here on
    // leaves the rows in place.
    if (!stats.commit() || !app.DBResources.beginTransaction())
        return false;
    for (int n = 0; n < count; ++n) {
        // This must stay the same formula as in the loop above, or checks would be missing or
        // counted twice.
        const qint64 pending = mostPending > 0 ? (qint64(n) * 7919) % mostPending : 0;
        // Continues where the row stopped: with total 60 and 59 pending, the row holds index 0 and
        // this loop appends 1 to 59.
        for (qint64 k = total - pending; k < total; ++k) {
            if (!writer.append({idTag(n), moments.at(k), true, false, 3})) {
                app.DBResources.rollback();
                return false;
            }
        }
    }
    return app.DBResources.commit();
}

double mib(const QString& file)
{
    return static_cast<double>(QFileInfo(file).size()) / (1024.0 * 1024.0);
}

void postResults(int count, int& next, int resources)
{
    // `resources` must be above zero because of the modulo. With 50 resources, next = 48 and count
    // = 4 post 48, 49, 0 and 1 and leave next at 2.
    for (int i = 0; i < count; ++i, next = (next + 1) % resources) {
        // The failure depends on the resource's number, not on the round, so the same ones (19, 39
        // and so on) fail each time.
        if (next % 20 == 19)
            CheckOutput::postResult(idTag(next), 1, 5000, u"Timeout"_s);
        else
            CheckOutput::postResult(idTag(next), 0, 3);
    }
}

QString loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return u"?"_s;
    // Keeps the first three fields: "0.52 0.58 0.59 1/467 12345" becomes "0.52 0.58 0.59".
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

QString firstField(Database& db, const QString& sql)
{
    const auto rows = db.select(sql);
    // Value and error share the returned string, and a statement that selects no row also ends in
    // errorString().
    return rows && !rows->isEmpty() ? rows->row(0).value(0) : db.errorString();
}

TurnProbe::TurnProbe()
{
    m_timer.setInterval(kProbeMs);
    // Qt's default coarse timer may shift its firing by some percent, which would show up as
    // lateness.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // The stretch must be measured before the clock and the counters are set anew, or its
        // length would be lost.
        stretchEnds();
        m_clock.restart();
        noteStatements();
    });
}

void TurnProbe::noteStatements()
{
#ifdef VLM_ENGINE_FILES_WRITING
    // The counters keep running, so their present value is kept as the base and stretchEnds takes
    // the difference.
    m_writingAtStart = EngineFiles::writingNs();
#endif
#ifdef VLM_KEPT_TRANSACTION
    m_committingAtStart = KeptTransaction::committingNs();
    m_commitWritingAtStart = KeptTransaction::committingWritingNs();
#endif
}

void TurnProbe::stretchEnds()
{
    // A timer that fires 37 ms after the last time is 27 ms late. A stretch shorter than 10 ms
    // gives a negative value, which the maximum drops.
    const double late = static_cast<double>(m_clock.nsecsElapsed()) / 1e6 - kProbeMs;
    m_longest = std::max(m_longest, late);
#ifdef VLM_ENGINE_FILES_WRITING
    const double writing = double(EngineFiles::writingNs() - m_writingAtStart) / 1e6;
#ifdef VLM_KEPT_TRANSACTION
    // A commit is one statement, its writes and syncs with it.
    const double committing = double(KeptTransaction::committingNs() - m_committingAtStart) / 1e6;
    // The writing time already contains the writes made inside commits, so that part is taken out
    // before whole commits are added. With 12 ms of writing, 9 of them in commits that took 11,
    // the statements come to 14 ms, and 27 ms of lateness leaves 13 of its own.
    const double inCommits =
        double(KeptTransaction::committingWritingNs() - m_commitWritingAtStart) / 1e6;
    const double statements = writing - inCommits + committing;
#else
    const double statements = writing;
#endif
    // Kept as a maximum of its own: it may come from another stretch than m_longest.
    m_longestOwn = std::max(m_longestOwn, late - statements);
#endif
}

void TurnProbe::start()
{
    m_longest = 0;
    // Stays at -1, meaning not counted, unless the build has the engine's writing counter, which
    // sets it to 0 below.
    m_longestOwn = -1;
#ifdef VLM_ENGINE_FILES_WRITING
    m_longestOwn = 0;
#endif
    noteStatements();
    m_clock.start();
    m_timer.start();
}

double TurnProbe::stop()
{
    // Work that never returns to the event loop is seen here alone, since the timer had no chance
    // to fire: 500 ms of blocking count as 490 ms late.
    stretchEnds();
    m_timer.stop();
    return m_longest;
}

double processCpuSeconds()
{
    timespec now{};
    // Counts the time of all threads of the process, so it can grow faster than the wall clock.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

qint64 statusKiB(const QByteArray& field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The colon is added here, so the field is passed without it, unlike the key of
        // BenchProgram::procField.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    // If the file cannot be opened, nothing is reset and VmHWM still includes the earlier peak.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace BenchWorkspace

bool openWorkspaceWithHistory(AppState& app, const QString& folder, int count, const QDate& first,
                              int days)
{
    if (!openBenchWorkspace(app, folder) || !MyIdentity::DatabaseCreate())
        return false;
    const QByteArray key(kBuiltInDatabaseKey);
    app.DBSecurity.setFile(Paths::databaseFile(u"Security.db"_s));
    app.DBSecurity.setKey(key);
    // The history comes last, after all connections stand; short-circuiting skips it when
    // Security.db cannot be created or opened.
    if (!GlobalFunctions::CreateDatabase(u"Security.db"_s, app.DBSecurity.file(), key) ||
        !app.DBSecurity.connect() || !BenchWorkspace::addHourlyHistory(app, count, first, days)) {
        std::fprintf(stderr, "cannot set up the workspace\n");
        return false;
    }
    return true;
}
