/*
 * Runs the file and print dialogues modally and opens addresses, unless a test has left an answer
 * or a recorder. The three file functions differ only in mode and filter and meet in
 * runFileDialog; choosePrinter and openUrl likewise try the seam first and the system second. The
 * seams are static objects shared by the whole program, so unused answers stay queued until
 * clearSeams.
 */
#include "ui/dialogs/SystemDialogs.h"

#include "core/FileTypes.h"
#include "ui/controls/WindowWait.h"
#include "ui/menu/MenuBarMain.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QList>
#include <QPrintDialog>
#include <QPrinter>

namespace {

QList<QString>& fileAnswers()
{
    static QList<QString> answers;
    return answers;
}

QList<std::function<bool(QPrinter&)>>& printAnswers()
{
    static QList<std::function<bool(QPrinter&)>> answers;
    return answers;
}

SystemDialogs::FileRequest& lastRequest()
{
    static SystemDialogs::FileRequest request;
    return request;
}

std::function<void(const QUrl&)>& urlRecorder()
{
    static std::function<void(const QUrl&)> recorder;
    return recorder;
}

QString runFileDialog(QWidget* parent, const QString& title, const QString& folder,
                      const QString& suggestedName, QFileDialog::AcceptMode mode,
                      const QString& filter)
{
    // Recorded before the queue is looked at, so lastFileRequest also tells of requests that a
    // queued answer settles.
    lastRequest() = {title, folder, suggestedName, filter};
    // The list is tested, not the name in it: a queued empty name still counts and comes back as a
    // cancel.
    if (!fileAnswers().isEmpty())
        return fileAnswers().takeFirst();
    // Folder and name are joined to preselect the file: /data and a.csv give /data/a.csv, while an
    // absolute name would override the folder.
    QFileDialog dialog(parent, title, QDir(folder).filePath(suggestedName), filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    // Waited for as a question is: no other window takes input or runs a command meanwhile,
    // and the parent's window stays until the caller has the answer.
    dialog.setWindowModality(Qt::ApplicationModal);
    // Both guards are named locals and so last until the function returns, after the chosen name
    // has been read; as unnamed temporaries they would end before exec.
    const MenuBarMain::CommandHold hold;
    const WindowWait wait(parent);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

namespace SystemDialogs {

QString saveFileName(QWidget* parent, const QString& title, const QString& folder,
                     const QString& suggestedName, const FileType& type)
{
    return runFileDialog(parent, title, folder, suggestedName, QFileDialog::AcceptSave,
                         type.filter());
}

QString saveFileNameAnyType(QWidget* parent, const QString& title, const QString& folder,
                            const QString& suggestedName)
{
    return runFileDialog(parent, title, folder, suggestedName, QFileDialog::AcceptSave, QString());
}

QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                     const QString& suggestedName)
{
    return runFileDialog(parent, title, folder, suggestedName, QFileDialog::AcceptOpen, QString());
}

bool choosePrinter(QPrinter& printer, QWidget* parent)
{
    // The answer leaves the queue before it runs, so it may queue the next one itself.
    if (!printAnswers().isEmpty())
        return printAnswers().takeFirst()(printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    const MenuBarMain::CommandHold hold;
    const WindowWait wait(parent);
    return dialog.exec() == QDialog::Accepted;
}

void openUrl(const QUrl& url)
{
    // Unlike a queued answer, a recorder is not used up: it takes each address until it is
    // replaced or cleared.
    if (urlRecorder()) {
        urlRecorder()(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

FileRequest lastFileRequest()
{
    return lastRequest();
}

void queueFileAnswer(const QString& fileName)
{
    fileAnswers().append(fileName);
}

void queuePrintAnswer(std::function<bool(QPrinter&)> answer)
{
    printAnswers().append(std::move(answer));
}

void setOpenUrlRecorder(std::function<void(const QUrl&)> recorder)
{
    urlRecorder() = std::move(recorder);
}

void clearSeams()
{
    fileAnswers().clear();
    printAnswers().clear();
    lastRequest() = {};
    urlRecorder() = nullptr;
}

} // namespace SystemDialogs
