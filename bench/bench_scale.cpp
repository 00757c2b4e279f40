// Monitoring at scale: N resources against loopback targets, checked by the real program
// (offscreen, pinned to its own cores) for a while; prints what it achieved. See README.md.

#include "BenchProgram.h"
#include "BenchWorkspace.h"
#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/SqlDate.h"
#include "store/Schemas.h"
#include "store/StatisticsWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using BenchProgram::copyFolder;
using BenchProgram::cpuSeconds;
using BenchProgram::pinTo;
using BenchProgram::procField;
using BenchProgram::readProbe;

namespace {

// Defaults of a run without arguments: 10,000 resources at a 30 s period are due at 333 checks a
// second. parse() overwrites what the command line names and checks the combination at its end.
struct Options
{
    int resources = 10000;
    int seconds = 120;
    int periodMs = 30000;
    int timeoutMs = 5000;
    bool allDue = false;
    // lateHours counts only together with this flag: populate() then writes statistics rows that
    // already hold that many hours of entries.
    bool lateInDay = false;
    int lateHours = 23;
    QString programCpus = u"0,1"_s;
    QString targetCpus = u"2-7"_s;
    // Empty stands for the Velmoran folder beside the benchmark's own, which main() fills in once
    // QCoreApplication can tell where that is.
    QString programDir;
    QString stallLog;
    bool measureStalls = true;
    // A disk without room: the application folder in `folder` (a file system of its own that
    // the caller made, such as a small tmpfs), filled to its last byte from `fullAfter` seconds
    // into the run for `fullFor` seconds.
    QString folder;
    // Negative means no full-disk part. Zero or more turns it on, and parse() then demands a
    // folder and a fullFor that ends before the run does.
    int fullAfter = -1;
    int fullFor = 0;
    // A control group (its folder) to put the program in alone, such as one held to half a core.
    QString cpuGroup;
    // The window on the display the environment names, for a person or a script to use it,
    // instead of offscreen.
    bool onScreen = false;
};

void usage()
{
    std::fprintf(stderr,
                 "bench_scale [--resources N] [--seconds S] [--period MS] [--timeout MS]\n"
                 "            [--all-due] [--late [HOURS]] [--cpus LIST] [--target-cpus LIST]\n"
                 "            [--program APPLICATION-FOLDER] [--stall-log FILE] [--no-stalls]\n"
                 "            [--folder DIR --full-after S --full-for S] [--cpu-group DIR]\n"
                 "            [--on-screen]\n");
}

// Returns false for an unknown argument or a combination main() cannot run; main() then prints the
// usage and exits with 2.
bool parse(const QStringList& args, Options& o)
{
    // Starts at 1 because the first argument is the program's own name.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Takes the value after the option and moves i past it, so that the loop does not read it
        // as an option. A value missing at the end gives an empty string, thus 0 as a number,
        // which the checks below turn down for resources, seconds and period.
        const auto next = [&]() { return i + 1 < args.size() ? args.at(++i) : QString(); };
        if (a == u"--resources")
            o.resources = next().toInt();
        else if (a == u"--seconds")
            o.seconds = next().toInt();
        else if (a == u"--period")
            o.periodMs = next().toInt();
        else if (a == u"--timeout")
            o.timeoutMs = next().toInt();
        else if (a == u"--all-due")
            o.allDue = true;
        else if (a == u"--late") {
            o.lateInDay = true;
            // The hours are optional: "--late 12" gives 12, while "--late --cpus 0" keeps the 23
            // of the default because the next argument starts with two dashes.
            if (i + 1 < args.size() && !args.at(i + 1).startsWith(u"--"))
                o.lateHours = next().toInt();
        } else if (a == u"--cpus")
            o.programCpus = next();
        else if (a == u"--target-cpus")
            o.targetCpus = next();
        else if (a == u"--program")
            o.programDir = next();
        else if (a == u"--stall-log")
            o.stallLog = next();
        else if (a == u"--no-stalls")
            o.measureStalls = false;
        else if (a == u"--folder")
            o.folder = next();
        else if (a == u"--full-after")
            o.fullAfter = next().toInt();
        else if (a == u"--full-for")
            o.fullFor = next().toInt();
        else if (a == u"--cpu-group")
            o.cpuGroup = next();
        else if (a == u"--on-screen")
            o.onScreen = true;
        else
            return false;
    }
    const bool fullDisk = o.fullAfter >= 0;
    // The full part must leave time after it, as the last part of the table and the "once running"
    // figures come from there. With 120 s, --full-after 60 and --full-for 30 end at 90 and leave
    // 30 s.
    return o.resources > 0 && o.seconds > 0 && o.periodMs > 0 &&
           (!fullDisk ||
            (!o.folder.isEmpty() && o.fullFor > 0 && o.fullAfter + o.fullFor < o.seconds));
}

// ---- Targets: a TCP server that greets and answers every line, and a dead port that takes
// connections and never says a word. Run in a child process of their own, which counts the
// connections each took where the benchmark reads them.

struct TargetCounts
{
    // Written by the child and read by the parent through shared memory, so both counters are
    // atomic. HTTP checks are not here; they are counted from the lines of nginx's access log.
    std::atomic<qint64> banner{0};
    std::atomic<qint64> dead{0};
};

