/*
 * Writes the stored settings as a readable sheet and copies the settings database out and in.
 * Export and import share `copyVerified`, which builds and checks a temporary copy before it takes
 * the target's place. Import also uses `ConfigIsAuthentic`, first on the chosen file and then on
 * the copy, and reloads the settings in memory only after the replacement succeeded. Writing the
 * sheet raises on failure, while export and import log the failure and return a result.
 */
#include "settings/ConfigFiles.h"

#include "platform/BuiltInKey.h"
#include "platform/Database.h"
#include "platform/PrivateFiles.h"
#include "platform/RuntimeError.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "texts/Texts.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <filesystem>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString kLineEnd = u"\n"_s;

void logFailure(const QString& operation, const QString& message)
{
    MyLog::Write(MyLog::Error, operation + u": "_s + message, true);
}

// An unreadable file and an empty one both return no bytes; `error` tells them apart, so the
// caller must pass it in empty.
QByteArray readWhole(const QString& file, QString& error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        error = u"Cannot read "_s + file + u" ("_s + in.errorString() + QLatin1Char(')');
        return {};
    }
    return in.readAll();
}

// Copies a file through a temporary copy beside the target: the copy is written, read back
// and checked, and only then renamed over the target in one step. Any failure leaves the
// target as it was.
bool copyVerified(const QString& source, const QString& target,
                  const std::function<bool(const QString&)>& check, QString& error)
{
    const QByteArray bytes = readWhole(source, error);
    if (!error.isEmpty())
        return false;
    // The copy lies in the target's own folder because a rename replaces a file in one step only
    // within one file system. For a target "/data/a.db" it is named like "/data/.a.db.k3TzQp", the
    // X's being filled in by Qt.
    QTemporaryFile copy(QFileInfo(target).absolutePath() + u"/."_s + QFileInfo(target).fileName() +
                        u".XXXXXX"_s);
    if (!copy.open()) {
        error = u"Cannot write into "_s + QFileInfo(target).absolutePath() + u" ("_s +
                copy.errorString() + QLatin1Char(')');
        return false;
    }
    // A short write counts as a failure, and the flush hands over Qt's buffer before the file is
    // read back by name.
    const bool written = copy.write(bytes) == bytes.size() && copy.flush();
    copy.close();
    QString readError;
    // The bytes are compared first, so `check` only ever sees a complete copy.
    if (!written || readWhole(copy.fileName(), readError) != bytes || !check(copy.fileName())) {
        error = u"The copy of "_s + source + u" could not be made complete."_s;
        return false;
    }
    std::error_code renamed;
    std::filesystem::rename(copy.fileName().toStdString(), target.toStdString(), renamed);
    if (renamed) {
        error = u"Cannot replace "_s + target + u" ("_s +
                QString::fromStdString(renamed.message()) + QLatin1Char(')');
        return false;
    }
    // Until here automatic removal stays on, so each earlier return deletes the temporary file.
    // After the rename nothing is left under that name to remove.
    copy.setAutoRemove(false);
    return true;
}

// Canonical paths resolve symbolic links, so a link to a file counts as that file. They are empty
// for a missing file, and without the tests for existence two missing files would compare equal.
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists() &&
           first.canonicalFilePath() == second.canonicalFilePath();
}

} // namespace

namespace MyIdentity {

QString ConfigSheetText()
{
    QString sheet = kProductName + u" | "_s + kReleaseCode + kLineEnd +
                    SayConfiguration::HeadlineConfigurationOverview() + kLineEnd + kLineEnd;
    // What is stored, not what is in memory; the map keeps its keys in ascending order.
    const QVariantMap stored = ConfigRead();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        sheet += it.key() + u": "_s + it.value().toString() + kLineEnd;
    return sheet;
}

void ConfigWriteSheet(const QString& file)
{
    // The old sheet is replaced only by `commit`, so a failed open or a short write leaves it as
    // it was.
    QSaveFile out(file);
    const QByteArray text = ConfigSheetText().toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        throw RuntimeError(u"MyIdentity.ConfigSaveAsText: Cannot write "_s + file + u" ("_s +
                           out.errorString() + QLatin1Char(')'));
    // The sheet lists the gateway passwords; a sheet written over an older one keeps that
    // one's permissions otherwise.
    PrivateFiles::makePrivate(file);
}

// False also when the database does not open, the query fails or the row is absent, so callers
// cannot tell these cases apart.
bool ConfigIsAuthentic(const QString& file)
{
    Database db(file, QByteArray(kBuiltInDatabaseKey));
    if (!db.connect())
        return false;
    const auto rows = db.select(u"SELECT * FROM Configuration WHERE Label = ?"_s, {ConfigKey::ID});
    return rows && !rows->isEmpty() && rows->field(0, u"Value"_s) == kProductName;
}

bool ConfigExportTo(const QString& file)
{
    const QString operation = u"MyIdentity.ConfigExport"_s;
    if (sameFile(file, settingsFile())) {
        logFailure(operation, u"The settings database cannot be exported onto "
                              "itself; it stays as it is."_s);
        return false;
    }
    QString error;
    // The check accepts every copy, since `copyVerified` has already compared the bytes with the
    // source.
    if (!copyVerified(
            settingsFile(), file, [](const QString&) { return true; }, error)) {
        logFailure(operation, error);
        return false;
    }
    return true;
}

ImportResult ConfigImportFrom(const QString& file)
{
    if (!ConfigIsAuthentic(file))
        return ImportResult::NotAuthentic;
    QString error;
    // The copy is tested again although the source passed above, because the source is read anew
    // here and may have changed since. On failure both the stored settings and those in memory
    // stay as they were.
    if (!copyVerified(file, settingsFile(), &ConfigIsAuthentic, error)) {
        logFailure(u"MyIdentity.ConfigImport"_s, error);
        return ImportResult::Failed;
    }
    ConfigLoad();
    return ImportResult::Loaded;
}

} // namespace MyIdentity
