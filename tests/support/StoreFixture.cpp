#include "support/StoreFixture.h"

#include "platform/BuiltInKey.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "store/WorkspaceDatabases.h"

StoreFixture::StoreFixture()
{
    m_workspace.makeFolders();
    m_app.ConfigDetails = buildConfiguration();
    const QByteArray key = builtInKey();
    const std::pair<QString, Database*> databases[] = {
        {QStringLiteral("Resources.db"), &m_app.DBResources},
        {QStringLiteral("ResourcesStats.db"), &m_app.DBResourcesStats},
        {QStringLiteral("Security.db"), &m_app.DBSecurity},
    };
    m_ready = true;
    for (const auto& [name, db] : databases) {
        const QString file = Paths::databaseFile(name);
        db->setFile(file);
        db->setKey(key);
        m_ready = m_ready && GlobalFunctions::CreateDatabase(name, file, key) && db->connect();
    }
}

QByteArray StoreFixture::builtInKey()
{
    return QByteArray(kBuiltInDatabaseKey);
}

bool StoreFixture::addResource(const QString& idTag, const Record& fields)
{
    Record record{{QStringLiteral("IDTag"), idTag}};
    record.append(fields);
    return m_app.DBResources.insertRecord(QStringLiteral("Resources"), record);
}

bool StoreFixture::addStatistics(const QString& idTag, const QString& day)
{
    return m_app.DBResourcesStats.insertRecord(
        QStringLiteral("Statistics"), {{QStringLiteral("RecordID"), day + QLatin1Char('|') + idTag},
                                       {QStringLiteral("LogDate"), day},
                                       {QStringLiteral("Resource"), idTag},
                                       {QStringLiteral("ChecksTotal"), QStringLiteral("1")}});
}

QString StoreFixture::resourceField(const QString& idTag, const QString& column)
{
    const auto selected = m_app.DBResources.select(
        QStringLiteral("SELECT * FROM Resources WHERE IDTag = ?"), {idTag});
    return selected ? selected->field(0, column) : QString();
}

QList<QStringList> StoreFixture::rows(Database& db, const QString& sql, const QStringList& values)
{
    const auto selected = db.select(sql, values);
    QList<QStringList> result;
    if (!selected)
        return result;
    for (int i = 0; i < selected->rowCount(); ++i)
        result.append(selected->row(i));
    return result;
}
