#include "store/DamageMarks.h"

#include "platform/Clock.h"
#include "platform/FileSync.h"
#include "platform/SqlDate.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace DamageMarks {

namespace {

// The mark's one line: when, the page, the words, separated by bars.
constexpr QChar kBar = QLatin1Char('|');

} // namespace

QString markFile(const QString& databaseFile)
{
    return databaseFile + u".damaged"_s;
}

bool remember(const QString& databaseFile, const QString& error)
{
    if (QFileInfo::exists(markFile(databaseFile)))
        return true;
    static const QRegularExpression page(u"\\bpage (\\d+)\\b"_s);
    const QRegularExpressionMatch named = page.match(error);
    const QString line = SqlDate::dateTime(Clock::now()) + kBar +
                         (named.hasMatch() ? named.captured(1) : u"0"_s) + kBar + error;
    return FileSync::writeFile(markFile(databaseFile), line.toUtf8() + '\n');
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
        mark.page = line.section(kBar, 1, 1).toLongLong();
        mark.error = line.section(kBar, 2);
    }
    return mark;
}

bool forget(const QString& databaseFile)
{
    return FileSync::removeFile(markFile(databaseFile));
}

} // namespace DamageMarks
