#pragma once

#include <QString>
#include <QStringList>

// The connection types a resource can have, as stored in its `ConnectionType` column.
namespace ConnectionTypes {

// One of the seventeen connection types, whether its check exists yet or not.
bool isKnown(const QString& connectionType);
// The seventeen, in the order of the editor's menu.
const QStringList& all();

} // namespace ConnectionTypes
