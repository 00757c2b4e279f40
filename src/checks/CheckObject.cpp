/*
 * Gives the checks their common life cycle: access to their own row, the measured time and a
 * single result. A check selects its row, marks it running and later calls updateDuration() before
 * finish(). The decided flag set in finish() also silences every handler wrapped by guarded().
 */
#include "checks/CheckObject.h"

#include "core/AppState.h"
#include "core/CheckOutputLine.h"
#include "core/StoredFlag.h"
#include "platform/RuntimeError.h"
#include "platform/TimeoutWatcher.h"
#include "settings/WriteReport.h"

using namespace Qt::StringLiterals;

CheckObject::CheckObject(const QString& idTag) : m_idTag(idTag), m_watcher(new TimeoutWatcher(this))
{
}

CheckObject::~CheckObject() = default;

RecordSet CheckObject::selectOwnRow(const QString& sql)
{
    Database& db = AppState::current().DBResources;
    const auto rows = db.select(sql, {m_idTag});
    if (!rows) {
        throw RuntimeError(QString::fromUtf8(metaObject()->className()) +
                           u": DB engine error... "_s + db.errorString());
    }
    return *rows;
}

// The row needs the IDTag and CheckRunningFlag columns, so each check's SELECT names both. The
// caller's copy is changed too.
void CheckObject::markRunning(RecordSet& row)
{
    row.setField(0, u"CheckRunningFlag"_s, StoredFlag::True);
    Database& db = AppState::current().DBResources;
    reportWrite(db.storeRow(u"Resources"_s, u"IDTag"_s, row, 0), db,
                QString::fromUtf8(metaObject()->className()), u"running flag of "_s + m_idTag);
}

void CheckObject::postStarted()
{
    CheckOutput::postStarted(m_idTag);
}

void CheckObject::updateDuration()
{
    m_duration = m_watcher->elapsedMs();
}

bool CheckObject::timeLimitPassed(qint32 limitMs) const
{
    // Judged by judgedMs(), not by the posted duration, so a result can show more than limitMs
    // without being a time-out.
    return TimeoutWatcher::exceeds(m_watcher->judgedMs(), limitMs);
}

void CheckObject::finish(int code, const QString& message)
{
    if (m_decided)
        return;
    // Set before endEvents(), because closing a connection may raise further signals, which
    // guarded() then drops.
    m_decided = true;
    m_watcher->stop();
    CheckOutput::postResult(m_idTag, code, TimeoutWatcher::wholeMs(m_duration), message);
    endEvents();
    // Deletion waits for the event loop: finish() often runs inside a signal of the check's own
    // child, and a ping with a refused address finishes while launch() still holds the object.
    deleteLater();
}
