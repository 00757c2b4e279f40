/*
 * Puts a layer between the engine and the operating system's default file layer. Calls go on to
 * the system's file, while page reads, writes, truncations and syncs leave notes: the page read
 * last per file, and per thread the first refused write, the first refused read and the time spent
 * writing. Because those notes are kept per thread, they must be asked for and forgotten on the
 * thread that ran the statement. The layer is registered at the first call of vfsName(), and a
 * connection passes through it when it is opened under that name.
 */
#include "platform/EngineFiles.h"

#include "platform/CrashPoint.h"

#include <QElapsedTimer>

#include <sqlcipher/sqlite3.h>

#include <memory>
#include <mutex>

namespace {

constexpr char kName[] = "velmoran-watched";

// A file of the layer: the operating system's file lies right behind it, in the same block.
struct File
{
    // Must stay the first member: the engine knows the file by this address, and own() casts it
    // back to the whole File.
    sqlite3_file base;
    // Points into the block the engine allocated, realOffset() bytes after its start, so it is
    // closed but not freed on its own.
    sqlite3_file* real;
    // A database file (not a journal): the number of the page it read last, 0 before any.
    bool database;
    // Set before the read is tried, so after a failed read it names the page that failed.
    sqlite3_int64 lastPage;
};

// The engine keeps the pointer it is given at registration, so this object has to live as long as
// the process uses the engine.
sqlite3_vfs g_vfs;
sqlite3_vfs* g_real = nullptr;

// The engine works on the thread of the statement that asked for the write.
thread_local EngineFiles::Failure t_failure;
thread_local EngineFiles::ReadFailure t_readFailure;
thread_local qint64 t_writingNs = 0;
// While set, it is asked before each page read of a database file on this thread; its false stops
// the read.
thread_local EngineFiles::PageReader t_pageReader = nullptr;
thread_local void* t_pageReaderContext = nullptr;

// Adds the time the system took over a write, truncation or sync to the thread's.
class Writing
{
public:
    Writing() { m_clock.start(); }
    ~Writing() { t_writingNs += m_clock.nsecsElapsed(); }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

private:
    QElapsedTimer m_clock;
};

File* own(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file);
}

const sqlite3_io_methods* realMethods(File* f)
{
    return f->real->pMethods;
}

// Notes a refused write, truncation or sync as the first failure of the thread, and hands the
// answer on as it is.
int noted(File* f, int rc)
{
    // A later refusal, for instance during the rollback that follows, does not replace the first
    // one; forgetFailure() makes room for the next.
    if (rc == SQLITE_OK || t_failure.code != SQLITE_OK)
        return rc;
    int systemError = 0;
    // Asked at once, before another call on the file can replace the system's error. A layer that
    // does not answer leaves 0, no system error known.
    if (realMethods(f)->xFileControl(f->real, SQLITE_FCNTL_LAST_ERRNO, &systemError) != SQLITE_OK)
        systemError = 0;
    t_failure = {rc, systemError};
    return rc;
}

int xClose(sqlite3_file* file)
{
    File* f = own(file);
    return realMethods(f)->xClose(f->real);
}

int xRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    File* f = own(file);
    // The engine reads a page whole, at its place; other reads (its header's bytes) are not
    // pages.
    constexpr int kSmallestPage = 512;
    // A page's size is a power of two, for which amount & (amount - 1) is 0: 1024 bytes at offset
    // 3072 are a page, number 3072 / 1024 + 1 = 4, while 100 bytes at offset 0 are not. The size
    // is tested first, which also keeps a zero amount away from the remainder.
    const bool page = f->database && amount >= kSmallestPage && (amount & (amount - 1)) == 0 &&
                      offset % amount == 0;
    if (page) {
        f->lastPage = offset / amount + 1;
        // The refusal comes before the disk is touched and returns past the noting below, so an
        // interrupted read is not recorded as a read failure.
        if (t_pageReader && !t_pageReader(t_pageReaderContext))
            return SQLITE_INTERRUPT;
    }
    const int rc = realMethods(f)->xRead(f->real, out, amount, offset);
    // A short read is the usual answer past the end of a file, which the engine handles itself, so
    // it does not count as a failure.
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ && f->database &&
        t_readFailure.code == SQLITE_OK) {
        int systemError = 0;
        if (realMethods(f)->xFileControl(f->real, SQLITE_FCNTL_LAST_ERRNO, &systemError) !=
            SQLITE_OK)
            systemError = 0;
        t_readFailure = {rc, systemError, page ? offset / amount + 1 : 0};
    }
    return rc;
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    File* f = own(file);
    const Writing writing;
    return noted(f, realMethods(f)->xWrite(f->real, data, amount, offset));
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    File* f = own(file);
    const Writing writing;
    return noted(f, realMethods(f)->xTruncate(f->real, size));
}

