#pragma once

#include "core/UnwrittenResults.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class Database;

// Everything the program writes to the Statistics table goes through here.
//
// A result reaches its day's row in two steps. Applying it appends one small row to the table
// "PendingStatistics" of the resource file, beside the resource row it commits with: that
// commit writes one file and needs no super-journal. Folding moves a row's pending results into
// it later, counters, fatal hours and raw log exactly as if each result had been added by
// itself. Results that earlier runs left waiting in the statistics file move over at attaching.
// Appending costs the same all day, where writing the day's row again (about 80 KB of raw log
// late in the day, every page encrypted and journalled) cost about 2 ms per result.
//
// A row is folded before anything reads it (every reader settles its resource first), when its
// day is over, once its oldest pending result has waited an hour (Folding), and everything is
// settled before a backup and at quit; settling everything also removes the pending table, so
// that settled files hold just what they always held. Pending results are committed with their
// resource rows and survive a crash; the next run folds them.
//
// The statistics file is written through the resource connection, which has it attached: one
// transaction then covers a fold's writes to both files, and a command's as well.
class StatisticsWriter
{
public:
    // The schema name of the statistics file on the resource connection.
    static const QString Schema;
    static const QString PendingTable;
    // The pending table as the resource connection names it ("main.PendingStatistics").
    static QString pendingTable();

    // `resources` writes; `statistics` names the file and key to attach and reads.
    StatisticsWriter(Database& resources, Database& statistics);
    // The workspace's connections.
    static StatisticsWriter ofWorkspace();

    // A statistics table as the resource connection names it ("stats.Statistics").
    static QString table(const QString& name);

    // Attaches the statistics file to the resource connection and makes the pending table,
    // unless it is attached there already. Not inside a transaction.
    bool attach();

    using Result = StatisticsEntry;
    // Records an applied result for its day's row; part of the caller's transaction.
    bool append(const Result& result);

    // Folds the resource's pending results of every day into its rows.
    bool settle(const QString& idTag);
    // The same for a reader of the resource's rows in the workspace, which goes on with what
    // is folded when this fails (a warning says why); false then.
    static bool settleForReading(const QString& idTag);
    // The resource's results of the day that wait to be folded into its row.
    DayCounts pendingCounts(const QString& idTag, const QString& logDate);
    // Folds every pending result and removes the pending table. Not inside a transaction.
    bool settleAll();
    // Removes the resource's rows and pending results of every day. Reads only the rows it
    // removes: each row is found by its key, the day and the IDTag.
    bool removeResource(const QString& idTag);
    // Removes rows and pending results of the days up to and including `lastDay`, found by
    // their keys, which begin with the day.
    bool purgeUpTo(const QDate& lastDay);
    // The same a part at a time, inside the caller's transaction (the statistics file
    // attached before it began): removes rows of those days, whole, one by one in key order for
    // about `budgetMs` (at least one), and once none is left their pending results; `done` then.
    bool purgeSome(const QDate& lastDay, qint64 budgetMs, bool& done);

    // Folds, in steps as monitoring goes on, the rows whose day is over and those whose oldest
    // pending result has waited kMaxWaitSecs: each step goes on through the pending rows in
    // key order from where the last one stopped; a round through all of them is followed by a
    // pause. A row folded this way costs one writing of the row for about an hour of results.
    class Folding
    {
    public:
        static constexpr int kMaxWaitSecs = 3600;
        static constexpr int kRoundPauseSecs = 300;

        // Works for about `budgetMs`, its commit included; true when it stopped with work left
        // over.
        bool step(StatisticsWriter& writer, int budgetMs);
        // Whether a step would do anything now: not during the pause after a round.
        bool wantsStep(const StatisticsWriter& writer) const;

    private:
        QString m_resource;
        QString m_day;
        QDateTime m_nextRound;
        quint64 m_connection = 0;
        // What the last commit cost per folded row, in processor time: each folded row is
        // written again whole at the commit (about 80 pages late in the day), which the budget
        // of a step must leave room for.
        double m_commitMsPerRow = 0.0;
    };

    QString errorString() const;

private:
    struct Key
    {
        QString resource;
        QString day;
        QString oldest;
    };
    // The first key after the given one, with its oldest entry; none at the end.
    bool nextKey(const QString& resource, const QString& day, Key& key, bool& found);
    bool fold(const QString& resource, const QString& day);
    // The days that statistics rows are kept for, as their keys begin, in key order.
    bool keyDays(QStringList& days);
    // Moves the results an earlier run left in the statistics file's pending table.
    bool adoptEarlierPending();
    bool foldRow(const QString& resource, const QString& day);
    // Whether either file holds a pending table at all, without attaching.
    bool anythingPending();
    bool fail(const QString& error);
    // Keeps the connection's reason for a failure met inside a transaction or a deletion
    // guard: their closing statements, run on the way out, succeed and clear it.
    bool failedHere();

    Database& m_resources;
    Database& m_statistics;
    QString m_error;
};
