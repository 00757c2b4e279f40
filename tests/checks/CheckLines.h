#pragma once

#include <QString>
#include <QStringList>

// Reading what checks posted to the check output queue of the current application state.
namespace CheckLines {

// The queue's lines of one resource, in the order posted.
QStringList of(const QString& idTag);
QStringList resultsOf(const QString& idTag);
// Waits for the resource's first result line and gives its fields; empty when none came.
QStringList waitForResult(const QString& idTag, int ms = 20000);

} // namespace CheckLines
