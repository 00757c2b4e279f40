#pragma once

#include <QString>

#include <functional>
#include <memory>

class QFile;

// The application log "AppLog.dat" in "System", with three older generations.
namespace MyLog {

inline const QString Info = QStringLiteral("Info");
inline const QString Warning = QStringLiteral("Warning");
inline const QString Error = QStringLiteral("Error");

// Appends one line; with show set, also shows the message in the software error window.
// Secrets are masked in both, as SecretMask::masked masks them.
bool Write(const QString& level, const QString& message, bool show = false);

// Creates what is missing and rotates the current log once it has passed 102400 bytes.
bool Rotate();

// Generation 1, 2 or 3, else the current log; opened for reading as text. Raises when
// the file cannot be opened.
std::unique_ptr<QFile> OpenLogFile(int generation);

// The window that shows a message; set by the application, called on the main thread.
void setErrorWindowHandler(std::function<void(const QString&)> handler);

QString fileName(int generation);

} // namespace MyLog
