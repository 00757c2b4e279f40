/*
 * Puts a shell script named "ping" into a temporary folder and that folder at the front of PATH.
 * The script shares three files with this object: it appends its arguments to one and prints the
 * other two. answer() and endWith() rewrite the script and its outputs but leave the recorded runs
 * alone, so runs() covers all of them since the last forgetRuns().
 */
#include "support/StandInPing.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

const QString kRuns = u"runs"_s;
const QString kOut = u"out"_s;
const QString kErr = u"err"_s;

QString quoted(const QString& path)
{
    QString text = path;
    // Inside single quotes the shell has no escape, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    text.replace(QLatin1Char('\''), u"'\\''"_s);
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

StandInPing::StandInPing() : m_path(qgetenv("PATH"))
{
    m_ready = m_dir.isValid() && answer(0);
    // The old PATH stays behind the folder, because the script itself needs to find cat.
    qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
}

StandInPing::~StandInPing()
{
    qputenv("PATH", m_path);
}

QString StandInPing::file(const QString& name) const
{
    return QDir(m_dir.path()).filePath(name);
}

bool StandInPing::answer(int exitStatus, const QByteArray& standardOutput,
                         const QByteArray& standardError)
{
    return writeFile(file(kOut), standardOutput) && writeFile(file(kErr), standardError) &&
           writeScript(u"exit %1"_s.arg(exitStatus));
}

bool StandInPing::endWith(const QString& shellLine)
{
    return writeFile(file(kOut), {}) && writeFile(file(kErr), {}) && writeScript(shellLine);
}

bool StandInPing::writeScript(const QString& ending)
{
    // Each argument is written with a leading "A" and a NUL, each run ends with "E" and a NUL:
    // arguments may hold line breaks or be empty and still come back exactly.
    const QString runs = quoted(file(kRuns));
    // The arguments are recorded before anything else, so a run that then sleeps or kills itself
    // is still listed. "ping -c 1" adds the records "A-c", "A1" and "E". The ending is joined on
    // after arg(), so percent signs in it are kept.
    const QString script = u"#!/bin/sh\n"
                           "for a in \"$@\"; do printf 'A%s\\0' \"$a\"; done >> %1\n"
                           "printf 'E\\0' >> %1\n"
                           "cat %2\n"
                           "cat %3 >&2\n"_s.arg(runs, quoted(file(kOut)), quoted(file(kErr))) +
                           ending + QLatin1Char('\n');
    const QString path = file(u"ping"_s);
    if (!writeFile(path, script.toUtf8()))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QList<QStringList> StandInPing::runs() const
{
    QFile log(file(kRuns));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> result;
    QStringList current;
    // The last NUL leaves an empty piece at the end, which matches neither branch. An argument "E"
    // is stored as "AE" and cannot be mistaken for the end of a run.
    const QList<QByteArray> records = log.readAll().split('\0');
    for (const QByteArray& record : records) {
        if (record.startsWith('A')) {
            current.append(QString::fromUtf8(record.mid(1)));
        } else if (record == "E") {
            // Only a finished record counts: arguments without their "E" yet are not returned.
            result.append(current);
            current.clear();
        }
    }
    return result;
}

void StandInPing::forgetRuns()
{
    QFile::remove(file(kRuns));
}
