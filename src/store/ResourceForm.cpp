/*
 * Translates between the state of the resource form and a row of the Resources table, and saves
 * that row. One table, columns(), pairs each settings column with its control and a rule:
 * settingsColumns walks it to build a record from the form, and assignments walks it to turn a
 * stored row into ordered steps that set the controls. Both directions share the value tables, and
 * the row lists behind menuTexts serve the way back. insertResource and updateResource take their
 * record from settingsColumns and reset the check state. The replaceable source of key numbers is
 * shared state and must be set before the insert that is to use it.
 */
#include "store/ResourceForm.h"

#include "core/AppState.h"
#include "core/ConnectionTypes.h"
#include "core/NotificationChannels.h"
#include "core/StoredFlag.h"
#include "platform/Clock.h"
#include "platform/SqlDate.h"
#include "store/Schemas.h"
#include "store/WeekText.h"
#include "texts/Texts.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

using TextOf = QString (*)(const QString&);

// The text is a function called at each lookup, so a table built once holds no wording of its own.
struct ValueText
{
    TextOf text;
    // Compared with the stored text character by character, so it must be spelled as the database
    // has it.
    const char* value;
};

// The pop-ups whose rows stand for values: each row's text in row order, and its stored value.
const QList<ValueText>& periods()
{
    // Milliseconds: 5 minutes is 5 × 60 × 1000 = 300000. An entry's position is also the row that
    // rowOfValue answers and menuTexts lists, so entries must stand in the order of the pop-up's
    // rows.
    static const QList<ValueText> table = {
        {EditorTexts::Say30Seconds, "30000"},   {EditorTexts::Say60Seconds, "60000"},
        {EditorTexts::Say5Minutes, "300000"},   {EditorTexts::Say10Minutes, "600000"},
        {EditorTexts::Say20Minutes, "1200000"}, {EditorTexts::Say30Minutes, "1800000"},
        {EditorTexts::Say60Minutes, "3600000"}, {EditorTexts::Say2Hours, "7200000"},
        {EditorTexts::Say4Hours, "14400000"},   {EditorTexts::Say6Hours, "21600000"},
        {EditorTexts::Say12Hours, "43200000"},  {EditorTexts::Say24Hours, "86400000"},
    };
    return table;
}

const QList<ValueText>& thresholds()
{
    // The stored number is one more than the row: "3" stands in row 2. The value is stored here,
    // not the position.
    static const QList<ValueText> table = {
        {EditorTexts::SayAfter1Try, "1"}, {EditorTexts::SayAfter2Try, "2"},
        {EditorTexts::SayAfter3Try, "3"}, {EditorTexts::SayAfter4Try, "4"},
        {EditorTexts::SayAfter5Try, "5"}, {EditorTexts::SayAfter6Try, "6"},
        {EditorTexts::SayAfter7Try, "7"}, {EditorTexts::SayAfter8Try, "8"},
        {EditorTexts::SayAfter9Try, "9"}, {EditorTexts::SayAfter10Try, "10"},
    };
    return table;
}

// Kept apart from periods() although two values occur in both: "30000" is row 1 here and row 0
// there.
const QList<ValueText>& autoClosePeriods()
{
    static const QList<ValueText> table = {
        {EditorTexts::Say10Seconds, "10000"},
        {EditorTexts::Say30Seconds, "30000"},
        {EditorTexts::Say60Seconds, "60000"},
    };
    return table;
}

// The pop-ups whose chosen position is stored: each row's text, in row order.
QStringList lineEndings()
{
    // The position is what the database holds, "1" for Windows. Moving or inserting a row would
    // change the meaning of resources already saved.
    return {u"Unix (LF)"_s, u"Windows (CR+LF)"_s, u"Macintosh (CR)"_s};
}

QStringList tcpSizes()
{
    return {u"10 KB"_s,  u"50 KB"_s,  u"100 KB"_s,
            u"250 KB"_s, u"512 KB"_s, EditorTexts::SayUnlimited()};
}

