/*
 * Checks how a resource passes between the editor's form and the columns of the Resources table.
 * The WeekText tests cover the text format of the weekly hours. The mapping tests turn a form into
 * columns, or stored columns into a list of form steps, and compare the texts. The insert and
 * update tests save a form through ResourceStore and read the row back. Init gives each case a new
 * store and a fixed clock, and cleanup has to undo the global clock and key number source.
 */
#include "platform/Clock.h"
#include "store/ResourceForm.h"
#include "store/WeekText.h"
#include "support/StoreFixture.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The form of a freshly opened editor: what the controls hold before anyone types.
ResourceForm untouchedForm()
{
    // Boxes left out here, such as CBLocalNotificationVoice, count as unticked: the column
    // expected for this form is "sound" alone. Tests insert on top of this form, and a second
    // insert for the same control replaces the value given here.
    ResourceForm form;
    // These texts are present but empty, and their columns are still written: Label and Port are
    // expected as empty strings, not as absent columns.
    for (const QString& field : {u"TFLabel"_s,
                                 u"TFPort"_s,
                                 u"TFAddress"_s,
                                 u"TATCPRequestData"_s,
                                 u"TFTCPSearchResponseData"_s,
                                 u"TAHTTPRequestHeader"_s,
                                 u"TAHTTPRequestData"_s,
                                 u"TFHTTPAuthenticationUser"_s,
                                 u"TFHTTPAuthenticationPassword"_s,
                                 u"TFRequiredHTTPStatusCode"_s,
                                 u"TFHTTPSearchResponseData"_s,
                                 u"TFMailAccountUserName"_s,
                                 u"TFMailAccountPassword"_s,
                                 u"TFTestMailSender"_s,
                                 u"TFTestMailRecipient"_s,
                                 u"TFTestMailSubject"_s,
                                 u"TATestMailBody"_s,
                                 u"TFRemoteNotificationEMailRecipients"_s,
                                 u"TFRemoteNotificationEMailSubject"_s,
                                 u"TARemoteNotificationEMailMessageBody"_s,
                                 u"TFRemoteNotificationSMSRecipients"_s,
                                 u"TFRemoteNotificationSMSMessage"_s,
                                 u"TANotesComments"_s})
        form.texts.insert(field, QString());
    // The timeout, URL and port start with content, and the untouched form stores it as it stands,
    // even the bare scheme with no host.
    form.texts.insert(u"TFTimeout"_s, u"1000"_s);
    form.texts.insert(u"TFRemoteNotificationURLAddress"_s, u"http://"_s);
    form.texts.insert(u"TFRemoteNotificationURLPort"_s, u"80"_s);
    // The swap cases of changedFormColumns clear CBLocalNotificationSound and RBGetHTTPRequestData
    // again. Left ticked, they would put a second channel in the list or leave both request
    // buttons chosen.
    for (const QString& box :
         {u"CBStatusFlag"_s, u"CBTCPSearchResponseDataEnableRegEx"_s,
          u"CBHTTPSearchResponseDataEnableRegEx"_s, u"CBRepeatAlertDuringDowntime"_s,
          u"CBShorterDelayDuringDowntime"_s, u"CBAlertWhenBackAvailable"_s,
          u"CBLocalNotificationSound"_s, u"RBGetHTTPRequestData"_s})
        form.ticks.insert(box, true);
    // Three controls are named from the same day word, for example CBCheckWeekdayMonday,
    // PMMondayStart and PMMondayStop. Taking the words from dayNames() keeps the spelling the same
    // as in the mapping.
    for (const QString& day : ResourceFormMapping::dayNames()) {
        form.ticks.insert(u"CBCheckWeekday"_s + day, true);
        // The hours stay filled when a test unticks the day. The "Monday off" case shows that the
        // box alone decides whether they are stored.
        form.rowTexts.insert(u"PM"_s + day + u"Start"_s, u"00:00"_s);
        form.rowTexts.insert(u"PM"_s + day + u"Stop"_s, u"24:00"_s);
    }
    // The maintenance hours are set while their box stays unticked, so DailyMaintenance is
    // expected empty in spite of them.
    form.rowTexts.insert(u"PMDailyMaintenanceStart"_s, u"00:00"_s);
    form.rowTexts.insert(u"PMDailyMaintenanceStop"_s, u"24:00"_s);
    // These menus are saved by their text. The connection type is stored as it reads, while "10
    // minutes" becomes 600000 and "After two errors" becomes 2.
    form.rowTexts.insert(u"PMConnectionType"_s, u"Ping (ICMP 8)"_s);
    form.rowTexts.insert(u"PMTestDelay"_s, u"10 minutes"_s);
    form.rowTexts.insert(u"PMCheckThresholdValue"_s, u"After two errors"_s);
    form.rowTexts.insert(u"PMLocalNotificationPopUpWindowAutoClosePeriod"_s, u"10 seconds"_s);
    // These menus are saved by position. The HTTP size menu has "Headers only" in front of the
    // sizes, so its row 1 and row 0 of the TCP menu both mean 10 KB.
    form.rows.insert(u"PMTCPLineEndingsType"_s, 0);
    form.rows.insert(u"PMTCPMaxResponseSize"_s, 0);
    form.rows.insert(u"PMHTTPMaxResponseSize"_s, 1);
    return form;
}

