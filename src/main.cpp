#include "app/App.h"
#include "core/FileTypes.h"
#include "platform/Clock.h"
#include "platform/ExitDeadline.h"
#include "platform/Guard.h"

#include <QTimer>

int main(int argc, char* argv[])
{
    Clock::pinSystemTimeZone();
    ProjectFileTypes::Init();
    ConfigFileTypes::Init();
    App app(argc, argv);
    app.installQuitSignals();
    // The open event: the start-up runs once the event loop is going.
    QTimer::singleShot(0, &app, [&app] { Guard::run([&app] { app.Event_Open(); }); });
    const int exitCode = app.run();
    // "Goodbye." is logged: what is left to end (the speech thread, the sound device, the
    // libraries' own threads) gets a few seconds, not more.
    ExitDeadline::arm(std::chrono::seconds(10), exitCode);
    return exitCode;
}
