#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class StagedReplace;

// Puts one backup generation of the three workspace databases in place of the live files, all
// three or none, whatever interrupts it. The backups are first copied beside the live files,
// synced and compared with their sources byte for byte; only then are the connections closed
// and a journal lists the copies, which then replace the live files. An interruption before
// that journal leaves the live files as they were (the next start drops the copies); one
// after it is finished by the next start. The backups themselves are never changed.
class BackupRestore
{
public:
    explicit BackupRestore(int generation);
    ~BackupRestore();
    BackupRestore(const BackupRestore&) = delete;
    BackupRestore& operator=(const BackupRestore&) = delete;

    // The live file names, in the order of restoring.
    static const QStringList& databaseNames();

    // All three backup files of the generation exist.
    bool isComplete() const;
    // Copies and compares; nothing live is touched. False leaves no copy behind.
    bool stage();
    // Closes the three connections and puts the staged copies in place. On success the
    // connections stay closed. On failure nothing was replaced and they are connected again,
    // unless the journal already listed the copies: the next start then completes the restore.
    // Refused, with nothing closed, while another program holds one of the live files.
    bool replace();

    QString errorString() const { return m_error; }

    // Where a backup of the generation and a staged copy lie.
    QString backupFile(const QString& name) const;
    static QString stagedFile(const QString& name);

private:
    bool fail(const QString& message);
    // Connects the three connections again; false when one does not open.
    static bool reconnect();

    int m_generation;
    std::unique_ptr<StagedReplace> m_copies;
    QString m_error;
};