QString column(const Record& record, const QString& name)
{
    // The first pair with the name wins. The marker for no match cannot be confused with a column
    // stored as empty text, and unknownMenuTextWritesNoColumn depends on that difference.
    for (const auto& [key, value] : record)
        if (key == name)
            return value;
    return u"<absent>"_s;
}

QHash<QString, QString> rowOf(StoreFixture& store, const QString& idTag)
{
    // The query gets no handle to the store, so a live fixture is a precondition even though the
    // parameter is not read.
    const std::optional<RecordSet> rows = ResourceStore::selectResource(idTag);
    QHash<QString, QString> values;
    // A failed query and a missing row both give an empty hash, in which a column reads as an
    // empty string. Callers need at least one comparison with a non-empty value to know that the
    // row was there.
    if (!rows || rows->isEmpty())
        return values;
    for (const QString& name : rows->columns())
        values.insert(name, rows->field(0, name));
    Q_UNUSED(store)
    return values;
}

} // namespace

class Test_resourceform : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each data row as well as around each plain test, so no
    // case sees the rows, triggers or number source of the one before.
    void init();
    void cleanup();

    void weekText_data();
    void weekText();
    void range_data();
    void range();
    void startsBeforeStop_data();
    void startsBeforeStop();

    void untouchedFormColumns_data();
    void untouchedFormColumns();
    void changedFormColumns_data();
    void changedFormColumns();
    void unknownMenuTextWritesNoColumn();

    void loadSteps_data();
    void loadSteps();
    void sizeRowsRoundTrip_data();
    void sizeRowsRoundTrip();
    void weekdaySteps_data();
    void weekdaySteps();

    void insertWritesNewKeyAndNeverCheckedState();
    void insertDrawsAgainForATakenKey();
    void insertRefusedByTheDatabaseIsReported();
    void updateKeepsKeyDatesAndResults();
    void updateOfVanishedRowWritesNothing();
    void updateRefusedByTheDatabaseIsReported();

private:
    // Replaced in init and released in cleanup, so it is set for the whole body of a test and null
    // between tests.
    std::unique_ptr<StoreFixture> m_store;
};

void Test_resourceform::init()
{
    m_store = std::make_unique<StoreFixture>();
    // When this fails, Qt Test does not run the test body, which is why the tests use m_store
    // without a null check.
    QVERIFY(m_store->isReady());
    // One fixed moment makes the date part of new keys and the two date columns predictable. It
    // also gives two inserts in one test the same key prefix, so that their numbers can collide.
    Clock::setFixedNow(QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)));
}

void Test_resourceform::cleanup()
{
    // The number source is global and outlives the fixture. The one set by
    // insertDrawsAgainForATakenKey refers to a list local to that test, so it has to go before
    // another test inserts. Cleanup also runs when a comparison has ended the test early.
    ResourceStore::setKeyNumberSource({});
    Clock::useSystemClock();
    m_store.reset();
}

void Test_resourceform::weekText_data()
{
    // A valid text has seven fields and therefore exactly six bars, Monday first and Sunday last.
    // The expected fields are left empty for invalid texts, because weekText returns before it
    // compares them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("fields");
    const QString all = u"00:00-24:00"_s;
    QTest::newRow("whole week") << QStringList(7, all).join(u'|') << true << QStringList(7, all);
    QTest::newRow("no day") << u"||||||"_s << true << QStringList(7, QString());
    QTest::newRow("Sunday only") << u"||||||09:00-17:00"_s << true
                                 << QStringList{{}, {}, {}, {}, {}, {}, u"09:00-17:00"_s};
    // The parser looks at digits and separators only: 99:99-00:00 passes although it is neither a
    // time of day nor in order. Order is a separate question, answered by startsBeforeStop.
    QTest::newRow("grammar has no bounds")
        << u"99:99-00:00||||||"_s << true << QStringList{u"99:99-00:00"_s, {}, {}, {}, {}, {}, {}};
    // Five bars make six fields and seven bars make eight. Both are refused rather than padded or
    // cut.
    QTest::newRow("six fields") << u"|||||"_s << false << QStringList();
    QTest::newRow("eight fields") << u"|||||||"_s << false << QStringList();
    QTest::newRow("one-digit hour") << u"8:00-17:00||||||"_s << false << QStringList();
    // A blank is not an empty field, and the text is refused rather than trimmed.
    QTest::newRow("blank") << u" ||||||"_s << false << QStringList();
}

