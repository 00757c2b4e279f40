/*
 * Fills message templates with facts about a resource. One table describes the placeholders: their
 * group for the editor, their name and the column that supplies them. For an expansion, the values
 * are first worked out for the whole table, then the template is cut into pieces of plain text,
 * values and gaps, and finally the pieces are joined while surplus blanks next to gaps are
 * dropped. The clock is read once per expansion, so date, time and today's statistics belong to
 * the same moment.
 */
#include "notify/Templates.h"

#include "core/AppState.h"
#include "core/StoredFlag.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/SqlDate.h"
#include "store/Schemas.h"
#include "store/StatisticsRecords.h"
#include "texts/Texts.h"

#include <QHash>
#include <QLocale>
#include <QUrl>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Each placeholder's name, its group, and the column it renders; an empty column marks the
// date and time fields, which come from the clock.
struct Placeholder
{
    int group;
    const char* name;
    const char* column;
};

// The order within a group is the order PlaceholderGroup returns. The names are part of stored
// templates, so renaming one leaves its old placeholder unexpanded in them. A new row needs the
// array size raised as well, and a special rendering needs a branch in valueTable.
constexpr std::array<Placeholder, 43> kPlaceholders = {{
    {1, "ResourceLabel", "Label"},
    {1, "ConnectionType", "ConnectionType"},
    {1, "Port", "Port"},
    {1, "Address", "Address"},
    {2, "TCPRequestData", "TCPRequestData"},
    {2, "TCPLineEndingsType", "TCPLineEndingsType"},
    {2, "TCPMaxResponseSize", "TCPMaxResponseSize"},
    {2, "TCPSearchResponseData", "TCPSearchResponseData"},
    {2, "TCPSearchResponseDataOptionRegEx", "TCPSearchResponseDataOptionRegEx"},
    {3, "HTTPRequestHeaders", "HTTPRequestHeaders"},
    {3, "HTTPRequestDataType", "HTTPRequestDataType"},
    {3, "HTTPRequestData", "HTTPRequestData"},
    {3, "HTTPAuthenticationUser", "HTTPAuthenticationUser"},
    {3, "HTTPAuthenticationPassword", "HTTPAuthenticationPassword"},
    {3, "RequiredHTTPStatusCode", "RequiredHTTPStatusCode"},
    {3, "HTTPSearchResponseData", "HTTPSearchResponseData"},
    {3, "HTTPSearchResponseDataOptionRegEx", "HTTPSearchResponseDataOptionRegEx"},
    {3, "HTTPMaxResponseSize", "HTTPMaxResponseSize"},
    {4, "MailAccountUserName", "MailAccountUserName"},
    {4, "MailAccountPassword", "MailAccountPassword"},
    {4, "TestMailSender", "TestMailSender"},
    {4, "TestMailRecipient", "TestMailRecipient"},
    {4, "CustomTestMailSubject", "CustomTestMailSubject"},
    {4, "CustomTestMailBody", "CustomTestMailBody"},
    {5, "CheckPeriod", "CheckPeriod"},
    {5, "CheckThresholdValue", "CheckThresholdValue"},
    {5, "Timeout", "Timeout"},
    {5, "NotesComments", "NotesComments"},
    {6, "LastCheckResult", "LastCheckResult"},
    {6, "LastCheckErrorMessage", "LastCheckErrorMessage"},
    {6, "LastCheckDuration", "LastCheckDuration"},
    {6, "LastCheckDate", "LastCheckDate"},
    {7, "ConsecutiveFailedChecks", "ConsecutiveFailedChecks"},
    {7, "TodayChecksTotal", "ChecksTotal"},
    {7, "TodayChecksSuccesses", "ChecksSuccesses"},
    {7, "TodayChecksErrors", "ChecksErrors"},
    {7, "TodayChecksFatalErrors", "ChecksFatalErrors"},
    {8, "LocalShortDate", ""},
    {8, "LocalLongDate", ""},
    {8, "LocalShortTime", ""},
    {8, "LocalLongTime", ""},
    {8, "SQLDate", ""},
    {8, "SQLDateTime", ""},
}};

QString placeholderText(const Placeholder& placeholder)
{
    // Used both for the keys of the value table and for the editor's list, so what the editor
    // offers is exactly what the expansion finds.
    return u"<."_s + QLatin1String(placeholder.name) + QLatin1Char('>');
}

