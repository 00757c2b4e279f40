// A long run of the real program with HTTPS resources against a loopback nginx: the program's
// memory every so often, to see whether it settles. See README.md.

#include "BenchProgram.h"
#include "BenchWorkspace.h"
#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/SqlDate.h"
#include "store/StatisticsWriter.h"
#include "support/NginxServer.h"
#include "support/TestCertificates.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The defaults put 100 resources on a 5 s period, which is 20 checks a second or about 72,000 in
// the hour. An empty `programDir`, `under` or `samples` means the default folder, no tool and no
// file.
struct Options
{
    int resources = 100;
    int periodMs = 5000;
    int timeoutMs = 5000;
    int minutes = 60;
    int everyMinutes = 15;
    QString connectionType = u"HTTPS (SSL 2/3)"_s;
    // Handed to taskset as it stands. By default it shares no CPU with `targetCpus`, so the
    // program does not compete with the target for time.
    QString programCpus = u"0,1"_s;
    QString targetCpus = u"2-7"_s;
    QString programDir;
    // A tool to run the program under, such as "heaptrack -o FILE", split at blanks.
    QString under;
    // Every minute's figures, as comma-separated values, for a closer look.
    QString samples;
};

void usage()
{
    std::fprintf(stderr, "bench_soak [--resources N] [--period MS] [--timeout MS] [--minutes M]\n"
                         "           [--every M] [--type CONNECTION-TYPE] [--cpus LIST]\n"
                         "           [--target-cpus LIST] [--program APPLICATION-FOLDER]\n"
                         "           [--under \"TOOL ARGUMENTS\"] [--samples FILE]\n");
}

// Fills `o` from the arguments and returns false on an unknown option or a value out of range, on
// which main() prints the usage and returns 2.
bool parse(const QStringList& args, Options& o)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Steps `i` onto the option's value. An option at the end of the line gets an empty
        // string, which the number options read as 0.
        const auto next = [&]() { return i + 1 < args.size() ? args.at(++i) : QString(); };
        if (a == u"--resources")
            o.resources = next().toInt();
        else if (a == u"--period")
            o.periodMs = next().toInt();
        else if (a == u"--timeout")
            o.timeoutMs = next().toInt();
        else if (a == u"--minutes")
            o.minutes = next().toInt();
        else if (a == u"--every")
            o.everyMinutes = next().toInt();
        else if (a == u"--type")
            o.connectionType = next();
        else if (a == u"--cpus")
            o.programCpus = next();
        else if (a == u"--target-cpus")
            o.targetCpus = next();
        else if (a == u"--program")
            o.programDir = next();
        else if (a == u"--under")
            o.under = next();
        else if (a == u"--samples")
            o.samples = next();
        else
            return false;
    }
    // A number that does not parse has become 0 and is refused here. Later code divides by
    // `resources` and by `everyMinutes`, so neither may be 0. Other connection types are refused
    // because the target page is served over TLS.
    return o.resources > 0 && o.periodMs > 0 && o.minutes > 0 && o.everyMinutes > 0 &&
           o.connectionType.startsWith(u"HTTPS"_s);
}

// The program trusts the certificates of the system's folder, which a process cannot be told
// to widen: it runs in a mount namespace of its own in which that folder holds the test CA
// alone, under the name OpenSSL looks it up by (the hash of its subject).
QString trustedFolder(const QString& dir)
{
    // Returns an empty string on any failure, which main() takes as the end of the run.
    const QString ca = TestCertificates::instance().caFile();
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"x509"_s, u"-subject_hash"_s, u"-noout"_s, u"-in"_s, ca});
    if (!openssl.waitForFinished() || openssl.exitCode() != 0)
        return {};
    const QString hash = QString::fromLatin1(openssl.readAllStandardOutput().trimmed());
    const QString folder = dir + u"/certs"_s;
    // The ending ".0" is the index OpenSSL counts up for certificates with the same hash; with a
    // single CA in the folder it stays 0. QFile::copy does not overwrite, so `dir` has to be a
    // fresh folder.
    if (hash.isEmpty() || !QDir().mkpath(folder) ||
        !QFile::copy(ca, folder + u"/"_s + hash + u".0"_s))
        return {};
    return folder;
}