void Test_resourceform::weekText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QStringList, fields);
    const auto parsed = WeekText::dayFields(text);
    QCOMPARE(parsed.has_value(), valid);
    // An invalid text leaves nothing to dereference, so those cases end with the check above.
    if (!valid)
        return;
    QCOMPARE(QStringList(parsed->begin(), parsed->end()), fields);
    // Joining has to give back the exact input, so that a week which is read and written without a
    // change keeps its stored text.
    QCOMPARE(WeekText::join(*parsed), text);
}

void Test_resourceform::range_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::newRow("range") << u"08:00-17:30"_s << u"08:00"_s << u"17:30"_s;
    // Minutes off the quarter hour are still a range. The 08:10 cases of loadSteps and
    // weekdaySteps follow the same kind of value into the form.
    QTest::newRow("odd minutes") << u"08:10-17:00"_s << u"08:10"_s << u"17:00"_s;
    // An empty start in this table means that no range is expected. An empty field is legal within
    // a week but holds no hours, and trailing text makes the whole field fail instead of yielding
    // 08:00 and 17:30.
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("trailing text") << u"08:00-17:30x"_s << QString() << QString();
}

void Test_resourceform::range()
{
    QFETCH(QString, field);
    QFETCH(QString, start);
    QFETCH(QString, stop);
    const auto parsed = WeekText::range(field);
    QCOMPARE(parsed.has_value(), !start.isEmpty());
    if (parsed) {
        QCOMPARE(parsed->start, start);
        QCOMPARE(parsed->stop, stop);
    }
}

void Test_resourceform::startsBeforeStop_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<bool>("holds");
    // 24:00 stays the end of the day and does not wrap to 00:00. Otherwise the whole day would
    // compare as equal and be refused.
    QTest::newRow("whole day") << u"00:00"_s << u"24:00"_s << true;
    // The comparison is strict, because an equal start and stop would be a range of no length.
    QTest::newRow("equal") << u"08:00"_s << u"08:00"_s << false;
    QTest::newRow("reversed") << u"10:00"_s << u"09:00"_s << false;
    QTest::newRow("latest start, earliest stop") << u"23:45"_s << u"01:00"_s << false;
    QTest::newRow("quarter apart") << u"08:30"_s << u"08:45"_s << true;
}

void Test_resourceform::startsBeforeStop()
{
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(bool, holds);
    QCOMPARE(WeekText::startsBeforeStop(start, stop), holds);
}

void Test_resourceform::untouchedFormColumns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    const QString week = QStringList(7, u"00:00-24:00"_s).join(u'|');
    // These are 24 of the 44 columns; the record size compared in the test covers the number of
    // the others. Durations are stored in milliseconds: 10 minutes is 10 x 60 x 1000 = 600000, and
    // 10 seconds is 10000.
    const QList<std::pair<const char*, QString>> expected = {
        {"Label", QString()},
        {"StatusFlag", u"TRUE"_s},
        {"ConnectionType", u"Ping (ICMP 8)"_s},
        {"Port", QString()},
        {"TCPLineEndingsType", u"0"_s},
        {"TCPMaxResponseSize", u"0"_s},
        {"TCPSearchResponseDataOptionRegEx", u"TRUE"_s},
        {"HTTPRequestDataType", u"GET"_s},
        {"HTTPMaxResponseSize", u"1"_s},
        {"HTTPSearchResponseDataOptionRegEx", u"TRUE"_s},
        {"CheckPeriod", u"600000"_s},
        {"CheckThresholdValue", u"2"_s},
        {"RepeatAlertDuringDowntime", u"TRUE"_s},
        {"ShorterDelayDuringDowntime", u"TRUE"_s},
        {"AlertWhenBackAvailable", u"TRUE"_s},
        {"Timeout", u"1000"_s},
        {"CheckWeekdays", week},
        {"DailyMaintenance", QString()},
        {"LocalNotifications", u"sound"_s},
        {"LocalNotificationPopUpWindowAutoClosePeriod", u"10000"_s},
        {"RemoteNotifications", QString()},
        {"RemoteNotificationURLAddress", u"http://"_s},
        {"RemoteNotificationURLPort", u"80"_s},
        {"NotesComments", QString()},
    };
    for (const auto& [name, value] : expected)
        QTest::newRow(name) << QString::fromLatin1(name) << value;
}