QStringList httpSizes()
{
    // The extra first row shifts the others by one: 100 KB is stored as "2" for TCP and as "3" for
    // HTTP. A row added to tcpSizes() appears in both lists.
    return QStringList{EditorTexts::SayHeadersOnly()} + tcpSizes();
}

// The rule by which a column is written and read back. A new one needs a case in both
// settingsColumns and assignments; neither switch has a default to catch it.
enum class How {
    Text,        // a text field's or area's text
    Tick,        // "TRUE" / "FALSE"
    Status,      // "TRUE" / "FALSE"; read back from a pending check-now request too
    Index,       // the chosen row's position
    RowText,     // the chosen row's text itself
    Period,      // by the chosen row's text: table of periods
    Threshold,   // table of thresholds
    AutoClose,   // table of auto-close periods
    RequestType, // "GET" / "POST" from the radio buttons
    // Built from seven boxes and their start and stop pop-ups, so its column names no single
    // control.
    Weekdays,
    // Start and stop joined by a hyphen, or empty while the box is off.
    Maintenance,
    LocalChannels,
    RemoteChannels,
};

// The notification channel a column belongs to: read back only while the channel is chosen.
enum class Channel { Any, PopUp, EMail, Sms, Url };

struct Column
{
    const char* column;
    How how;
    const char* control;
    // Used on the way back only: settingsColumns writes a channel's columns whether or not the
    // channel is chosen.
    Channel channel = Channel::Any;
};

// The settings columns in table order and the control each comes from.
const QList<Column>& columns()
{
    // The order here is the order of the record and of the steps, except that a channel's columns
    // are read right after their box. The control named for HTTPRequestDataType is not looked up:
    // both switches name the two radio buttons themselves.
    static const QList<Column> table = {
        {"Label", How::Text, "TFLabel"},
        {"StatusFlag", How::Status, "CBStatusFlag"},
        {"ConnectionType", How::RowText, "PMConnectionType"},
        {"Port", How::Text, "TFPort"},
        {"Address", How::Text, "TFAddress"},
        {"TCPRequestData", How::Text, "TATCPRequestData"},
        {"TCPLineEndingsType", How::Index, "PMTCPLineEndingsType"},
        {"TCPMaxResponseSize", How::Index, "PMTCPMaxResponseSize"},
        {"TCPSearchResponseData", How::Text, "TFTCPSearchResponseData"},
        {"TCPSearchResponseDataOptionRegEx", How::Tick, "CBTCPSearchResponseDataEnableRegEx"},
        {"HTTPRequestHeaders", How::Text, "TAHTTPRequestHeader"},
        {"HTTPRequestDataType", How::RequestType, "RBGetHTTPRequestData"},
        {"HTTPRequestData", How::Text, "TAHTTPRequestData"},
        {"HTTPAuthenticationUser", How::Text, "TFHTTPAuthenticationUser"},
        {"HTTPAuthenticationPassword", How::Text, "TFHTTPAuthenticationPassword"},
        {"RequiredHTTPStatusCode", How::Text, "TFRequiredHTTPStatusCode"},
        {"HTTPMaxResponseSize", How::Index, "PMHTTPMaxResponseSize"},
        {"HTTPSearchResponseData", How::Text, "TFHTTPSearchResponseData"},
        {"HTTPSearchResponseDataOptionRegEx", How::Tick, "CBHTTPSearchResponseDataEnableRegEx"},
        {"MailAccountUserName", How::Text, "TFMailAccountUserName"},
        {"MailAccountPassword", How::Text, "TFMailAccountPassword"},
        {"TestMailSender", How::Text, "TFTestMailSender"},
        {"TestMailRecipient", How::Text, "TFTestMailRecipient"},
        {"CustomTestMailSubject", How::Text, "TFTestMailSubject"},
        {"CustomTestMailBody", How::Text, "TATestMailBody"},
        {"CheckPeriod", How::Period, "PMTestDelay"},
        {"CheckThresholdValue", How::Threshold, "PMCheckThresholdValue"},
        {"RepeatAlertDuringDowntime", How::Tick, "CBRepeatAlertDuringDowntime"},
        {"ShorterDelayDuringDowntime", How::Tick, "CBShorterDelayDuringDowntime"},
        {"AlertWhenBackAvailable", How::Tick, "CBAlertWhenBackAvailable"},
        {"Timeout", How::Text, "TFTimeout"},
        {"CheckWeekdays", How::Weekdays, ""},
        {"DailyMaintenance", How::Maintenance, "CBDailyMaintenanceTimeFrame"},
        {"LocalNotifications", How::LocalChannels, ""},
        {"LocalNotificationPopUpWindowAutoClosePeriod", How::AutoClose,
         "PMLocalNotificationPopUpWindowAutoClosePeriod", Channel::PopUp},
        {"RemoteNotifications", How::RemoteChannels, ""},
        {"RemoteNotificationEMailRecipients", How::Text, "TFRemoteNotificationEMailRecipients",
         Channel::EMail},
        {"RemoteNotificationEMailSubject", How::Text, "TFRemoteNotificationEMailSubject",
         Channel::EMail},
        {"RemoteNotificationEMailMessage", How::Text, "TARemoteNotificationEMailMessageBody",
         Channel::EMail},
        {"RemoteNotificationSMSRecipients", How::Text, "TFRemoteNotificationSMSRecipients",
         Channel::Sms},
        {"RemoteNotificationSMSMessage", How::Text, "TFRemoteNotificationSMSMessage", Channel::Sms},
        {"RemoteNotificationURLAddress", How::Text, "TFRemoteNotificationURLAddress", Channel::Url},
        {"RemoteNotificationURLPort", How::Text, "TFRemoteNotificationURLPort", Channel::Url},
        {"NotesComments", How::Text, "TANotesComments"},
    };
    return table;
}

