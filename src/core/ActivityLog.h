#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// How the senders below the main window add a line to its activity log, without knowing the
// window: the window side installs the writer. Without one, a line is dropped.
namespace ActivityLog {

using Writer = std::function<void(const QString& text, const QDateTime& when)>;

void setWriter(Writer writer);
// Adds "yyyy-MM-dd HH:mm:ss... " + text, stamped `when`.
void append(const QString& text, const QDateTime& when);

} // namespace ActivityLog
