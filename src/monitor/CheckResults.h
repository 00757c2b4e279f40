#pragma once

#include <QString>

namespace GlobalFunctions {

// Applies one finished check to the resource's row, the day's statistics and the alert
// decision, and adds its activity line. A key without a row changes nothing. Raises when a
// selection fails.
void ProcessCheckResults(const QString& idTag, qint32 resultCode, double durationMs,
                         const QString& message);

} // namespace GlobalFunctions
