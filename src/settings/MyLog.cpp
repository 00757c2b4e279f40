#include "settings/MyLog.h"

#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/SecretMask.h"
#include "platform/SqlDate.h"
#include "platform/StagedReplace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kRotationSize = 100 * 1024;

std::function<void(const QString&)>& errorWindow()
{
    static std::function<void(const QString&)> handler;
    return handler;
}

// One message, one line: a line end or another control character inside it becomes a blank,
// so that nothing a message holds can begin a line of its own.
QString logLine(const QString& level, const QString& message)
{
    return SqlDate::nowDateTime() + u" | "_s + DisplayText::withoutControls(level) + u" | "_s +
           DisplayText::withoutControls(message) + QLatin1Char('\n');
}

// A log that cannot be written must neither end the program nor raise inside the
// unhandled-error handling, which writes to the log itself: the line goes to stderr.
bool appendLine(const QString& path, const QString& line, QIODevice::OpenMode mode)
{
    QFile file(path);
    const QByteArray bytes = line.toUtf8();
    // Unbuffered, so that a write the disk cuts short is seen here and not lost in close().
    if (file.open(mode | QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const qint64 before = file.size();
        if (file.write(bytes) == bytes.size())
            return true;
        // Half a line would run into the next one: the log keeps whole lines only.
        file.resize(before);
    }
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    return false;
}

QString rotationJournal()
{
    return Paths::systemFile(u"AppLogRotation.journal"_s);
}

void showErrorWindow(const QString& message)
{
    auto* app = QCoreApplication::instance();
    if (!errorWindow() || !app)
        return;
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app,
            [message] {
                if (errorWindow())
                    errorWindow()(message);
            },
            Qt::QueuedConnection);
        return;
    }
    errorWindow()(message);
}

} // namespace

namespace MyLog {

QString fileName(int generation)
{
    switch (generation) {
    case 1:
        return Paths::systemFile(u"AppLog1.dat"_s);
    case 2:
        return Paths::systemFile(u"AppLog2.dat"_s);
    case 3:
        return Paths::systemFile(u"AppLog3.dat"_s);
    default:
        return Paths::systemFile(u"AppLog.dat"_s);
    }
}

bool Write(const QString& level, const QString& message, bool show)
{
    // No secret of a link reaches the log or a window; the window shows a long text cut, the
    // log keeps it whole, on one line.
    const QString masked = SecretMask::masked(message);
    appendLine(fileName(0), logLine(level, masked), QIODevice::Append);
    if (show)
        showErrorWindow(DisplayText::shortened(masked));
    return true;
}

bool Rotate()
{
    StagedReplace::recover(rotationJournal(), {fileName(0), fileName(1), fileName(2), fileName(3)});
    const QString system = Paths::systemDir();
    bool createdFolder = false;
    if (!QFileInfo(system).isDir()) {
        const QString refused = Paths::makeFolder(system);
        createdFolder = refused.isEmpty();
        // Said where it can be: the log has no folder to be written in.
        if (!createdFolder)
            appendLine(fileName(0),
                       logLine(Error, u"MyLog.Rotate: The folder ./System/ cannot be created ("_s +
                                          refused + u")."_s),
                       QIODevice::Append);
    }

    const QString justCreated = u"MyLog.Rotate: Just created this log file"_s;
    for (int generation = 0; generation <= 3; ++generation) {
        const QString path = fileName(generation);
        if (QFileInfo::exists(path))
            continue;
        QString message = justCreated;
        message += generation == 0 && createdFolder ? u" (and ./System folder)."_s : u"."_s;
        appendLine(path, logLine(Info, message), QIODevice::NewOnly);
    }

    if (QFileInfo(fileName(0)).size() <= kRotationSize)
        return true;

    // Every generation moves by a copy staged beside it, and the generations are replaced
    // only once all copies exist: a rotation cut short is finished at the next start or, when
    // it had not reached that point, begins again from the unchanged files.
    StagedReplace rotation(rotationJournal(), u"log"_s);
    for (int generation = 3; generation >= 1; --generation)
        rotation.stageCopy(fileName(generation - 1), fileName(generation));
    rotation.stageContents(logLine(Info, justCreated + u"."_s).toUtf8(), fileName(0));
    rotation.commit();
    return true;
}

std::optional<QString> levelOf(const QString& line)
{
    static const QRegularExpression form(
        u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\| (Info|Warning|Error) \\| "_s);
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::unique_ptr<QFile> OpenLogFile(int generation)
{
    auto file = std::make_unique<QFile>(fileName(generation));
    if (!file->open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(
            (u"Cannot open "_s + file->fileName() + u": "_s + file->errorString()).toStdString());
    return file;
}

void setErrorWindowHandler(std::function<void(const QString&)> handler)
{
    errorWindow() = std::move(handler);
}

} // namespace MyLog
