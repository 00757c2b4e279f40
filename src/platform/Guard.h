#pragma once

#include "platform/RuntimeError.h"

#include <QString>

#include <exception>
#include <functional>

// No exception may cross a Qt frame: slots and timer actions that can fail run through
// Guard::run, which hands the error to the application's unhandled-error handling.
namespace Guard {

using Handler = std::function<void(const QString& message)>;

void setUnhandledErrorHandler(Handler handler);
// Calls the handler on the main thread (queued when called from another thread).
void reportUnhandled(const QString& message);

template <typename Action> bool run(Action&& action)
{
    try {
        action();
        return true;
    } catch (const ToldError&) {
        // Told where it was found.
    } catch (const std::exception& error) {
        reportUnhandled(QString::fromUtf8(error.what()));
    } catch (...) {
        reportUnhandled(QString());
    }
    return false;
}

} // namespace Guard
