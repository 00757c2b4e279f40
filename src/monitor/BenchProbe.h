#pragma once

#include <QtGlobal>

class QDateTime;
class QObject;

// Measurements for the scale and soak benchmarks, taken inside the running program. Off unless
// the environment variable VLM_BENCH_PROBE names the file to write them to; then a 10 ms timer
// measures how late the event loop serves it (unless VLM_BENCH_PROBE_STALLS is "0"), the
// scheduler reports how long after its due time each check started, and the figures so far,
// with the heap's size as it is then, replace the file's content whenever the benchmark asks
// through the local socket named by the file's name with ".ask" added.
namespace BenchProbe {

// Starts the probe when the environment asks for it; `parent` owns its timers.
void installFromEnvironment(QObject* parent);
bool enabled();
// A scheduler pass begins; the first one starts the stall measurement, so that the opening of
// the window does not count.
void passStarting();
// A check started whose resource became due at `dueSince`. Its lag runs from then, or from
// the first scheduler pass when it became due before the program could start it (a restart).
void checkStarted(const QDateTime& dueSince);

} // namespace BenchProbe
