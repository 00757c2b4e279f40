/*
 * Changes a group of files as one unit: new contents are written beside each target, and a journal
 * decides whether an interrupted run is finished or undone. The staging calls first write a
 * journal that names only the operation, then collect "R " and "D " lines in memory. Committing
 * rewrites the journal with those lines, renames and removes files as they say, and deletes the
 * journal last. Recovery reads what is left: a journal with such lines is applied again, one
 * without them has its staged copies dropped.
 */
#include "platform/StagedReplace.h"

#include "platform/CrashPoint.h"
#include "platform/FileSync.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Each prefix is two characters long, because apply() cuts the path out with mid(2): "R a.db"
// gives "a.db".
const QString kReplace = u"R "_s;
const QString kRemove = u"D "_s;
const QString kOperation = u"# "_s;

// Replaces the target in one step, whatever was there before.
bool replaceWith(const QString& staged, const QString& target)
{
    // QFile::rename refuses an existing target, while POSIX rename replaces it atomically. Both
    // names are in one folder, so the move stays on one file system.
    return std::rename(QFile::encodeName(staged).constData(),
                       QFile::encodeName(target).constData()) == 0;
}

// Tells a committed journal from one that has only begun; recover() finishes the first and undoes
// the second.
bool listsTargets(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (line.startsWith(kReplace) || line.startsWith(kRemove))
            return true;
    }
    return false;
}

// Applies the journal's lines; each one can be applied again after an interruption. `step`
// runs after each line that changed something.
bool apply(const QDir& folder, const QStringList& lines, const std::function<void()>& step = {})
{
    bool ok = true;
    QSet<QString> folders;
    for (const QString& line : lines) {
        const QString target = folder.filePath(line.mid(2));
        const QString staged = StagedReplace::stagedName(target);
        bool changed = false;
        // A missing staged file means an earlier run already renamed it, so the line is skipped
        // without counting as a failure.
        if (line.startsWith(kReplace) && QFileInfo::exists(staged)) {
            changed = replaceWith(staged, target);
            // A failure is remembered but does not stop the loop; the remaining lines are still
            // tried.
            ok = changed && ok;
        } else if (line.startsWith(kRemove) && QFileInfo::exists(target)) {
            changed = QFile::remove(target);
            ok = changed && ok;
        }
        // The folder is noted even when the line changed nothing: an interrupted run may have
        // renamed the file without reaching the sync.
        folders.insert(QFileInfo(target).absolutePath());
        if (changed && step)
            step();
    }
    for (const QString& path : std::as_const(folders))
        ok = FileSync::syncFolder(path) && ok;
    return ok;
}

// Returns whether anything was removed, from which recover() tells Undone from Nothing.
bool dropStaged(const QStringList& targets)
{
    bool dropped = false;
    for (const QString& target : targets) {
        const QString staged = StagedReplace::stagedName(target);
        if (QFileInfo::exists(staged) && QFile::remove(staged))
            dropped = true;
        // A database copy changed in place when the run stopped leaves the engine's journal.
        const QString journal = staged + u"-journal"_s;
        if (QFileInfo::exists(journal) && QFile::remove(journal))
            dropped = true;
    }
    return dropped;
}

// The operation a journal's first line names; empty when it names none.
QString operationOf(const QString& firstLine)
{
    return firstLine.startsWith(kOperation) ? firstLine.mid(kOperation.size()).trimmed()
                                            : QString();
}

QByteArray crashStep(const QString& operation, const char* step)
{
    return (operation + u"-"_s).toUtf8() + step;
}

} // namespace

StagedReplace::StagedReplace(const QString& journal, const QString& operation)
    : m_journal(journal), m_operation(operation)
{
}

StagedReplace::~StagedReplace()
{
    if (!m_done)
        discard();
}

QString StagedReplace::stagedName(const QString& target)
{
    return target + u".new"_s;
}

// Journal paths are relative to the journal's own folder, which apply() puts in front again: with
// the journal in /d, /d/a/b.db is recorded as a/b.db.
QString StagedReplace::relative(const QString& target) const
{
    return QFileInfo(m_journal).dir().relativeFilePath(target);
}

bool StagedReplace::fail(const QString& message)
{
    // The first failure is kept, since later ones often only follow from it.
    if (m_error.isEmpty())
        m_error = message;
    return false;
}

bool StagedReplace::begin()
{
    // After one failure every later staging call is refused here.
    if (m_begun)
        return m_error.isEmpty();
    m_begun = true;
    // A journal of an earlier run is settled before anything replaces these files again.
    if (QFileInfo::exists(m_journal)) {
        // Keeps discard() from deleting a journal that this object did not write and that
        // recover() still needs.
        m_foreignJournal = true;
        return fail(u"An unfinished replacement is recorded in "_s + m_journal);
    }
    // From here on an interruption is undone at the next run: the copies are dropped.
    QString why;
    if (!FileSync::writeFile(m_journal, (kOperation + m_operation + u"\n"_s).toUtf8(), &why))
        return fail(u"Cannot write "_s + m_journal + u" ("_s + why + u")"_s);
    CrashPoint::reached(crashStep(m_operation, "begun").constData());
    return true;
}

