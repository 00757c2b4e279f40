#include "platform/ExitDeadline.h"

#include <cstdlib>
#include <thread>

namespace ExitDeadline {

void arm(std::chrono::milliseconds limit, int exitCode)
{
    // A process that ends in time takes the waiting thread with it.
    std::thread([limit, exitCode] {
        std::this_thread::sleep_for(limit);
        std::_Exit(exitCode);
    }).detach();
}

} // namespace ExitDeadline
