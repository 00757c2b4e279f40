/*
 * Puts a wrapper around SQLite's default VFS that makes files with a given name prefix act as if
 * their disk had only so many bytes left. Each open file is a File with the real VFS's file object
 * behind it in the same memory, and calls are forwarded to that object. Growing writes use up the
 * room, truncating and deleting give it back, and syncs or reads can be refused by name suffix.
 * The state is global, so a new FullDisk replaces the previous one's settings. Files opened before
 * install() do not pass through here.
 */
#include "support/FullDisk.h"

#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// The engine may write from any thread: the prefix and the room are read under a lock.
std::mutex g_lock;
// Empty while no disk is simulated, which switches off every limit and refusal at once.
QByteArray g_prefix;
qint64 g_room = 0;
QByteArray g_syncSuffix;
// Counted from 1 over all matching files together: with 3, two syncs pass and the third and later
// ones fail.
int g_syncFirst = 0;
int g_syncs = 0;
QByteArray g_readSuffix;
qint64 g_readFrom = 0;
QList<FullDisk::Growth> g_growth;
bool g_refused = false;

// The caller must hold g_lock, as this does not take it. A file without a name is not on the disk.
// The match is on bytes, so /tmp/a also covers /tmp/ab.
bool isFull(const char* name)
{
    return name && !g_prefix.isEmpty() && QByteArray(name).startsWith(g_prefix);
}

// Where a write to `name` that ends at `end` must stop, the file being `size` bytes long: at
// `end` when there is room for all of it.
sqlite3_int64 take(const char* name, sqlite3_int64 size, sqlite3_int64 end)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    // Overwriting bytes the file already has costs no room.
    if (g_prefix.isEmpty() || end <= size)
        return end;
    // With size 4096, end 12288 and room 5000, the file may grow by 5000: the room drops to 0, the
    // result is 9096 and the refusal is noted.
    const qint64 grown = qMin<qint64>(end - size, g_room);
    g_room -= grown;
    if (grown > 0)
        g_growth.append({QFile::decodeName(name), grown});
    if (size + grown < end)
        g_refused = true;
    return size + grown;
}

void giveBack(sqlite3_int64 bytes)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    if (!g_prefix.isEmpty() && bytes > 0)
        g_room += bytes;
}

sqlite3_vfs g_vfs;
sqlite3_vfs* g_real = nullptr;

// The engine sees only base, which must stay the first member for the cast in own() to hold. The
// object behind real lies in the same allocation and is not freed separately.
struct File
{
    sqlite3_file base;
    sqlite3_file* real;
    const char* name;
    // The system's error of the last refused sync, as the engine asks for it.
    int lastErrno;
};

File* own(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file);
}

// Asked at every write: a file opened before the disk filled is on it all the same.
bool isFull(const File* f)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    return isFull(f->name);
}

const sqlite3_io_methods* real(sqlite3_file* file)
{
    return own(file)->real->pMethods;
}

int xClose(sqlite3_file* file)
{
    return real(file)->xClose(own(file)->real);
}

bool readRefused(const char* name, sqlite3_int64 end)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    // With a limit of 4096, a read of bytes 0 to 4095 passes and one that reaches byte 4096 fails
    // whole. Refused reads do not set g_refused.
    return isFull(name) && !g_readSuffix.isEmpty() && QByteArray(name).endsWith(g_readSuffix) &&
           end > g_readFrom;
}

int xRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    File* f = own(file);
    if (readRefused(f->name, offset + amount)) {
        f->lastErrno = EIO;
        return SQLITE_IOERR_READ;
    }
    return real(file)->xRead(f->real, out, amount, offset);
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    File* f = own(file);
    if (!isFull(f))
        return real(file)->xWrite(f->real, data, amount, offset);
    // The current size tells growth from overwriting.
    sqlite3_int64 size = 0;
    if (real(file)->xFileSize(f->real, &size) != SQLITE_OK)
        return SQLITE_FULL;
    // The system writes what fits and says how much: the engine's file layer then answers
    // "full" with the part already in the file.
    const sqlite3_int64 end = take(f->name, size, offset + amount);
    if (end == offset + amount)
        return real(file)->xWrite(f->real, data, amount, offset);
    if (end > offset) {
        // For 8192 bytes at offset 4096 and an end of 9096, the first 5000 are written before the
        // engine hears that the disk is full.
        const int rc = real(file)->xWrite(f->real, data, int(end - offset), offset);
        if (rc != SQLITE_OK)
            return rc;
    }
    // Zero means no system error, yet xFileControl still answers it itself, as only negative
    // values go to the real file.
    f->lastErrno = 0;
    return SQLITE_FULL;
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    File* f = own(file);
    sqlite3_int64 before = 0;
    // Equal sizes make giveBack() a no-op when the file is not on the disk or its size is unknown.
    if (!isFull(f) || real(file)->xFileSize(f->real, &before) != SQLITE_OK)
        before = size;
    const int rc = real(file)->xTruncate(f->real, size);
    if (rc == SQLITE_OK)
        giveBack(before - size);
    return rc;
}

