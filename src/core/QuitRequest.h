#pragma once

#include <functional>

// How any window asks the application to quit, without knowing the application class.
namespace QuitRequest {

void setHandler(std::function<void()> handler);
void request();
// True from the moment a quit was requested: windows then close without asking.
bool isQuitting();
void reset();

} // namespace QuitRequest
