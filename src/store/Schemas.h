#pragma once

#include <QStringList>

// The columns of the resource record, in table order, with their declared types.
namespace Schemas {

struct Column
{
    const char* name;
    const char* type;
};

const QList<Column>& resourceColumns();
QString createResourcesTable();
QStringList resourceColumnNames();

} // namespace Schemas
