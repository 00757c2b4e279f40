#pragma once

#include "platform/Database.h"
#include "platform/Guard.h"

#include <QObject>
#include <QString>

class TimeoutWatcher;

// What every check does alike: it reads and marks its own row, measures its run, and
// posts at most one result line, after which it lets itself go. A running check is a child
// of the owner installed through Checks::setOwner, which ends it when it goes.
class CheckObject : public QObject
{
    Q_OBJECT

public:
    ~CheckObject() override;

    const QString& idTag() const { return m_idTag; }
    bool isDecided() const { return m_decided; }

protected:
    explicit CheckObject(const QString& idTag);

    // The own row, selected with `sql` whose one bound value is the IDTag; no rows when the
    // resource is gone. A failed selection is a program error and throws.
    RecordSet selectOwnRow(const QString& sql);
    // CheckRunningFlag "TRUE": the scheduler passes the resource over until its result.
    void markRunning(RecordSet& row);
    void postStarted();

    TimeoutWatcher* watcher() const { return m_watcher; }
    // Recomputes the elapsed time; the result line carries the last value computed.
    void updateDuration();
    double duration() const { return m_duration; }
    // Whether the check has had more than `limitMs` of the target's time; what the program
    // itself held it up does not count.
    bool timeLimitPassed(qint32 limitMs) const;

    // Ends the check: watcher off, the one result line, the connection closed, the object
    // released. Anything that still arrives afterwards is ignored.
    void finish(int code, const QString& message = {});
    // Ends whatever could still raise events for the check (a socket check closes its
    // connection), so that nothing arrives after the result.
    virtual void endEvents() {}

    // A slot body that no exception leaves and that does nothing once the check decided.
    template <typename Check, typename... Args> auto guarded(void (Check::*handler)(Args...))
    {
        return [this, handler](Args... args) {
            if (m_decided)
                return;
            Guard::run([&] { (static_cast<Check*>(this)->*handler)(args...); });
        };
    }

private:
    QString m_idTag;
    TimeoutWatcher* m_watcher;
    double m_duration = 0.0;
    bool m_decided = false;
};
