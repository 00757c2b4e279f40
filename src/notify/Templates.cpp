#include "notify/Templates.h"

#include "core/AppState.h"
#include "texts/Texts.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/SqlDate.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

using Values = QList<QPair<QString, QString>>;

Values resourceValues(const RecordSet& resource, int row)
{
    const auto field = [&](const char* column) {
        return resource.field(row, QString::fromLatin1(column));
    };
    const bool okay = field("LastCheckResult") == QLatin1String("TRUE");
    return {
        {QStringLiteral("<.ResourceLabel>"), field("Label")},
        {QStringLiteral("<.Address>"), field("Address")},
        {QStringLiteral("<.LastCheckResult>"),
         okay ? Say1::OK() : SayProject::ErrorCapitalLetters()},
        {QStringLiteral("<.LastCheckErrorMessage>"), field("LastCheckErrorMessage")},
        {QStringLiteral("<.LastCheckDuration>"), field("LastCheckDuration")},
        {QStringLiteral("<.LastCheckDate>"), field("LastCheckDate")},
        {QStringLiteral("<.ConsecutiveFailedChecks>"), field("ConsecutiveFailedChecks")},
    };
}

Values todayValues(const QString& idTag, const QDate& today)
{
    const QString day = SqlDate::date(today);
    QStringList counters = {QString(), QString(), QString(), QString()};
    if (AppState::exists()) {
        const auto stats = AppState::current().DBResourcesStats.select(
            QStringLiteral("SELECT ChecksTotal,ChecksSuccesses,ChecksErrors,ChecksFatalErrors "
                           "FROM Statistics WHERE RecordID = ?"),
            {day + QLatin1Char('|') + idTag});
        if (stats && !stats->isEmpty())
            counters = stats->row(0);
    }
    return {
        {QStringLiteral("<.TodayChecksTotal>"), counters.at(0)},
        {QStringLiteral("<.TodayChecksSuccesses>"), counters.at(1)},
        {QStringLiteral("<.TodayChecksErrors>"), counters.at(2)},
        {QStringLiteral("<.TodayChecksFatalErrors>"), counters.at(3)},
    };
}

} // namespace

namespace GlobalFunctions {

QString ExpandTemplate(const QString& text, const RecordSet& resource, int row, bool urlEncode)
{
    const QDateTime now = Clock::now();
    Values values = resourceValues(resource, row);
    values.append(todayValues(resource.field(row, QStringLiteral("IDTag")), now.date()));
    values.append({QStringLiteral("<.SQLDate>"), SqlDate::date(now.date())});
    values.append({QStringLiteral("<.SQLDateTime>"), SqlDate::dateTime(now)});

    // One scan over the template, so a value that looks like a placeholder stays as it is.
    static const QRegularExpression placeholder(QStringLiteral("<\\.[A-Za-z]+>"));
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