void Test_resourceform::untouchedFormColumns()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    const Record record = ResourceFormMapping::settingsColumns(untouchedForm());
    // The size is compared for each data row, so a column added to or dropped from the mapping
    // fails here even if the table does not list it. The 43 in unknownMenuTextWritesNoColumn has
    // to change along with it.
    QCOMPARE(record.size(), 44);
    QCOMPARE(column(record, name), value);
}

void Test_resourceform::changedFormColumns_data()
{
    // For the swap kind the control holds two names joined by a plus sign: the first box is
    // ticked, the second cleared. Each stored text differs from what the untouched form gives for
    // that column, so a change without effect cannot pass.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("kind"); // tick, untick, text, row, rowText
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    // The comma belongs to the later channel and is written even when the first channel is off.
    // Sound alone gives "sound", voice alone gives ",voice". The loading side has to accept that
    // leading comma, as loadSteps checks.
    QTest::newRow("voice only") << u"CBLocalNotificationVoice+CBLocalNotificationSound"_s
                                << u"swap"_s << QString() << u"LocalNotifications"_s << u",voice"_s;
    QTest::newRow("pop-up only") << u"CBLocalNotificationPopUpWindow+CBLocalNotificationSound"_s
                                 << u"swap"_s << QString() << u"LocalNotifications"_s
                                 << u",popupwindow"_s;
    // The untouched form has no remote channel ticked, so here too the comma comes with the url
    // channel itself.
    QTest::newRow("url only") << u"CBRemoteNotificationURLAddress"_s << u"tick"_s << QString()
                              << u"RemoteNotifications"_s << u",url"_s;
    QTest::newRow("POST") << u"RBPostHTTPRequestData+RBGetHTTPRequestData"_s << u"swap"_s
                          << QString() << u"HTTPRequestDataType"_s << u"POST"_s;
    QTest::newRow("status off") << u"CBStatusFlag"_s << u"untick"_s << QString() << u"StatusFlag"_s
                                << u"FALSE"_s;
    // 24 x 60 x 60 x 1000 = 86400000 milliseconds.
    QTest::newRow("24 hours") << u"PMTestDelay"_s << u"rowText"_s << u"24 hours"_s
                              << u"CheckPeriod"_s << u"86400000"_s;
    QTest::newRow("first try") << u"PMCheckThresholdValue"_s << u"rowText"_s
                               << u"Immediately after first try"_s << u"CheckThresholdValue"_s
                               << u"1"_s;
    QTest::newRow("60 seconds auto-close")
        << u"PMLocalNotificationPopUpWindowAutoClosePeriod"_s << u"rowText"_s << u"60 seconds"_s
        << u"LocalNotificationPopUpWindowAutoClosePeriod"_s << u"60000"_s;
    QTest::newRow("windows line ends")
        << u"PMTCPLineEndingsType"_s << u"row"_s << u"1"_s << u"TCPLineEndingsType"_s << u"1"_s;
    // This kind ticks the box and sets both hours together, since the column is a single
    // start-stop text that stays empty without the box.
    QTest::newRow("maintenance") << u"CBDailyMaintenanceTimeFrame"_s << u"maintenance"_s
                                 << QString() << u"DailyMaintenance"_s << u"02:00-03:30"_s;
    // The label reaches its column untrimmed.
    QTest::newRow("blanks kept") << u"TFLabel"_s << u"text"_s << u"  web  "_s << u"Label"_s
                                 << u"  web  "_s;
    // An unticked Monday leaves an empty first field: one bar, then six days joined by five bars.
    // That keeps the six bars a valid week needs.
    QTest::newRow("Monday off") << u"CBCheckWeekdayMonday"_s << u"untick"_s << QString()
                                << u"CheckWeekdays"_s
                                << (u"|"_s + QStringList(6, u"00:00-24:00"_s).join(u'|'));
}

void Test_resourceform::changedFormColumns()
{
    QFETCH(QString, control);
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    ResourceForm form = untouchedForm();
    // Without a plus sign the split yields a single element, so only the swap branch may read
    // controls[1].
    const QStringList controls = control.split(u'+');
    if (kind == u"swap") {
        form.ticks.insert(controls[0], true);
        form.ticks.insert(controls[1], false);
    } else if (kind == u"tick" || kind == u"untick") {
        form.ticks.insert(control, kind == u"tick");
    } else if (kind == u"text") {
        form.texts.insert(control, value);
    } else if (kind == u"row") {
        form.rows.insert(control, value.toInt());
    } else if (kind == u"rowText") {
        form.rowTexts.insert(control, value);
    } else if (kind == u"maintenance") {
        form.ticks.insert(control, true);
        form.rowTexts.insert(u"PMDailyMaintenanceStart"_s, u"02:00"_s);
        form.rowTexts.insert(u"PMDailyMaintenanceStop"_s, u"03:30"_s);
    }
    QCOMPARE(column(ResourceFormMapping::settingsColumns(form), name), stored);
}