int xSync(sqlite3_file* file, int flags)
{
    File* f = own(file);
    const Writing writing;
    return noted(f, realMethods(f)->xSync(f->real, flags));
}

int xFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    File* f = own(file);
    return realMethods(f)->xFileSize(f->real, size);
}

int xLock(sqlite3_file* file, int level)
{
    File* f = own(file);
    return realMethods(f)->xLock(f->real, level);
}

int xUnlock(sqlite3_file* file, int level)
{
    File* f = own(file);
    return realMethods(f)->xUnlock(f->real, level);
}

int xCheckReservedLock(sqlite3_file* file, int* out)
{
    File* f = own(file);
    return realMethods(f)->xCheckReservedLock(f->real, out);
}

int xFileControl(sqlite3_file* file, int op, void* arg)
{
    File* f = own(file);
    return realMethods(f)->xFileControl(f->real, op, arg);
}

int xSectorSize(sqlite3_file* file)
{
    File* f = own(file);
    return realMethods(f)->xSectorSize(f->real);
}

int xDeviceCharacteristics(sqlite3_file* file)
{
    File* f = own(file);
    return realMethods(f)->xDeviceCharacteristics(f->real);
}

int xShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
{
    File* f = own(file);
    // kMethods announces version 3 for every file, so the engine may call this even where the
    // system's file has an older table without the entry. The same check guards the other methods
    // of versions 2 and 3.
    if (realMethods(f)->iVersion < 2)
        return SQLITE_IOERR;
    return realMethods(f)->xShmMap(f->real, page, size, extend, out);
}

int xShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    File* f = own(file);
    if (realMethods(f)->iVersion < 2)
        return SQLITE_IOERR;
    return realMethods(f)->xShmLock(f->real, offset, n, flags);
}

void xShmBarrier(sqlite3_file* file)
{
    File* f = own(file);
    if (realMethods(f)->iVersion >= 2)
        realMethods(f)->xShmBarrier(f->real);
}

int xShmUnmap(sqlite3_file* file, int deleteFlag)
{
    File* f = own(file);
    if (realMethods(f)->iVersion < 2)
        return SQLITE_OK;
    return realMethods(f)->xShmUnmap(f->real, deleteFlag);
}

int xFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    File* f = own(file);
    // A null page with SQLITE_OK means that nothing is mapped, and the engine then reads through
    // xRead.
    if (realMethods(f)->iVersion < 3) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return realMethods(f)->xFetch(f->real, offset, amount, out);
}

int xUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    File* f = own(file);
    if (realMethods(f)->iVersion < 3)
        return SQLITE_OK;
    return realMethods(f)->xUnfetch(f->real, offset, page);
}

// Filled by position, so the order must be that of sqlite3_io_methods. Its address also marks the
// files of this layer, which lastPageRead() relies on.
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
    // Rounds up to a multiple of 8 to keep the system's file aligned: 28 would give 35 with the
    // low three bits cleared, 32, and 32 stays 32. xOpen() and the szOsFile of the layer must both
    // use this value.
    return int((sizeof(File) + 7) & ~std::size_t(7));
}

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    File* f = own(file);
    // The engine closes a file after a failed opening only if its methods are set. They stay null
    // until the system's opening has succeeded, so on failure the system's half has to be closed
    // here.
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + realOffset());
    f->real->pMethods = nullptr;
    f->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->lastPage = 0;
    // The system's functions receive their own object, not the layer's, since they may look up
    // their own data through it.
    const int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        return rc;
    }
    f->base.pMethods = &kMethods;
    // A transaction across attached files commits through a super-journal: made here, it
    // lists their journals, which name it in turn.
    if ((flags & SQLITE_OPEN_MASTER_JOURNAL) != 0)
        CrashPoint::reached("engine-super-journal-made");
    return SQLITE_OK;
}

// The rest is the operating system's, as it is.
int xRemove(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_real->xDelete(g_real, name, syncDir);
}

int xAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_real->xAccess(g_real, name, flags, out);
}

int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}

void* xDlOpen(sqlite3_vfs*, const char* name)
{
    return g_real->xDlOpen(g_real, name);
}

void xDlError(sqlite3_vfs*, int size, char* out)
{
    g_real->xDlError(g_real, size, out);
}

void (*xDlSym(sqlite3_vfs*, void* library, const char* symbol))(void)
{
    return g_real->xDlSym(g_real, library, symbol);
}

void xDlClose(sqlite3_vfs*, void* library)
{
    g_real->xDlClose(g_real, library);
}

int xRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_real->xRandomness(g_real, size, out);
}

int xSleep(sqlite3_vfs*, int microseconds)
{
    return g_real->xSleep(g_real, microseconds);
}

int xCurrentTime(sqlite3_vfs*, double* out)
{
    return g_real->xCurrentTime(g_real, out);
}

