#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The disk under some files seen as (nearly) full by the database engine: while a `FullDisk`
// lives, the engine's writes may make the files whose paths start with its prefix longer by
// `room` bytes in all. A write that needs more puts down the bytes that fit and fails as the
// system's file layer fails on a full disk (SQLITE_FULL, no system error): what it wrote is in
// the file. Writes within a file's present length go through, as the blocks are the file's
// already. What the engine frees by truncating or deleting such a file is room again, as on a
// real disk: a transaction that fails for want of room and rolls back leaves room for a
// smaller one after it. Files are copied by the program on its own, so a copy made through
// other means is neither affected nor counted.
//
// The layer lies under the program's own, which builds on the engine's default found when the
// first connection opens: `install` makes it that default and must run before it.
class FullDisk
{
public:
    static bool install();

    explicit FullDisk(const QString& prefix, qint64 room = 0);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Refuses every sync of a file under the prefix whose name ends with `suffix` from the
    // `first` one on (counted from 1), as a file system that allocates its blocks late reports
    // a full disk: SQLITE_IOERR_FSYNC with the system's "No space left on device".
    void refuseSyncs(const QString& suffix, int first = 1);

    // Refuses every read of a file under the prefix whose name ends with `suffix`, from the
    // byte `from` on, as a disk that cannot read its blocks there: SQLITE_IOERR_READ with the
    // system's "Input/output error".
    void refuseReads(const QString& suffix, qint64 from);

    // What the engine's writes took of the room, in order: each write that made a file longer,
    // with the file's path and the bytes it added.
    struct Growth
    {
        QString file;
        qint64 bytes = 0;
    };
    QList<Growth> growth() const;
    // Whether a write or a sync was refused.
    bool refused() const;
};