void Test_resourceform::unknownMenuTextWritesNoColumn()
{
    ResourceForm form = untouchedForm();
    // An empty menu text matches no period. The mapping then leaves CheckPeriod out, giving 44 - 1
    // = 43 columns, instead of writing an empty or zero period.
    form.rowTexts.insert(u"PMTestDelay"_s, QString());
    const Record record = ResourceFormMapping::settingsColumns(form);
    QCOMPARE(record.size(), 43);
    QCOMPARE(column(record, u"CheckPeriod"_s), u"<absent>"_s);
}

void Test_resourceform::loadSteps_data()
{
    QTest::addColumn<QString>("columnName");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected"); // "tick", "clear", "row N", "text T", "none"
    // For the box, a pending _DONEXT is not a state of its own: the part before it decides. A
    // status that is neither TRUE nor FALSE makes no step at all, which is different from clearing
    // the box.
    QTest::newRow("TRUE_DONEXT ticks")
        << u"StatusFlag"_s << u"TRUE_DONEXT"_s << u"CBStatusFlag"_s << u"tick"_s;
    QTest::newRow("FALSE_DONEXT clears")
        << u"StatusFlag"_s << u"FALSE_DONEXT"_s << u"CBStatusFlag"_s << u"clear"_s;
    QTest::newRow("other status untouched")
        << u"StatusFlag"_s << u"MAYBE"_s << u"CBStatusFlag"_s << u"none"_s;
    QTest::newRow("connection type row")
        << u"ConnectionType"_s << u"HTTPS (TLS 1.1)"_s << u"PMConnectionType"_s << u"row 5"_s;
    // Connection types are matched without regard to case. The number is the position in the menu,
    // counted from 0.
    QTest::newRow("connection type in lower case")
        << u"ConnectionType"_s << u"smtps (tls 1.2)"_s << u"PMConnectionType"_s << u"row 16"_s;
    QTest::newRow("unknown connection type")
        << u"ConnectionType"_s << u"FTP"_s << u"PMConnectionType"_s << u"none"_s;
    // The menu has no entry for 45000 milliseconds. No step is made, rather than the nearest entry
    // chosen.
    QTest::newRow("period 45000 untouched")
        << u"CheckPeriod"_s << u"45000"_s << u"PMTestDelay"_s << u"none"_s;
    QTest::newRow("period 24 hours")
        << u"CheckPeriod"_s << u"86400000"_s << u"PMTestDelay"_s << u"row 11"_s;
    // Thresholds are compared as whole texts, so 01 is not taken for 1 and 11 is not matched by
    // its first digit.
    QTest::newRow("threshold 01 untouched")
        << u"CheckThresholdValue"_s << u"01"_s << u"PMCheckThresholdValue"_s << u"none"_s;
    QTest::newRow("threshold 11 untouched")
        << u"CheckThresholdValue"_s << u"11"_s << u"PMCheckThresholdValue"_s << u"none"_s;
    // The HTTP size menu has seven rows, 0 to 6, so 7 is the first value past its end.
    QTest::newRow("size out of range")
        << u"HTTPMaxResponseSize"_s << u"7"_s << u"PMHTTPMaxResponseSize"_s << u"none"_s;
    // One stored text is looked at through two controls. ",voice" has to tick voice and also clear
    // sound by a step of its own, or the sound box that is ticked by default would stay ticked.
    QTest::newRow("leading comma voice")
        << u"LocalNotifications"_s << u",voice"_s << u"CBLocalNotificationVoice"_s << u"tick"_s;
    QTest::newRow("leading comma no sound")
        << u"LocalNotifications"_s << u",voice"_s << u"CBLocalNotificationSound"_s << u"clear"_s;
    // Channel names ignore case, and a channel is found behind a comma as well as at the start of
    // the text.
    QTest::newRow("channel in upper case")
        << u"RemoteNotifications"_s << u"EMAIL,SMS"_s << u"CBRemoteNotificationSMS"_s << u"tick"_s;
    QTest::newRow("channel in mixed case") << u"LocalNotifications"_s << u"PopUpWindow"_s
                                           << u"CBLocalNotificationPopUpWindow"_s << u"tick"_s;
    QTest::newRow("POST chosen") << u"HTTPRequestDataType"_s << u"POST"_s
                                 << u"RBPostHTTPRequestData"_s << u"tick"_s;
    QTest::newRow("maintenance box") << u"DailyMaintenance"_s << u"08:00-08:10"_s
                                     << u"CBDailyMaintenanceTimeFrame"_s << u"tick"_s;
    // The stop arrives as a text and not as a menu row, so a minute value such as 08:10 is passed
    // on unrounded.
    QTest::newRow("maintenance stop by text") << u"DailyMaintenance"_s << u"08:00-08:10"_s
                                              << u"PMDailyMaintenanceStop"_s << u"text 08:10"_s;
    QTest::newRow("no maintenance")
        << u"DailyMaintenance"_s << QString() << u"CBDailyMaintenanceTimeFrame"_s << u"clear"_s;
}

