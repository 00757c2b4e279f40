#include "BenchWorkspace.h"

#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "store/WorkspaceDatabases.h"

#include <QDir>

#include <cstdio>
#include <utility>

using namespace Qt::StringLiterals;

bool openBenchWorkspace(AppState& app, const QString& folder)
{
    Paths::setApplicationDir(folder);
    QDir().mkpath(Paths::systemDir());
    QDir().mkpath(Paths::backupsDir());
    app.ConfigDetails = buildConfiguration();
    const QByteArray key(kBuiltInDatabaseKey);
    for (const auto& [name, db] : {std::pair{u"Resources.db"_s, &app.DBResources},
                                   std::pair{u"ResourcesStats.db"_s, &app.DBResourcesStats}}) {
        db->setFile(Paths::databaseFile(name));
        db->setKey(key);
        if (!GlobalFunctions::CreateDatabase(name, db->file(), key) || !db->connect()) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(name));
            return false;
        }
    }
    return true;
}