// Ties a word of the stored list to its box and to the channel whose columns are read once the box
// is ticked. Any means that the channel has no columns of its own.
struct ChannelBox
{
    const char* word;
    const char* box;
    Channel channel;
};

// The order is that of the words in the stored list, and the first entry is the one written
// without a comma.
const QList<ChannelBox> kLocalChannels = {
    {"sound", "CBLocalNotificationSound", Channel::Any},
    {"voice", "CBLocalNotificationVoice", Channel::Any},
    {"popupwindow", "CBLocalNotificationPopUpWindow", Channel::PopUp}};
const QList<ChannelBox> kRemoteChannels = {{"email", "CBRemoteNotificationEMail", Channel::EMail},
                                           {"sms", "CBRemoteNotificationSMS", Channel::Sms},
                                           {"url", "CBRemoteNotificationURLAddress", Channel::Url}};

QString tickText(bool ticked)
{
    return StoredFlag::of(ticked);
}

// "sound" then ",voice" then ",popupwindow": readers search the words, so a leading comma stays.
QString channelList(const ResourceForm& form, const QList<ChannelBox>& channels)
{
    QString list;
    for (int i = 0; i < channels.size(); ++i) {
        if (!form.ticks.value(QString::fromLatin1(channels[i].box)))
            continue;
        // The comma goes by the channel's place in the table, not by what the list holds so far:
        // voice alone gives ",voice", sound and pop-up window give "sound,popupwindow".
        list += (i == 0 ? QString() : u","_s) + QString::fromLatin1(channels[i].word);
    }
    return list;
}

// The text must match exactly, letter case included. No value means the chosen row is not in the
// table, and settingsColumns then leaves the column out of the record.
std::optional<QString> valueOfText(const QList<ValueText>& table, const QString& text)
{
    for (const ValueText& entry : table)
        if (entry.text(QString()) == text)
            return QString::fromLatin1(entry.value);
    return std::nullopt;
}

