/*
 * Filters the tab-separated lines of the check output queue by their second field, the IDTag, and
 * cuts result lines down to comparable fields. CheckOwner sets its own object as the owner of
 * checks and counts that object's children to tell when they are gone.
 */
#include "support/CheckLines.h"

#include "checks/Checks.h"
#include "core/AppState.h"
#include "core/CheckOutputLine.h"

#include <QDeadlineTimer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace CheckLines {

QStringList of(const QString& idTag)
{
    QStringList lines;
    for (const QString& line : AppState::current().CheckOutputQueue) {
        if (line.section(QLatin1Char('\t'), 1, 1) == idTag)
            lines.append(line);
    }
    return lines;
}

QStringList resultsOf(const QString& idTag)
{
    return of(idTag).filter(QRegularExpression(
        QLatin1Char('^') + QRegularExpression::escape(CheckOutput::ProcessCheckResults) +
        QLatin1Char('\t')));
}

QStringList waitForResult(const QString& idTag, int ms)
{
    // Polls through qWait, which keeps the event loop running.
    QDeadlineTimer deadline(ms);
    while (resultsOf(idTag).isEmpty() && !deadline.hasExpired())
        QTest::qWait(10);
    const QStringList results = resultsOf(idTag);
    return results.isEmpty() ? QStringList() : results.first().split(QLatin1Char('\t'));
}

QStringList verdict(const QStringList& fields)
{
    // Drops the line's kind and IDTag, then the duration: kind, tag, 1, 250, text becomes 1, text.
    QStringList rest = fields.mid(2);
    if (rest.size() >= 2)
        rest.removeAt(1);
    return rest;
}

QStringList failure(const QString& message)
{
    return {u"1"_s, message};
}

} // namespace CheckLines

CheckOwner::CheckOwner()
{
    Checks::setOwner(&m_owner);
}

CheckOwner::~CheckOwner()
{
    // Runs before m_owner is destroyed, so Checks keeps no dangling pointer.
    Checks::setOwner(nullptr);
}

bool CheckOwner::waitUntilEmpty(int ms)
{
    return QTest::qWaitFor([this] { return holdsNoCheck(); }, ms);
}
