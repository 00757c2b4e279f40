#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFile;

// The application log "AppLog.dat" in "System", with three older generations.
namespace MyLog {

inline const QString Info = QStringLiteral("Info");
inline const QString Warning = QStringLiteral("Warning");
inline const QString Error = QStringLiteral("Error");

// Appends one line; with show set, also shows the message in the software error window.
// Secrets are masked in both, as SecretMask::masked masks them. Control characters of the
// message, line ends included, are blanks in the log: one message is one line.
bool Write(const QString& level, const QString& message, bool show = false);

// The level of a line in the form Write writes it ("yyyy-MM-dd hh:mm:ss | Level | …", the
// level "Info", "Warning" or "Error"), or none for any other line: the continuation of a
// message that an older release wrote over several lines is no line of the log's own.
std::optional<QString> levelOf(const QString& line);

// Creates what is missing and rotates the current log once it has passed 102400 bytes.
bool Rotate();

// Generation 1, 2 or 3, else the current log; opened for reading as text. Raises when
// the file cannot be opened.
std::unique_ptr<QFile> OpenLogFile(int generation);

// The window that shows a message; set by the application, called on the main thread.
void setErrorWindowHandler(std::function<void(const QString&)> handler);

QString fileName(int generation);

} // namespace MyLog
