#include "support/FullDisk.h"

#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QFile>

#include <cstring>
#include <mutex>

namespace {

// The engine may write from any thread: the prefix is read under a lock.
std::mutex g_lock;
QByteArray g_prefix;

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
    if (f->full && (real(file)->xFileSize(f->real, &size) != SQLITE_OK || offset + amount > size))
        return SQLITE_FULL;
    return real(file)->xWrite(f->real, data, amount, offset);
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return real(file)->xTruncate(own(file)->real, size);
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
        f->full = name && !g_prefix.isEmpty() && QByteArray(name).startsWith(g_prefix);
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
    // Everything but the opening of a file is the default's own.
    g_vfs = *base;
    g_vfs.pNext = nullptr;
    g_vfs.zName = "velmoran-test-fulldisk";
    g_vfs.szOsFile = realOffset() + base->szOsFile;
    g_vfs.pAppData = nullptr;
    g_vfs.xOpen = xOpen;
    g_real = base;
    return sqlite3_vfs_register(&g_vfs, 1) == SQLITE_OK;
}

FullDisk::FullDisk(const QString& prefix)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    g_prefix = QFile::encodeName(prefix);
}

FullDisk::~FullDisk()
{
    const std::lock_guard<std::mutex> lock(g_lock);
    g_prefix.clear();
}
