#pragma once

#include <QString>

// The disk under some files seen as full by the database engine: while a `FullDisk` lives, the
// engine's writes that would make a file whose path starts with its prefix longer fail as on a
// full disk (SQLITE_FULL); writes within a file's present length go through, as the blocks are
// the file's already. Files are copied by the program on its own, so a copy made through
// other means is not affected.
//
// The layer lies under the program's own, which builds on the engine's default found when the
// first connection opens: `install` makes it that default and must run before it.
class FullDisk
{
public:
    static bool install();

    explicit FullDisk(const QString& prefix);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};
