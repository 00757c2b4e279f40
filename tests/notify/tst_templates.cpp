/*
 * Expands placeholders in texts with a resource that was written to a store and read back, and
 * compares the result with a literal. The data rows state only their changes to one complete base
 * record; expand() merges them, stores the record, selects it again and runs the expansion. The
 * clock is fixed around the tests because the current date and time can end up in the text and
 * also decide which statistics row counts. Placeholder groups and the one-line form of a text are
 * checked directly, without a store.
 */
#include "core/OneLine.h"
#include "notify/Templates.h"
#include "platform/Clock.h"
#include "support/StoreFixture.h"

#include <QLocale>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Ties the rows together: the resource is stored and selected under this tag, and the statistics
// rows carry it both in Resource and as the end of RecordID.
const QString kTag = u"2025-03-03 10:00:00...123456"_s;

// A resource with a value in every column that a placeholder reads.
Record fullRow()
{
    // Several data rows lean on these defaults without naming them: LastCheckResult is FALSE, so
    // an unchanged record expands to ERROR, and NotesComments is empty, which the rows about
    // blanks need. Changing a value here changes the expected texts below.
    return {
        {u"Label"_s, u"Web"_s},
        {u"ConnectionType"_s, u"HTTP"_s},
        {u"Port"_s, u"8080"_s},
        {u"Address"_s, u"http://web.test/"_s},
        {u"TCPRequestData"_s, u"HELO"_s},
        {u"TCPLineEndingsType"_s, u"2"_s},
        {u"TCPMaxResponseSize"_s, u"5"_s},
        {u"TCPSearchResponseData"_s, u"250"_s},
        {u"TCPSearchResponseDataOptionRegEx"_s, u"TRUE"_s},
        {u"HTTPRequestHeaders"_s, u"X-A=1"_s},
        {u"HTTPRequestDataType"_s, u"GET"_s},
        {u"HTTPRequestData"_s, u"q=1"_s},
        {u"HTTPAuthenticationUser"_s, u"ann"_s},
        {u"HTTPAuthenticationPassword"_s, u"secret"_s},
        {u"RequiredHTTPStatusCode"_s, u"200"_s},
        {u"HTTPSearchResponseData"_s, u"Welcome"_s},
        {u"HTTPSearchResponseDataOptionRegEx"_s, u"FALSE"_s},
        {u"HTTPMaxResponseSize"_s, u"0"_s},
        {u"MailAccountUserName"_s, u"box"_s},
        {u"MailAccountPassword"_s, u"pw"_s},
        {u"TestMailSender"_s, u"s@d.test"_s},
        {u"TestMailRecipient"_s, u"r@d.test"_s},
        {u"CustomTestMailSubject"_s, u"Subj"_s},
        {u"CustomTestMailBody"_s, u"Body"_s},
        {u"CheckPeriod"_s, u"60000"_s},
        {u"CheckThresholdValue"_s, u"3"_s},
        {u"Timeout"_s, u"5000"_s},
        {u"NotesComments"_s, QString()},
        {u"LastCheckResult"_s, u"FALSE"_s},
        {u"LastCheckErrorMessage"_s, QString()},
        {u"LastCheckDuration"_s, u"153"_s},
        {u"LastCheckDate"_s, u"2025-03-03 09:59:58"_s},
        {u"ConsecutiveFailedChecks"_s, u"4"_s},
    };
}

} // namespace