void Test_resourceform::loadSteps()
{
    QFETCH(QString, columnName);
    QFETCH(QString, stored);
    QFETCH(QString, control);
    QFETCH(QString, expected);
    // The record holds a single column, so assignments has to cope with all the others being
    // absent.
    const RecordSet rows({columnName}, {{stored}});
    // This word stays when no step names the control. If several steps did, the last one would be
    // compared.
    QString found = u"none"_s;
    for (const FormAssignment& step : ResourceFormMapping::assignments(rows, 0)) {
        if (step.control != control)
            continue;
        switch (step.kind) {
        case FormAssignment::Kind::Tick:
            found = step.tick ? u"tick"_s : u"clear"_s;
            break;
        case FormAssignment::Kind::Row:
            found = u"row "_s + QString::number(step.row);
            break;
        // The two kinds are read alike, because the table states the text that reaches the control
        // and not which kind carries it.
        case FormAssignment::Kind::RowText:
        case FormAssignment::Kind::Text:
            found = u"text "_s + step.text;
            break;
        case FormAssignment::Kind::Weekdays:
            break;
        }
    }
    QCOMPARE(found, expected);
}

void Test_resourceform::sizeRowsRoundTrip_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("columnName");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("rowText");
    // The menus differ by one leading row, so a size at position n for TCP is at n + 1 for HTTP:
    // "Unlimited" is 5 in one and 6 in the other. Together they make 6 + 7 = 13 cases.
    const QStringList tcp = {u"10 KB"_s,  u"50 KB"_s,  u"100 KB"_s,
                             u"250 KB"_s, u"512 KB"_s, u"Unlimited"_s};
    const QStringList http = QStringList{u"Headers only"_s} + tcp;
    for (int row = 0; row < http.size(); ++row)
        QTest::addRow("HTTP %s", qPrintable(http.at(row)))
            << u"PMHTTPMaxResponseSize"_s << u"HTTPMaxResponseSize"_s << row << http.at(row);
    for (int row = 0; row < tcp.size(); ++row)
        QTest::addRow("TCP %s", qPrintable(tcp.at(row)))
            << u"PMTCPMaxResponseSize"_s << u"TCPMaxResponseSize"_s << row << tcp.at(row);
}

void Test_resourceform::sizeRowsRoundTrip()
{
    QFETCH(QString, control);
    QFETCH(QString, columnName);
    QFETCH(int, row);
    QFETCH(QString, rowText);
    // The row the editor shows is the row the store knows.
    QCOMPARE(ResourceFormMapping::menuTexts(control).value(row), rowText);
    // Saved: the chosen row's position.
    ResourceForm form = untouchedForm();
    form.rows.insert(control, row);
    const QString stored = column(ResourceFormMapping::settingsColumns(form), columnName);
    QCOMPARE(stored, QString::number(row));
    // Loaded: that position chosen again, and nothing else asked of the menu.
    QList<int> chosen;
    for (const FormAssignment& step :
         ResourceFormMapping::assignments(RecordSet({columnName}, {{stored}}), 0))
        if (step.control == control && step.kind == FormAssignment::Kind::Row)
            chosen.append(step.row);
    QCOMPARE(chosen, QList<int>{row});
    // One past the last row is no row of the menu: the form keeps what it shows.
    const QString beyond = QString::number(ResourceFormMapping::menuTexts(control).size());
    for (const FormAssignment& step :
         ResourceFormMapping::assignments(RecordSet({columnName}, {{beyond}}), 0))
        QVERIFY(step.control != control);
}

void Test_resourceform::weekdaySteps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("monday");
    // A ticked day takes three steps, for its box, start and stop, while an unticked day takes one
    // that clears the box. The whole week is 7 x 3 = 21 steps, no day is 7, and Monday alone is 3
    // + 6 = 9.
    QTest::newRow("whole week") << QStringList(7, u"00:00-24:00"_s).join(u'|') << 21
                                << u"tick 00:00 24:00"_s;
    QTest::newRow("no day") << u"||||||"_s << 7 << u"clear"_s;
    QTest::newRow("Monday office hours") << u"08:10-17:00||||||"_s << 9 << u"tick 08:10 17:00"_s;
    // A text that is not a week gives no steps at all, so a form is never changed by half of it.
    QTest::newRow("broken text") << u"garbage"_s << 0 << QString();
}

