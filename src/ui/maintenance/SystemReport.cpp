/*
 * Gathers facts about the program, the machine, the settings and the log as text, and build
 * returns them as a list of heading and plain pieces. The file-local helpers each yield one part;
 * settings, log and environment text pass through SecretMask before they enter the list. The work
 * runs on the calling thread, which waits for the network check and for the env process. The sound
 * test uses the shared welcome sound and leaves its volume at 0, so whoever plays that sound next
 * has to set a volume first.
 */
#include "ui/maintenance/SystemReport.h"

#include "core/AppState.h"
#include "platform/Paths.h"
#include "platform/SecretMask.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "settings/MyLog.h"
#include "settings/MyStaticBasisTools.h"
#include "ui/resources/ProjectResources.h"
#include "ui/resources/Sound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkInterface>
#include <QProcess>
#include <QScreen>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEnvironmentLimitMs = 2000;
// Counts QString characters of the decoded and masked text, not bytes of the file.
constexpr int kLogTail = 2000;
const QString kEol = u"\n"_s;

QString soundLine()
{
    // The test plays the shared welcome sound silently: a sound that cannot be read, or no
    // output that plays it, is the error.
    Sound* sound = ProjectResources::WelcomeSound();
    if (!sound)
        return u"Sound: ERROR"_s;
    sound->setVolume(0);
    // The whole "or" expression decides between the two texts. A sound that is already playing
    // counts as OK without a second play().
    return sound->isPlaying() || sound->play() ? u"Sound: OK"_s : u"Sound: ERROR"_s;
}

// One line for each screen, such as "1920 * 1080 | 24" for width, height and colour depth.
// geometry() counts in device-independent pixels, so a scaled screen reports fewer than its panel
// has.
QString screenLines()
{
    QString lines;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize size = screen->geometry().size();
        lines += QString::number(size.width()) + u" * "_s + QString::number(size.height()) +
                 u" | "_s + QString::number(screen->depth()) + kEol;
    }
    return lines;
}

QString interfaceLines()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    if (interfaces.isEmpty())
        return u"No network interface detected."_s + kEol;
    QString lines;
    for (const QNetworkInterface& interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        // Only the first address of an interface is reported. An interface without addresses gets
        // a default entry, whose address and netmask print as empty text, so its hardware address
        // still appears.
        const QNetworkAddressEntry entry =
            entries.isEmpty() ? QNetworkAddressEntry() : entries.first();
        lines += entry.ip().toString() + u" | "_s + interface.hardwareAddress() + u" | "_s +
                 entry.netmask().toString() + kEol;
    }
    return lines;
}

QString logTail()
{
    // Lines written before a secret word was known to the mask are masked now.
    std::unique_ptr<QFile> log = MyLog::OpenLogFile(0);
    // Masking runs on the whole text before the cut. Cutting first could split a secret at the
    // border and leave a remainder that the mask no longer recognises.
    return SecretMask::masked(QString::fromUtf8(log->readAll())).right(kLogTail);
}

QString environment()
{
    // Entries apart by NUL, so a value with a line end cannot pass for another variable.
    QProcess env;
    env.start(u"env"_s, {u"-0"_s});
    // Whatever env has written by the time limit is used. If env cannot be started, the output is
    // empty and the section stays without entries.
    env.waitForFinished(kEnvironmentLimitMs);
    const QByteArray entries = env.readAllStandardOutput();
    // A process that overran the limit is killed, and the second wait lets it end before the
    // QProcess object is destroyed at the end of this function.
    if (env.state() != QProcess::NotRunning) {
        env.kill();
        env.waitForFinished();
    }
    return SystemReport::environmentLines(entries);
}

QString executableLine()
{
    const QFileInfo program(Paths::executablePath());
    return program.fileName() + u" | "_s + QString::number(program.size()) + u" | "_s +
           QDir::toNativeSeparators(program.absoluteFilePath()) + kEol;
}

} // namespace

namespace SystemReport {

QString settingsLines(const QVariantMap& settings)
{
    QStringList keys = settings.keys();
    keys.sort();
    QString lines;
    for (const QString& key : keys) {
        // Any setting may hold a link with credentials, the SMS gateway's above all.
        const QString value = SecretMask::masksValueOf(key)
                                  ? Masked
                                  : SecretMask::masked(Config::toStoredText(settings.value(key)));
        lines += key + u": "_s + value + kEol;
    }
    return lines;
}

QString environmentLines(const QByteArray& entries)
{
    QString lines;
    // env -0 closes each entry with NUL, so "A=1", NUL, "B=2", NUL splits into three parts, the
    // last one empty. Skipping empty parts keeps blank lines out of the section.
    for (const QByteArray& entry : entries.split('\0')) {
        if (entry.isEmpty())
            continue;
        const QString text = QString::fromLocal8Bit(entry);
        // The first equals sign ends the name: OPTS=a=b is judged by OPTS. An entry without one
        // has no value to hide by name and only goes through the text mask.
        const qsizetype equals = text.indexOf(u'=');
        const QString name = equals < 0 ? text : text.left(equals);
        // A value that holds a link with credentials (DATABASE_URL=postgres://u:pw@…) keeps
        // the link and loses the credentials.
        lines += (equals >= 0 && SecretMask::masksValueOf(name) ? name + u"="_s + Masked
                                                                : SecretMask::masked(text)) +
                 kEol;
    }
    return lines;
}

QString wanLine(int networkCheck)
{
    switch (networkCheck) {
    case -1:
        return u"WAN: No (Code: -1)"_s;
    case 0:
        return u"WAN: No (Code: 0)"_s;
    case 1:
        return u"WAN: Yes (Code: 1)"_s;
    // build leaves the line out on an empty answer instead of adding a blank one.
    default:
        return QString();
    }
}

QList<Piece> build(const QDateTime& now)
{
    // A heading piece carries no line end of its own; the plain piece after it ends the line and
    // adds a blank one.
    const auto heading = [](const QString& text) { return Piece{text, true}; };
    const auto plain = [](const QString& text) { return Piece{text, false}; };
    const QString wan = wanLine(MyStaticBasisTools::NetworkCheck(true));
    // A braced list is evaluated from left to right, so the sound test, the log read and the env
    // process run in the order of their sections.
    return {
        heading(u"[0 - Report]"_s),
        plain(kEol + kEol),
        plain(SqlDate::dateTime(now) + kEol + kEol),
        heading(u"[1 - Software]"_s),
        plain(kEol + kEol),
        plain(kProductName + u" | "_s + kReleaseCode + kEol),
        plain(QSysInfo::prettyProductName() + kEol),
        plain(executableLine()),
        plain(kEol),
        heading(u"[2 - Multimedia]"_s),
        plain(kEol + kEol),
        plain(u"Screen: "_s + screenLines()),
        plain(soundLine() + kEol),
        plain(kEol),
        heading(u"[3 - Network]"_s),
        plain(kEol + kEol),
        plain(wan.isEmpty() ? QString() : wan + kEol),
        plain(interfaceLines()),
        plain(kEol),
        heading(u"[4 - Software Configuration]"_s),
        plain(kEol + kEol),
        plain(settingsLines(AppState::current().ConfigDetails)),
        plain(kEol),
        heading(u"[5 - Logfile]"_s),
        plain(kEol + kEol),
        plain(logTail()),
        plain(kEol),
        heading(u"[6 - System Environmental Variables]"_s),
        plain(kEol + kEol),
        plain(environment() + kEol),
    };
}

} // namespace SystemReport
