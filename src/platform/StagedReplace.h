#pragma once

#include "platform/FileSync.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Replaces a set of files (the generations of a rotation, the three workspace databases) so
// that an interruption at any point, a power loss included, leaves either the old set or the
// new one. Before the first new content is written, a journal naming the operation is made
// durable; every new content is then written beside its target (its name + ".new") and
// synced; the journal then lists the targets and is synced again; only then is each target
// replaced or removed, and the journal goes last. At the next run `recover` finishes a
// replacement whose journal lists its targets and undoes one whose journal does not.
class StagedReplace
{
public:
    // `operation` is one word that names what replaces the files ("backup", "restore", ...):
    // the journal records it, recovery reports it, and the crash points are named after it.
    StagedReplace(const QString& journal, const QString& operation);
    // Without a commit the staged files and the journal go.
    ~StagedReplace();
    StagedReplace(const StagedReplace&) = delete;
    StagedReplace& operator=(const StagedReplace&) = delete;

    // Makes the journal durable; the stages below do it first when it has not been done. A
    // caller that writes staged files itself calls it before the first one.
    bool begin();
    // The target's next content is a copy of the source; a missing source removes the target.
    // With `keepTime` the copy keeps the source's modification time (a generation moving on).
    // `inspect` sees what is copied, as FileSync::copyFile says.
    bool stageCopy(const QString& source, const QString& target, bool keepTime = false,
                   const FileSync::ChunkInspector& inspect = {});
    bool stageContents(const QByteArray& contents, const QString& target);
    // The caller has written the target's next content at stagedName(target); it is synced.
    bool stageWritten(const QString& target);
    // The target goes together with the replaced ones (a journal left beside an old file).
    bool stageRemoval(const QString& target);
    // Replaces every staged target; false (and nothing replaced) when a stage failed or a
    // target is not a plain file. Once the listing journal is written, an interruption no
    // longer stops the replacement: the next `recover` finishes it.
    bool commit();
    // Drops the staged files and the journal now, as the destructor would without a commit.
    void drop();
    const QString& errorString() const { return m_error; }

    enum class Outcome {
        Nothing,   // nothing was left
        Finished,  // a listed replacement was completed
        Undone,    // an unlisted one was dropped: the old files stand
        Unsettled, // the journal could not be applied; it stays for the next attempt
    };
    struct Recovery
    {
        Outcome outcome = Outcome::Nothing;
        QString operation; // empty when the journal named none
    };
    // Run before the targets are used: finishes or undoes what an interruption left.
    static Recovery recover(const QString& journal, const QStringList& targets);
    static QString stagedName(const QString& target);

private:
    bool fail(const QString& message);
    void discard();
    QString relative(const QString& target) const;

    QString m_journal;
    QString m_operation;
    QStringList m_lines;
    QStringList m_targets;
    QString m_error;
    bool m_begun = false;
    bool m_foreignJournal = false; // found at the start: it belongs to an earlier run
    bool m_done = false;
};