void Test_resourceform::weekdaySteps()
{
    QFETCH(QString, text);
    QFETCH(int, steps);
    QFETCH(QString, monday);
    const QList<FormAssignment> assignments = ResourceFormMapping::weekdayAssignments(text);
    QCOMPARE(assignments.size(), steps);
    if (!steps)
        return;
    QStringList first;
    // The control names that contain Monday are its box, its start and its stop. Joining their
    // values in step order also fixes that order: tick first, then start, then stop.
    for (const FormAssignment& step : assignments) {
        if (!step.control.contains(u"Monday"))
            continue;
        first.append(step.kind == FormAssignment::Kind::Tick ? (step.tick ? u"tick"_s : u"clear"_s)
                                                             : step.text);
    }
    QCOMPARE(first.join(u' '), monday);
}

void Test_resourceform::insertWritesNewKeyAndNeverCheckedState()
{
    ResourceForm form = untouchedForm();
    form.texts.insert(u"TFLabel"_s, u"Router"_s);
    form.texts.insert(u"TFAddress"_s, u"192.0.2.1"_s);
    const ResourceStore::SaveOutcome outcome = ResourceStore::insertResource(form);
    QCOMPARE(outcome.result, ResourceStore::SaveResult::Saved);
    // A key is the moment of insertion, three dots and a six-digit number without a leading zero,
    // so the smallest number is 100000.
    static const QRegularExpression key(
        u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\.\\.[1-9]\\d{5}$"_s);
    QVERIFY2(key.match(outcome.idTag).hasMatch(), qPrintable(outcome.idTag));
    const QHash<QString, QString> row = rowOf(*m_store, outcome.idTag);
    QCOMPARE(row.value(u"AdditionDate"_s), u"2026-03-04 10:20:30"_s);
    QCOMPARE(row.value(u"UpdateDate"_s), u"2026-03-04 10:20:30"_s);
    QVERIFY(outcome.idTag.startsWith(row.value(u"AdditionDate"_s)));
    // These two columns have no control in the form; insertResource supplies them. The 1977 date
    // is the same one that an edit and a reset put back.
    QCOMPARE(row.value(u"CheckRunningFlag"_s), u"FALSE"_s);
    QCOMPARE(row.value(u"LastCheckDate"_s), u"1977-09-01 12:30:00"_s);
    QCOMPARE(row.value(u"Label"_s), u"Router"_s);
    QCOMPARE(row.value(u"CheckPeriod"_s), u"600000"_s);
}

void Test_resourceform::insertDrawsAgainForATakenKey()
{
    // The list holds exactly the draws expected. The first insert takes 123456; the second draws
    // 123456 again, finds the key taken because the fixed clock gives the same prefix, and draws
    // 654321. A further draw would find the list empty.
    QList<int> numbers = {123456, 123456, 654321};
    ResourceStore::setKeyNumberSource([&numbers] { return numbers.takeFirst(); });
    const ResourceStore::SaveOutcome first = ResourceStore::insertResource(untouchedForm());
    const ResourceStore::SaveOutcome second = ResourceStore::insertResource(untouchedForm());
    QCOMPARE(first.result, ResourceStore::SaveResult::Saved);
    QCOMPARE(second.result, ResourceStore::SaveResult::Saved);
    QCOMPARE(first.idTag, u"2026-03-04 10:20:30...123456"_s);
    QCOMPARE(second.idTag, u"2026-03-04 10:20:30...654321"_s);
    // Two rows show that the second insert did not replace the first.
    QCOMPARE(
        StoreFixture::rows(m_store->app().DBResources, u"SELECT IDTag FROM Resources"_s).size(), 2);
}

void Test_resourceform::insertRefusedByTheDatabaseIsReported()
{
    // RAISE(ABORT) fails with SQLite's constraint code, the primary code that a duplicate in a
    // unique column gives as well. The insert must report this refusal with its message and not
    // take it for a key that calls for another draw.
    QVERIFY(m_store->app().DBResources.execute(
        u"CREATE TRIGGER refuse BEFORE INSERT ON Resources BEGIN "
        "SELECT RAISE(ABORT, 'no new resources'); END"_s));
    const ResourceStore::SaveOutcome outcome = ResourceStore::insertResource(untouchedForm());
    QCOMPARE(outcome.result, ResourceStore::SaveResult::Refused);
    QVERIFY2(outcome.error.contains(u"no new resources"), qPrintable(outcome.error));
    QVERIFY(
        StoreFixture::rows(m_store->app().DBResources, u"SELECT IDTag FROM Resources"_s).isEmpty());
}

void Test_resourceform::updateKeepsKeyDatesAndResults()
{
    const QString tag = u"2025-01-02 03:04:05...111111"_s;
    // The row starts as a failing resource with a pending request and old dates, so that columns
    // which are kept can be told from columns which are rewritten.
    QVERIFY(m_store->addResource(tag, {{u"Label"_s, u"Old"_s},
                                       {u"StatusFlag"_s, u"TRUE_DONEXT"_s},
                                       {u"CheckRunningFlag"_s, u"TRUE"_s},
                                       {u"ConsecutiveFailedChecks"_s, u"4"_s},
                                       {u"LastCheckResult"_s, u"FALSE"_s},
                                       {u"LastCheckErrorMessage"_s, u"refused"_s},
                                       {u"LastCheckDuration"_s, u"77"_s},
                                       {u"FatalErrorNotifiedFlag"_s, u"TRUE"_s},
                                       {u"LastCheckDate"_s, u"2025-05-05 05:05:05"_s},
                                       {u"AdditionDate"_s, u"2025-01-02 03:04:05"_s},
                                       {u"UpdateDate"_s, u"2025-01-02 03:04:05"_s}}));
    ResourceForm form = untouchedForm();
    form.texts.insert(u"TFLabel"_s, u"New"_s);
    QCOMPARE(ResourceStore::updateResource(tag, form).result, ResourceStore::SaveResult::Saved);
    const QHash<QString, QString> row = rowOf(*m_store, tag);
    QCOMPARE(row.value(u"Label"_s), u"New"_s);
    // The form knows only ticked or unticked, so saving turns TRUE_DONEXT into TRUE and the
    // pending request is gone.
    QCOMPARE(row.value(u"StatusFlag"_s), u"TRUE"_s);
    QCOMPARE(row.value(u"AdditionDate"_s), u"2025-01-02 03:04:05"_s);
    QCOMPARE(row.value(u"UpdateDate"_s), u"2026-03-04 10:20:30"_s);
    // An edit puts back the running flag, the failure count and the date of the last check. The
    // last result, its message, the duration and the notified flag stay. ResetResource draws the
    // line elsewhere and clears the result and message too.
    QCOMPARE(row.value(u"CheckRunningFlag"_s), u"FALSE"_s);
    QCOMPARE(row.value(u"ConsecutiveFailedChecks"_s), QString());
    QCOMPARE(row.value(u"LastCheckDate"_s), u"1977-09-01 12:30:00"_s);
    QCOMPARE(row.value(u"LastCheckResult"_s), u"FALSE"_s);
    QCOMPARE(row.value(u"LastCheckErrorMessage"_s), u"refused"_s);
    QCOMPARE(row.value(u"LastCheckDuration"_s), u"77"_s);
    QCOMPARE(row.value(u"FatalErrorNotifiedFlag"_s), u"TRUE"_s);
}

void Test_resourceform::updateOfVanishedRowWritesNothing()
{
    // The tag matches no row, as when a resource is deleted while its editor is open. The table
    // has to stay empty, because an update must not turn into an insert.
    const ResourceStore::SaveOutcome outcome =
        ResourceStore::updateResource(u"2025-01-02 03:04:05...222222"_s, untouchedForm());
    QCOMPARE(outcome.result, ResourceStore::SaveResult::Vanished);
    QVERIFY(
        StoreFixture::rows(m_store->app().DBResources, u"SELECT IDTag FROM Resources"_s).isEmpty());
}

void Test_resourceform::updateRefusedByTheDatabaseIsReported()
{
    const QString tag = u"2025-01-02 03:04:05...333333"_s;
    QVERIFY(m_store->addResource(tag, {{u"Label"_s, u"Old"_s}}));
    // This trigger stops updates only, so the row can still be read afterwards. Its old label
    // shows that the refused save left nothing behind.
    QVERIFY(m_store->app().DBResources.execute(
        u"CREATE TRIGGER refuse BEFORE UPDATE ON Resources BEGIN "
        "SELECT RAISE(ABORT, 'no changes'); END"_s));
    ResourceForm form = untouchedForm();
    form.texts.insert(u"TFLabel"_s, u"New"_s);
    const ResourceStore::SaveOutcome outcome = ResourceStore::updateResource(tag, form);
    QCOMPARE(outcome.result, ResourceStore::SaveResult::Refused);
    QVERIFY2(outcome.error.contains(u"no changes"), qPrintable(outcome.error));
    QCOMPARE(m_store->resourceField(tag, u"Label"_s), u"Old"_s);
}

// The tests need no window, so the main function creates a QCoreApplication. The moc output is
// included below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(Test_resourceform)
#include "tst_resourceform.moc"
