#include "store/WorkspaceDatabases.h"

#include "platform/Database.h"
#include "settings/MyLog.h"
#include "store/Schemas.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Schemas {

const QList<Column>& resourceColumns()
{
    static const QList<Column> columns = {
        {"IDTag", "VARCHAR PRIMARY KEY"},
        {"Label", "VARCHAR"},
        {"StatusFlag", "VARCHAR"},
        {"CheckRunningFlag", "VARCHAR"},
        {"ConnectionType", "VARCHAR"},
        {"Port", "VARCHAR"},
        {"Address", "VARCHAR"},
        {"TCPRequestData", "VARCHAR"},
        {"TCPLineEndingsType", "VARCHAR"},
        {"TCPMaxResponseSize", "VARCHAR"},
        {"TCPSearchResponseData", "VARCHAR"},
        {"TCPSearchResponseDataOptionRegEx", "VARCHAR"},
        {"HTTPRequestHeaders", "VARCHAR"},
        {"HTTPRequestDataType", "VARCHAR"},
        {"HTTPRequestData", "VARCHAR"},
        {"HTTPAuthenticationUser", "VARCHAR"},
        {"HTTPAuthenticationPassword", "VARCHAR"},
        {"RequiredHTTPStatusCode", "VARCHAR"},
        {"HTTPMaxResponseSize", "VARCHAR"},
        {"HTTPSearchResponseData", "VARCHAR"},
        {"HTTPSearchResponseDataOptionRegEx", "VARCHAR"},
        {"MailAccountUserName", "VARCHAR"},
        {"MailAccountPassword", "VARCHAR"},
        {"TestMailSender", "VARCHAR"},
        {"TestMailRecipient", "VARCHAR"},
        {"CustomTestMailSubject", "VARCHAR"},
        {"CustomTestMailBody", "VARCHAR"},
        {"CheckPeriod", "VARCHAR"},
        {"CheckThresholdValue", "VARCHAR"},
        {"RepeatAlertDuringDowntime", "VARCHAR"},
        {"ShorterDelayDuringDowntime", "VARCHAR"},
        {"AlertWhenBackAvailable", "VARCHAR"},
        {"Timeout", "VARCHAR"},
        {"CheckWeekdays", "VARCHAR"},
        {"DailyMaintenance", "VARCHAR"},
        {"LocalNotifications", "VARCHAR"},
        {"LocalNotificationPopUpWindowAutoClosePeriod", "VARCHAR"},
        {"RemoteNotifications", "VARCHAR"},
        {"RemoteNotificationEMailRecipients", "VARCHAR"},
        {"RemoteNotificationEMailSubject", "VARCHAR"},
        {"RemoteNotificationEMailMessage", "VARCHAR"},
        {"RemoteNotificationSMSRecipients", "VARCHAR"},
        {"RemoteNotificationSMSMessage", "VARCHAR"},
        {"RemoteNotificationURLAddress", "VARCHAR"},
        {"RemoteNotificationURLPort", "VARCHAR"},
        {"NotesComments", "VARCHAR"},
        {"LastCheckResult", "VARCHAR"},
        {"LastCheckErrorMessage", "VARCHAR"},
        {"LastCheckDuration", "VARCHAR"},
        {"FatalErrorNotifiedFlag", "VARCHAR"},
        {"ConsecutiveFailedChecks", "VARCHAR"},
        {"LastCheckDate", "TIMESTAMP"},
        {"AdditionDate", "TIMESTAMP"},
        {"UpdateDate", "TIMESTAMP"},
    };
    return columns;
}

QString createResourcesTable()
{
    QStringList parts;
    for (const Column& column : resourceColumns())
        parts.append(QString::fromLatin1(column.name) + QLatin1Char(' ') +
                     QString::fromLatin1(column.type));
    return u"CREATE TABLE Resources ("_s + parts.join(u", "_s) + QLatin1Char(')');
}

QStringList resourceColumnNames()
{
    QStringList names;
    for (const Column& column : resourceColumns())
        names.append(QString::fromLatin1(column.name));
    return names;
}

} // namespace Schemas

namespace {

bool createSchema(const QString& name, Database& db)
{
    if (name == QLatin1String("Resources.db")) {
        return db.execute(Schemas::createResourcesTable()) &&
               db.execute(u"CREATE INDEX Index1 ON Resources (IDTag)"_s);
    }
    if (name == QLatin1String("ResourcesStats.db")) {
        return db.execute(
                   u"CREATE TABLE Statistics (RecordID VARCHAR PRIMARY KEY, LogDate VARCHAR, "
                   "Resource VARCHAR, ChecksTotal VARCHAR, ChecksSuccesses VARCHAR, "
                   "ChecksErrors VARCHAR, ChecksFatalErrors VARCHAR, ChecksFatalErrorHours "
                   "VARCHAR, RawLogs VARCHAR)"_s) &&
               db.execute(u"CREATE INDEX Index1 ON Statistics (RecordID, LogDate, Resource)"_s);
    }
    if (name == QLatin1String("Security.db")) {
        return db.execute(
                   u"CREATE TABLE Security (Identifier VARCHAR PRIMARY KEY, Contents VARCHAR)"_s) &&
               db.insertRecord(u"Security"_s,
                               {{u"Identifier"_s, u"Kelvor"_s}, {u"Contents"_s, u"1977-09-01"_s}});
    }
    return false;
}

} // namespace

namespace GlobalFunctions {

bool CreateDatabase(const QString& name, const QString& file, const QByteArray& key)
{
    if (QFileInfo::exists(file))
        QFile::remove(file);
    Database db(file, key);
    if (!db.create()) {
        MyLog::Write(MyLog::Error, u"GlobalFunctions.CreateDatabase: "_s + name +
                                       u": DB engine error... "_s + db.errorText());
        return false;
    }
    if (!createSchema(name, db)) {
        MyLog::Write(MyLog::Error, u"GlobalFunctions.CreateDatabase: "_s + name +
                                       u": DB engine error... "_s + db.errorText());
        db.close();
        // A file without its schema would connect and then fail on every statement.
        QFile::remove(file);
        return false;
    }
    db.close();
    MyLog::Write(MyLog::Info, name + u" successfully created."_s);
    return true;
}

} // namespace GlobalFunctions
