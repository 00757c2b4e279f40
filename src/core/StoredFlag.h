#pragma once

#include <QString>

// The texts a resource row stores for a yes/no field, and the two StatusFlag values that
// carry a pending check-now request.
namespace StoredFlag {

inline const QString True = QStringLiteral("TRUE");
inline const QString False = QStringLiteral("FALSE");
inline const QString CheckNowSuffix = QStringLiteral("_DONEXT");
inline const QString TrueCheckNow = QStringLiteral("TRUE_DONEXT");
inline const QString FalseCheckNow = QStringLiteral("FALSE_DONEXT");

inline const QString& of(bool value)
{
    return value ? True : False;
}

} // namespace StoredFlag
