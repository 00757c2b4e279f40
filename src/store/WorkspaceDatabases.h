#pragma once

#include <QByteArray>
#include <QString>

namespace GlobalFunctions {

// Creates "Resources.db", "ResourcesStats.db" or "Security.db" anew at `file`, encrypted with
// `key`, with its schema. Logs and returns false when any step fails.
bool CreateDatabase(const QString& name, const QString& file, const QByteArray& key);

} // namespace GlobalFunctions
