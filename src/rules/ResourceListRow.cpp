#include "rules/ResourceListRow.h"

#include "core/ConnectionTypes.h"
#include "core/StoredFlag.h"
#include "platform/SqlDate.h"
#include "rules/Palette.h"
#include "texts/Texts.h"

#include <QHash>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

const QString kPing = u"Ping (ICMP 8)"_s;

// Columns of the selection, in the order of selectStatement().
enum Column {
    IDTag,
    Label,
    Address,
    Port,
    ConnectionType,
    StatusFlag,
    CheckRunningFlag,
    CheckPeriod,
    CheckThresholdValue,
    ConsecutiveFailedChecks,
    LastCheckResult,
    LastCheckDate,
    RowId,
};
static_assert(IDTag == ResourceListRows::kIDTagColumn && RowId == ResourceListRows::kRowIdColumn);

} // namespace

// The texts of one refresh, looked up once rather than for every row.
struct ResourceListRows::RowBuilder::Words
{
    QString ok = u"\u2714 "_s;
    QString failed = u"\u2718 "_s;
    QString paused = failed + SayProject::Paused();
    QString unknown = ok + SayProject::Unknown();
    QString online = ok + SayProject::Online();
    QString offline = failed + SayProject::Offline();
    QString warning = failed + SayProject::WarningThresholdNotReached() + u": "_s;
    QString periodLabel = SayProject::CheckPeriod() + u": "_s;
    QString periodUnit = QLatin1Char(' ') + SayProject::MinuteAbbreviation() + u" | "_s +
                         SayProject::Threshold() + u": "_s;
    QString running = SayProject::CheckRunning();
    QString success = u": "_s + Say1::OK();
    QString failure = u": "_s + SayProject::ErrorCapitalLetters();
    QLocale locale;
    QString timeFormat = ResourceListRows::timeFormat(locale);
    // The status words with their colours, in the order they are looked for.
    std::array<std::pair<QString, QColor>, 5> colours = ResourceListRows::statusColours();
    // What a read has worked out already: a list of many rows holds few check periods, and the
    // rows checked in the same second share their date text. Formatting dates by the locale
    // was half the cost of reading every row.
    mutable QHash<QString, QString> minutes;
    mutable QHash<QString, QString> checkDates;
};