// Points into a shared mapping that main() makes before the fork, so parent and child see the same
// counters. It must be set before serveTargets() runs.
TargetCounts* g_counts = nullptr;

// Opens a listening socket on loopback and hands back its port through `port`; -1 if it cannot
// bind or listen. The caller owns the descriptor.
int listenOn(quint16& port)
{
    // Non-blocking, because serveTargets() accepts in a loop that ends when accept4 has nothing
    // more to give; a blocking listener would hold up all other connections there.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port stays 0, which lets the kernel pick a free one; getsockname below then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4096) != 0)
        return -1;
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

// One thread serves both listeners and their connections with a level-triggered epoll loop. It
// does not return: the child ends by a signal, either from main() at the end of the run or because
// the parent died.
[[noreturn]] void serveTargets(int bannerFd, int deadFd)
{
    const int poll = ::epoll_create1(0);
    // The tag tells the listeners and the two kinds of connection apart.
    enum Kind : quint64 { BannerListener = 1, DeadListener = 2, Banner = 3, Dead = 4 };
    const auto add = [poll](int fd, quint64 kind) {
        epoll_event event{};
        event.events = EPOLLIN;
        // Descriptor and kind share the 64 bits that epoll hands back, so no table of connections
        // is needed. Descriptor 7 of kind Banner is 7 * 256 + 3 = 1795; shifting right by 8 gives
        // 7 again and the low byte gives 3. Kinds must stay below 256.
        event.data.u64 = (quint64(fd) << 8) | kind;
        ::epoll_ctl(poll, EPOLL_CTL_ADD, fd, &event);
    };
    add(bannerFd, BannerListener);
    add(deadFd, DeadListener);
    static const char greeting[] = "220 bench ready\r\n";
    static const char answer[] = "PONG\r\n";
    epoll_event events[256];
    char buffer[4096];
    for (;;) {
        // A failed wait returns -1, so the loop below does nothing and the wait is tried again.
        const int count = ::epoll_wait(poll, events, 256, -1);
        for (int i = 0; i < count; ++i) {
            const int fd = int(events[i].data.u64 >> 8);
            const auto kind = Kind(events[i].data.u64 & 0xff);
            if (kind == BannerListener || kind == DeadListener) {
                // Takes in everything that is queued, as many checks can fall due at the same
                // moment and one event may stand for many connections.
                for (int client; (client = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
                    // Counted before the greeting is sent, so a client that has already gone still
                    // counts as a check that reached its target.
                    ++(kind == BannerListener ? g_counts->banner : g_counts->dead);
                    // The size less 1 leaves out the string's closing zero byte.
                    if (kind == BannerListener &&
                        ::write(client, greeting, sizeof greeting - 1) < 0) {
                        ::close(client);
                        continue;
                    }
                    add(client, kind == BannerListener ? Banner : Dead);
                }
                continue;
            }
            // One read per event is enough: with level-triggered epoll, bytes left in the socket
            // bring the descriptor back at the next wait. Dead connections are read too, and the
            // data dropped, so that the client's closing is noticed and the descriptor freed.
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // Zero bytes mean that the client closed its side. EAGAIN is no failure, just nothing
            // to read now. Closing the descriptor also takes it out of the epoll set.
            if (got == 0 || (got < 0 && errno != EAGAIN)) {
                ::close(fd);
                continue;
            }
            // A read that holds a line end gets one PONG, which is what the TCP resources of
            // populate() search for after sending "PING\n". A dead connection gets nothing, so its
            // check has to run into the time limit.
            if (kind == Banner && got > 0 && std::memchr(buffer, '\n', std::size_t(got)) &&
                ::write(fd, answer, sizeof answer - 1) < 0)
                ::close(fd);
        }
    }
}

// Lets the kernel choose a port and releases it on return, when the server object goes, so that
// nginx can bind it. nginx needs the number in its configuration before it starts.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Writes the page and a configuration into `dir`, starts nginx on the given CPUs and waits until
// it takes connections. Returns an empty string on success, otherwise the message for the user.
// The caller keeps the process and has to stop it.
QString startNginx(QProcess& nginx, const QString& dir, quint16 port, const QString& cpus,
                   bool logRequests)
{
    QDir(dir).mkpath(u"www"_s);
    // nginx creates the last folder of each temporary path itself but not the parent, so tmp has
    // to exist beforehand.
    QDir(dir).mkpath(u"tmp"_s);
    QFile page(dir + u"/www/status.html"_s);
    if (!page.open(QIODevice::WriteOnly) ||
        page.write("<html><body><p>bench-ok</p></body></html>\n") < 0)
        return u"cannot write the page"_s;
    page.close();
    // Started by root, nginx would run its workers as an unprivileged user, who cannot enter the
    // private temporary folder that holds the page.
    const QString user = ::geteuid() == 0 ? u"user root;\n"_s : QString();
    // With logging on, each request adds a line, and main() counts those lines as the HTTP checks
    // that reached the target. Without a full-disk part nobody needs the count, so the writes are
    // saved.
    const QString accessLog = logRequests ? u"%1/access.log"_s.arg(dir) : u"off"_s;
    // keepalive_timeout 0 closes the connection after each answer. The temporary paths point into
    // `dir` because the built-in ones usually belong to root. The process must stay in the
    // foreground (daemon off) for QProcess to be able to stop it.
    const QString config =
        user + u"daemon off;\nworker_processes 2;\npid %1/nginx.pid;\nerror_log %1/error.log;\n"
               "events { worker_connections 8192; }\n"
               "http {\n  access_log %3;\n  keepalive_timeout 0;\n"
               "  client_body_temp_path %1/tmp/body;\n  proxy_temp_path %1/tmp/proxy;\n"
               "  fastcgi_temp_path %1/tmp/fastcgi;\n  uwsgi_temp_path %1/tmp/uwsgi;\n"
               "  scgi_temp_path %1/tmp/scgi;\n"
               "  server {\n    listen 127.0.0.1:%2 backlog=4096;\n    root %1/www;\n  }\n"
               "}\n"_s.arg(dir)
                   .arg(port)
                   .arg(accessLog);
    QFile file(dir + u"/nginx.conf"_s);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        return u"cannot write nginx.conf"_s;
    file.close();
    // Runs in the child between fork and exec. The setting survives exec, so nginx is told to stop
    // even if the benchmark dies without reaching its clean-up.
    nginx.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    nginx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    nginx.start(u"taskset"_s, {u"-c"_s, cpus, u"/usr/sbin/nginx"_s, u"-c"_s, dir + u"/nginx.conf"_s,
                               u"-p"_s, dir, u"-e"_s, dir + u"/error.log"_s});
    // Up to 100 tries, 50 ms apart. While connections are refused at once, that gives nginx about
    // 5 s; a try that hangs adds up to 100 ms.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(u"127.0.0.1"_s, port);
        if (probe.waitForConnected(100))
            return {};
        QThread::msleep(50);
    }
    return u"nginx did not come up"_s;
}

// ---- The workspace.

enum class Kind { Tcp, Http, Dead };

// The kind depends on the number alone, so populate() and readResults() agree on it without
// storing it. Slots 0 to 8 are TCP, 9 to 18 HTTP and 19 dead: resource 29 has slot 9 and is HTTP,
// resource 39 has slot 19 and is dead.
Kind kindOf(int n)
{
    // Of every 20 resources: 9 TCP, 10 HTTP, 1 dead.
    const int slot = n % 20;
    return slot == 19 ? Kind::Dead : (slot < 9 ? Kind::Tcp : Kind::Http);
}

QString idTag(int n)
{
    return BenchWorkspace::idTag(n);
}

// Fills the workspace with the resources and, for a late day, their statistics. False on the first
// failure; the resources are then left uncommitted, and main() reports the database's error and
// gives up.
bool populate(AppState& app, const Options& o, quint16 tcpPort, quint16 httpPort, quint16 deadPort)
{
    // Today's row of every resource, as full as after `lateHours` of checks at the period. First:
    // at 10,000 resources this takes longer than a period, and due times counted from before it
    // would all have passed when the program starts.
    if (o.lateInDay && !BenchWorkspace::addDayStatistics(app, o.resources, o.periodMs,
                                                         QDateTime::currentDateTime(), o.lateHours))
        return false;
    // The 3 s leave time for the inserts and for the program to start before the first check is
    // due.
    const QDateTime start = QDateTime::currentDateTime().addSecs(3);
    Database& db = app.DBResources;
    // One transaction for all rows: a commit for each of thousands of inserts would take far
    // longer than the time allowed for above.
    if (!db.beginTransaction())
        return false;
    const QString week =
        u"00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00"_s;
    for (int n = 0; n < o.resources; ++n) {
        const Kind kind = kindOf(n);
        // Due over the first period, evenly, or all at the start.
        const qint64 offsetMs = o.allDue ? 0 : qint64(n) * o.periodMs / o.resources;
        // The last check is set one period before the moment the resource should be due. Resource
        // 5000 of the defaults was "checked" 15 s before `start` and is due 15 s after it.
        const QDateTime last = start.addMSecs(offsetMs - o.periodMs);
        const bool http = kind == Kind::Http;
        // A dead resource is set up like a TCP one, with the same request and the same expected
        // PONG; just the port differs.
        const quint16 port = http ? httpPort : (kind == Kind::Tcp ? tcpPort : deadPort);
        const bool ok = db.insertRecord(
            u"Resources"_s,
            {{u"IDTag"_s, idTag(n)},
             {u"Label"_s, u"Resource %1"_s.arg(n)},
             {u"StatusFlag"_s, u"TRUE"_s},
             {u"CheckRunningFlag"_s, u"FALSE"_s},
             {u"ConnectionType"_s, http ? u"HTTP"_s : u"TCP"_s},
             {u"Address"_s, http ? u"http://127.0.0.1/status.html"_s : u"127.0.0.1"_s},
             {u"Port"_s, QString::number(port)},
             {u"TCPRequestData"_s, http ? QString() : u"PING\n"_s},
             {u"TCPLineEndingsType"_s, u"1"_s},
             {u"TCPMaxResponseSize"_s, u"0"_s},
             {u"TCPSearchResponseData"_s, http ? QString() : u"PONG"_s},
             {u"TCPSearchResponseDataOptionRegEx"_s, u"FALSE"_s},
             {u"HTTPRequestDataType"_s, u"GET"_s},
             {u"RequiredHTTPStatusCode"_s, u"200"_s},
             {u"HTTPMaxResponseSize"_s, u"1"_s},
             {u"HTTPSearchResponseData"_s, http ? u"bench-ok"_s : QString()},
             {u"HTTPSearchResponseDataOptionRegEx"_s, u"FALSE"_s},
             {u"CheckPeriod"_s, QString::number(o.periodMs)},
             {u"CheckThresholdValue"_s, u"3"_s},
             {u"RepeatAlertDuringDowntime"_s, u"FALSE"_s},
             {u"ShorterDelayDuringDowntime"_s, u"FALSE"_s},
             {u"AlertWhenBackAvailable"_s, u"FALSE"_s},
             {u"LocalNotifications"_s, u"FALSE"_s},
             {u"RemoteNotifications"_s, u"FALSE"_s},
             {u"Timeout"_s, QString::number(o.timeoutMs)},
             {u"CheckWeekdays"_s, week},
             {u"DailyMaintenance"_s, QString()},
             {u"LastCheckResult"_s, u"TRUE"_s},
             {u"LastCheckDate"_s, SqlDate::dateTime(last)}});
        if (!ok)
            return false;
    }
    return db.commit();
}

// ---- What the program did.

// The window's thread, the program's first, whose id is the process id: how often it went to
// sleep and woke again (each voluntary switch is one wait of its event loop that ended), how
// often it was put aside while it ran, and its processor time.
struct ThreadTally
{
    qint64 wakeups = 0;
    qint64 preempted = 0;
    double cpu = 0.0;
};

// Reads the counters of the thread whose id equals the process id. They are totals since the
// thread began, so main() takes them twice and prints the difference.
ThreadTally windowThread(pid_t pid)
{
    const QString task = u"task/%1/"_s.arg(pid);
    ThreadTally tally;
    tally.wakeups = procField(pid, qPrintable(task + u"status"_s), "voluntary_ctxt_switches:");
    tally.preempted = procField(pid, qPrintable(task + u"status"_s), "nonvoluntary_ctxt_switches:");
    QFile f(u"/proc/%1/task/%1/stat"_s.arg(pid));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray stat = f.readAll();
        // The name in parentheses may itself hold spaces or parentheses, so the fields are counted
        // from after the last one. Index 0 is then the state, the third field of the line, and 11
        // and 12 are user and system time (fields 14 and 15), both in clock ticks.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        tally.cpu = double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
                    double(::sysconf(_SC_CLK_TCK));
    }
    return tally;
}