// The first row that matches with letter case ignored; -1 when none does, which the caller takes
// as no selection.
int rowOfText(const QStringList& rows, const QString& text)
{
    for (int row = 0; row < rows.size(); ++row)
        if (rows[row].compare(text, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

// An exact comparison of text, not of numbers: "45000" is in no table and gives -1, so the pop-up
// is left as it is.
int rowOfValue(const QList<ValueText>& table, const QString& value)
{
    for (int row = 0; row < table.size(); ++row)
        if (QLatin1StringView(table[row].value) == value)
            return row;
    return -1;
}

// Handed out by reference so that setKeyNumberSource can replace it. An empty function means that
// numbers are drawn at random.
std::function<int()>& keyNumberSource()
{
    static std::function<int()> source;
    return source;
}

int drawKeyNumber()
{
    if (keyNumberSource())
        return keyNumberSource()();
    // The upper bound is excluded, so the number runs from 100000 to 999999 and has six digits
    // every time.
    return QRandomGenerator::global()->bounded(100000, 1000000);
}

} // namespace

namespace ResourceFormMapping {

// Parts of control names ("CBCheckWeekdayMonday", "PMMondayStart") as well as the order of the
// seven day fields: Monday is index 0. They must not be translated or reordered.
const QStringList& dayNames()
{
    static const QStringList names = {u"Monday"_s, u"Tuesday"_s,  u"Wednesday"_s, u"Thursday"_s,
                                      u"Friday"_s, u"Saturday"_s, u"Sunday"_s};
    return names;
}

QString checkWeekdays(const ResourceForm& form)
{
    // A day without a tick keeps its empty field, so each day stays at its own index: Wednesday is
    // 2 whatever else is ticked.
    std::array<QString, 7> fields;
    for (int day = 0; day < 7; ++day) {
        const QString& name = dayNames().at(day);
        if (form.ticks.value(u"CBCheckWeekday"_s + name))
            fields[std::size_t(day)] = form.rowTexts.value(u"PM"_s + name + u"Start"_s) + u"-"_s +
                                       form.rowTexts.value(u"PM"_s + name + u"Stop"_s);
    }
    return WeekText::join(fields);
}

// Builds the record from the form alone, without the stored row. A column with no value is left
// out, so an update keeps what the row already has there; an empty string is a value and
// overwrites it.
Record settingsColumns(const ResourceForm& form)
{
    Record record;
    for (const Column& column : columns()) {
        const QString control = QString::fromLatin1(column.control);
        std::optional<QString> value;
        switch (column.how) {
        case How::Text:
            value = form.texts.value(control);
            break;
        case How::Tick:
        case How::Status:
            value = tickText(form.ticks.value(control));
            break;
        case How::Index:
            // A pop-up that the form does not list is stored as "-1", which selects no row when it
            // is read back.
            value = QString::number(form.rows.value(control, -1));
            break;
        case How::RowText:
            value = form.rowTexts.value(control);
            break;
        case How::Period:
            value = valueOfText(periods(), form.rowTexts.value(control));
            break;
        case How::Threshold:
            value = valueOfText(thresholds(), form.rowTexts.value(control));
            break;
        case How::AutoClose:
            value = valueOfText(autoClosePeriods(), form.rowTexts.value(control));
            break;
        case How::RequestType:
            // The two buttons are one group that starts on GET, so one of them is always on.
            value = form.ticks.value(u"RBPostHTTPRequestData"_s) ? u"POST"_s : u"GET"_s;
            break;
        case How::Weekdays:
            value = checkWeekdays(form);
            break;
        case How::Maintenance:
            // With the box off this is an empty string, not a missing value, so that saving clears
            // a time frame stored before.
            value = form.ticks.value(control)
                        ? form.rowTexts.value(u"PMDailyMaintenanceStart"_s) + u"-"_s +
                              form.rowTexts.value(u"PMDailyMaintenanceStop"_s)
                        : QString();
            break;
        case How::LocalChannels:
            value = channelList(form, kLocalChannels);
            break;
        case How::RemoteChannels:
            value = channelList(form, kRemoteChannels);
            break;
        }
        if (value)
            record.append({QString::fromLatin1(column.column), *value});
    }
    return record;
}

// Spreads the stored week over the boxes and pop-ups of the seven days. When the text does not
// split into day fields there are no steps at all, and the form's days stay as they are.
QList<FormAssignment> weekdayAssignments(const QString& checkWeekdays)
{
    QList<FormAssignment> steps;
    const std::optional<std::array<QString, 7>> fields = WeekText::dayFields(checkWeekdays);
    if (!fields)
        return steps;
    for (int day = 0; day < 7; ++day) {
        const QString& name = dayNames().at(day);
        const QString& field = (*fields)[std::size_t(day)];
        steps.append(
            {FormAssignment::Kind::Tick, u"CBCheckWeekday"_s + name, {}, !field.isEmpty()});
        // A field that is filled but is no range still ticks its day; only the two pop-ups keep
        // their rows.
        if (const std::optional<WeekText::TimeRange> range = WeekText::range(field)) {
            steps.append(
                {FormAssignment::Kind::RowText, u"PM"_s + name + u"Start"_s, range->start});
            steps.append({FormAssignment::Kind::RowText, u"PM"_s + name + u"Stop"_s, range->stop});
        }
    }
    return steps;
}

// Steps that bring the form to the stored row, to be carried out in order. A value the form cannot
// show yields no step for its control rather than a guess, so the control keeps its state. The
// week stays one step with its stored text, the form that weekdayAssignments takes.
QList<FormAssignment> assignments(const RecordSet& rows, int row)
{
    using Kind = FormAssignment::Kind;
    QList<FormAssignment> steps;
    const auto field = [&](const char* column) {
        return rows.field(row, QString::fromLatin1(column));
    };
    const auto tick = [&](const QString& control, bool ticked) {
        steps.append({Kind::Tick, control, {}, ticked});
    };
    // Callers pass -1 for "not found"; no step is made then.
    const auto select = [&](const QString& control, int chosen) {
        if (chosen >= 0)
            steps.append({Kind::Row, control, {}, false, chosen});
    };
    // The steps of one column; the columns of a channel come with the channel's box.
    std::function<void(const Column&)> read = [&](const Column& column) {
        const QString control = QString::fromLatin1(column.control);
        const QString value = field(column.column);
        switch (column.how) {
        case How::Text:
            steps.append({Kind::Text, control, value});
            break;
        case How::Tick:
            // Only the stored words change a box; anything else leaves it.
            if (value == StoredFlag::True || value == StoredFlag::False)
                tick(control, value == StoredFlag::True);
            break;
        case How::Status:
            // The two words with a pending request tell on from off as well; without them such a
            // resource would leave the box untouched.
            if (value == StoredFlag::True || value == StoredFlag::TrueCheckNow)
                tick(control, true);
            else if (value == StoredFlag::False || value == StoredFlag::FalseCheckNow)
                tick(control, false);
            break;
        case How::Index: {
            bool ok = false;
            const int chosen = value.toInt(&ok);
            // toInt answers 0 for text that is no number, which would select the first row, hence
            // `ok`. Positions past the end are dropped too: "6" is beyond the six TCP sizes but is
            // the last of the seven HTTP sizes. Negative ones are dropped by `select`.
            select(control, ok && chosen < menuTexts(control).size() ? chosen : -1);
            break;
        }
        case How::RowText:
            // Stored names are read with letter case ignored: "smtps (tls 1.2)" is that type.
            select(control, rowOfText(menuTexts(control), value));
            break;
        case How::Period:
            select(control, rowOfValue(periods(), value));
            break;
        case How::Threshold:
            select(control, rowOfValue(thresholds(), value));
            break;
        case How::AutoClose:
            select(control, rowOfValue(autoClosePeriods(), value));
            break;
        case How::RequestType:
            // The check reads "post" as POST; the form must too, or Save turns it into GET.
            if (value.compare(u"GET", Qt::CaseInsensitive) == 0)
                tick(u"RBGetHTTPRequestData"_s, true);
            else if (value.compare(u"POST", Qt::CaseInsensitive) == 0)
                tick(u"RBPostHTTPRequestData"_s, true);
            break;
        case How::Weekdays:
            steps.append({Kind::Weekdays, {}, value});
            break;
        case How::Maintenance:
            // Any stored text ticks the box, even one that is no range; the pop-ups are then left
            // alone.
            tick(control, !value.isEmpty());
            if (const std::optional<WeekText::TimeRange> range = WeekText::range(value)) {
                steps.append({Kind::RowText, u"PMDailyMaintenanceStart"_s, range->start});
                steps.append({Kind::RowText, u"PMDailyMaintenanceStop"_s, range->stop});
            }
            break;
        case How::LocalChannels:
        case How::RemoteChannels:
            for (const ChannelBox& channel :
                 column.how == How::LocalChannels ? kLocalChannels : kRemoteChannels) {
                const bool chosen =
                    NotificationChannels::names(value, QLatin1StringView(channel.word));
                // A step is made for a channel that is not chosen too, so that its box is cleared.
                // Its columns are skipped, and their fields keep what the form shows.
                tick(QString::fromLatin1(channel.box), chosen);
                if (!chosen || channel.channel == Channel::Any)
                    continue;
                // The function calls itself here, one level deep: no column that belongs to a
                // channel is itself a list of channels. With "email" chosen, the box's tick is
                // followed by recipients, subject and message.
                for (const Column& own : columns())
                    if (own.channel == channel.channel)
                        read(own);
            }
            break;
        }
    };
    // Columns of a channel are passed over here; they are read from their box above, or not at
    // all.
    for (const Column& column : columns())
        if (column.channel == Channel::Any)
            read(column);
    return steps;
}

// The rows of a pop-up by its control's name, in the order that positions refer to. A name not
// known here gives an empty list, in which no stored text or position finds a row.
QStringList menuTexts(const QString& control)
{
    const QList<ValueText>* table = nullptr;
    if (control == u"PMTestDelay")
        table = &periods();
    else if (control == u"PMCheckThresholdValue")
        table = &thresholds();
    else if (control == u"PMLocalNotificationPopUpWindowAutoClosePeriod")
        table = &autoClosePeriods();
    else if (control == u"PMConnectionType")
        return ConnectionTypes::all();
    else if (control == u"PMTCPLineEndingsType")
        return lineEndings();
    else if (control == u"PMTCPMaxResponseSize")
        return tcpSizes();
    else if (control == u"PMHTTPMaxResponseSize")
        return httpSizes();
    QStringList texts;
    if (table)
        for (const ValueText& entry : *table)
            texts += entry.text(QString());
    return texts;
}

} // namespace ResourceFormMapping

namespace ResourceStore {

namespace {

namespace R = Schemas::Resources;

// The state of a row that was never checked, written by every save.
Record neverCheckedColumns()
{
    // Used by updateResource; insertResource appends the same three columns itself, so a change to
    // the reset state belongs in both.
    return {{R::CheckRunningFlag, StoredFlag::False},
            {R::ConsecutiveFailedChecks, QString()},
            {R::LastCheckDate, QString::fromLatin1(SqlDate::NeverChecked)}};
}

// SQLite's primary result code for a violated constraint, such as a key that exists already.
constexpr int kSqliteConstraint = 19;

} // namespace

// An empty function brings back the random draw.
void setKeyNumberSource(std::function<int()> source)
{
    keyNumberSource() = std::move(source);
}

// No value means that the read failed, an empty set that no row has this key; both save functions
// tell the two apart.
std::optional<RecordSet> selectResource(const QString& idTag)
{
    return AppState::current().DBResources.select(u"SELECT * FROM Resources WHERE IDTag = ?"_s,
                                                  {idTag});
}

// Adds a new row under a key made of the present time and a drawn number, and answers with that
// key. Only a key already taken leads to another attempt; any other failure ends the insert with
// the engine's words.
SaveOutcome insertResource(const ResourceForm& form)
{
    Database& db = AppState::current().DBResources;
    // Read once, so the key and both dates carry the same time, and a further attempt changes only
    // the number.
    const QString now = SqlDate::dateTime(Clock::now());
    const Record settings = ResourceFormMapping::settingsColumns(form);
    // A key drawn twice in the same second is taken already: draw again rather than fail.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString idTag = now + u"..."_s + QString::number(drawKeyNumber());
        Record record{{R::IDTag, idTag}};
        for (const auto& column : settings) {
            record.append(column);
            if (column.first == R::StatusFlag)
                record.append({R::CheckRunningFlag, StoredFlag::False});
        }
        record.append({R::ConsecutiveFailedChecks, QString()});
        record.append({R::LastCheckDate, QString::fromLatin1(SqlDate::NeverChecked)});
        record.append({u"AdditionDate"_s, now});
        record.append({u"UpdateDate"_s, now});
        if (db.insertRecord(R::Table, record))
            return {SaveResult::Saved, idTag, {}};
        // Kept before selectResource uses the same connection, whose own outcome may replace these
        // words.
        const QString error = db.errorString();
        // Extended result codes carry the primary code in their low byte: 1555, a primary key
        // violation, is 6 × 256 + 19, and the mask leaves 19.
        if ((db.errorCode() & 0xff) != kSqliteConstraint)
            return {SaveResult::Refused, {}, error};
        // Another constraint may have refused the row, and a new number would not help there. Only
        // a key that is really found in the table is worth another draw.
        const std::optional<RecordSet> taken = selectResource(idTag);
        if (!taken || taken->isEmpty())
            return {SaveResult::Refused, {}, error};
    }
    // Reached when all twenty numbers drawn were taken, which a source that repeats one number
    // brings about.
    return {SaveResult::Refused, {}, u"no free key"_s};
}

// Reads the whole row, sets the form's columns in it and stores it again, so columns the form does
// not supply keep their values. A row deleted meanwhile is reported as Vanished and is not created
// anew.
SaveOutcome updateResource(const QString& idTag, const ResourceForm& form)
{
    Database& db = AppState::current().DBResources;
    const QString now = SqlDate::dateTime(Clock::now());
    std::optional<RecordSet> rows = selectResource(idTag);
    if (!rows)
        return {SaveResult::Refused, idTag, db.errorString()};
    if (rows->isEmpty())
        return {SaveResult::Vanished, idTag, {}};
    for (const auto& [column, value] : ResourceFormMapping::settingsColumns(form))
        rows->setField(0, column, value);
    // Failures counted under the old settings say nothing about the new ones, so the resource
    // starts again as never checked.
    for (const auto& [column, value] : neverCheckedColumns())
        rows->setField(0, column, value);
    rows->setField(0, u"UpdateDate"_s, now);
    if (!db.storeRow(R::Table, R::IDTag, *rows, 0))
        return {SaveResult::Refused, idTag, db.errorString()};
    // A result that waits for room on the disk does not undo the save, once it is committed.
    AppState& app = AppState::current();
    // The changed fields and the key are copied into the callback now, because `rows` is gone when
    // this function returns and the commit may come later. `app` is held by reference and must
    // outlive the callback.
    db.afterCommit([&app, idTag, written = rows->changedFields(0)] {
        app.Unwritten.overwritten(idTag, written);
    });
    return {SaveResult::Saved, idTag, {}};
}

} // namespace ResourceStore
