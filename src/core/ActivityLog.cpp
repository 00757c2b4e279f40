/*
 * Passes each line to one replaceable writer, held in a function-local static so that it is
 * constructed before its first use.
 */
#include "core/ActivityLog.h"

namespace {

ActivityLog::Writer& writer()
{
    static ActivityLog::Writer current;
    return current;
}

} // namespace

namespace ActivityLog {

void setWriter(Writer replacement)
{
    writer() = std::move(replacement);
}

void append(const QString& text, const QDateTime& when)
{
    if (writer())
        writer()(text, when);
}

} // namespace ActivityLog
