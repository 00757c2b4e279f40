/*
 * Holds the column lists of the three workspace tables and turns such a list into a CREATE TABLE
 * statement or a plain list of names. Each list is a function-local static, built on the first
 * call and handed out by reference, so callers share one copy. The order of the entries carries
 * through both builders: it is the order of the columns in the statement and of the names in the
 * list.
 */
#include "store/Schemas.h"

using namespace Qt::StringLiterals;

namespace Schemas {

// Columns with a constant in Schemas::Resources use it; the others are spelled out here, and code
// that needs one repeats the text, as StatisticsRecords::resourceNames does with "Address".
// Renaming such a column means changing those places too.
const QList<Column>& resourceColumns()
{
    static const QList<Column> columns = {
        {Resources::IDTag, u"VARCHAR PRIMARY KEY"_s},
        {Resources::Label, u"VARCHAR"_s},
        {Resources::StatusFlag, u"VARCHAR"_s},
        {Resources::CheckRunningFlag, u"VARCHAR"_s},
        {u"ConnectionType"_s, u"VARCHAR"_s},
        {u"Port"_s, u"VARCHAR"_s},
        {u"Address"_s, u"VARCHAR"_s},
        {u"TCPRequestData"_s, u"VARCHAR"_s},
        {u"TCPLineEndingsType"_s, u"VARCHAR"_s},
        {u"TCPMaxResponseSize"_s, u"VARCHAR"_s},
        {u"TCPSearchResponseData"_s, u"VARCHAR"_s},
        {u"TCPSearchResponseDataOptionRegEx"_s, u"VARCHAR"_s},
        {u"HTTPRequestHeaders"_s, u"VARCHAR"_s},
        {u"HTTPRequestDataType"_s, u"VARCHAR"_s},
        {u"HTTPRequestData"_s, u"VARCHAR"_s},
        {u"HTTPAuthenticationUser"_s, u"VARCHAR"_s},
        {u"HTTPAuthenticationPassword"_s, u"VARCHAR"_s},
        {u"RequiredHTTPStatusCode"_s, u"VARCHAR"_s},
        {u"HTTPMaxResponseSize"_s, u"VARCHAR"_s},
        {u"HTTPSearchResponseData"_s, u"VARCHAR"_s},
        {u"HTTPSearchResponseDataOptionRegEx"_s, u"VARCHAR"_s},
        {u"MailAccountUserName"_s, u"VARCHAR"_s},
        {u"MailAccountPassword"_s, u"VARCHAR"_s},
        {u"TestMailSender"_s, u"VARCHAR"_s},
        {u"TestMailRecipient"_s, u"VARCHAR"_s},
        {u"CustomTestMailSubject"_s, u"VARCHAR"_s},
        {u"CustomTestMailBody"_s, u"VARCHAR"_s},
        {u"CheckPeriod"_s, u"VARCHAR"_s},
        {u"CheckThresholdValue"_s, u"VARCHAR"_s},
        {u"RepeatAlertDuringDowntime"_s, u"VARCHAR"_s},
        {u"ShorterDelayDuringDowntime"_s, u"VARCHAR"_s},
        {u"AlertWhenBackAvailable"_s, u"VARCHAR"_s},
        {u"Timeout"_s, u"VARCHAR"_s},
        {u"CheckWeekdays"_s, u"VARCHAR"_s},
        {u"DailyMaintenance"_s, u"VARCHAR"_s},
        {u"LocalNotifications"_s, u"VARCHAR"_s},
        {u"LocalNotificationPopUpWindowAutoClosePeriod"_s, u"VARCHAR"_s},
        {u"RemoteNotifications"_s, u"VARCHAR"_s},
        {u"RemoteNotificationEMailRecipients"_s, u"VARCHAR"_s},
        {u"RemoteNotificationEMailSubject"_s, u"VARCHAR"_s},
        {u"RemoteNotificationEMailMessage"_s, u"VARCHAR"_s},
        {u"RemoteNotificationSMSRecipients"_s, u"VARCHAR"_s},
        {u"RemoteNotificationSMSMessage"_s, u"VARCHAR"_s},
        {u"RemoteNotificationURLAddress"_s, u"VARCHAR"_s},
        {u"RemoteNotificationURLPort"_s, u"VARCHAR"_s},
        {u"NotesComments"_s, u"VARCHAR"_s},
        {Resources::LastCheckResult, u"VARCHAR"_s},
        {Resources::LastCheckErrorMessage, u"VARCHAR"_s},
        {Resources::LastCheckDuration, u"VARCHAR"_s},
        {Resources::FatalErrorNotifiedFlag, u"VARCHAR"_s},
        {Resources::ConsecutiveFailedChecks, u"VARCHAR"_s},
        {Resources::LastCheckDate, u"TIMESTAMP"_s},
        {u"AdditionDate"_s, u"TIMESTAMP"_s},
        {u"UpdateDate"_s, u"TIMESTAMP"_s},
    };
    return columns;
}

// The counts are declared as text, so a reader has to convert them before adding. RecordID is the
// key by which StatisticsRecords::counters finds a row: the day, a '|' and the resource's tag.
const QList<Column>& statisticsColumns()
{
    static const QList<Column> columns = {
        {Statistics::RecordID, u"VARCHAR PRIMARY KEY"_s},
        {Statistics::LogDate, u"VARCHAR"_s},
        {Statistics::Resource, u"VARCHAR"_s},
        {Statistics::ChecksTotal, u"VARCHAR"_s},
        {Statistics::ChecksSuccesses, u"VARCHAR"_s},
        {Statistics::ChecksErrors, u"VARCHAR"_s},
        {Statistics::ChecksFatalErrors, u"VARCHAR"_s},
        {Statistics::ChecksFatalErrorHours, u"VARCHAR"_s},
        {Statistics::RawLogs, u"VARCHAR"_s},
    };
    return columns;
}

const QList<Column>& securityColumns()
{
    static const QList<Column> columns = {
        {Security::Identifier, u"VARCHAR PRIMARY KEY"_s},
        {Security::Contents, u"VARCHAR"_s},
    };
    return columns;
}

// With the table Security and securityColumns() this gives "CREATE TABLE Security (Identifier
// VARCHAR PRIMARY KEY, Contents VARCHAR)": the key constraint travels inside the type text. Names
// go in unquoted, so they must be plain SQL identifiers, and the list must not be empty. The
// statement has no IF NOT EXISTS, so it fails on a table that is already there.
QString createTable(const QString& table, const QList<Column>& columns)
{
    QStringList parts;
    for (const Column& column : columns)
        parts.append(column.name + QLatin1Char(' ') + column.type);
    return u"CREATE TABLE "_s + table + u" ("_s + parts.join(u", "_s) + QLatin1Char(')');
}

// Keeps the list's order, so position i here is column i of the table createTable describes.
QStringList columnNames(const QList<Column>& columns)
{
    QStringList names;
    for (const Column& column : columns)
        names.append(column.name);
    return names;
}

} // namespace Schemas
