#pragma once

#include <QString>

#include <optional>

// The connection types a resource can have, as stored in its `ConnectionType` column.
namespace ConnectionTypes {

// One of the seventeen connection types, whether its check exists yet or not.
bool isKnown(const QString& connectionType);

// The secure connection type (1, 3, 4 or 5) that a connection type of this protocol names,
// as "POP3S (TLS 1.1)" names 4 for "POP3S"; none for any other text.
std::optional<int> secureConnectionType(const QString& connectionType, const QString& protocol);

} // namespace ConnectionTypes
