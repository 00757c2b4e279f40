#pragma once

#include <QByteArray>
#include <QString>

namespace WorkspaceKey {

// Re-encrypts the application's three workspace connections ("Resources.db",
// "ResourcesStats.db", "Security.db", in this order) with the key, all or none: when one
// fails, those already done go back to the key each had. Empty when all three now have the
// key; otherwise the database that failed with the engine's error and what became of the
// others, for the log.
QString change(const QByteArray& key);

} // namespace WorkspaceKey
