#include "notify/Templates.h"

#include "core/AppState.h"
#include "core/StoredFlag.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/SqlDate.h"
#include "texts/Texts.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Values = QList<QPair<QString, QString>>;

Values resourceValues(const RecordSet& resource, int row)
{
    const auto field = [&](const char* column) {
        return resource.field(row, QString::fromLatin1(column));
    };
    const bool okay = field("LastCheckResult") == StoredFlag::True;
    return {
        {u"<.ResourceLabel>"_s, field("Label")},
        {u"<.Address>"_s, field("Address")},
        {u"<.LastCheckResult>"_s, okay ? Say1::OK() : SayProject::ErrorCapitalLetters()},
        {u"<.LastCheckErrorMessage>"_s, field("LastCheckErrorMessage")},
        {u"<.LastCheckDuration>"_s, field("LastCheckDuration")},
        {u"<.LastCheckDate>"_s, field("LastCheckDate")},
        {u"<.ConsecutiveFailedChecks>"_s, field("ConsecutiveFailedChecks")},
    };
}

Values todayValues(const QString& idTag, const QDate& today)
{
    const QString day = SqlDate::date(today);
    QStringList counters = {QString(), QString(), QString(), QString()};
    if (AppState::exists()) {
        const auto stats = AppState::current().DBResourcesStats.select(
            u"SELECT ChecksTotal,ChecksSuccesses,ChecksErrors,ChecksFatalErrors "
            "FROM Statistics WHERE RecordID = ?"_s,
            {day + QLatin1Char('|') + idTag});
        if (stats && !stats->isEmpty())
            counters = stats->row(0);
    }
    return {
        {u"<.TodayChecksTotal>"_s, counters.at(0)},
        {u"<.TodayChecksSuccesses>"_s, counters.at(1)},
        {u"<.TodayChecksErrors>"_s, counters.at(2)},
        {u"<.TodayChecksFatalErrors>"_s, counters.at(3)},
    };
}

} // namespace

namespace GlobalFunctions {

QString ExpandTemplate(const QString& text, const RecordSet& resource, int row, bool urlEncode)
{
    const QDateTime now = Clock::now();
    Values values = resourceValues(resource, row);
    values.append(todayValues(resource.field(row, u"IDTag"_s), now.date()));
    values.append({u"<.SQLDate>"_s, SqlDate::date(now.date())});
    values.append({u"<.SQLDateTime>"_s, SqlDate::dateTime(now)});

    // One scan over the template, so a value that looks like a placeholder stays as it is.
    static const QRegularExpression placeholder(u"<\\.[A-Za-z]+>"_s);
    QString expanded;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text)) {
        expanded += text.mid(done, match.capturedStart() - done);
        done = match.capturedEnd();
        const auto known = std::find_if(values.cbegin(), values.cend(), [&](const auto& entry) {
            return entry.first == match.captured();
        });
        if (known == values.cend())
            expanded += match.captured();
        else
            expanded += urlEncode ? QString::fromLatin1(QUrl::toPercentEncoding(known->second))
                                  : known->second;
    }
    return expanded + text.mid(done);
}

} // namespace GlobalFunctions