// The window thread's calls of poll and ppoll (its event loop's waits) while `running` seconds
// pass, counted by perf where the kernel lets it: -1 without perf or its trace points.
struct PollCount
{
    QProcess perf;
    bool started = false;

    // Returns at once and lets perf count in the background; the sleep it runs as its command sets
    // how long. finish() collects the result.
    void start(pid_t pid, int seconds)
    {
        const QString program = QStandardPaths::findExecutable(u"perf"_s);
        if (program.isEmpty())
            return;
        // perf stat writes its figures to standard error, so both channels are read as one.
        perf.setProcessChannelMode(QProcess::MergedChannels);
        perf.start(program, {u"stat"_s, u"-x,"_s, u"-e"_s,
                             u"syscalls:sys_enter_poll,syscalls:sys_enter_ppoll"_s, u"-t"_s,
                             QString::number(pid), u"--"_s, u"sleep"_s, QString::number(seconds)});
        started = perf.waitForStarted();
    }
    qint64 finish()
    {
        // Called after about the same time as the sleep, so this normally waits briefly; the 60 s
        // are the limit for a perf that does not end.
        if (!started || !perf.waitForFinished(60000))
            return -1;
        qint64 calls = 0;
        int counted = 0;
        for (const QByteArray& line : perf.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(',');
            bool number = false;
            const qint64 value = fields.value(0).toLongLong(&number);
            // In the comma-separated output the count comes first and the event's name third. An
            // event that could not be counted has text in place of the number and is left out.
            if (number && fields.size() > 2 && fields.at(2).contains("sys_enter_")) {
                calls += value;
                ++counted;
            }
        }
        // Both events must have been counted: a sum with one of them missing would look like a
        // lower rate.
        return counted == 2 ? calls : -1;
    }
};

