/*
 * Passes failures and recoveries to one shared episode, whose answer decides whether a line is
 * logged.
 */
#include "settings/FailureLog.h"

#include "settings/MyLog.h"

using namespace Qt::StringLiterals;

FailureLog::FailureLog(QString begins, QString ends)
    : m_begins(std::move(begins)), m_ends(std::move(ends))
{
}

void FailureLog::failed(const QString& error)
{
    if (m_episode.fail())
        MyLog::Write(MyLog::Warning, m_begins + u"... "_s + error);
}

void FailureLog::recovered()
{
    // A count of zero is false, so nothing is logged then.
    if (const int failures = m_episode.recover())
        MyLog::Write(MyLog::Info, m_ends.arg(failures));
}
