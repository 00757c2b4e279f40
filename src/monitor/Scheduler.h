#pragma once

#include <QString>

#include <functional>
#include <memory>

// Scheduler passes: each reads the resource table, collects the due resources and starts their
// checks. What one pass leaves to the next (the rows as last read, the checks whose running
// mark could not be written, the warnings already given, the pass under way) lives in the
// object; the monitoring engine owns one.
class Scheduler
{
public:
    // Starts the check of one resource; the check marks its row and posts its own lines. False
    // when the connection type has no check.
    using CheckStarter = std::function<bool(const QString& connectionType, const QString& idTag)>;

    // The one seam of the scheduler, for the whole process: the application installs the real
    // checks here, tests a stand-in. With none installed a pass starts nothing.
    static void setCheckStarter(CheckStarter starter);

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // One pass at Clock::now(): every row that is free, not paused and either asked to be
    // checked now or inside its windows with its period passed gets its check, in table order.
    // All check starts of the pass share one transaction. Raises when the table cannot be read.
    // Returns the number of checks started. (Known elsewhere as ThreadPerformChecks_Run; it
    // runs on the main thread.)
    int runPass();

    // The same pass in slices, so that the event loop serves the checks already started while
    // more start. beginPass() decides which rows are due (true when any is); each
    // continuePass() starts the next of them for about `sliceMs` (at least one; all when
    // negative) with one transaction, and skips a row that has stopped being due meanwhile.
    // The rows are read once and afterwards only those written since the last read; right
    // after readRows() answered true they are up to date already and are not looked at again.
    enum class Rows { ReadFirst, UpToDate };
    bool beginPass(Rows rows = Rows::ReadFirst);
    // Reads the rows for about `sliceMs` when every one must be read (the first pass, or after
    // changes that cannot be named), so that this read too leaves the event loop room; true
    // once they are up to date. beginPass() reads whatever is left at once.
    bool readRows(int sliceMs);
    int continuePass(int sliceMs);
    bool passUnderWay() const;
    // Drops the rest of the pass under way.
    void endPass();

    // The result of the resource's check has been written: a check whose running mark could
    // not be written (and which passes have therefore left alone) may start again.
    void resultApplied(const QString& idTag);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