struct Results
{
    qint64 checks = 0;
    // Those stored from the first whole second after the program's first scheduler pass: the
    // rate it sustains once open.
    qint64 checksSinceFirstPass = 0;
    qint64 healthyChecks = 0;
    qint64 falseFailures = 0;
    qint64 deadChecks = 0;
    // Resources without any stored check in the time span, dead ones included.
    qint64 neverChecked = 0;
    // Keyed by message and counting resources, not checks: it comes from the last result that each
    // resource holds at the end of the run.
    std::map<QString, qint64> falseFailureMessages;
};

// Counts the stored checks from `from` up to but not including `to`, so that neighbouring spans do
// not count a check twice. It reads the Statistics rows alone, hence main() folds the pending
// results first. The times are "yyyy-MM-dd HH:mm:ss" strings, which compare as text in the order
// of time.
Results readResults(AppState& app, const Options& o, const QString& from, const QString& firstPass,
                    const QString& to)
{
    Results r;
    QHash<QString, int> number;
    for (int n = 0; n < o.resources; ++n)
        number.insert(idTag(n), n);
    const auto rows = app.DBResourcesStats.select(u"SELECT Resource, RawLogs FROM Statistics"_s);
    QHash<QString, bool> checked;
    for (int row = 0; rows && row < rows->rowCount(); ++row) {
        const int n = number.value(rows->row(row).at(0), -1);
        if (n < 0)
            continue;
        const Kind kind = kindOf(n);
        for (const QString& entry : rows->row(row).at(1).split(u'\n')) {
            // The first 19 characters of an entry are its time, and the character at index 20 is
            // the result, where 0 is a failure. Entries from before the run, such as those of a
            // late day, fall out by the comparison below.
            const QString when = entry.left(19);
            if (when < from || when >= to)
                continue;
            ++r.checks;
            if (when >= firstPass)
                ++r.checksSinceFirstPass;
            checked.insert(rows->row(row).at(0), true);
            // A failure is what a dead port should give, so these checks are counted apart and
            // kept out of the false failures.
            if (kind == Kind::Dead) {
                ++r.deadChecks;
                continue;
            }
            ++r.healthyChecks;
            if (entry.mid(20, 1) == u"0")
                ++r.falseFailures;
        }
    }
    r.neverChecked = o.resources - checked.size();
    const auto failed = app.DBResources.select(
        u"SELECT IDTag, LastCheckErrorMessage FROM Resources WHERE LastCheckResult = 'FALSE'"_s);
    for (int row = 0; failed && row < failed->rowCount(); ++row) {
        if (kindOf(number.value(failed->row(row).at(0))) != Kind::Dead)
            ++r.falseFailureMessages[failed->row(row).at(1)];
    }
    return r;
}

