#pragma once

#include <QString>

// Lines of the check output queue: fields joined by TAB, the command first. Checks write
// them and the monitor reads them; both sit above this unit.
namespace CheckOutput {

inline const QString RefreshWMainAllResources =
    QStringLiteral("GlobalFunctions.RefreshWMainAllResources");
inline const QString RefreshWMainCheckStarted =
    QStringLiteral("GlobalFunctions.RefreshWMainCheckStarted");
inline const QString ProcessCheckResults = QStringLiteral("GlobalFunctions.ProcessCheckResults");

// Appends the line that says a resource's check has started.
void postStarted(const QString& idTag);
// Appends a result line; the message only when not empty, with any TAB made a blank so
// that it cannot cut the message.
void postResult(const QString& idTag, int resultCode, qint64 durationMs,
                const QString& message = QString());

} // namespace CheckOutput
