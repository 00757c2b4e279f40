#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

class Database;

// The transaction of a long job done in steps over many turns of the event loop (a command on
// many resources, the purge of a day): the steps' writes are committed together once the group
// has worked a while, not one commit a step. A commit waits for the disk, on a busy disk for a
// second or more whatever it holds; the group lasts at least kGroupMs and four times as long as
// its last commit took, so that committing costs at most about a fifth of the job's time. Each
// step still writes whole units (resources, rows), so every commit holds whole ones.
//
// Between two steps the transaction stays open (Database::keepOpen): reads elsewhere run inside
// it, and another writer has it committed first, so that writer's own transaction commits, or
// fails, by itself.
class KeptTransaction
{
public:
    static constexpr qint64 kGroupMs = 1000;
    static constexpr qint64 kCommitShare = 4;

    explicit KeptTransaction(Database& db);
    // Commits what the steps wrote.
    ~KeptTransaction();
    KeptTransaction(const KeptTransaction&) = delete;
    KeptTransaction& operator=(const KeptTransaction&) = delete;

    // Before a step: the transaction is open for it, with the write lock (begun anew after a
    // commit). False when it cannot begin; errorString() says why.
    bool beginStep();
    // After a step that wrote what it meant to: commits when the group has worked long enough,
    // or at once with `now`, else keeps the transaction open until the next step. False when the
    // commit failed: the group's writes are undone.
    bool endStep(bool now = false);
    // After a step whose write failed: everything since the last commit is undone.
    void failStep();
    // Commits what the steps wrote so far; false when the commit failed and the group is undone.
    bool commit();
    // Told once the group's writes are committed (true) or undone (false), whoever ended it.
    void setOnEnd(std::function<void(bool committed)> told) { m_onEnd = std::move(told); }
    // Steps began since the last commit or rollback.
    bool isOpen() const { return m_open; }
    const QString& errorString() const { return m_error; }
    // The time the commits of such jobs took on this thread, in all, in nanoseconds, and the
    // part of it the system took over their writes and syncs: single statements, which
    // benchmarks tell from the window's own work.
    static qint64 committingNs();
    static qint64 committingWritingNs();

private:
    void ended(bool committed);

    Database& m_db;
    bool m_open = false;
    QElapsedTimer m_group;
    qint64 m_lastCommitMs = 0;
    QString m_error;
    std::function<void(bool)> m_onEnd;
};

// The benches are built against earlier sources too, to measure them side by side: there, no
// kept transaction exists to count.
#define VLM_KEPT_TRANSACTION 1