// A slot with a twin named with the ending _data runs once per row of that twin, and init() and
// cleanup() run around every single row.
class Test_templates : public QObject
{
    Q_OBJECT

private:
    // Trouble with the store is returned as a text in parentheses, because QVERIFY leaves with a
    // plain return and so does not fit a function that returns a string. The caller's comparison
    // then fails and prints the reason.
    QString expand(const QString& text, const Record& changes, bool urlEncode, bool withStats)
    {
        StoreFixture store;
        if (!store.isReady())
            return u"(no store)"_s;
        Record row = fullRow();
        // Only fields that fullRow() already lists are overwritten. A change with an unknown
        // column name has no effect, so a new column must be added there before a data row can
        // alter it.
        for (const auto& change : changes) {
            for (auto& field : row) {
                if (field.first == change.first)
                    field.second = change.second;
            }
        }
        store.addResource(kTag, row);
        if (withStats) {
            // LogDate is the day that init() fixes, which makes this the row of today. The counts
            // 7, 3, 4 and 1 are what "group 7" expects.
            store.app().DBResourcesStats.insertRecord(u"Statistics"_s,
                                                      {{u"RecordID"_s, u"2025-03-03|"_s + kTag},
                                                       {u"LogDate"_s, u"2025-03-03"_s},
                                                       {u"Resource"_s, kTag},
                                                       {u"ChecksTotal"_s, u"7"_s},
                                                       {u"ChecksSuccesses"_s, u"3"_s},
                                                       {u"ChecksErrors"_s, u"4"_s},
                                                       {u"ChecksFatalErrors"_s, u"1"_s}});
            // Another day's row must not count.
            store.app().DBResourcesStats.insertRecord(u"Statistics"_s,
                                                      {{u"RecordID"_s, u"2025-03-02|"_s + kTag},
                                                       {u"LogDate"_s, u"2025-03-02"_s},
                                                       {u"Resource"_s, kTag},
                                                       {u"ChecksTotal"_s, u"99"_s}});
        }
        // Expansion gets the row as the store returns it, not the record built above, so a column
        // lost or altered on the way would show in the result.
        const auto selected =
            store.app().DBResources.select(u"SELECT * FROM Resources WHERE IDTag = ?"_s, {kTag});
        // Failure is tested first, since the result may be dereferenced only when there is one.
        if (!selected || selected->isEmpty())
            return u"(no row)"_s;
        return GlobalFunctions::ExpandTemplate(text, *selected, 0, urlEncode);
    }

private slots:
    // Now is 10:00:05, seven seconds after the LastCheckDate of the record. A mix-up of the
    // current time and the stored one therefore changes the text.
    void init() { Clock::setFixedNow(QDateTime(QDate(2025, 3, 3), QTime(10, 0, 5))); }
    void cleanup() { Clock::useSystemClock(); }

