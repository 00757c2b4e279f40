#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Puts one backup generation of the three workspace databases in place of the live files, all
// three or none. The backups are first copied beside the live files and compared with their
// sources byte for byte; only then are the connections closed and the copies renamed into
// place, the old files kept aside until all three are in. Any failure on the way puts the old
// files back and reconnects them. The backups themselves are never changed.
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
    // connections stay closed; on failure the old files are back and connected again.
    bool replace();

    QString errorString() const { return m_error; }

    // Where a backup of the generation, a staged copy and a live file set aside lie.
    QString backupFile(const QString& name) const;
    static QString stagedFile(const QString& name);
    static QString asideFile(const QString& name);

private:
    bool fail(const QString& message);
    void dropStaged();
    struct Moved
    {
        QString from;
        QString to;
    };
    bool putBack(const QList<Moved>& moved);

    int m_generation;
    bool m_staged = false;
    QString m_error;
};