// A stored choice index rendered by its list; no value for an index outside it.
std::optional<QString> byIndex(const QString& stored, const QStringList& choices)
{
    // Text that is not a number, an empty field included, is told apart from a stored "0", which
    // is a valid index.
    bool isNumber = false;
    const int index = stored.toInt(&isNumber);
    if (!isNumber || index < 0 || index >= choices.size())
        return std::nullopt;
    return choices.at(index);
}

QStringList sizeChoices()
{
    // Shared by two settings that number it differently. For TCP, index 0 is 10 KB and 5 is
    // unlimited; for HTTP, headers only comes first, so 1 is 10 KB and 6 is unlimited.
    return {u"10 KB (10240 Bytes)"_s, u"50 KB (51200 Bytes)"_s, u"100 KB (102400 Bytes)"_s,
            u"250 KB (256000 Bytes)"_s, u"512 KB (524288 Bytes)"_s};
}

QString yesNo(const QString& stored)
{
    return stored == StoredFlag::True ? Say1::Yes() : Say1::No();
}

// Today's counters of the resource; an empty set when there is no row (or no workspace).
RecordSet todayStatistics(const QString& idTag, const QDate& today)
{
    if (!AppState::exists())
        return {};
    return StatisticsRecords::counters(idTag, SqlDate::date(today));
}

// The value table: placeholder text to value, without an entry for a placeholder that has
// no value.
QHash<QString, QString> valueTable(const RecordSet& resource, int row, const QDateTime& now)
{
    const auto field = [&](const char* column) {
        return resource.field(row, QString::fromLatin1(column));
    };
    // Uses the date of the moment passed in rather than asking the clock again, so an expansion
    // around midnight cannot mix two days.
    const RecordSet stats = todayStatistics(field("IDTag"), now.date());
    const QLocale locale = QLocale::system();

    QHash<QString, QString> values;
    for (const Placeholder& placeholder : kPlaceholders) {
        const QString name = QLatin1String(placeholder.name);
        const QString stored = field(placeholder.column);
        // The stored text is the default; the branches below replace it where a column holds an
        // index or a flag, or where the value comes from the statistics or the clock.
        std::optional<QString> value = stored;
        // The name test is needed because ConsecutiveFailedChecks is also in group 7 but is read
        // from the resource itself. Without a statistics row the value is an empty string, not a
        // missing one, so the placeholder disappears from the message.
        if (placeholder.group == 7 && name.startsWith(QLatin1String("Today")))
            value = stats.isEmpty() ? QString()
                                    : stats.field(0, QString::fromLatin1(placeholder.column));
        else if (name == QLatin1String("TCPLineEndingsType"))
            value = byIndex(stored, {u"Unix (LF)"_s, u"Windows (CR+LF)"_s, u"Macintosh (CR)"_s});
        else if (name == QLatin1String("TCPMaxResponseSize"))
            value = byIndex(stored, sizeChoices() << SayProject::Unlimited());
        else if (name == QLatin1String("HTTPMaxResponseSize"))
            value = byIndex(stored, QStringList{SayProject::HeadersOnly()} + sizeChoices()
                                        << SayProject::Unlimited());
        else if (name.endsWith(QLatin1String("OptionRegEx")))
            value = yesNo(stored);
        else if (name == QLatin1String("LastCheckResult"))
            value = stored == StoredFlag::True ? Say1::OK() : SayProject::ErrorCapitalLetters();
        else if (name == QLatin1String("LocalShortDate"))
            value = locale.toString(now.date(), QLocale::ShortFormat);
        else if (name == QLatin1String("LocalLongDate"))
            value = locale.toString(now.date(), QLocale::LongFormat);
        else if (name == QLatin1String("LocalShortTime"))
            value = locale.toString(now.time(), QLocale::ShortFormat);
        else if (name == QLatin1String("LocalLongTime"))
            value = locale.toString(now.time(), QLocale::LongFormat);
        else if (name == QLatin1String("SQLDate"))
            value = SqlDate::date(now.date());
        else if (name == QLatin1String("SQLDateTime"))
            value = SqlDate::dateTime(now);
        // A missing value gets no entry, which makes the placeholder look unknown to
        // ExpandTemplate and so stay as typed. An index of 9 for the line endings ends up here.
        if (value)
            values.insert(placeholderText(placeholder), *value);
    }
    return values;
}

