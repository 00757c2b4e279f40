#pragma once

#include <QString>

// The texts a resource row stores for a yes/no field, and the two StatusFlag values that
// carry a pending check-now request.
namespace StoredFlag {

using namespace Qt::StringLiterals;

inline const QString True = u"TRUE"_s;
inline const QString False = u"FALSE"_s;
inline const QString CheckNowSuffix = u"_DONEXT"_s;
inline const QString TrueCheckNow = u"TRUE_DONEXT"_s;
inline const QString FalseCheckNow = u"FALSE_DONEXT"_s;

inline const QString& of(bool value)
{
    return value ? True : False;
}

} // namespace StoredFlag