bool syncRefused(const char* name)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    if (!isFull(name) || g_syncSuffix.isEmpty() || !QByteArray(name).endsWith(g_syncSuffix))
        return false;
    if (++g_syncs < g_syncFirst)
        return false;
    g_refused = true;
    return true;
}

int xSync(sqlite3_file* file, int flags)
{
    File* f = own(file);
    if (syncRefused(f->name)) {
        f->lastErrno = ENOSPC;
        return SQLITE_IOERR_FSYNC;
    }
    return real(file)->xSync(f->real, flags);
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
    File* f = own(file);
    // Once a refusal has set lastErrno, the real file is no longer asked, since it knows nothing
    // of that refusal.
    if (op == SQLITE_FCNTL_LAST_ERRNO && f->lastErrno >= 0) {
        *static_cast<int*>(arg) = f->lastErrno;
        return SQLITE_OK;
    }
    return real(file)->xFileControl(f->real, op, arg);
}

int xSectorSize(sqlite3_file* file)
{
    return real(file)->xSectorSize(own(file)->real);
}

int xDeviceCharacteristics(sqlite3_file* file)
{
    return real(file)->xDeviceCharacteristics(own(file)->real);
}

// Shared memory goes straight to the real file, so its growth takes no room.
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
    // Success with a null page makes the engine fall back to xRead, so refused reads take effect
    // too.
    return SQLITE_OK;
}

int xUnfetch(sqlite3_file*, sqlite3_int64, void*)
{
    return SQLITE_OK;
}

// Version 3 is what makes the engine look at the last two entries; the order is that of the SQLite
// structure.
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

// Rounds up to a multiple of 8 to keep the real file object aligned: 28 gives 32, and 32 stays 32.
int realOffset()
{
    return int((sizeof(File) + 7) & ~std::size_t(7));
}

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    File* f = own(file);
    // The engine closes a file whose pMethods is set even if opening failed, so this stays null
    // until the real open has succeeded.
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + realOffset());
    f->real->pMethods = nullptr;
    // The engine keeps the name it opens a file with until the file is closed.
    f->name = name;
    f->lastErrno = -1;
    // The real VFS is handed itself, not the copy in g_vfs, whose pAppData is null.
    const int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // The same contract applied to the real file: a failed open that left methods behind still
        // needs its close.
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
        // The lock ends with this block because giveBack() takes it again and the mutex is not
        // recursive.
        const std::lock_guard<std::mutex> lock(g_lock);
        counted = isFull(name);
    }
    // The size must be read before the deletion; a missing file counts as 0.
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
    // The engine allocates this many bytes per open file, enough for File, the padding and the
    // real object.
    g_vfs.szOsFile = realOffset() + base->szOsFile;
    g_vfs.pAppData = nullptr;
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xDelete;
    // Set before registering, as xOpen and xDelete call through it. It also makes a second
    // install() return early.
    g_real = base;
    // The 1 makes this the default VFS, so connections that name none use it.
    return sqlite3_vfs_register(&g_vfs, 1) == SQLITE_OK;
}

FullDisk::FullDisk(const QString& prefix, qint64 room)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    g_prefix = QFile::encodeName(prefix);
    g_room = room;
    g_syncSuffix.clear();
    g_syncFirst = 0;
    g_syncs = 0;
    g_readSuffix.clear();
    g_growth.clear();
    g_refused = false;
}

FullDisk::~FullDisk()
{
    const std::lock_guard<std::mutex> lock(g_lock);
    // Files still open keep this VFS but from here on are passed through without limits.
    g_prefix.clear();
    g_room = 0;
    g_syncSuffix.clear();
    g_readSuffix.clear();
}

void FullDisk::refuseSyncs(const QString& suffix, int first)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    g_syncSuffix = QFile::encodeName(suffix);
    g_syncFirst = first;
    g_syncs = 0;
}

void FullDisk::refuseReads(const QString& suffix, qint64 from)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    g_readSuffix = QFile::encodeName(suffix);
    g_readFrom = from;
}

QList<FullDisk::Growth> FullDisk::growth() const
{
    const std::lock_guard<std::mutex> lock(g_lock);
    return g_growth;
}

bool FullDisk::refused() const
{
    const std::lock_guard<std::mutex> lock(g_lock);
    return g_refused;
}