// A piece of the expanded text: template text or an inserted value, or the spot where a
// placeholder with an empty value stood.
struct Piece
{
    QString text;
    bool removed = false;
};

// Joins the pieces, dropping each removed placeholder and, when it stood between two
// blanks, the blank after it. A blank that closed such a pair cannot open the next one.
QString joinPieces(QList<Piece>& pieces)
{
    QString out;
    // True while the blank at the end of the output has already served as the left half of a pair;
    // the next non-empty text clears it.
    bool lastBlankUsed = false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        Piece& piece = pieces[i];
        if (!piece.removed) {
            if (!piece.text.isEmpty()) {
                out += piece.text;
                lastBlankUsed = false;
            }
            continue;
        }
        // In "a <.X> <.Y> b" with both values empty, the first gap takes the blank between them.
        // The second then finds the blank after "a" already used and leaves its own, so the result
        // is "a", two blanks and "b".
        const bool blankBefore = out.endsWith(QLatin1Char(' ')) && !lastBlankUsed;
        qsizetype next = i + 1;
        // Empty text pieces arise between adjacent placeholders and must not hide the real
        // neighbour. The search stops at another gap, which then handles the blank itself: "a
        // <.X><.Y> b" becomes "a b".
        while (next < pieces.size() && !pieces.at(next).removed && pieces.at(next).text.isEmpty())
            ++next;
        const bool blankAfter = next < pieces.size() && !pieces.at(next).removed &&
                                pieces.at(next).text.startsWith(QLatin1Char(' '));
        if (blankBefore && blankAfter) {
            // Changes the piece in place, before the loop reaches it, so it is appended without
            // its first blank. This is why the list is taken by non-const reference.
            pieces[next].text.remove(0, 1);
            lastBlankUsed = true;
        }
    }
    return out;
}

} // namespace

namespace GlobalFunctions {

QString ExpandTemplate(const QString& text, const RecordSet& resource, int row, bool urlEncode)
{
    // No placeholder, nothing to look up.
    if (!text.contains(QLatin1String("<.")))
        return text;
    // Taken once and passed on, so all the date and time placeholders of a message agree.
    const QDateTime now = Clock::now();
    const QHash<QString, QString> values = valueTable(resource, row, now);

    QList<Piece> pieces;
    qsizetype done = 0;
    qsizetype at = text.indexOf(QLatin1String("<."));
    while (at >= 0) {
        // Without a closing ">" nothing further can match; the rest of the template, from the end
        // of the last placeholder on, is added after the loop.
        const qsizetype end = text.indexOf(QLatin1Char('>'), at + 2);
        if (end < 0)
            break;
        // The shape "<.Name>" only counts when Name is one of ours, letter case included.
        const QString candidate = text.mid(at, end - at + 1);
        const auto value = values.constFind(candidate);
        if (value == values.cend()) {
            // Moves on by one character only, not past the ">", because a real placeholder may lie
            // inside the rejected text: "<.note <.Port>" is first tried as a whole, then "<.Port>"
            // is found. The start of the pending text stays put, so the rejected characters are
            // kept.
            at = text.indexOf(QLatin1String("<."), at + 1);
            continue;
        }
        // Added even when empty, as happens at the start of the template or between two adjacent
        // placeholders; joinPieces copes with that.
        pieces.append({text.mid(done, at - done)});
        if (value->isEmpty())
            pieces.append({QString(), true});
        else
            pieces.append(
                {urlEncode ? QString::fromLatin1(QUrl::toPercentEncoding(*value)) : *value});
        // The scan resumes behind the placeholder in the template, never in the inserted value.
        done = end + 1;
        at = text.indexOf(QLatin1String("<."), done);
    }
    // The text behind the last placeholder, or the whole template if none was recognised.
    pieces.append({text.mid(done)});
    return joinPieces(pieces);
}

QStringList PlaceholderGroup(int group)
{
    // A group number that no row carries simply matches nothing and gives an empty list.
    QStringList list;
    for (const Placeholder& placeholder : kPlaceholders) {
        if (placeholder.group == group)
            list.append(placeholderText(placeholder));
    }
    return list;
}

} // namespace GlobalFunctions
