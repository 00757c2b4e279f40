#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <sys/types.h>

class QProcess;

// The real program as the benchmarks run it: a copy of its application folder, its cores, and
// what /proc and its probe (monitor/BenchProbe) say of it.
namespace BenchProgram {

// Binds the process (0: this one) to the CPUs of a list such as "0,1" or "2-7".
bool pinTo(pid_t pid, const QString& cpus);
// Copies an application folder, the program's executable bit with it.
bool copyFolder(const QString& from, const QString& to);
// The first number after `key` in /proc/<pid>/<file>, such as "VmRSS:" in "status"; -1 when
// there is none.
qint64 procField(pid_t pid, const char* file, const QByteArray& key);
// Processor time of the process, user and system, in seconds.
double cpuSeconds(pid_t pid);
// The probe's figures as they are now, asked through the local socket beside `file`.
QHash<QString, qint64> readProbe(const QString& file);

// Sets up the program's process before its start: its home, its instance lock and its probe
// (the file "probe.txt", stall measurement on or off) in `dir`, the window offscreen or on the
// display, its output to ours, and its end when this process ends.
void prepareProgram(QProcess& program, const QString& dir, bool offscreen, bool measureStalls);

} // namespace BenchProgram
