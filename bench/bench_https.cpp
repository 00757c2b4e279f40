// CPU of one HTTP check and of one HTTPS check (TLS 1.2 and TLS 1.3, handshake included)
// against a local nginx, each check whole: its row read and marked, the request, the verdict
// and its result line. Prints the process's CPU time and the wall time per check.

#include "checks/Checks.h"
#include "core/AppState.h"
#include "support/CheckLines.h"
#include "support/NginxServer.h"
#include "support/StoreFixture.h"
#include "support/TestCertificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

constexpr int kChecks = 300;
// Checks run before the clocks are read, so what only the first ones cost stays out of the
// averages.
constexpr int kWarmUp = 20;
const QString kTag = u"2025-01-01 00:00:00...100001"_s;

// Counts the time of all threads of this process and of no other process. Only the difference
// between two readings is used.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Runs the checks strictly one after another: the next starts only when the result line of the one
// before has arrived. There is no time limit here, so a check that never posts a result would keep
// the loop waiting.
bool runChecks(const QString& connectionType, int count)
{
    for (int i = 0; i < count; ++i) {
        // The tag is the same for each check, so a result line left from the previous round would
        // end the wait below at once and be taken for this check's.
        AppState::current().CheckOutputQueue.clear();
        if (!Checks::start(connectionType, kTag))
            return false;
        // Sleeps until the next event instead of polling, so the figures hold no waiting.
        while (CheckLines::resultsOf(kTag).isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Fields are separated by tabs and the third holds the outcome, "0" for success. A line
        // with fewer fields gives an empty value there and so counts as failed.
        const QStringList result = CheckLines::resultsOf(kTag).first().split(u'\t');
        if (result.value(2) != u"0"_s) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(connectionType),
                         qPrintable(result.join(u" | "_s)));
            return false;
        }
    }
    return true;
}

bool measure(StoreFixture& store, const char* name, const QString& connectionType,
             const QString& url)
{
    Record row{{u"ConnectionType"_s, connectionType},
               {u"CheckRunningFlag"_s, u"FALSE"_s},
               {u"Address"_s, url},
               {u"Port"_s, connectionType == u"HTTP"_s ? u"80"_s : u"443"_s},
               {u"Timeout"_s, u"10000"_s},
               {u"HTTPRequestDataType"_s, u"GET"_s},
               {u"HTTPMaxResponseSize"_s, u"6"_s},
               {u"HTTPSearchResponseData"_s, u"Velmoran"_s},
               {u"HTTPSearchResponseDataOptionRegEx"_s, u"FALSE"_s}};
    // Each measurement adds its row under the same tag, so the row of the previous one has to go
    // first.
    store.app().DBResources.execute(u"DELETE FROM Resources"_s);
    if (!store.addResource(kTag, row) || !runChecks(connectionType, kWarmUp))
        return false;
    const double cpuStart = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    if (!runChecks(connectionType, kChecks))
        return false;
    // Averages over the measured checks alone: 600 ms of CPU over 300 checks prints as 2.000 ms.
    const double cpu = (processCpuMs() - cpuStart) / kChecks;
    const double elapsed = double(wall.nsecsElapsed()) / 1e6 / kChecks;
    std::printf("%-10s CPU %.3f ms per check, wall %.3f ms per check (%d checks)\n", name, cpu,
                elapsed, kChecks);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!TestCertificates::trustInProcess()) {
        std::fprintf(stderr, "No test certificates: %s\n",
                     qPrintable(TestCertificates::instance().errorString()));
        return 1;
    }
    // Has to contain the word that the row in measure() searches for. Both servers deliver this
    // same page, which keeps the figures comparable.
    const QByteArray page = "<html><title>Velmoran bench page</title></html>\n";
    NginxServer plain;
    NginxServer tls;
    tls.setTls(TestCertificates::instance().localhostFile());
    for (NginxServer* server : {&plain, &tls}) {
        if (!server->addFile(u"www/index.html"_s, page) || !server->start({})) {
            std::fprintf(stderr, "nginx: %s\n", qPrintable(server->errorString()));
            return 1;
        }
    }
    StoreFixture store;
    if (!store.isReady())
        return 1;

    // Stops at the first measurement that fails, and the exit code is then 1. The second argument
    // is only the printed label; the connection type after it goes into the row and starts the
    // check.
    const bool ok = measure(store, "HTTP", u"HTTP"_s, plain.url(u"/index.html"_s)) &&
                    measure(store, "TLS 1.2", u"HTTPS (TLS 1.2)"_s, tls.url(u"/index.html"_s)) &&
                    measure(store, "TLS 1.3", u"HTTPS (SSL 2/3)"_s, tls.url(u"/index.html"_s));
    return ok ? 0 : 1;
}
