#pragma once

#include <QString>
#include <QtGlobal>

// The disk under some files seen as (nearly) full by the database engine: while a `FullDisk`
// lives, the engine's writes may make the files whose paths start with its prefix longer by
// `room` bytes in all; a write beyond that fails as on a full disk (SQLITE_FULL). Writes within
// a file's present length go through, as the blocks are the file's already. What the engine
// frees by truncating or deleting such a file is room again, as on a real disk: a transaction
// that fails for want of room and rolls back leaves room for a smaller one after it. Files are
// copied by the program on its own, so a copy made through other means is neither affected
// nor counted.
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
};