// ---- A disk without room, and what happened in each part of the run.

// Writes `filler` until the file system takes no more, at most 64 GiB; bytes written.
qint64 fillUp(QFile& filler)
{
    static const QByteArray block(1 << 20, '\0');
    static const QByteArray small(4096, '\0');
    qint64 written = 0;
    // Large blocks first for speed, then 4 KiB ones for what is left, as a 1 MiB write may fail
    // while smaller ones still fit. Both passes share the 64 GiB limit, and the file's position is
    // kept, so a later call goes on where this one stopped.
    for (const QByteArray* chunk : {&block, &small}) {
        while (written < (qint64(64) << 30)) {
            const qint64 put = filler.write(*chunk);
            if (put > 0)
                written += put;
            if (put < chunk->size() || !filler.flush())
                break;
        }
        // The write that found no room left an error on the file; it is cleared before the next
        // size is tried.
        filler.unsetError();
    }
    // The last bytes a block could not take.
    const qint64 put = filler.write(small.constData(), 1);
    // A failed write returns -1, which must not lower the sum.
    written += std::max<qint64>(0, put);
    return written;
}

// Space open to ordinary users, without the blocks reserved for root; -1 if the file system cannot
// be asked.
qint64 freeBytes(const QString& folder)
{
    struct statvfs fs
    {
    };
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

// A file that cannot be opened counts as 0 lines, which is also the case for the access log when
// logging is off.
qint64 linesIn(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().count('\n');
}

// The clock is the same for all processes of the machine and does not jump when the time of day is
// set, so main() can compare it with the times in the program's stall file.
qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A moment of the run, as each measure sees it.
struct Mark
{
    QString when; // SQL date-time
    qint64 monotonic = 0;
    double cpu = 0.0;
    qint64 targetChecks = 0;
};

// The two database files alone, without journals beside them; a missing file counts as 0.
qint64 databaseBytes(const QString& folder)
{
    qint64 bytes = 0;
    for (const QString& name : {u"Resources.db"_s, u"ResourcesStats.db"_s})
        bytes += QFileInfo(folder + u"/Workspace/Databases/"_s + name).size();
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    {
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args.append(QString::fromLocal8Bit(argv[i]));
        if (!parse(args, o)) {
            usage();
            return 2;
        }
    }
    // The targets first, in a child of their own, before any thread exists here.
    quint16 tcpPort = 0;
    quint16 deadPort = 0;
    // Opened before the fork: the parent learns both ports for the workspace, and the child
    // inherits the sockets. The parent closes its own copies afterwards.
    const int bannerFd = listenOn(tcpPort);
    const int deadFd = listenOn(deadPort);
    if (bannerFd < 0 || deadFd < 0) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }
    // The mapping is shared and anonymous, so it stays common to both processes after the fork.
    // Ordinary memory would be copied, and the parent would read zeros to the end.
    g_counts = new (::mmap(nullptr, sizeof(TargetCounts), PROT_READ | PROT_WRITE,
                           MAP_SHARED | MAP_ANONYMOUS, -1, 0)) TargetCounts;
    const pid_t targets = ::fork();
    // The child stays in serveTargets() and does not run the rest of main(). The signal it asks
    // for at its parent's death covers the early returns below, none of which stops it.
    if (targets == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        pinTo(0, o.targetCpus);
        serveTargets(bannerFd, deadFd);
    }
    ::close(bannerFd);
    ::close(deadFd);

    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    // The benchmark moves to the targets' CPUs, so that its own work and that of nginx stay off
    // the program's as long as the two lists do not overlap.
    pinTo(0, o.targetCpus);
    if (o.programDir.isEmpty())
        o.programDir = QCoreApplication::applicationDirPath() + u"/../Velmoran"_s;
    QTemporaryDir dir;
    const bool fullDisk = o.fullAfter >= 0;
    // Just the program and its workspace go to the disk that will be filled. nginx, its log and
    // the probe's files stay in the temporary folder, so the measuring goes on while the disk is
    // full.
    const QString folder = (fullDisk ? o.folder : dir.path()) + u"/Velmoran"_s;
    if (!copyFolder(QDir::cleanPath(o.programDir), folder)) {
        std::fprintf(stderr, "cannot copy the program from %s\n", qPrintable(o.programDir));
        return 1;
    }
    QProcess nginx;
    const quint16 httpPort = freePort();
    if (const QString error =
            startNginx(nginx, dir.filePath(u"nginx"_s), httpPort, o.targetCpus, fullDisk);
        !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    {
        // The scope ends this AppState before the program starts and opens the same databases.
        AppState app;
        if (!openBenchWorkspace(app, folder) || !populate(app, o, tcpPort, httpPort, deadPort)) {
            std::fprintf(stderr, "cannot fill the workspace: %s\n",
                         qPrintable(app.DBResources.errorString()));
            return 1;
        }
    }
    const qint64 bytesBefore = databaseBytes(folder);

    out << "Resources " << o.resources << " (45 % TCP send/expect, 50 % HTTP GET with content "
        << "check, 5 % dead port), period " << o.periodMs / 1000 << " s, time limit " << o.timeoutMs
        << " ms, " << (o.allDue ? "all due at once" : "due times spread")
        << (o.lateInDay ? u", statistics rows with %1 h of entries"_s.arg(o.lateHours) : QString())
        << "; program on CPUs " << o.programCpus << " for " << o.seconds << " s\n";
    out.flush();

    QProcess program;
    BenchProgram::prepareProgram(program, dir.path(), !o.onScreen, o.measureStalls);
    // Taken before the start, so that no check of this run can be older. populate() has finished
    // by then, and its entries for a late day lie before.
    const QString from = SqlDate::dateTime(QDateTime::currentDateTime());
    program.start(u"taskset"_s, {u"-c"_s, o.programCpus, folder + u"/velmoran"_s});
    if (!program.waitForStarted()) {
        std::fprintf(stderr, "the program does not start\n");
        return 1;
    }
    // taskset replaces itself with the program, so this is the program's own process id, which the
    // reads under /proc depend on.
    const pid_t pid = pid_t(program.processId());
    if (!o.cpuGroup.isEmpty()) {
        QFile tasks(o.cpuGroup + u"/cgroup.procs"_s);
        if (!tasks.open(QIODevice::WriteOnly) || tasks.write(QByteArray::number(pid)) <= 0) {
            std::fprintf(stderr, "cannot put the program in %s\n", qPrintable(o.cpuGroup));
            return 1;
        }
    }
    const QString accessLog = dir.filePath(u"nginx/access.log"_s);
    // One snapshot of all measures, with the target count as TCP, dead and HTTP together.
    // Differences between two marks give the figures of a part.
    const auto mark = [&] {
        return Mark{SqlDate::dateTime(QDateTime::currentDateTime()), monotonicMs(), cpuSeconds(pid),
                    g_counts->banner + g_counts->dead + linesIn(accessLog)};
    };
    // With a full disk: before, while full, after.
    std::vector<Mark> marks;
    qint64 filled = 0;
    qint64 leftFree = -1;
    if (fullDisk) {
        // The room part starts once the first round is under way.
        const int settle = std::min(o.fullAfter, o.periodMs / 1000);
        QThread::sleep(static_cast<unsigned long>(settle));
        marks.push_back(mark());
        QThread::sleep(static_cast<unsigned long>(o.fullAfter - settle));
        QFile filler(o.folder + u"/filler"_s);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(filler.fileName()));
            return 1;
        }
        // Before the filling, so that the time it takes belongs to the full part.
        marks.push_back(mark());
        filled = fillUp(filler);
        leftFree = freeBytes(o.folder);
        // What the program frees (a journal it removes) is taken again each second.
        for (int second = 0; second < o.fullFor; ++second) {
            QThread::sleep(1);
            filled += fillUp(filler);
            // The largest amount seen right after a refill, thus the worst case of how full the
            // disk was kept.
            leftFree = std::max(leftFree, freeBytes(o.folder));
        }
        marks.push_back(mark());
        filler.close();
        // Removing the file gives the room back and begins the third part.
        filler.remove();
    }
    // The CPU once running is counted from a quarter of the run (at most a minute) on, without
    // the start-up.
    const int runningFrom = fullDisk ? o.fullAfter + o.fullFor : std::min(60, o.seconds / 4);
    if (!fullDisk)
        QThread::sleep(static_cast<unsigned long>(runningFrom));
    const double cpuAtStart = cpuSeconds(pid);
    const ThreadTally windowAtStart = windowThread(pid);
    PollCount polls;
    polls.start(pid, o.seconds - runningFrom);
    QThread::sleep(static_cast<unsigned long>(o.seconds - runningFrom));
    // Read before finish(), which may still wait for perf and would stretch the span.
    const ThreadTally windowAtEnd = windowThread(pid);
    const qint64 pollCalls = polls.finish();
    if (fullDisk)
        marks.push_back(mark());
    const QString to = SqlDate::dateTime(QDateTime::currentDateTime());
    const double cpu = cpuSeconds(pid);
    // This and the other figures from /proc must be read while the program lives, as its entry
    // there goes with it.
    const qint64 peakKiB = procField(pid, "status", "VmHWM:");
    const QHash<QString, qint64> probe = readProbe(dir.filePath(u"probe.txt"_s));
    const qint64 bytesAfter = databaseBytes(folder);
    if (!o.stallLog.isEmpty()) {
        // QFile::copy does not overwrite, so the log of an earlier run has to go first.
        QFile::remove(o.stallLog);
        QFile::copy(dir.filePath(u"probe.txt.stalls"_s), o.stallLog);
    }
    // Measured: no quit sequence (its backup of a big workspace would take minutes).
    program.kill();
    program.waitForFinished();
    nginx.terminate();
    nginx.waitForFinished();
    ::kill(targets, SIGKILL);
    ::waitpid(targets, nullptr, 0);

    AppState app;
    for (const auto& [name, db] : {std::pair{u"Resources.db"_s, &app.DBResources},
                                   std::pair{u"ResourcesStats.db"_s, &app.DBResourcesStats}}) {
        // File and key are set before connect(), which needs both.
        db->setFile(folder + u"/Workspace/Databases/"_s + name);
        db->setKey(QByteArray(kBuiltInDatabaseKey));
        if (!db->connect()) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(name));
            return 1;
        }
    }
    // The results still waiting for their rows are folded, as the next start would.
    {
        QElapsedTimer settling;
        settling.start();
        // readResults() sees just what is in the Statistics rows, so without this step the last
        // checks of the run would be missing from the counts.
        StatisticsWriter writer(app.DBResources, app.DBResourcesStats);
        if (!writer.settleAll()) {
            std::fprintf(stderr, "cannot fold the pending results: %s\n",
                         qPrintable(writer.errorString()));
            return 1;
        }
        out << "folding what waited     " << settling.elapsed() << " ms (after the run)\n";
    }
    // The first whole second after the first pass.
    const QDateTime firstPassMoment =
        QDateTime::fromMSecsSinceEpoch(probe.value(u"first_pass_epoch_ms"_s) + 999);
    const QString firstPass = std::max(from, SqlDate::dateTime(firstPassMoment));
    const Results r = readResults(app, o, from, firstPass, to);
    const auto secondsBetween = [](const QString& a, const QString& b) {
        return double(QDateTime::fromString(a, u"yyyy-MM-dd HH:mm:ss"_s)
                          .secsTo(QDateTime::fromString(b, u"yyyy-MM-dd HH:mm:ss"_s)));
    };
    const double seconds = secondsBetween(from, to);
    const double sinceFirstPass = secondsBetween(firstPass, to);
    const qint64 commits =
        probe.value(u"commits_resources"_s) + probe.value(u"commits_statistics"_s);
    // The due rate is what the period asks for: 10,000 resources every 30,000 ms are 333.3 a
    // second. A recorded rate well below it means that the program did not keep up.
    out << "checks recorded         " << r.checks << " in " << seconds
        << " s: " << QString::number(double(r.checks) / seconds, 'f', 1) << " checks/s (due rate "
        << QString::number(double(o.resources) * 1000.0 / o.periodMs, 'f', 1) << ")\n";
    out << "  since the first pass  " << r.checksSinceFirstPass << " in " << sinceFirstPass
        << " s: " << QString::number(double(r.checksSinceFirstPass) / sinceFirstPass, 'f', 1)
        << " checks/s\n";
    out << "CPU                     " << QString::number(cpu, 'f', 1)
        << " s: " << QString::number(double(r.checks) / cpu, 'f', 0) << " checks per CPU-s\n";
    const double running = o.seconds - runningFrom;
    out << "  once running          " << QString::number(cpu - cpuAtStart, 'f', 2)
        << " s in the last " << running
        << " s: " << QString::number((cpu - cpuAtStart) / running * 100.0, 'f', 2)
        << " % of one core\n";
    out << "  the window's thread   "
        << QString::number(double(windowAtEnd.wakeups - windowAtStart.wakeups) / running, 'f', 1)
        << " wakeups/s (" << windowAtEnd.wakeups - windowAtStart.wakeups << "), put aside "
        << windowAtEnd.preempted - windowAtStart.preempted << " times, "
        << QString::number(windowAtEnd.cpu - windowAtStart.cpu, 'f', 2) << " s: "
        << QString::number((windowAtEnd.cpu - windowAtStart.cpu) / running * 100.0, 'f', 2)
        << " % of one core\n";
    if (pollCalls >= 0)
        out << "  its waits (poll)      " << QString::number(double(pollCalls) / running, 'f', 1)
            << " a second (" << pollCalls << ")\n";
    out << "peak RSS                " << peakKiB / 1024 << " MiB\n";
    out << "lag (due to start)      median " << probe.value(u"lag_median_ms"_s) << " ms, p99 "
        << probe.value(u"lag_p99_ms"_s) << " ms, max " << probe.value(u"lag_max_ms"_s)
        << " ms over " << probe.value(u"started"_s) << " starts\n";
    out << "longest stall           " << probe.value(u"stall_max_ms"_s)
        << " ms; stalls over 100 ms: " << probe.value(u"stalls_over_100ms"_s) << "\n";
    out << "false failures          " << r.falseFailures << " of " << r.healthyChecks
        << " healthy checks (dead-port checks: " << r.deadChecks
        << "; resources never checked: " << r.neverChecked << ")\n";
    for (const auto& [message, count] : r.falseFailureMessages)
        out << "    last result of " << count << " healthy resources: " << message << "\n";
    out << "commits                 " << QString::number(double(commits) / seconds, 'f', 1)
        << " per s\n";
    // Carries the growth of the run over to 86,400 s: 1 MiB in 120 s becomes 720 MiB per day.
    out << "database growth         "
        << QString::number(double(bytesAfter - bytesBefore) / seconds * 86400.0 / 1048576.0, 'f', 0)
        << " MiB per day (" << (bytesAfter - bytesBefore) / 1024 << " KiB in the run)\n";
    if (!fullDisk)
        return 0;

    // Each part of the run: checks counted at the targets and stored, the program's processor
    // time, and the window's stalls in it.
    QList<std::pair<qint64, qint64>> stalls;
    {
        QFile file(dir.filePath(u"probe.txt.stalls"_s));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                // Each line holds the end of a stall on the monotonic clock and its length, both
                // in ms. Others, such as the empty one after the last line end, are skipped.
                if (parts.size() == 2)
                    stalls.append({parts.at(0).toLongLong(), parts.at(1).toLongLong()});
            }
        }
    }
    out << "disk filled with " << filled / 1048576 << " MiB; at most " << leftFree
        << " bytes free while full\n";
    // Every stored check of each resource, in order: a check that followed the one before
    // within half a period was a second start while the first one's result waited.
    QHash<QString, QStringList> checksOf;
    if (const auto rows =
            app.DBResourcesStats.select(u"SELECT Resource, RawLogs FROM Statistics"_s)) {
        for (int row = 0; row < rows->rowCount(); ++row) {
            // Kept without a limit in time, because the first check of a part is compared with the
            // one before it, which may lie in the part before.
            for (const QString& entry : rows->row(row).at(1).split(u'\n'))
                checksOf[rows->row(row).at(0)].append(entry.left(19));
        }
    }
    // A pair belongs to the part in which its later check falls. The times are text and are sorted
    // so that neighbours in the list are neighbours in time.
    const auto checkedAgainSoon = [&](const QString& since, const QString& until) {
        qint64 again = 0;
        for (QStringList& times : checksOf) {
            times.sort();
            for (qsizetype i = 1; i < times.size(); ++i) {
                // The gap in seconds times 2000 is twice the gap in ms. At a period of 30,000 ms a
                // gap of 14 s gives 28,000 and counts, one of 15 s gives 30,000 and does not.
                if (times.at(i) >= since && times.at(i) < until &&
                    secondsBetween(times.at(i - 1), times.at(i)) * 2000.0 < o.periodMs)
                    ++again;
            }
        }
        return again;
    };
    out << "| part | seconds | checks at the targets /s | stored /s | checked again within half "
           "a period | CPU per check | share of a core | stalls over 100 ms (longest) |\n"
           "|---|---|---|---|---|---|---|---|\n";
    const char* names[] = {"room", "full disk", "room again"};
    for (std::size_t part = 0; part + 1 < marks.size(); ++part) {
        const Mark& a = marks[part];
        const Mark& b = marks[part + 1];
        const double length = double(b.monotonic - a.monotonic) / 1000.0;
        const qint64 counted = b.targetChecks - a.targetChecks;
        // Just the number of checks is used here, so the start of the part also stands in for the
        // first pass.
        const qint64 stored = readResults(app, o, a.when, a.when, b.when).checks;
        qint64 over = 0;
        qint64 longest = 0;
        for (const auto& [endedMs, lengthMs] : stalls) {
            // A stall counts where it ended, even if it began in the part before; the bounds keep
            // it from being counted in two parts.
            if (endedMs > a.monotonic && endedMs <= b.monotonic) {
                ++over;
                longest = std::max(longest, lengthMs);
            }
        }
        // Checks at the targets are divided by the monotonic length, stored ones by the whole
        // seconds their times were filtered with. CPU per check uses the checks at the targets, at
        // least 1, so that a part without any does not divide by zero.
        out << "| " << names[part] << " | " << QString::number(length, 'f', 0) << " | "
            << QString::number(double(counted) / length, 'f', 1) << " | "
            << QString::number(double(stored) / secondsBetween(a.when, b.when), 'f', 1) << " | "
            << checkedAgainSoon(a.when, b.when) << " | "
            << QString::number((b.cpu - a.cpu) * 1000.0 / double(std::max<qint64>(1, counted)), 'f',
                               2)
            << " ms | " << QString::number((b.cpu - a.cpu) / length * 100.0, 'f', 1) << " % | "
            << over << " (" << longest << " ms) |\n";
    }
    return 0;
}
