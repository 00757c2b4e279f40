// Checks against servers that never stop sending: loopback servers stream at full speed to
// HTTP checks with the size "Unlimited" (with no search text, a plain one and a regular
// expression) and to TCP checks with a search text that never comes, for 20 s, while 20
// companion resources are due every 2 s. Prints the process's peak memory while idle and
// while flooded, the bytes the servers got out, each flood check's results, and how late
// the companions' results came. The servers run in a child process, so their buffers do not
// count. Usage: bench_flood [seconds]

#include "BenchWorkspace.h"
#include "checks/Checks.h"
#include "core/AppState.h"
#include "monitor/MonitorWindow.h"
#include "monitor/MonitoringEngine.h"
#include "monitor/Scheduler.h"
#include "platform/BuiltInKey.h"
#include "platform/NetworkState.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "store/WorkspaceDatabases.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One executable plays two roles. Started with --serve it becomes the child that runs the loopback
// servers and reports their ports and byte totals on stdout; otherwise it starts itself as that
// child, fills a temporary workspace with resources and runs the monitoring engine against them.
// BenchWindow stamps results by label on one clock, and the phases are time windows on that clock,
// so the idle and flooded figures come from a single run. The floods sit paused in the database
// until the idle figures are taken, and the ports must be read before anything can be stored.
constexpr int kCompanions = 20;
constexpr qint64 kCompanionPeriodMs = 2000;
const QString kWeek =
    u"00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00"_s;

// ---- The servers (child process) ----

// Streams filler after `head` for as long as the peer reads, topping up only once most of
// what was written has left, so the server holds little itself.
class FloodServer : public QObject
{
public:
    // An empty head is allowed: the stream then begins directly with the 64 KiB filler block.
    explicit FloodServer(QByteArray head) : m_head(std::move(head)), m_filler(64 * 1024, 'x')
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* client = m_server.nextPendingConnection()) {
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                // Passing the client as context ends this connection together with the socket, so
                // the captured pointer is not used after deletion. The count includes the head.
                connect(client, &QTcpSocket::bytesWritten, client, [this, client](qint64 written) {
                    m_sent += written;
                    topUp(client);
                });
                client->write(m_head);
                topUp(client);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }
    qint64 sent() const { return m_sent; }

private:
    // Writes whole blocks until at least 65536 bytes are queued. With 45 bytes waiting, one block
    // makes 65581 and the loop stops; the queue never passes 65535 + 65536 = 131071 bytes. The
    // state test ends the loop for a closing socket.
    void topUp(QTcpSocket* client)
    {
        while (client->state() == QAbstractSocket::ConnectedState &&
               client->bytesToWrite() < m_filler.size())
            client->write(m_filler);
    }

    QTcpServer m_server;
    QByteArray m_head;
    QByteArray m_filler;
    // Running total over all connections of this server, never reset; the reader has to subtract
    // an earlier value to get one phase.
    qint64 m_sent = 0;
};

