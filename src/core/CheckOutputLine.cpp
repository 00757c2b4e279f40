/*
 * Builds the tab-separated lines and appends them to the queue of the current AppState, which must
 * exist, as current() throws otherwise.
 */
#include "core/CheckOutputLine.h"

#include "core/AppState.h"

namespace {

const QChar kTab = QLatin1Char('\t');

} // namespace

namespace CheckOutput {

void postStarted(const QString& idTag)
{
    AppState::current().CheckOutputQueue.append(RefreshWMainCheckStarted + kTab + idTag);
}

void postResult(const QString& idTag, int resultCode, qint64 durationMs, const QString& message)
{
    QString line = ProcessCheckResults + kTab + idTag + kTab + QString::number(resultCode) + kTab +
                   QString::number(durationMs);
    // Without a message the line ends after its fourth field, with no trailing TAB.
    if (!message.isEmpty())
        line += kTab + QString(message).replace(kTab, QLatin1Char(' '));
    AppState::current().CheckOutputQueue.append(line);
}

} // namespace CheckOutput