    void expandsOneRow_data()
    {
        // The names and types here must match the QFETCH lines of expandsOneRow(), and the values
        // of a row must follow in this order.
        QTest::addColumn<QString>("text");
        QTest::addColumn<Record>("changes");
        QTest::addColumn<bool>("urlEncode");
        QTest::addColumn<bool>("withStats");
        QTest::addColumn<QString>("expected");

        const Record none;
        const QDate day(2025, 3, 3);
        const QTime time(10, 0, 5);
        // Local date and time formats differ between machines, so "group 8" builds its expected
        // text from the system locale at run time. Only the two SQL forms are literals there.
        const QLocale locale = QLocale::system();

        QTest::newRow("no placeholder")
            << u"plain ? text"_s << none << false << true << u"plain ? text"_s;
        QTest::newRow("empty") << QString() << none << false << true << QString();
        // The stored FALSE or TRUE is not shown as it is: it becomes ERROR or OK.
        QTest::newRow("failure") << u"Status <.ResourceLabel>: <.LastCheckResult>"_s << none
                                 << false << true << u"Status Web: ERROR"_s;
        QTest::newRow("success") << u"Status <.ResourceLabel>: <.LastCheckResult>"_s
                                 << Record{{u"LastCheckResult"_s, u"TRUE"_s}} << false << true
                                 << u"Status Web: OK"_s;
        QTest::newRow("group 1") << u"<.ConnectionType>|<.Port>|<.Address>"_s << none << false
                                 << true << u"HTTP|8080|http://web.test/"_s;
        // Line ending and size are stored as list indexes and expand to the wording of the entry:
        // 2 gives "Macintosh (CR)" and 5 gives "Unlimited". The stored TRUE of the option becomes
        // Yes.
        QTest::newRow("group 2")
            << u"<.TCPRequestData>|<.TCPLineEndingsType>|<.TCPMaxResponseSize>|"
               "<.TCPSearchResponseData>|<.TCPSearchResponseDataOptionRegEx>"_s
            << none << false << true << u"HELO|Macintosh (CR)|Unlimited|250|Yes"_s;
        // The HTTP size list differs from the TCP one: index 0 is "Headers only" here but "10 KB
        // (10240 Bytes)" for TCP, and "Unlimited" is 6 here but 5 there.
        QTest::newRow("group 3")
            << u"<.HTTPRequestHeaders>|<.HTTPRequestDataType>|<.HTTPRequestData>|"
               "<.HTTPAuthenticationUser>|<.HTTPAuthenticationPassword>|"
               "<.RequiredHTTPStatusCode>|<.HTTPSearchResponseData>|"
               "<.HTTPSearchResponseDataOptionRegEx>|<.HTTPMaxResponseSize>"_s
            << none << false << true << u"X-A=1|GET|q=1|ann|secret|200|Welcome|No|Headers only"_s;
        QTest::newRow("group 4")
            << u"<.MailAccountUserName>|<.MailAccountPassword>|<.TestMailSender>|"
               "<.TestMailRecipient>|<.CustomTestMailSubject>|<.CustomTestMailBody>"_s
            << none << false << true << u"box|pw|s@d.test|r@d.test|Subj|Body"_s;
        QTest::newRow("group 5") << u"<.CheckPeriod>|<.CheckThresholdValue>|<.Timeout>|x"_s << none
                                 << false << true << u"60000|3|5000|x"_s;
        QTest::newRow("group 6") << u"<.LastCheckDuration>|<.LastCheckDate>"_s << none << false
                                 << true << u"153|2025-03-03 09:59:58"_s;
        // The 4 in front comes from the resource itself, the other four from the statistics row of
        // the fixed day. If the row of the day before were added, the total would be 106 instead
        // of 7.
        QTest::newRow("group 7")
            << u"<.ConsecutiveFailedChecks>|<.TodayChecksTotal>|<.TodayChecksSuccesses>|"
               "<.TodayChecksErrors>|<.TodayChecksFatalErrors>"_s
            << none << false << true << u"4|7|3|4|1"_s;
        QTest::newRow("group 8")
            << u"<.LocalShortDate>|<.LocalLongDate>|<.LocalShortTime>|<.LocalLongTime>|"
               "<.SQLDate>|<.SQLDateTime>"_s
            << none << false << true
            << locale.toString(day, QLocale::ShortFormat) + u"|"_s +
                   locale.toString(day, QLocale::LongFormat) + u"|"_s +
                   locale.toString(time, QLocale::ShortFormat) + u"|"_s +
                   locale.toString(time, QLocale::LongFormat) +
                   u"|2025-03-03|2025-03-03 10:00:05"_s;
        // Without a row for today the counters expand to nothing instead of 0, and the blank rule
        // of the next rows applies: "a " and " b" join to "a b".
        QTest::newRow("no statistics row") << u"a <.TodayChecksTotal> b<.TodayChecksErrors>."_s
                                           << none << false << false << u"a b."_s;
        // An empty value between two blanks takes one of them along, so that no gap is left in the
        // sentence. At the start of the text there is no blank before it, and the one behind it
        // stays.
        QTest::newRow("blank between")
            << u"Note: <.NotesComments> end"_s << none << false << true << u"Note: end"_s;
        QTest::newRow("brackets") << u"(<.NotesComments>)"_s << none << false << true << u"()"_s;
        QTest::newRow("at the start")
            << u"<.NotesComments> end"_s << none << false << true << u" end"_s;
        // Just one blank goes, however many there are: four become three.
        QTest::newRow("two blanks each side")
            << u"a  <.NotesComments>  b"_s << none << false << true << u"a   b"_s;
        // Three blanks become two, not one: the blank dropped for the first placeholder is not
        // followed by another for the second.
        QTest::newRow("twice in a row")
            << u"a <.NotesComments> <.NotesComments> b"_s << none << false << true << u"a  b"_s;
        // Line feeds and tabs are not blanks in this sense; dropping one would join lines or shift
        // columns of the message.
        QTest::newRow("line feed stays") << u"<.LastCheckDate>\n<.LastCheckErrorMessage>"_s << none
                                         << false << true << u"2025-03-03 09:59:58\n"_s;
        QTest::newRow("tab stays")
            << u"a\t<.NotesComments>\tb"_s << none << false << true << u"a\t\tb"_s;
        // Names are matched with their exact letter case, and a name that is not replaced stays in
        // the text as written.
        QTest::newRow("other letter case and outage dates")
            << u"<.resourcelabel> <.LastNetworkOutageStartDate> <.ResourceLabel>"_s << none << false
            << true << u"<.resourcelabel> <.LastNetworkOutageStartDate> Web"_s;
        // The value holds backslashes and a dollar sign, which a replacement by regular expression
        // could take for references to captured text. It must arrive character by character.
        QTest::newRow("kept exactly")
            << u"[<.ResourceLabel>]"_s << Record{{u"Label"_s, u"C:\\temp $1 \\0"_s}} << false
            << true << u"[C:\\temp $1 \\0]"_s;
        QTest::newRow("line breaks of a value stay")
            << u"<.ResourceLabel>."_s << Record{{u"Label"_s, u"a\r\nb"_s}} << false << true
            << u"a\r\nb."_s;
        // The & between the parameters belongs to the text and stays, while the & inside the label
        // becomes %26. Encoding the finished text instead would destroy the link.
        QTest::newRow("url encoding of values only")
            << u"http://h.test/a?l=<.ResourceLabel>&r=<.LastCheckResult>"_s
            << Record{{u"Label"_s, u"A&B"_s}} << true << true
            << u"http://h.test/a?l=A%26B&r=ERROR"_s;
        // The value is encoded as UTF-8, so ä becomes the two bytes C3 A4. A blank becomes %20,
        // not a plus sign, and the percent sign itself becomes %25.
        QTest::newRow("url encoding of non-ASCII and blanks")
            << u"<.ResourceLabel>"_s << Record{{u"Label"_s, u"ä b/#+%="_s}} << true << true
            << u"%C3%A4%20b%2F%23%2B%25%3D"_s;
        // An index beyond the list, a negative one or a text that is no number leaves the
        // placeholder standing, so the reader sees that a value could not be shown.
        QTest::newRow("unknown index stays")
            << u"<.HTTPMaxResponseSize>|<.TCPMaxResponseSize>|<.TCPLineEndingsType>"_s
            << Record{{u"HTTPMaxResponseSize"_s, u"7"_s},
                      {u"TCPMaxResponseSize"_s, u"-1"_s},
                      {u"TCPLineEndingsType"_s, u"x"_s}}
            << false << true
            << u"<.HTTPMaxResponseSize>|<.TCPMaxResponseSize>|<.TCPLineEndingsType>"_s;
        QTest::newRow("size indexes")
            << u"<.HTTPMaxResponseSize>|<.TCPMaxResponseSize>|<.TCPLineEndingsType>"_s
            << Record{{u"HTTPMaxResponseSize"_s, u"6"_s},
                      {u"TCPMaxResponseSize"_s, u"0"_s},
                      {u"TCPLineEndingsType"_s, u"1"_s}}
            << false << true << u"Unlimited|10 KB (10240 Bytes)|Windows (CR+LF)"_s;
        // A server's text that names a placeholder must not pull that value in.
        QTest::newRow("inserted values are not searched")
            << u"<.LastCheckErrorMessage> <.ResourceLabel>"_s
            << Record{{u"LastCheckErrorMessage"_s, u"bad <.MailAccountPassword> <.Address>"_s}}
            << false << true << u"bad <.MailAccountPassword> <.Address> Web"_s;
        // The first "<.Port " has no end of its own. The search must not swallow everything up to
        // the next ">", or the complete placeholder behind it would be missed.
        QTest::newRow("unclosed shape")
            << u"<.Port <.Port>"_s << none << false << true << u"<.Port 8080"_s;
    }

