#pragma once

#include <QString>
#include <QStringList>

// The connection types a resource can have, as stored in its `ConnectionType` column. Stored
// texts are compared with letter case ignored: a row that says "https (tls 1.1)" is an
// "HTTPS (TLS 1.1)" resource for the scheduler, the editor, the list and the checks alike.
namespace ConnectionTypes {

// The seventeen, in the order of the editor's menu.
const QStringList& all();
// Where a stored text stands in all(), letter case ignored; -1 for any other text.
int indexOf(const QString& connectionType);
// The spelling of all() for a stored text, letter case ignored; empty for any other text.
QString canonical(const QString& connectionType);
// One of the seventeen connection types, whether its check exists yet or not.
bool isKnown(const QString& connectionType);

} // namespace ConnectionTypes
