// Cost of the statistics window of a resource with a full year on record: 365 days of 1,440
// checks each (one a minute). Opens the window (first fill), then selects the newest day,
// which refreshes the list and fills the hourly breakdown. Prints the times and the size of
// what was read.

#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "store/WorkspaceDatabases.h"
#include "ui/statistics/StatisticsTable.h"
#include "ui/statistics/WStatisticsMain.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// populate counts up from 2026-01-01, so 365 days end on 2026-12-31.
constexpr int kDays = 365;
// Must not exceed 24 * 60: populate derives hour and minute from the index, and index 1440 would
// already give hour 24.
constexpr int kChecksPerDay = 1440;
const QString kResource = u"R1"_s;

// Writes one row per day and returns false at the first insert that fails, so the commit is
// reached only when all of them succeeded. The size of each log text is added to rawBytes, which
// the caller has to start at zero.
bool populate(Database& db, qint64& rawBytes)
{
    // One transaction spans all the inserts, so the year is committed once and not day by day.
    db.beginTransaction();
    const QDate first(2026, 1, 1);
    for (int d = 0; d < kDays; ++d) {
        const QString day = first.addDays(d).toString(u"yyyy-MM-dd"_s);
        QStringList entries;
        entries.reserve(kChecksPerDay);
        int successes = 0;
        QString fatalHours;
        for (int minute = 0; minute < kChecksPerDay; ++minute) {
            // Every 97th check fails, and d shifts the pattern from day to day. Day 0 fails at
            // minutes 0, 97 and so on up to 1358, which makes 15 errors and 1425 successes; day 1
            // starts at minute 96 and has 14. As 97 minutes exceed an hour, no hour enters
            // fatalHours twice.
            const bool ok = (minute + d) % 97 != 0;
            successes += ok ? 1 : 0;
            if (!ok)
                fatalHours += u"%1,"_s.arg(minute / 60, 2, 10, QLatin1Char('0'));
            // Minute 60 of day 0 gives "2026-01-01 01:00:00,1,40|": 60 * 7 is 420, modulo 400
            // leaves 20, plus 20. The last field stays between 20 and 419.
            entries.append(u"%1 %2:%3:00,%4,%5|"_s.arg(day)
                               .arg(minute / 60, 2, 10, QLatin1Char('0'))
                               .arg(minute % 60, 2, 10, QLatin1Char('0'))
                               .arg(ok ? 1 : 0)
                               .arg(20 + (minute * 7 + d) % 400));
        }
        const QString raw = entries.join(QLatin1Char('\n'));
        rawBytes += raw.size();
        const bool written = db.insertRecord(
            u"Statistics"_s, {{u"RecordID"_s, day + QLatin1Char('|') + kResource},
                              {u"LogDate"_s, day},
                              {u"Resource"_s, kResource},
                              {u"ChecksTotal"_s, QString::number(kChecksPerDay)},
                              {u"ChecksSuccesses"_s, QString::number(successes)},
                              {u"ChecksErrors"_s, QString::number(kChecksPerDay - successes)},
                              {u"ChecksFatalErrors"_s, QString::number(kChecksPerDay - successes)},
                              {u"ChecksFatalErrorHours"_s, fatalHours},
                              {u"RawLogs"_s, raw}});
        if (!written)
            return false;
    }
    return db.commit();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which picks the platform plugin; with
    // offscreen the run needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Declared before app and therefore destroyed after it: the folder is removed only once the
    // database objects are gone.
    QTemporaryDir dir;
    Paths::setApplicationDir(dir.path());
    QDir().mkpath(Paths::backupsDir());
    AppState app;
    app.ConfigDetails = buildConfiguration();
    const QByteArray key(kBuiltInDatabaseKey);
    const std::pair<QString, Database*> databases[] = {
        {u"Resources.db"_s, &app.DBResources},
        {u"ResourcesStats.db"_s, &app.DBResourcesStats},
        {u"Security.db"_s, &app.DBSecurity},
    };
    // The file is set first because CreateDatabase is given db->file(); connect() runs only if the
    // creation succeeded.
    for (const auto& [name, db] : databases) {
        db->setFile(Paths::databaseFile(name));
        db->setKey(key);
        if (!GlobalFunctions::CreateDatabase(name, db->file(), key) || !db->connect()) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(name));
            return 1;
        }
    }
    app.DBResources.insertRecord(u"Resources"_s, {{u"IDTag"_s, kResource},
                                                  {u"Label"_s, u"Mail relay"_s},
                                                  {u"Address"_s, u"mail.example.test"_s}});
    qint64 rawBytes = 0;
    QElapsedTimer timer;
    timer.start();
    if (!populate(app.DBResourcesStats, rawBytes)) {
        std::fprintf(stderr, "cannot write the statistics\n");
        return 1;
    }
    std::printf("stored %d days of %d checks (%.1f MB of raw log text) in %lld ms\n", kDays,
                kChecksPerDay, rawBytes / 1e6, static_cast<long long>(timer.elapsed()));

    timer.restart();
    auto* window = new WStatisticsMain();
    const bool shown = window->ShowStatisticsMain(kResource);
    // Handles the events the call left pending, so that their cost falls within the measured time.
    QCoreApplication::processEvents();
    std::printf("open: %lld ms (%s, %d rows)\n", static_cast<long long>(timer.elapsed()),
                shown ? "shown" : "not shown", window->LBStatistics()->rowCount());

    timer.restart();
    window->LBStatistics()->selectRow(window->LBStatistics()->rowCount() - 1);
    QCoreApplication::processEvents();
    std::printf("refresh (select the newest day: list refresh and hourly breakdown): %lld ms\n",
                static_cast<long long>(timer.elapsed()));
    // Widgets must be gone before the QApplication, which lives until main returns.
    delete window;
    return 0;
}
