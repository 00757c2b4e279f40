#include "support/FullDisk.h"

#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <mutex>

namespace {

// The engine may write from any thread: the prefix and the room are read under a lock.
std::mutex g_lock;
QByteArray g_prefix;
qint64 g_room = 0;

bool isFull(const char* name)
{
    return name && !g_prefix.isEmpty() && QByteArray(name).startsWith(g_prefix);
}

// The room a file takes by growing to `end`; false when there is not that much left.
bool take(sqlite3_int64 size, sqlite3_int64 end)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    if (g_prefix.isEmpty() || end <= size)
        return true;
    if (end - size > g_room)
        return false;
    g_room -= end - size;
    return true;
}

void giveBack(sqlite3_int64 bytes)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    if (!g_prefix.isEmpty() && bytes > 0)
        g_room += bytes;
}

sqlite3_vfs g_vfs;
sqlite3_vfs* g_real = nullptr;

struct File
{
    sqlite3_file base;
    sqlite3_file* real;
    bool full;
};

File* own(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file);
}

const sqlite3_io_methods* real(sqlite3_file* file)
{
    return own(file)->real->pMethods;
}

int xClose(sqlite3_file* file)
{
    return real(file)->xClose(own(file)->real);
}

int xRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    return real(file)->xRead(own(file)->real, out, amount, offset);
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    File* f = own(file);
    sqlite3_int64 size = 0;
    if (f->full &&
        (real(file)->xFileSize(f->real, &size) != SQLITE_OK || !take(size, offset + amount)))
        return SQLITE_FULL;
    return real(file)->xWrite(f->real, data, amount, offset);
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    File* f = own(file);
    sqlite3_int64 before = 0;
    if (!f->full || real(file)->xFileSize(f->real, &before) != SQLITE_OK)
        before = size;
    const int rc = real(file)->xTruncate(f->real, size);
    if (rc == SQLITE_OK)
        giveBack(before - size);
    return rc;
}

int xSync(sqlite3_file* file, int flags)
{
    return real(file)->xSync(own(file)->real, flags);
}

int xFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return real(file)->xFileSize(own(file)->real, size);
}

int xLock(sqlite3_file* file, int lock)
{
    return real(file)->xLock(own(file)->real, lock);
}

int xUnlock(sqlite3_file* file, int lock)
{
    return real(file)->xUnlock(own(file)->real, lock);
}

int xCheckReservedLock(sqlite3_file* file, int* out)
{
    return real(file)->xCheckReservedLock(own(file)->real, out);
}

int xFileControl(sqlite3_file* file, int op, void* arg)
{
    return real(file)->xFileControl(own(file)->real, op, arg);
}

int xSectorSize(sqlite3_file* file)
{
    return real(file)->xSectorSize(own(file)->real);
}

int xDeviceCharacteristics(sqlite3_file* file)
{
    return real(file)->xDeviceCharacteristics(own(file)->real);
}

int xShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    return real(file)->xShmMap(own(file)->real, region, size, extend, out);
}

int xShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return real(file)->xShmLock(own(file)->real, offset, n, flags);
}

void xShmBarrier(sqlite3_file* file)
{
    real(file)->xShmBarrier(own(file)->real);
}

int xShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return real(file)->xShmUnmap(own(file)->real, deleteFlag);
}

// No mapped pages: every write of the engine comes through `xWrite`.
int xFetch(sqlite3_file*, sqlite3_int64, int, void** out)
{
    *out = nullptr;
    return SQLITE_OK;
}

int xUnfetch(sqlite3_file*, sqlite3_int64, void*)
{
    return SQLITE_OK;
}

const sqlite3_io_methods kMethods = {
    3,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    xFetch,
    xUnfetch,
};

int realOffset()
{
    return int((sizeof(File) + 7) & ~std::size_t(7));
}

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    File* f = own(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + realOffset());
    f->real->pMethods = nullptr;
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        f->full = isFull(name);
    }
    const int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        return rc;
    }
    f->base.pMethods = &kMethods;
    return SQLITE_OK;
}

// A journal deleted after a rollback frees its blocks.
int xDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    bool counted = false;
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        counted = isFull(name);
    }
    const qint64 size = counted ? QFileInfo(QFile::decodeName(name)).size() : 0;
    const int rc = g_real->xDelete(g_real, name, syncDir);
    if (rc == SQLITE_OK)
        giveBack(size);
    return rc;
}

} // namespace

bool FullDisk::install()
{
    if (g_real)
        return true;
    if (sqlite3_initialize() != SQLITE_OK)
        return false;
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (!base || base->iVersion < 2)
        return false;
    // Everything but the opening and deleting of a file is the default's own.
    g_vfs = *base;
    g_vfs.pNext = nullptr;
    g_vfs.zName = "velmoran-test-fulldisk";
    g_vfs.szOsFile = realOffset() + base->szOsFile;
    g_vfs.pAppData = nullptr;
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xDelete;
    g_real = base;
    return sqlite3_vfs_register(&g_vfs, 1) == SQLITE_OK;
}

FullDisk::FullDisk(const QString& prefix, qint64 room)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    g_prefix = QFile::encodeName(prefix);
    g_room = room;
}

FullDisk::~FullDisk()
{
    const std::lock_guard<std::mutex> lock(g_lock);
    g_prefix.clear();
    g_room = 0;
}
