#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The tables of the workspace databases: their names and the columns the program reads and
// writes by name, declared once for the schema and for the statements.
namespace Schemas {

struct Column
{
    QString name;
    QString type;
};

namespace Resources {
inline const QString Table = QStringLiteral("Resources");
inline const QString IDTag = QStringLiteral("IDTag");
inline const QString Label = QStringLiteral("Label");
inline const QString StatusFlag = QStringLiteral("StatusFlag");
inline const QString CheckRunningFlag = QStringLiteral("CheckRunningFlag");
inline const QString LastCheckResult = QStringLiteral("LastCheckResult");
inline const QString LastCheckErrorMessage = QStringLiteral("LastCheckErrorMessage");
inline const QString LastCheckDuration = QStringLiteral("LastCheckDuration");
inline const QString FatalErrorNotifiedFlag = QStringLiteral("FatalErrorNotifiedFlag");
inline const QString ConsecutiveFailedChecks = QStringLiteral("ConsecutiveFailedChecks");
inline const QString LastCheckDate = QStringLiteral("LastCheckDate");
} // namespace Resources

namespace Statistics {
inline const QString Table = QStringLiteral("Statistics");
inline const QString RecordID = QStringLiteral("RecordID");
inline const QString LogDate = QStringLiteral("LogDate");
inline const QString Resource = QStringLiteral("Resource");
inline const QString ChecksTotal = QStringLiteral("ChecksTotal");
inline const QString ChecksSuccesses = QStringLiteral("ChecksSuccesses");
inline const QString ChecksErrors = QStringLiteral("ChecksErrors");
inline const QString ChecksFatalErrors = QStringLiteral("ChecksFatalErrors");
inline const QString ChecksFatalErrorHours = QStringLiteral("ChecksFatalErrorHours");
inline const QString RawLogs = QStringLiteral("RawLogs");
} // namespace Statistics

namespace Security {
inline const QString Table = QStringLiteral("Security");
inline const QString Identifier = QStringLiteral("Identifier");
inline const QString Contents = QStringLiteral("Contents");
} // namespace Security

// Every column of each table, in table order, with its declared type.
const QList<Column>& resourceColumns();
const QList<Column>& statisticsColumns();
const QList<Column>& securityColumns();

QString createTable(const QString& table, const QList<Column>& columns);
QStringList columnNames(const QList<Column>& columns);

} // namespace Schemas
