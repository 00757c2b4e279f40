#pragma once

#include "core/UnwrittenResults.h"
#include "platform/Database.h"
#include "platform/SingleInstanceLock.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>

// What the application object owns for the whole run and every part of the program
// reaches: the settings, the run-time values, the three workspace connections, the
// check output queue and the results that wait for room on the disk. The application object (a
// window-system object) holds one; core code and tests reach it through AppState::current().
class AppState
{
public:
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    static AppState& current();
    static bool exists();

    // Setting key to value: typed defaults at start, stored texts after loading.
    QVariantMap ConfigDetails;
    // Run-time values, never saved.
    QVariantMap DataExchange;

    Database DBResources;
    Database DBResourcesStats;
    Database DBSecurity;

    QStringList CheckOutputQueue;
    // Results applied while the resource file refused their writes, until they are written.
    UnwrittenResults Unwritten;

    // The single-instance lock ("MyInstance"); kept here since a lock is no variant value.
    std::unique_ptr<SingleInstanceLock> MyInstance;

private:
    AppState* m_previous = nullptr;
};
