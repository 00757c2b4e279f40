#pragma once

#include <QByteArray>
#include <QString>

namespace WorkspaceKey {

// Re-encrypts the application's three workspace connections ("Resources.db",
// "ResourcesStats.db", "Security.db") with the key, all or none, whatever moment the process
// dies: re-encrypted copies replace the three files through the workspace journal, and the
// next start finishes or undoes a change cut short. Refused while another connection uses one
// of the files. The connections are open again afterwards, under the key the files have. Empty
// when all three now have the key; otherwise what failed, for the log.
QString change(const QByteArray& key);

} // namespace WorkspaceKey