    void expandsOneRow()
    {
        QFETCH(QString, text);
        QFETCH(Record, changes);
        QFETCH(bool, urlEncode);
        QFETCH(bool, withStats);
        QFETCH(QString, expected);
        QCOMPARE(expand(text, changes, urlEncode, withStats), expected);
    }

    void sqlDateMatchesDateTimeAtMidnight()
    {
        // Replaces the time set by init() with the last millisecond of the day. Rounding up to the
        // next second in only one of the two placeholders would make them name different days.
        Clock::setFixedNow(QDateTime(QDate(2025, 3, 3), QTime(23, 59, 59, 999)));
        const QString both = expand(u"<.SQLDate>|<.SQLDateTime>"_s, {}, false, false);
        const QStringList parts = both.split(QLatin1Char('|'));
        // Also catches the error texts of expand(), which contain no bar and give one part, before
        // at(1) is reached.
        QCOMPARE(parts.size(), 2);
        QVERIFY(parts.at(1).startsWith(parts.at(0)));
    }

    // Groups run from 1 to 8, and the numbers on either side give an empty list. A placeholder
    // added to a group needs its size changed here, and the first or last name too if it lands at
    // an end.
    void groups_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("0") << 0 << 0 << QString() << QString();
        QTest::newRow("1") << 1 << 4 << u"<.ResourceLabel>"_s << u"<.Address>"_s;
        QTest::newRow("2") << 2 << 5 << u"<.TCPRequestData>"_s
                           << u"<.TCPSearchResponseDataOptionRegEx>"_s;
        QTest::newRow("3") << 3 << 9 << u"<.HTTPRequestHeaders>"_s << u"<.HTTPMaxResponseSize>"_s;
        QTest::newRow("4") << 4 << 6 << u"<.MailAccountUserName>"_s << u"<.CustomTestMailBody>"_s;
        QTest::newRow("5") << 5 << 4 << u"<.CheckPeriod>"_s << u"<.NotesComments>"_s;
        QTest::newRow("6") << 6 << 4 << u"<.LastCheckResult>"_s << u"<.LastCheckDate>"_s;
        QTest::newRow("7") << 7 << 5 << u"<.ConsecutiveFailedChecks>"_s
                           << u"<.TodayChecksFatalErrors>"_s;
        QTest::newRow("8") << 8 << 6 << u"<.LocalShortDate>"_s << u"<.SQLDateTime>"_s;
        QTest::newRow("9") << 9 << 0 << QString() << QString();
    }

    void groups()
    {
        QFETCH(int, group);
        QFETCH(int, size);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const QStringList list = GlobalFunctions::PlaceholderGroup(group);
        QCOMPARE(list.size(), size);
        // first() and last() must not be called on an empty list.
        if (size > 0) {
            QCOMPARE(list.first(), first);
            QCOMPARE(list.last(), last);
        }
    }

    void oneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Every break character gets its own sign, so CR LF gives two.
        QTest::newRow("CR LF") << u"a\r\nb"_s << u"a\u00B6\u00B6b"_s;
        QTest::newRow("single breaks") << u"\na\rb\n"_s << u"\u00B6a\u00B6b\u00B6"_s;
        QTest::newRow("none") << u"a b\tc"_s << u"a b\tc"_s;
    }

    void oneLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(GlobalFunctions::OneLine(text), expected);
        // One character replaces one character, so the length stays and a position in the line is
        // the same position in the text.
        QCOMPARE(GlobalFunctions::OneLine(text).size(), text.size());
    }
};

// Runs without a GUI application. The moc output follows because the class with Q_OBJECT is
// defined in a source file.
QTEST_GUILESS_MAIN(Test_templates)
#include "tst_templates.moc"