// Answers every request at once with a short page and closes.
class QuickServer : public QObject
{
public:
    QuickServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server.nextPendingConnection()) {
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                // The first bytes received trigger the answer, without waiting for a complete
                // request. A client that sends nothing gets no reply.
                connect(client, &QTcpSocket::readyRead, client, [client] {
                    client->readAll();
                    client->write("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
                    // Closes only after the queued reply has been written out.
                    client->disconnectFromHost();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

int serve()
{
    FloodServer tcp({});
    // The head carries no Content-Length, so under HTTP/1.0 the body ends only when the connection
    // closes, which this server never does by itself.
    FloodServer http("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n");
    QuickServer quick;
    // The order tcp, http, quick is what monitor() relies on when it splits the line. The flush
    // matters because stdout is a pipe here and would otherwise hold the text back while the
    // parent waits.
    std::printf("ports %u %u %u\n", tcp.port(), http.port(), quick.port());
    std::fflush(stdout);
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        std::printf("sent %lld %lld\n", static_cast<long long>(tcp.sent()),
                    static_cast<long long>(http.sent()));
        std::fflush(stdout);
    });
    report.start(250);
    return QCoreApplication::exec();
}

// ---- The monitored side (this process) ----

// Notes when each resource's result was applied: the drain hands the new activity lines to
// the list rebuild, "date... label → status".
class BenchWindow : public MonitorWindow
{
public:
    // Must be started before the engine can deliver results, since every stamp and both phase
    // windows are read from it.
    QElapsedTimer clock;
    // Keyed by label, so labels must be unique; each list is in ascending order because stamps are
    // appended as they occur.
    QHash<QString, QList<qint64>> applied;

    void RefreshWMainAllResources() override
    {
        // The label lies between the two markers. In "12:00... Companion 3 → OK" the dots are at 5
        // and the arrow at 20, so 20 - 5 - 4 = 11 characters are taken from position 9. Lines
        // lacking either marker are skipped.
        for (const QString& line : pendingActivity()) {
            const qsizetype dots = line.indexOf(u"... "_s);
            const qsizetype arrow = line.indexOf(u" \u2192 "_s);
            if (dots >= 0 && arrow > dots)
                applied[line.mid(dots + 4, arrow - dots - 4)].append(clock.elapsed());
        }
        MonitorWindow::RefreshWMainAllResources();
    }
};

struct Flood
{
    QString label;
    QString connectionType;
    QString search;
    bool regEx;
};

// Every label must start with "Flood", as the release in monitor() selects by that prefix. The
// servers send only the letter x as filler, so neither search text can match.
const Flood kFloods[] = {
    {u"Flood HTTP, unlimited"_s, u"HTTP"_s, {}, false},
    {u"Flood HTTP, unlimited, plain search"_s, u"HTTP"_s, u"NEVER-THERE"_s, false},
    {u"Flood HTTP, unlimited, regex search"_s, u"HTTP"_s, u"NEVER-\\d+"_s, true},
    {u"Flood TCP, unlimited, plain search"_s, u"TCP"_s, u"NEVER-THERE"_s, false},
    {u"Flood TCP, unlimited, regex search"_s, u"TCP"_s, u"NEVER-\\d+"_s, true},
};

bool addResource(Database& db, int n, const Record& fields)
{
    // Each n gives its own ID, 7 ending in 100007, so callers must not reuse a number. The fields
    // passed in are appended to these defaults and repeat none of their names.
    Record record{{u"IDTag"_s, u"2025-01-01 00:00:00...%1"_s.arg(100000 + n)},
                  {u"CheckRunningFlag"_s, u"FALSE"_s},
                  {u"CheckThresholdValue"_s, u"3"_s},
                  {u"ShorterDelayDuringDowntime"_s, u"FALSE"_s},
                  {u"CheckWeekdays"_s, kWeek},
                  {u"DailyMaintenance"_s, QString()},
                  {u"LocalNotifications"_s, QString()},
                  {u"RemoteNotifications"_s, QString()},
                  {u"TCPLineEndingsType"_s, u"0"_s},
                  {u"HTTPRequestDataType"_s, u"GET"_s},
                  {u"LastCheckDate"_s, QString::fromLatin1(SqlDate::NeverChecked)}};
    record.append(fields);
    return db.insertRecord(u"Resources"_s, record);
}

void runFor(int ms)
{
    // A nested event loop keeps timers, sockets and the child's output working during the wait,
    // which a sleep would stall. The real duration can differ from ms, so callers read the clock
    // before and after.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Lateness
{
    qint64 worstGapMs = 0;
    qint64 gapSumMs = 0;
    int gaps = 0;
    int results = 0;

    // Whole milliseconds, rounded down; 0 when no companion had two results.
    qint64 averageGapMs() const { return gaps > 0 ? gapSumMs / gaps : 0; }
};

// The largest gap between two results of one companion within [from, to), over all.
Lateness companionLateness(const BenchWindow& window, qint64 from, qint64 to)
{
    Lateness lateness;
    for (int n = 0; n < kCompanions; ++n) {
        // Starts afresh for each companion, so no gap spans two of them; -1 marks "none yet", as
        // stamps are never negative. For stamps 1000, 3000 and 5400 in the window [2000, 9000),
        // the first is skipped and the others give two results and one gap of 2400. Time before
        // the first and after the last result is not part of a gap, so read the gaps together with
        // the result count.
        qint64 previous = -1;
        for (const qint64 at : window.applied.value(u"Companion %1"_s.arg(n))) {
            if (at < from || at >= to)
                continue;
            ++lateness.results;
            if (previous >= 0) {
                lateness.worstGapMs = std::max(lateness.worstGapMs, at - previous);
                lateness.gapSumMs += at - previous;
                ++lateness.gaps;
            }
            previous = at;
        }
    }
    return lateness;
}

// Returns 1 when the servers or the workspace cannot be set up, otherwise 0: the figures are
// printed for the reader, not judged.
int monitor(int seconds)
{
    QTextStream out(stdout);
    QProcess servers;
    // Only the child's error output is passed through; its stdout stays readable here for the
    // ports and totals.
    servers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    servers.start(QCoreApplication::applicationFilePath(), {u"--serve"_s});
    if (!servers.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the servers did not start\n");
        return 1;
    }
    // Word 0 is "ports", so the numbers start at index 1.
    const QList<QByteArray> ports = servers.readLine().trimmed().split(' ');
    const QString tcpPort = QString::fromLatin1(ports.value(1));
    const QString httpPort = QString::fromLatin1(ports.value(2));
    const QString quickPort = QString::fromLatin1(ports.value(3));
    QByteArray sentLine;
    // Only the newest line is kept, which is enough because the totals are cumulative. It is
    // updated only while an event loop runs.
    QObject::connect(&servers, &QProcess::readyReadStandardOutput, [&] {
        while (servers.canReadLine())
            sentLine = servers.readLine().trimmed();
    });
    // "sent 100 200" gives 300; before the first report the missing words count as 0.
    const auto sentBytes = [&] {
        const QList<QByteArray> words = sentLine.split(' ');
        return words.value(1).toLongLong() + words.value(2).toLongLong();
    };

    // Declared before the app state, so the folder is removed only after that has been destroyed.
    QTemporaryDir dir;
    AppState app;
    if (!openBenchWorkspace(app, dir.path()))
        return 1;

    // Runs on through both loops, which keeps the IDs of companions and floods apart.
    int n = 0;
    for (int c = 0; c < kCompanions; ++c) {
        // Even numbers are HTTP and odd ones TCP, ten of each, all aimed at the quick server. HTTP
        // takes its port from the address, TCP from the Port field.
        const bool http = c % 2 == 0;
        const Record fields{
            {u"Label"_s, u"Companion %1"_s.arg(c)},
            {u"StatusFlag"_s, u"TRUE"_s},
            {u"ConnectionType"_s, http ? u"HTTP"_s : u"TCP"_s},
            {u"Address"_s, http ? u"http://127.0.0.1:%1/"_s.arg(quickPort) : u"127.0.0.1"_s},
            {u"Port"_s, http ? u"80"_s : quickPort},
            {u"CheckPeriod"_s, QString::number(kCompanionPeriodMs)},
            {u"Timeout"_s, u"10000"_s},
            {u"HTTPMaxResponseSize"_s, u"1"_s},
            {u"TCPMaxResponseSize"_s, u"0"_s}};
        if (!addResource(app.DBResources, n++, fields))
            return 1;
    }
    for (const Flood& flood : kFloods) {
        const bool http = flood.connectionType == u"HTTP"_s;
        // The period is a day, so a flood does not fall due again in a run of ordinary length. The
        // timeout equals the phase length, and the search goes into both the HTTP and TCP fields,
        // so one record layout serves both types.
        const Record fields{
            {u"Label"_s, flood.label},
            // Paused until the flood phase.
            {u"StatusFlag"_s, u"FALSE"_s},
            {u"ConnectionType"_s, flood.connectionType},
            {u"Address"_s, http ? u"http://127.0.0.1:%1/"_s.arg(httpPort) : u"127.0.0.1"_s},
            {u"Port"_s, http ? u"80"_s : tcpPort},
            {u"CheckPeriod"_s, u"86400000"_s},
            {u"Timeout"_s, QString::number(seconds * 1000)},
            {u"HTTPMaxResponseSize"_s, u"6"_s},
            {u"TCPMaxResponseSize"_s, u"5"_s},
            {u"HTTPSearchResponseData"_s, flood.search},
            {u"TCPSearchResponseData"_s, flood.search},
            {u"HTTPSearchResponseDataOptionRegEx"_s, flood.regEx ? u"TRUE"_s : u"FALSE"_s},
            {u"TCPSearchResponseDataOptionRegEx"_s, flood.regEx ? u"TRUE"_s : u"FALSE"_s}};
        if (!addResource(app.DBResources, n++, fields))
            return 1;
    }

    NetworkState::setLinkOverride(true);
    Scheduler::setCheckStarter(&Checks::start);
    BenchWindow window;
    window.clock.start();
    QTimer checks;
    QTimer refresh;
    // Declared after the window and timers it is given, so it is destroyed before them.
    MonitoringEngine engine(window);
    engine.attachTimers(&checks, &refresh);
    engine.windowOpened();

    out << "Companions: " << kCompanions << ", due every " << kCompanionPeriodMs
        << " ms; floods: " << std::size(kFloods) << ", " << seconds << " s each\n";
    out.flush();

    // Idle: the companions alone.
    runFor(3000);
    // Follows a 3 s settling time, longer than one companion period, so that start-up does not
    // count towards the idle peak.
    BenchWorkspace::resetPeak();
    const qint64 idleFrom = window.clock.elapsed();
    runFor(seconds * 1000);
    const qint64 idleTo = window.clock.elapsed();
    // VmHWM is Linux's peak resident memory and VmRSS the current one, both in KiB, hence the
    // divisions by 1024 below.
    const qint64 idlePeak = BenchWorkspace::statusKiB("VmHWM");
    const qint64 idleRss = BenchWorkspace::statusKiB("VmRSS");

    // Flooded: the floods are released and run until their time limit, and a little beyond.
    BenchWorkspace::resetPeak();
    const qint64 sentBefore = sentBytes();
    app.DBResources.execute(u"UPDATE Resources SET StatusFlag = 'TRUE' WHERE Label LIKE ?"_s,
                            {u"Flood%"_s});
    // Taken right after the update, as the zero point for the "after the release" times.
    const qint64 floodFrom = window.clock.elapsed();
    // The extra 2.5 s lets checks that end at their time limit still get their results applied:
    // with 20 s they stop at about 20000 ms and the window lasts 22500.
    runFor(seconds * 1000 + 2500);
    const qint64 floodTo = window.clock.elapsed();
    const qint64 floodPeak = BenchWorkspace::statusKiB("VmHWM");
    const qint64 floodRss = BenchWorkspace::statusKiB("VmRSS");
    const qint64 sent = sentBytes() - sentBefore;
    engine.windowClosed();

    const Lateness idle = companionLateness(window, idleFrom, idleTo);
    const Lateness flooded = companionLateness(window, floodFrom, floodTo);
    out << "Idle:    peak " << idlePeak / 1024 << " MiB, now " << idleRss / 1024
        << " MiB; companions: " << idle.results << " results, gap " << idle.averageGapMs()
        << " ms on average, " << idle.worstGapMs << " ms at the longest\n";
    // Each MiB figure is rounded down separately: peaks of 52000 and 61500 KiB print as 50 and 60,
    // but the difference as +9.
    out << "Flooded: peak " << floodPeak / 1024 << " MiB (+" << (floodPeak - idlePeak) / 1024
        << " MiB over idle), now " << floodRss / 1024 << " MiB; companions: " << flooded.results
        << " results, gap " << flooded.averageGapMs() << " ms on average, " << flooded.worstGapMs
        << " ms at the longest (period " << kCompanionPeriodMs
        << " ms, one period plus a second: " << kCompanionPeriodMs + 1000 << " ms)\n";
    out << "Servers sent " << sent / (1024 * 1024) << " MiB during the flood\n";
    for (const Flood& flood : kFloods) {
        const QList<qint64> at = window.applied.value(flood.label);
        out << "  " << flood.label << ": " << at.size() << " result(s)";
        if (!at.isEmpty())
            out << ", applied " << (at.first() - floodFrom) << " ms after the release";
        const auto row = app.DBResources.select(
            u"SELECT LastCheckResult, LastCheckErrorMessage FROM Resources WHERE Label = ?"_s,
            {flood.label});
        // A failed query or a missing row just leaves this part of the line out.
        if (row && !row->isEmpty())
            out << ": " << row->field(0, u"LastCheckResult"_s) << " "
                << row->field(0, u"LastCheckErrorMessage"_s);
        out << "\n";
    }
    // The child's event loop has no exit of its own, so it is killed, then waited for before the
    // QProcess is destroyed.
    servers.kill();
    servers.waitForFinished();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.value(1) == u"--serve"_s)
        return serve();
    // Text that is not a number converts to 0, so "abc", "0" and "-5" all end up as 20 seconds.
    const int seconds = arguments.size() > 1 ? arguments.value(1).toInt() : 20;
    return monitor(seconds > 0 ? seconds : 20);
}
