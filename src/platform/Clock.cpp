#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

QDateTime g_fixedNow;
// The frozen monotonic reading; negative while the monotonic clock runs freely.
qint64 g_fixedMicros = -1;

qint64 systemMicroseconds()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1000;
}

} // namespace

namespace Clock {

QDateTime now()
{
    return g_fixedNow.isValid() ? g_fixedNow : QDateTime::currentDateTime();
}

qint64 microseconds()
{
    return g_fixedMicros >= 0 ? g_fixedMicros : systemMicroseconds();
}

qint64 threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void freezeMicroseconds()
{
    g_fixedMicros = microseconds();
}

void advanceMicroseconds(qint64 micros)
{
    if (g_fixedMicros < 0)
        freezeMicroseconds();
    g_fixedMicros += micros;
}

void setFixedNow(const QDateTime& moment)
{
    g_fixedNow = moment;
}

void advance(qint64 seconds)
{
    g_fixedNow = now().addSecs(seconds);
}

void useSystemClock()
{
    g_fixedNow = QDateTime();
    g_fixedMicros = -1;
}

void pinSystemTimeZone()
{
    // With TZ unset the C library looks at /etc/localtime again (a file status call) at every
    // local-time conversion, thousands a second with many resources. Named once, the file is
    // read once; a zone changed while the program runs then shows from its next start.
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(u"/etc/localtime"_s))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

} // namespace Clock