// The program's process: `pid` itself or, under a tool that starts it as a child, the
// descendant of `pid` that runs it.
pid_t programProcess(pid_t pid)
{
    // Scans /proc again every 100 ms for up to 30 s, because the started process passes through
    // unshare, sh and taskset, and carries the program's name only after the last exec.
    QElapsedTimer waited;
    waited.start();
    do {
        QHash<pid_t, pid_t> parents;
        QHash<pid_t, QByteArray> names;
        for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t p = pid_t(entry.toInt(&number));
            QFile stat(u"/proc/"_s + entry + u"/stat"_s);
            // Skips entries that are not processes, and processes that ended between the listing
            // and the open.
            if (!number || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            // The line reads "pid (name) state parent …", and the name may itself hold blanks and
            // parentheses, hence the last ")" as its end. From "4711 (a (b) c) S 812 …" the name
            // is "a (b) c"; the text two characters after that ")" is "S 812 …", whose second word
            // is the parent, 812.
            const qsizetype open = text.indexOf('(');
            const qsizetype close = text.lastIndexOf(')');
            names.insert(p, text.mid(open + 1, close - open - 1));
            parents.insert(p, pid_t(text.mid(close + 2).split(' ').value(1).toInt()));
        }
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            if (it.value() != "velmoran")
                continue;
            // Climbs from the candidate itself, so it also matches when no tool stands in between.
            // A parent missing from the scan gives 0 and ends the climb. A copy of the program
            // started by someone else does not descend from `pid` and is passed over.
            for (pid_t up = it.key(); up > 1; up = parents.value(up, 0)) {
                if (up == pid)
                    return it.key();
            }
        }
        QThread::msleep(100);
    } while (waited.elapsed() < 30000);
    return 0;
}