namespace {

using Words = ResourceListRows::RowBuilder::Words;

// Empty or non-numeric text counts as 0.
int number(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString statusText(const QStringList& row, const Words& words)
{
    const QString& status = row.at(StatusFlag);
    const QString& failures = row.at(ConsecutiveFailedChecks);
    if (status == StoredFlag::False)
        return words.paused;
    if (failures.isEmpty())
        return words.unknown;
    if (failures == u"0"_s)
        return status.startsWith(StoredFlag::False) ? words.unknown : words.online;
    const int count = number(failures);
    const int threshold = number(row.at(CheckThresholdValue));
    if (count >= 1 && count < threshold)
        return words.warning + QString::number(count) + QLatin1Char('/') +
               QString::number(threshold);
    return words.offline;
}

QString resourceText(const QStringList& row)
{
    const QString& status = row.at(StatusFlag);
    QString symbol;
    if (status == StoredFlag::True)
        symbol = u"\u25CF "_s;
    else if (status == StoredFlag::TrueCheckNow)
        symbol = u"\u25CF\u25CF "_s;
    else if (status == StoredFlag::False)
        symbol = u"\u25CB "_s;
    else if (status == StoredFlag::FalseCheckNow)
        symbol = u"\u25CB\u25CF "_s;
    else
        return QString();
    return symbol + row.at(Label) + u" ["_s + row.at(Address) + QLatin1Char(']');
}

QString connectionText(const QStringList& row, const Words& words)
{
    auto minutes = words.minutes.constFind(row.at(CheckPeriod));
    if (minutes == words.minutes.cend())
        minutes = words.minutes.insert(row.at(CheckPeriod),
                                       ResourceListRows::minutes(row.at(CheckPeriod)));
    const QString tail =
        words.periodLabel + *minutes + words.periodUnit + row.at(CheckThresholdValue);
    // A known type shows as the editor names it, whatever its letter case in the row.
    const QString& stored = row.at(ConnectionType);
    const QString known = ConnectionTypes::canonical(stored);
    const QString& type = known.isEmpty() ? stored : known;
    if (type == kPing)
        return kPing + u" | "_s + tail;
    return type + u" ("_s + row.at(Port) + u") | "_s + tail;
}

// The stored date as the list shows it; empty for a check never made.
QString checkDateText(const QString& stored, const Words& words)
{
    const auto date = SqlDate::parseDateTime(stored);
    // Unreadable dates are never written by the store; they show like a check never made.
    if (!date || date->date().year() == 1977)
        return QString();
    return words.locale.toString(date->date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           words.locale.toString(date->time(), words.timeFormat);
}

QString lastCheckText(const QStringList& row, const Words& words)
{
    if (row.at(CheckRunningFlag) == StoredFlag::True)
        return words.running;
    const QString& result = row.at(LastCheckResult);
    if (result != StoredFlag::True && result != StoredFlag::False)
        return u"-"_s;
    auto date = words.checkDates.constFind(row.at(LastCheckDate));
    if (date == words.checkDates.cend())
        date = words.checkDates.insert(row.at(LastCheckDate),
                                       checkDateText(row.at(LastCheckDate), words));
    if (date->isEmpty())
        return u"-"_s;
    return *date + (result == StoredFlag::True ? words.success : words.failure);
}

QColor colourOf(const QString& statusText, const std::array<std::pair<QString, QColor>, 5>& colours)
{
    for (const auto& [word, colour] : colours) {
        if (statusText.contains(word, Qt::CaseInsensitive))
            return colour;
    }
    return QColor();
}

} // namespace

namespace ResourceListRows {

QString columns()
{
    return u"IDTag,Label,Address,Port,ConnectionType,StatusFlag,CheckRunningFlag,CheckPeriod,"
           "CheckThresholdValue,ConsecutiveFailedChecks,LastCheckResult,LastCheckDate,rowid"_s;
}

QString selectStatement()
{
    return u"SELECT "_s + columns() + u" FROM Resources ORDER BY rowid"_s;
}

RowBuilder::RowBuilder() : m_words(std::make_unique<const Words>())
{
}

RowBuilder::~RowBuilder() = default;

ResourceListRow RowBuilder::operator()(const QStringList& record) const
{
    ResourceListRow row;
    row.idTag = record.at(IDTag);
    row.texts = {statusText(record, *m_words), resourceText(record),
                 connectionText(record, *m_words), lastCheckText(record, *m_words)};
    row.statusColour = colourOf(row.texts[0], m_words->colours);
    row.name = record.at(Label).isEmpty() ? record.at(Address) : record.at(Label);
    return row;
}

QString spokenCell(const ResourceListRow& row, int column)
{
    QString spoken = row.name + u", "_s + row.texts[0];
    if (column > 0 && !row.texts.at(column).isEmpty())
        spoken += u", "_s + row.texts.at(column);
    return spoken;
}

std::array<std::pair<QString, QColor>, 5> statusColours()
{
    return {{
        {SayProject::Online(), Palette::blue},
        {SayProject::Offline(), Palette::red},
        {SayProject::WarningThresholdNotReached(), Palette::signRed},
        {SayProject::Unknown(), Palette::dimText},
        {SayProject::Paused(), Palette::dimText},
    }};
}

QColor statusColour(const QString& statusText)
{
    return colourOf(statusText, statusColours());
}

QString minutes(const QString& periodMs)
{
    const double value = number(periodMs) / 1000.0 / 60.0;
    QString text = QString::number(value, 'f', 10);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString timeFormat(const QLocale& locale)
{
    // The long time format names the zone; the list shows the time only.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

} // namespace ResourceListRows
