#pragma once

#include <QString>

// Connections open through a thin file layer of our own over the system's: every call goes
// straight to the system's layer and its answer straight back to the engine, so the engine's
// guarantees for a crash or a full disk hold as they are. The layer only watches: it keeps the
// first refusal of the system on each thread (of a write, and of a read), which the engine does
// not always tell its connection, the page each database file read last, and it marks the moment
// a transaction across attached files makes its super-journal, for the tests that kill the
// program there.
struct sqlite3_file;

namespace EngineFiles {

// The name of the file layer, registered at the first call; null when it cannot be.
const char* vfsName();

// The first write, truncation or sync that the operating system refused on this thread since
// `forgetFailure`: the engine's code for it (SQLITE_OK when none failed) and the system's error
// number (0 when it gave none, as for a short write on a full disk). A change of key that
// cannot write its journal rolls back without a word to its connection, and by then the room
// the journal lacked is free again, so only the moment of the write knows; a refused sync is
// told as a mere I/O error, and only the system's error names a full disk.
struct Failure
{
    int code = 0;
    int systemError = 0;
};
void forgetFailure();
Failure failure();

// The first read of a database file that the operating system refused on this thread since
// `forgetReadFailure` (a read past the file's end, which the engine expects, is none): the
// engine's code for it, the system's error number and the page. A read the disk refuses makes
// the engine's check of a file say that it could not get the page, as if the page were damaged.
struct ReadFailure
{
    int code = 0;
    int systemError = 0;
    long long page = 0;
};
void forgetReadFailure();
ReadFailure readFailure();

// Whether another connection, of another program above all, holds a lock on the database file
// now (a reader's or a writer's): tried by taking the engine's locks in turn through its own file
// layer and letting them go at once, so the program's own connections keep theirs. Ask it while
// the program's own connections to the file are outside a transaction: a lock of theirs counts
// as well. False when the file cannot be opened.
bool heldElsewhere(const QString& file);

// The time the system took over the engine's writes, truncations and syncs on this thread, in
// all, in nanoseconds: what a commit, or a statement that writes pages out early, waits for the
// disk. Benchmarks tell the window's own work from that wait with it.
#define VLM_ENGINE_FILES_WRITING 1
long long writingNs();

// The number of the page the engine read last from the database file (as a connection's
// SQLITE_FCNTL_FILE_POINTER gives it): after a statement failed on a page it could not read,
// that page. 0 before any page, or for a file of another layer.
long long lastPageRead(sqlite3_file* file);

// While set, told on this thread of each page the engine reads from a database file: how far a
// step of the engine that reads a whole file (its check) has come. Null ends it. An answer of
// false ends that step: the page is not read, and the engine is told so (SQLITE_INTERRUPT), as
// it cannot be interrupted otherwise inside its check.
using PageReader = bool (*)(void* context);
void observePageReads(PageReader reader, void* context);

} // namespace EngineFiles
