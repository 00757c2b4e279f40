#pragma once

#include <chrono>

// The end of the program must not hang: once the event loop has ended, a thread of a library
// that waits on a server (speech, sound) or any other worker could hold the process for ever
// while the last objects are destroyed.
namespace ExitDeadline {

// From now on the process ends with `exitCode` after `limit` at the latest, whatever still runs.
void arm(std::chrono::milliseconds limit, int exitCode);

} // namespace ExitDeadline
