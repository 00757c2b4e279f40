#pragma once

#include <functional>

// How any window asks the application to quit, without knowing the application class.
namespace QuitRequest {

void setHandler(std::function<void()> handler);
// A quit that asks the open windows first; one that keeps itself open stops the quit.
void request();
// A quit that asks no window, as the system's (a logout, `kill`). It also overrides a quit
// under way that is still asking its windows: the program ends without further questions.
void requestWithoutQuestions();
// True from the moment a quit was requested until it ends or is stopped: windows then close
// without asking, as they have been asked before.
bool isQuitting();
// Whether the quit under way asks the windows first.
bool asksWindows();
// True while a quit that asks nothing is under way: a question still open goes unanswered,
// and none is asked any more.
bool endsWithoutQuestions();
// Ends the quit under way: nothing is quitting any more.
void reset();

} // namespace QuitRequest
