#pragma once

#include <QString>

// The connection types a resource can have, as stored in its `ConnectionType` column.
namespace ConnectionTypes {

// One of the seventeen connection types, whether its check exists yet or not.
bool isKnown(const QString& connectionType);

} // namespace ConnectionTypes