// Every resource an HTTPS GET of the nginx page with a content check, due over the first
// period, evenly.
bool populate(AppState& app, const Options& o, quint16 port)
{
    // The first checks fall due a few seconds ahead, which leaves time to fill the database.
    const QDateTime start = QDateTime::currentDateTime().addSecs(3);
    if (!BenchWorkspace::addResources(app, o.resources, o.periodMs, start))
        return false;
    Database& db = app.DBResources;
    // One transaction for all rows: a failed update rolls back the others, so no half-converted
    // set of resources remains.
    if (!db.beginTransaction())
        return false;
    for (int n = 0; n < o.resources; ++n) {
        // A resource is due one period after its last check, so that time is set back by a period.
        // With 100 resources and 5000 ms, number 0 gets `start` - 5 s and is due at `start`;
        // number 50 gets `start` - 2.5 s and is due 2.5 s later. The cast keeps the product from
        // overflowing an int.
        const QDateTime last = start.addMSecs(qint64(n) * o.periodMs / o.resources - o.periodMs);
        if (!db.execute(u"UPDATE Resources SET ConnectionType = ?, Address = ?, Port = ?, "
                        "Timeout = ?, HTTPRequestDataType = 'GET', RequiredHTTPStatusCode = '200', "
                        "HTTPMaxResponseSize = '1', HTTPSearchResponseData = 'bench-ok', "
                        "HTTPSearchResponseDataOptionRegEx = 'FALSE', LastCheckDate = ? "
                        "WHERE IDTag = ?"_s,
                        {o.connectionType, u"https://127.0.0.1/status.html"_s,
                         QString::number(port), QString::number(o.timeoutMs),
                         SqlDate::dateTime(last), BenchWorkspace::idTag(n)})) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

// Negative, so that it cannot be mistaken for a real figure of 0.
constexpr qint64 kUnknown = -1;

// Bytes, kUnknown where the program does not tell (a build whose probe has no heap figures).
struct Sample
{
    // Minutes since the program's process was found, not since its start.
    double minutes = 0;
    qint64 checks = 0; // requests nginx logged
    qint64 rss = kUnknown;
    qint64 anon = kUnknown;
    qint64 heapInUse = kUnknown;
    qint64 heapHeld = kUnknown;
    qint64 sqlite = kUnknown;
    double cpu = 0;
};

QString mib(qint64 bytes)
{
    return bytes == kUnknown ? u"–"_s : QString::number(double(bytes) / 1048576.0, 'f', 1);
}

// The kernel gives these fields in KiB. A negative value means the field could not be read and
// must not be multiplied.
qint64 statusBytes(pid_t pid, const QByteArray& field)
{
    const qint64 kib = BenchProgram::procField(pid, "status", field);
    return kib < 0 ? kUnknown : kib * 1024;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Options o;
    if (!parse(QCoreApplication::arguments(), o)) {
        usage();
        return 2;
    }
    QTextStream out(stdout);
    // Both unshare --mount and the bind mount need the privilege.
    if (::geteuid() != 0) {
        std::fprintf(stderr, "run as root: the program runs in a mount namespace of its own\n");
        return 1;
    }
    if (!TestCertificates::instance().isValid()) {
        std::fprintf(stderr, "no test certificates: %s\n",
                     qPrintable(TestCertificates::instance().errorString()));
        return 1;
    }
    // Child processes inherit the CPU mask, so this precedes the start of nginx. The program is a
    // child too, and taskset gives it its own list again.
    BenchProgram::pinTo(0, o.targetCpus);
    if (o.programDir.isEmpty())
        o.programDir = QCoreApplication::applicationDirPath() + u"/../Velmoran"_s;
    // Holds the program's copy with its workspace, the CA folder and the probe file. It is
    // declared before nginx and the program's process, and so is removed after both are gone.
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/Velmoran"_s;
    const QString certs = trustedFolder(dir.path());
    if (certs.isEmpty() || !BenchProgram::copyFolder(QDir::cleanPath(o.programDir), folder)) {
        std::fprintf(stderr, "cannot prepare the program from %s\n", qPrintable(o.programDir));
        return 1;
    }
    NginxServer nginx;
    nginx.setTls(TestCertificates::instance().localhostFile());
    // The page must contain "bench-ok", the text populate() makes the resources search for;
    // otherwise the checks would fail.
    if (!nginx.addFile(u"www/status.html"_s, "<html><body><p>bench-ok</p></body></html>\n") ||
        !nginx.start({})) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    {
        // The block ends this AppState before the program starts on the same workspace.
        AppState app;
        if (!openBenchWorkspace(app, folder) || !populate(app, o, nginx.port())) {
            std::fprintf(stderr, "cannot fill the workspace: %s\n",
                         qPrintable(app.DBResources.errorString()));
            return 1;
        }
    }

    out << o.resources << " resources " << o.connectionType << " every " << o.periodMs / 1000.0
        << " s against nginx on loopback, time limit " << o.timeoutMs << " ms; program "
        << o.programDir << " on CPUs " << o.programCpus << " for " << o.minutes << " min"
        << (o.under.isEmpty() ? QString() : u", under "_s + o.under) << "; load average "
        << BenchWorkspace::loadAverage() << "\n";
    out.flush();

    QProcess program;
    BenchProgram::prepareProgram(program, dir.path(), true, false);
    // The shell binds the folder and becomes the program (exec keeps the process).
    QStringList command{u"exec"_s, u"taskset"_s, u"-c"_s, o.programCpus};
    // The tool goes between taskset and the program, so it runs on the program's CPUs as well:
    // "exec taskset -c 0,1 heaptrack -o FILE …/velmoran".
    if (!o.under.isEmpty())
        command += o.under.split(u' ', Qt::SkipEmptyParts);
    command.append(folder + u"/velmoran"_s);
    // The argument after the script becomes its $0, here the CA folder. Private propagation keeps
    // the bind mount out of the rest of the system, and "&&" keeps the program from starting with
    // the system's certificates if the mount fails.
    program.start(u"unshare"_s,
                  {u"--mount"_s, u"--propagation"_s, u"private"_s, u"sh"_s, u"-c"_s,
                   u"mount --bind \"$0\" /etc/ssl/certs && "_s + command.join(u' '), certs});
    if (!program.waitForStarted()) {
        std::fprintf(stderr, "the program does not start\n");
        return 1;
    }
    // A successful start says only that unshare runs; the figures need the process of the program
    // itself.
    const pid_t pid = programProcess(pid_t(program.processId()));
    if (pid == 0) {
        std::fprintf(stderr, "the program's process is not found\n");
        return 1;
    }
    const QString accessLog = nginx.folder() + u"/access.log"_s;
    QElapsedTimer clock;
    clock.start();
    const auto sample = [&] {
        Sample s;
        s.minutes = double(clock.elapsed()) / 60000.0;
        s.cpu = BenchProgram::cpuSeconds(pid);
        QFile log(accessLog);
        // nginx writes a line per request, so this is the total since nginx started, not the count
        // of the last minute.
        if (log.open(QIODevice::ReadOnly))
            s.checks = log.readAll().count('\n');
        const QHash<QString, qint64> probe = BenchProgram::readProbe(dir.filePath(u"probe.txt"_s));
        s.heapInUse = probe.value(u"heap_in_use_bytes"_s, kUnknown);
        s.heapHeld = probe.value(u"heap_held_bytes"_s, kUnknown);
        s.sqlite = probe.value(u"sqlite_memory_bytes"_s, kUnknown);
        s.rss = statusBytes(pid, "VmRSS:");
        s.anon = statusBytes(pid, "RssAnon:");
        return s;
    };
    // Optional: without a file name, or if the file cannot be opened, it stays closed and the loop
    // skips it.
    QFile samples(o.samples);
    if (!o.samples.isEmpty() && samples.open(QIODevice::WriteOnly | QIODevice::Truncate))
        samples.write("minute,checks,rss,rss_anon,heap_in_use,heap_held,sqlite,cpu_s\n");

    out << "| minute | checks | RSS MiB | anonymous MiB | heap in use MiB | heap held MiB | "
           "database engine MiB | CPU s |\n|---|---|---|---|---|---|---|---|\n";
    out.flush();
    QList<Sample> rows;
    // A first row once the first rounds are done, then one every `every` minutes.
    for (int minute = 1; minute <= o.minutes; ++minute) {
        // Sleeps towards a fixed point on the clock, so the time taken by sampling does not add
        // up. For minute 3 at 120,400 ms it sleeps 59 s, whole seconds being rounded down, and
        // wakes at 179.4 s. The lower bound of 0 keeps a late round from turning into a huge
        // unsigned sleep.
        QThread::sleep(static_cast<unsigned long>(
            std::max<qint64>(0, (qint64(minute) * 60000 - clock.elapsed()) / 1000)));
        if (program.state() != QProcess::Running) {
            std::fprintf(stderr, "the program ended\n");
            return 1;
        }
        const Sample s = sample();
        // Gets a line every minute, in plain bytes; an unknown figure appears as -1, where the
        // table shows a dash.
        if (samples.isOpen()) {
            samples.write(QByteArray::number(s.minutes, 'f', 2) + ',' +
                          QByteArray::number(s.checks) + ',' + QByteArray::number(s.rss) + ',' +
                          QByteArray::number(s.anon) + ',' + QByteArray::number(s.heapInUse) + ',' +
                          QByteArray::number(s.heapHeld) + ',' + QByteArray::number(s.sqlite) +
                          ',' + QByteArray::number(s.cpu, 'f', 2) + '\n');
            // Lets the file be followed while the run goes on.
            samples.flush();
        }
        // With 15 minutes between rows, the table has minutes 1, 15, 30 and so on. Minute 1 is
        // always kept, so `rows` is never empty when its first and last entries are used below.
        if (minute != 1 && minute % o.everyMinutes != 0)
            continue;
        rows.append(s);
        out << "| " << minute << " | " << s.checks << " | " << mib(s.rss) << " | " << mib(s.anon)
            << " | " << mib(s.heapInUse) << " | " << mib(s.heapHeld) << " | " << mib(s.sqlite)
            << " | " << QString::number(s.cpu, 'f', 1) << " |\n";
        out.flush();
    }
    // The program itself first: under a tool it is not the process that was started.
    ::kill(pid, SIGKILL);
    program.kill();
    // The process must be gone before its databases are opened here.
    program.waitForFinished();

    // Every check should have succeeded: a failing one measures something else. The results
    // that wait are folded first, as the next start would.
    {
        AppState app;
        for (const auto& [name, db] : {std::pair{u"Resources.db"_s, &app.DBResources},
                                       std::pair{u"ResourcesStats.db"_s, &app.DBResourcesStats}}) {
            db->setFile(folder + u"/Workspace/Databases/"_s + name);
            db->setKey(QByteArray(kBuiltInDatabaseKey));
            if (!db->connect()) {
                std::fprintf(stderr, "cannot open %s\n", qPrintable(name));
                return 1;
            }
        }
        StatisticsWriter writer(app.DBResources, app.DBResourcesStats);
        // Has to run before the query below, which would otherwise miss the results still waiting
        // to be folded into RawLogs.
        if (!writer.settleAll()) {
            std::fprintf(stderr, "cannot fold the results: %s\n", qPrintable(writer.errorString()));
            return 1;
        }
        qint64 results = 0;
        qint64 failures = 0;
        // An entry's date, blank, time and comma take 10 + 1 + 8 + 1 = 20 characters, so its
        // outcome is at index 20.
        if (const auto logs = app.DBResourcesStats.select(u"SELECT RawLogs FROM Statistics"_s)) {
            for (int row = 0; row < logs->rowCount(); ++row) {
                for (const QString& entry : logs->row(row).at(0).split(u'\n')) {
                    ++results;
                    // "yyyy-MM-dd HH:mm:ss,1,…": the outcome follows the time.
                    if (entry.mid(20, 1) == u"0"_s)
                        ++failures;
                }
            }
        }
        out << "results stored " << results << ", failed " << failures << "\n";
        // Tells the last outcome per resource, grouped by message, while the count above covers
        // the stored results of the run. A query that fails prints nothing.
        const auto failed =
            app.DBResources.select(u"SELECT LastCheckErrorMessage, COUNT(*) FROM Resources "
                                   "WHERE LastCheckResult <> 'TRUE' GROUP BY 1"_s);
        for (int row = 0; failed && row < failed->rowCount(); ++row)
            out << "    last check of " << failed->row(row).at(1)
                << " resources failed: " << failed->row(row).at(0) << "\n";
    }

    // The last half of the run, from the row nearest its middle.
    const Sample& last = rows.last();
    // Rows are in order of time, so the last one that passes the test wins. For rows at 1, 15, 30,
    // 45 and 60 the bound is 30.5, which selects 30; the extra half minute allows for samples
    // taken slightly late. Growth while the program warms up is thus left out.
    const Sample* middle = &rows.first();
    for (const Sample& row : rows) {
        if (row.minutes <= last.minutes / 2.0 + 0.5)
            middle = &row;
    }
    // At least 1, since it is a divisor: with a single row, `middle` and `last` are the same and
    // no checks lie between them.
    const qint64 checks = std::max<qint64>(1, last.checks - middle->checks);
    // The figure per check is a whole number, cut towards zero: 3 MiB over 36,000 checks is
    // 3145728 / 36000, shown as 87 bytes. Memory that shrank gives a negative figure.
    const auto growth = [&](qint64 to, qint64 from) {
        if (to == kUnknown || from == kUnknown)
            return u"–"_s;
        return u"%1 MiB (%2 bytes a check)"_s.arg(double(to - from) / 1048576.0, 0, 'f', 1)
            .arg((to - from) / checks);
    };
    // Separates growth of the program's own heap from growth of the database engine's memory. If
    // either figure is unknown the result is too, and growth() shows a dash.
    const auto beside = [](const Sample& at) {
        return at.heapInUse == kUnknown || at.sqlite == kUnknown ? kUnknown
                                                                 : at.heapInUse - at.sqlite;
    };
    out << "from minute " << QString::number(middle->minutes, 'f', 0) << " to "
        << QString::number(last.minutes, 'f', 0) << ", " << last.checks - middle->checks
        << " checks: RSS " << growth(last.rss, middle->rss) << ", anonymous "
        << growth(last.anon, middle->anon) << ", heap in use "
        << growth(last.heapInUse, middle->heapInUse) << ", heap held "
        << growth(last.heapHeld, middle->heapHeld) << ", database engine "
        << growth(last.sqlite, middle->sqlite) << ", heap in use beside the engine "
        << growth(beside(last), beside(*middle))
        << "\nload average at the end: " << BenchWorkspace::loadAverage() << "\n";
    return 0;
}
