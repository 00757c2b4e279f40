#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Replaces a set of files (the generations of a rotation) so that an interruption at any
// point leaves either the old set or the new one: every new content is first written beside
// its target (its name + ".new"), then a journal names the targets, then each target is
// replaced or removed, and the journal goes last. A journal found later finishes the
// replacing; staged files without a journal are dropped.
class StagedReplace
{
public:
    explicit StagedReplace(const QString& journal);
    ~StagedReplace();
    StagedReplace(const StagedReplace&) = delete;
    StagedReplace& operator=(const StagedReplace&) = delete;

    // The target's next content is a copy of the source; a missing source removes the target.
    bool stageCopy(const QString& source, const QString& target);
    bool stageContents(const QByteArray& contents, const QString& target);
    // Replaces every staged target; false (and nothing replaced) when a stage failed or a
    // target is not a plain file.
    bool commit();
    const QString& errorString() const { return m_error; }

    // Run before a new rotation: finishes one that an interruption cut short after its
    // journal, or drops the staged files of the given targets when there is no journal.
    static void recover(const QString& journal, const QStringList& targets);
    static QString stagedName(const QString& target);

private:
    bool fail(const QString& message);
    void discard();

    QString m_journal;
    QStringList m_lines;
    QStringList m_targets;
    QString m_error;
    bool m_done = false;
};
