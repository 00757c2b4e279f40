#pragma once

// The engine writes a journalled page as three small writes (its number, the page, a
// checksum) and every page of a commit by itself: one system call each, costly on a virtual
// machine, where a commit of long statistics rows makes hundreds. Connections open through a
// file layer of our own that gathers the writes following on from one another in memory and
// hands them to the operating system at once.
//
// Nothing changes for the engine's guarantees: the gathered writes reach the file before the
// file is synced, read, measured, truncated, unlocked or closed, so what a sync makes durable,
// what another connection reads once it holds its lock, and a journal another process finds
// are what they were. Only writes that were never synced may be lost when the process dies,
// which the engine never relies on.
namespace CoalescedWrites {

// The name of the file layer, registered at the first call; null when it cannot be.
const char* vfsName();

// The first write, truncation or sync that the operating system refused on this thread since
// `forgetFailure`: the engine's code for it (SQLITE_OK when none failed) and the system's error
// number (0 when it gave none, as for a full disk). The engine does not tell every failure to
// its connection: a change of key that cannot write its journal rolls back without a word, and
// by then the room the journal lacked is free again, so only the moment of the write knows.
struct Failure
{
    int code = 0;
    int systemError = 0;
};
void forgetFailure();
Failure failure();

} // namespace CoalescedWrites
