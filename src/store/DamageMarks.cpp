#include "store/DamageMarks.h"

#include "platform/Clock.h"
#include "platform/FileSync.h"
#include "platform/SqlDate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace DamageMarks {

namespace {

// The mark's first line: when, the page, the words, separated by bars; an earlier release reads
// that line alone. The second: what the file was.
constexpr QChar kBar = QLatin1Char('|');
const QString kFileField = u"file"_s;

// The page that the program's own words say fails its authentication in this file alone: "(page
// 5 fails its authentication)", or "(page 12, an upper page of the index Index1, fails its
// authentication)". Found anew in the words of every mark read, also one of an earlier release,
// which kept the first page its words named, whoever's.
qint64 ownPage(const QString& error)
{
    static const QRegularExpression own(
        u"\\(page (\\d+)(?:, an upper page of [^()]*,)? fails its authentication\\)"_s);
    const QRegularExpressionMatch named = own.match(error);
    return named.hasMatch() ? named.captured(1).toLongLong() : 0;
}

// A digest of the file's first page as it lies on the disk: its header changes with every
// commit, and the engine encrypts each writing of the page anew.
QByteArray fileIdentity(const QString& databaseFile)
{
    constexpr qint64 kFirstPage = 1024;
    QFile file(databaseFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray first = file.read(kFirstPage);
    if (first.size() != kFirstPage)
        return {};
    return QCryptographicHash::hash(first, QCryptographicHash::Sha256).toHex();
}

} // namespace

QString markFile(const QString& databaseFile)
{
    return databaseFile + u".damaged"_s;
}

bool remember(const QString& databaseFile, const QString& error)
{
    if (QFileInfo::exists(markFile(databaseFile)))
        return true;
    const QByteArray line =
        (SqlDate::dateTime(Clock::now()) + kBar + QString::number(ownPage(error)) + kBar + error)
            .toUtf8() +
        '\n';
    const QByteArray identity = fileIdentity(databaseFile);
    return FileSync::writeFile(
        markFile(databaseFile),
        identity.isEmpty() ? line : line + kFileField.toUtf8() + '|' + identity + '\n');
}

std::optional<Mark> remembered(const QString& databaseFile)
{
    QFile file(markFile(databaseFile));
    if (!file.exists())
        return std::nullopt;
    Mark mark;
    // A mark that cannot be read counts all the same: the file is read whole.
    if (file.open(QIODevice::ReadOnly)) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        mark.found = SqlDate::parseDateTime(line.section(kBar, 0, 0)).value_or(QDateTime());
        mark.error = line.section(kBar, 2);
        mark.page = ownPage(mark.error);
        const QString second = QString::fromUtf8(file.readLine()).trimmed();
        if (second.section(kBar, 0, 0) == kFileField)
            mark.file = second.section(kBar, 1).toLatin1();
    }
    return mark;
}

bool replaced(const QString& databaseFile, const Mark& mark)
{
    const QByteArray now = fileIdentity(databaseFile);
    return !mark.file.isEmpty() && !now.isEmpty() && now != mark.file;
}

bool forget(const QString& databaseFile)
{
    return FileSync::removeFile(markFile(databaseFile));
}

} // namespace DamageMarks
