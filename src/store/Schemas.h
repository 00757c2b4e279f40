#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The tables of the workspace databases: their names and the columns the program reads and
// writes by name, declared once for the schema and for the statements.
namespace Schemas {

using namespace Qt::StringLiterals;

struct Column
{
    QString name;
    QString type;
};

namespace Resources {
inline const QString Table = u"Resources"_s;
inline const QString IDTag = u"IDTag"_s;
inline const QString Label = u"Label"_s;
inline const QString StatusFlag = u"StatusFlag"_s;
inline const QString CheckRunningFlag = u"CheckRunningFlag"_s;
inline const QString LastCheckResult = u"LastCheckResult"_s;
inline const QString LastCheckErrorMessage = u"LastCheckErrorMessage"_s;
inline const QString LastCheckDuration = u"LastCheckDuration"_s;
inline const QString FatalErrorNotifiedFlag = u"FatalErrorNotifiedFlag"_s;
inline const QString ConsecutiveFailedChecks = u"ConsecutiveFailedChecks"_s;
inline const QString LastCheckDate = u"LastCheckDate"_s;
} // namespace Resources

namespace Statistics {
inline const QString Table = u"Statistics"_s;
inline const QString RecordID = u"RecordID"_s;
inline const QString LogDate = u"LogDate"_s;
inline const QString Resource = u"Resource"_s;
inline const QString ChecksTotal = u"ChecksTotal"_s;
inline const QString ChecksSuccesses = u"ChecksSuccesses"_s;
inline const QString ChecksErrors = u"ChecksErrors"_s;
inline const QString ChecksFatalErrors = u"ChecksFatalErrors"_s;
inline const QString ChecksFatalErrorHours = u"ChecksFatalErrorHours"_s;
inline const QString RawLogs = u"RawLogs"_s;
} // namespace Statistics

namespace Security {
inline const QString Table = u"Security"_s;
inline const QString Identifier = u"Identifier"_s;
inline const QString Contents = u"Contents"_s;
} // namespace Security

// Every column of each table, in table order, with its declared type.
const QList<Column>& resourceColumns();
const QList<Column>& statisticsColumns();
const QList<Column>& securityColumns();

QString createTable(const QString& table, const QList<Column>& columns);
QStringList columnNames(const QList<Column>& columns);

} // namespace Schemas
