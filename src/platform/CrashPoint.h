#pragma once

#include <functional>

// A test seam for what a crash leaves behind. With the environment variable "VELMORAN_STOP_AT"
// naming a step (or several, separated by commas), the program stops itself (SIGSTOP) each time
// it reaches such a step, after writing "Stopped at <step>" to its error output, so that a test
// can kill it there with SIGKILL, or change what it needs and let it go on (SIGCONT).
// A test inside the program's process sets a handler instead, which is called at every step
// on the thread that reaches it. With neither, nothing happens.
namespace CrashPoint {

void reached(const char* step);
void setHandler(std::function<void(const char* step)> handler);

} // namespace CrashPoint
