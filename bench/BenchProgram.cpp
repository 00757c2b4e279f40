/*
 * Prepares, copies, pins and measures a separate program process from outside. prepareProgram has
 * to run before the process starts, because the environment and the child hook take effect at the
 * start; it also names the probe file whose path readProbe needs. The other figures come from
 * /proc by process id, so they need no help from the program. Nothing is remembered between calls,
 * so a caller gets usage over a span by reading twice and subtracting.
 */
#include "BenchProgram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

#include <csignal>

#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Asks the program to write its figures as they are now and waits until it has. A program
// that cannot be asked (an earlier build) has written them at each change, at most a second
// ago: they are read as they stand.
void askProbe(const QString& file)
{
    // Connecting is itself the request: nothing is sent. The answer's line is not read either, its
    // arrival alone says that the file is written.
    QLocalSocket ask;
    ask.connectToServer(file + u".ask"_s);
    if (!ask.waitForConnected(5000))
        return;
    // The 30 s count anew after each piece of data; a disconnect or a silent 30 s also ends the
    // wait.
    while (!ask.canReadLine() && ask.waitForReadyRead(30000)) {
    }
}

} // namespace

namespace BenchProgram {

bool pinTo(pid_t pid, const QString& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // "0,2-4" splits into "0" and "2-4": the first sets CPU 0 (to equals from), the second CPUs 2,
    // 3 and 4.
    for (const QString& part : cpus.split(u',')) {
        const QStringList range = part.split(u'-');
        const int from = range.at(0).toInt();
        const int to = range.size() > 1 ? range.at(1).toInt() : from;
        for (int cpu = from; cpu <= to; ++cpu)
            CPU_SET(cpu, &set);
    }
    return ::sched_setaffinity(pid, sizeof set, &set) == 0;
}

bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // `from` must not end in a slash: with "/a" and "/b", "/a/lib/x" leaves "/lib/x" and
        // becomes "/b/lib/x".
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so an existing target ends the copying; files copied
        // before it stay.
        if (!QFile::copy(file, target))
            return false;
    }
    return QFile::setPermissions(to + u"/velmoran"_s, QFile::permissions(from + u"/velmoran"_s));
}

qint64 procField(pid_t pid, const char* file, const QByteArray& key)
{
    QFile f(u"/proc/%1/%2"_s.arg(pid).arg(QString::fromLatin1(file)));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The first line with this prefix wins, so the key should include its colon. "VmRSS:
        // 1234 kB" leaves "1234 kB" after simplifying, and the result is 1234.
        if (line.startsWith(key))
            return line.mid(key.size()).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

double cpuSeconds(pid_t pid)
{
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // The list starts at field 3, so field n is at index n - 3: utime at 11, stime at 12.
    const double ticks = double(fields.value(11).toLongLong() + fields.value(12).toLongLong());
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

QHash<QString, qint64> readProbe(const QString& file)
{
    askProbe(file);
    QHash<QString, qint64> values;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Lines that are not exactly a name and a value are skipped, and a repeated name keeps its
        // last value.
        if (parts.size() == 2)
            values.insert(QString::fromLatin1(parts.at(0)), parts.at(1).toLongLong());
    }
    return values;
}

void prepareProgram(QProcess& program, const QString& dir, bool offscreen, bool measureStalls)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (offscreen)
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"VLM_BENCH_PROBE"_s, dir + u"/probe.txt"_s);
    if (!measureStalls)
        env.insert(u"VLM_BENCH_PROBE_STALLS"_s, u"0"_s);
    env.insert(u"VELMORAN_LOCK_DIR"_s, dir);
    env.insert(u"HOME"_s, dir);
    program.setProcessEnvironment(env);
    // Runs in the child between fork and exec; the setting survives the exec, so the kernel kills
    // the program even when this process dies without cleaning up.
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    program.setProcessChannelMode(QProcess::ForwardedChannels);
}

} // namespace BenchProgram
