#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QPrinter;
class QWidget;
struct FileType;

// The system's file and print dialogues and the opening of files and web addresses, each with
// a test seam: a queued answer replaces the next dialogue, a recorder replaces the opening.
namespace SystemDialogs {

// A save dialogue within the parent's window; the chosen file, or empty when cancelled.
QString saveFileName(QWidget* parent, const QString& title, const QString& folder,
                     const QString& suggestedName, const FileType& type);
// The same for a dialogue that offers every file, whatever its type.
QString saveFileNameAnyType(QWidget* parent, const QString& title, const QString& folder,
                            const QString& suggestedName);
// An open dialogue within the parent's window in which every file can be chosen.
QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                     const QString& suggestedName);
// The print dialogue; false when cancelled.
bool choosePrinter(QPrinter& printer, QWidget* parent);
// Opens a file or web address with the system's default application.
void openUrl(const QUrl& url);

// What the last file dialogue was asked to show (tests).
struct FileRequest
{
    QString title;
    QString folder;
    QString suggestedName;
    QString filter;
};
FileRequest lastFileRequest();

// The answer of the next file dialogue: a file name, or empty for cancel.
void queueFileAnswer(const QString& fileName);
// The answer of the next print dialogue: sets the printer up and returns false for cancel.
void queuePrintAnswer(std::function<bool(QPrinter&)> answer);
// Receives every address that would be opened, instead of the system.
void setOpenUrlRecorder(std::function<void(const QUrl&)> recorder);
void clearSeams();

} // namespace SystemDialogs
