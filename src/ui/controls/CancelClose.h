#pragma once

#include <functional>

// A window that may keep itself open when it is asked to close: unsaved input the user wants
// to keep, work that must not be cut off. A quit asks every open one before it closes any
// window, so a window that refuses stops the quit and nothing is closed or lost.
class CancelClose
{
public:
    virtual ~CancelClose() = default;

    // True keeps the window open. `quitting` is true when the application asks before a quit.
    virtual bool Event_CancelClose(bool quitting) = 0;

protected:
    // Runs the window's closing question. Asked again while it waits for that answer (a quit
    // that comes meanwhile), the window stays open: no second question opens over the first,
    // and the quit stops.
    bool askOnce(const std::function<bool()>& question);

private:
    bool m_asking = false;
};