int xLastError(sqlite3_vfs*, int size, char* out)
{
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, size, out) : 0;
}

int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_real->xCurrentTimeInt64(g_real, out);
}

bool registerLayer()
{
    // The system's layers are registered by the initialisation, so the search for the default one
    // has to come after it.
    if (sqlite3_initialize() != SQLITE_OK)
        return false;
    g_real = sqlite3_vfs_find(nullptr);
    // Version 2 brought xCurrentTimeInt64, which the layer passes on without a further check.
    if (!g_real || g_real->iVersion < 2)
        return false;
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 2;
    // The engine allocates this many bytes per file: room for File, rounded up, and the system's
    // file behind it.
    g_vfs.szOsFile = realOffset() + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = kName;
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xRemove;
    g_vfs.xAccess = xAccess;
    g_vfs.xFullPathname = xFullPathname;
    g_vfs.xDlOpen = xDlOpen;
    g_vfs.xDlError = xDlError;
    g_vfs.xDlSym = xDlSym;
    g_vfs.xDlClose = xDlClose;
    g_vfs.xRandomness = xRandomness;
    g_vfs.xSleep = xSleep;
    g_vfs.xCurrentTime = xCurrentTime;
    g_vfs.xGetLastError = xLastError;
    g_vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    // The 0 keeps the layer from becoming the default, so connections that do not name it go
    // straight to the system.
    return sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
}

} // namespace

namespace EngineFiles {

// Registers once, whichever thread comes first, and a failed attempt is not repeated. The null
// returned then makes sqlite3_open_v2 use the default layer, so files still open but leave no
// notes.
const char* vfsName()
{
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] { registered = registerLayer(); });
    return registered ? kName : nullptr;
}

void forgetFailure()
{
    t_failure = {};
}

Failure failure()
{
    return t_failure;
}

void forgetReadFailure()
{
    t_readFailure = {};
}

ReadFailure readFailure()
{
    return t_readFailure;
}

// Opens the file apart from any connection, climbs the engine's locks without waiting and lets go
// again. False also covers a file that could not be opened, so it does not prove that nobody holds
// it.
bool heldElsewhere(const QString& file)
{
    sqlite3_vfs* layer = sqlite3_vfs_find(vfsName());
    if (!layer)
        return false;
    const QByteArray name = file.toUtf8();
    // The name must outlive the opened file; the engine's own openings hand it a full path.
    QByteArray full(layer->mxPathname + 1, '\0');
    if (layer->xFullPathname(layer, name.constData(), int(full.size()), full.data()) != SQLITE_OK)
        return false;
    // szOsFile covers both halves of the layer's file, so the block must outlive the closing of
    // the handle.
    std::unique_ptr<char[]> opened(new char[std::size_t(layer->szOsFile)]);
    auto* handle = reinterpret_cast<sqlite3_file*>(opened.get());
    int flags = 0;
    // Without the flag to create, a missing file makes the opening fail instead of leaving an
    // empty one behind.
    if (layer->xOpen(layer, full.constData(), handle, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE,
                     &flags) != SQLITE_OK) {
        if (handle->pMethods)
            handle->pMethods->xClose(handle);
        return false;
    }
    // A writer keeps the shared lock out, a reader the exclusive one: each step that is refused
    // says that someone holds the file.
    bool held = false;
    // The order is the engine's: a reserved lock may be asked for only under a shared one. With a
    // reader elsewhere the first two are granted and the exclusive one is refused; with a writer
    // that has only reserved the file, the second is refused.
    for (const int lock : {SQLITE_LOCK_SHARED, SQLITE_LOCK_RESERVED, SQLITE_LOCK_EXCLUSIVE}) {
        if (handle->pMethods->xLock(handle, lock) != SQLITE_OK) {
            held = true;
            break;
        }
    }
    // Needed after a refusal too, as the locks granted in earlier steps are still held.
    handle->pMethods->xUnlock(handle, SQLITE_LOCK_NONE);
    handle->pMethods->xClose(handle);
    return held;
}

// The sum is not reset, so the time of one piece of work is the difference of two calls on the
// same thread: 5 ms before and 12 ms after make 7 ms.
long long writingNs()
{
    return t_writingNs;
}

// Replaces the thread's earlier reader; a null one ends the observing. The context is kept as a
// bare pointer and must stay valid until then.
void observePageReads(PageReader reader, void* context)
{
    t_pageReader = reader;
    t_pageReaderContext = context;
}

long long lastPageRead(sqlite3_file* file)
{
    // Only a file with this layer's methods is a File; casting another layer's would read memory
    // that means something else. Journals give 0 as well, since their reads do not set the page.
    if (!file || file->pMethods != &kMethods)
        return 0;
    return own(file)->lastPage;
}

} // namespace EngineFiles