bool StagedReplace::stageCopy(const QString& source, const QString& target, bool keepTime,
                              const FileSync::ChunkInspector& inspect)
{
    if (!begin())
        return false;
    // Listed before the copying starts, so that discard() also removes a partial copy.
    m_targets.append(target);
    // A source that does not exist is mirrored by removing the target at commit.
    if (!QFileInfo::exists(source)) {
        m_lines.append(kRemove + relative(target));
        return true;
    }
    const QString staged = stagedName(target);
    const QDateTime time = keepTime ? QFileInfo(source).lastModified() : QDateTime();
    // Preset for the folder case, where copyFile is not called and cannot give a reason.
    QString why = u"a folder is in the way"_s;
    if (QFileInfo(staged).isDir() || !FileSync::copyFile(source, staged, time, &why, inspect))
        return fail(u"Cannot copy "_s + source + u" to "_s + staged + u" ("_s + why + u")"_s);
    // A copy keeps its source's permissions, which may be those of an older release.
    PrivateFiles::makePrivate(staged);
    m_lines.append(kReplace + relative(target));
    return true;
}

bool StagedReplace::stageContents(const QByteArray& contents, const QString& target)
{
    if (!begin())
        return false;
    const QString staged = stagedName(target);
    QFile out(staged);
    // QFile buffers its writes, so a full disk may show only at the flush.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(contents) != contents.size() || !out.flush()) {
        // stageWritten() is not reached on this path, so the target is listed here for discard()
        // to remove the partial file.
        m_targets.append(target);
        return fail(u"Cannot write "_s + staged);
    }
    out.close();
    return stageWritten(target);
}

// Expects the new contents to be already at stagedName(target).
bool StagedReplace::stageWritten(const QString& target)
{
    if (!begin())
        return false;
    m_targets.append(target);
    const QString staged = stagedName(target);
    if (!QFileInfo(staged).isFile() || !FileSync::syncFile(staged))
        return fail(u"Cannot write "_s + staged);
    PrivateFiles::makePrivate(staged);
    m_lines.append(kReplace + relative(target));
    return true;
}

bool StagedReplace::stageRemoval(const QString& target)
{
    if (!begin())
        return false;
    m_lines.append(kRemove + relative(target));
    return true;
}

void StagedReplace::drop()
{
    if (m_done)
        return;
    m_done = true;
    discard();
}

void StagedReplace::discard()
{
    // Copies go before the journal: if this is interrupted, the journal is still there and
    // recover() drops the rest.
    dropStaged(m_targets);
    if (m_begun && !m_foreignJournal)
        FileSync::removeFile(m_journal);
}

bool StagedReplace::commit()
{
    // Set first so that the destructor leaves the journal alone when applying fails below.
    m_done = true;
    if (!m_begun)
        begin();
    // A folder at a target would make its rename fail with others already done, so all are checked
    // before the journal lists any.
    for (const QString& target : std::as_const(m_targets)) {
        const QFileInfo existing(target);
        if (existing.exists() && !existing.isFile())
            fail(u"Cannot replace "_s + target);
    }
    if (!m_error.isEmpty()) {
        discard();
        return false;
    }
    CrashPoint::reached(crashStep(m_operation, "staged").constData());
    // With operation "x" the text reads "# x", "R a.db", "D b.db", one to a line.
    const QByteArray text =
        (QStringList(kOperation + m_operation) + m_lines).join(QLatin1Char('\n')).toUtf8();
    QString why;
    if (!FileSync::writeFile(m_journal, text, &why)) {
        discard();
        return fail(u"Cannot write "_s + m_journal + u" ("_s + why + u")"_s);
    }
    // From here on the journal finishes the replacing, whatever interrupts it.
    CrashPoint::reached(crashStep(m_operation, "committed").constData());
    bool first = true;
    const QByteArray replacing = crashStep(m_operation, "replacing");
    const bool applied = apply(QFileInfo(m_journal).dir(), m_lines, [&first, &replacing] {
        if (first)
            CrashPoint::reached(replacing.constData());
        first = false;
    });
    // The journal stays, so recover() can apply the remaining lines.
    if (!applied)
        return fail(u"Cannot replace the files named in "_s + m_journal);
    CrashPoint::reached(crashStep(m_operation, "replaced").constData());
    FileSync::removeFile(m_journal);
    return true;
}

// The caller passes the targets because a journal that has only begun does not name its copies.
StagedReplace::Recovery StagedReplace::recover(const QString& journal, const QStringList& targets)
{
    // A journal whose writing was cut short never counted. Without a journal beside it, it was
    // the first one: the operation it names began, and is undone by removing it.
    QFile part(FileSync::partName(journal));
    QString partOperation;
    const bool partLeft = part.exists();
    if (partLeft && part.open(QIODevice::ReadOnly)) {
        partOperation = operationOf(QString::fromUtf8(part.readLine()));
        part.close();
    }
    if (partLeft)
        FileSync::removeFile(part.fileName());
    QFile file(journal);
    // When the journal exists, the partial one's operation is ignored and the journal alone
    // decides.
    if (!file.exists()) {
        const bool dropped = dropStaged(targets);
        return {dropped || partLeft ? Outcome::Undone : Outcome::Nothing, partOperation};
    }
    if (!file.open(QIODevice::ReadOnly))
        return {Outcome::Unsettled, QString()};
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    file.close();
    Recovery recovery;
    if (!lines.isEmpty())
        recovery.operation = operationOf(lines.first());
    if (listsTargets(lines)) {
        // On failure the journal is kept, and a later call tries again.
        if (!apply(QFileInfo(journal).dir(), lines)) {
            recovery.outcome = Outcome::Unsettled;
            return recovery;
        }
        recovery.outcome = Outcome::Finished;
    } else {
        dropStaged(targets);
        recovery.outcome = Outcome::Undone;
    }
    FileSync::removeFile(journal);
    return recovery;
}
