#include "checks/Checks.h"
#include "core/CheckOutputLine.h"
#include "support/CheckLines.h"
#include "support/StandInPing.h"
#include "support/StoreFixture.h"
#include "texts/Texts.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"2025-03-01 08:00:00...654321"_s;
const QString kPing = u"Ping (ICMP 8)"_s;

} // namespace

// init() and cleanup() surround each test function and each data row, so every run gets a new
// store and the single kTag can be added again.
class Test_pingcheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loopbackAnswers();
    void unresolvableNameGivesExitStatus();
    void missingReplyIsSaid();
    void longErrorTextIsCut();
    void secretInTheErrorTextIsMaskedBeforeTheCut();
    void outlastingTheLimitIsATimeout();
    void missingCommandIsNoSuccess();
    void addressIsNeverShellText_data();
    void addressIsNeverShellText();

private:
    QStringList run(const QString& address, const QString& timeout);

    std::unique_ptr<StoreFixture> m_store;
};

void Test_pingcheck::init()
{
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
}

void Test_pingcheck::cleanup()
{
    m_store.reset();
}

// Returns an empty list if the resource cannot be stored or the check does not start, so callers
// must test the size or use value() and mid() before at(). The wait of 90000 ms is far above the
// limits the tests set, leaving the check to end by its own rules.
QStringList Test_pingcheck::run(const QString& address, const QString& timeout)
{
    const bool added = m_store->addResource(kTag, {{u"ConnectionType"_s, kPing},
                                                   {u"CheckRunningFlag"_s, u"FALSE"_s},
                                                   {u"Address"_s, address},
                                                   {u"Timeout"_s, timeout}});
    if (!added || !Checks::start(kPing, kTag))
        return {};
    return CheckLines::waitForResult(kTag, 90000);
}

void Test_pingcheck::loopbackAnswers()
{
    const QStringList fields = run(u"127.0.0.1"_s, u"5000"_s);

    // Four fields on success: the fifth, the message, is present only when the check fails.
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields.at(0), CheckOutput::ProcessCheckResults);
    QCOMPARE(fields.at(1), kTag);
    QCOMPARE(fields.at(2), u"0"_s);
    QVERIFY(QRegularExpression(u"^\\d+$"_s).match(fields.at(3)).hasMatch());
    // Exactly two lines belong to a check, the start notice and then the result.
    QCOMPARE(CheckLines::of(kTag).first(), CheckOutput::RefreshWMainCheckStarted + u'\t' + kTag);
    QCOMPARE(CheckLines::of(kTag).size(), 2);
    // The flag stays TRUE because nothing in this test takes up the result line; the check sets
    // the mark but does not clear it.
    QCOMPARE(m_store->resourceField(kTag, u"CheckRunningFlag"_s), u"TRUE"_s);
}

void Test_pingcheck::unresolvableNameGivesExitStatus()
{
    // iputils ping ends with 2 when it cannot resolve the name, and says so; the line carries
    // its status and its words. A stand-in answers so, as no name lookup may leave the machine.
    const QString name = u"velmoran-no-such-host.invalid"_s;
    StandInPing ping;
    QVERIFY(ping.answer(2, {}, "ping: " + name.toUtf8() + ": Name or service not known\n"));

    const QStringList fields = run(name, u"5000"_s);
    QCOMPARE(fields.size(), 5);
    QCOMPARE(fields.at(2), u"2"_s);
    QCOMPARE(fields.at(4), SayProject::LogMessagePingFailed() + u": ping: "_s + name +
                               u": Name or service not known"_s);
    // One run only, with the name as the last argument: a failed lookup is not tried again.
    QCOMPARE(ping.runs().size(), 1);
    QCOMPARE(ping.runs().first().last(), name);
}

void Test_pingcheck::missingReplyIsSaid()
{
    StandInPing ping;
    QVERIFY(ping.answer(1, "1 packets transmitted, 0 received, 100% packet loss\n"));

    const QStringList fields = run(u"192.0.2.1"_s, u"5000"_s);
    // mid() and value() accept a list that is too short, so an empty result from run() fails the
    // comparison instead of tripping an assertion in at().
    QCOMPARE(fields.mid(2, 1), QStringList{u"1"_s});
    // Status 1 with nothing on the error output gets a message of its own, not the text ping
    // printed.
    QCOMPARE(fields.value(4), SayProject::LogMessagePingNoReply());
}

void Test_pingcheck::longErrorTextIsCut()
{
    StandInPing ping;
    QVERIFY(ping.answer(2, {}, "ping: " + QByteArray(100000, 'e') + "\nsecond line\n"));

    // The 100000 characters must shrink to a message below 1000 in all, and only the first line of
    // the error text may appear in it.
    const QStringList fields = run(u"127.0.0.1"_s, u"5000"_s);
    QCOMPARE(fields.size(), 5);
    QVERIFY(fields.at(4).startsWith(SayProject::LogMessagePingFailed() + u": ping: eee"_s));
    QVERIFY(fields.at(4).size() < 1000);
    QVERIFY(!fields.at(4).contains(u"second line"_s));
}

void Test_pingcheck::secretInTheErrorTextIsMaskedBeforeTheCut()
{
    // An address typed as a link: ping repeats it, password and all.
    const QByteArray link = "http://admin:" + QByteArray(300, 'p') + "@host.invalid";
    // In the link the @ stands at index 7 + 6 + 300 = 313. A cut falling before it would remove
    // the sign that ends the password, and the part left over could no longer be recognised and
    // masked. The expected message still has its ending, so the length is judged after masking.
    StandInPing ping;
    QVERIFY(ping.answer(2, {}, "ping: " + link + ": Name or service not known\n"));

    const QStringList fields = run(u"127.0.0.1"_s, u"5000"_s);
    QCOMPARE(fields.value(4), SayProject::LogMessagePingFailed() +
                                  u": ping: http://***@host.invalid: Name or service not known"_s);
}

void Test_pingcheck::outlastingTheLimitIsATimeout()
{
    // With a limit of 0 ms any run of a millisecond or more is too long, even with a reply.
    const QStringList fields = run(u"127.0.0.1"_s, u"0"_s);
    // A time-out shares status 1 with a missing reply; the message alone tells them apart.
    QCOMPARE(fields.mid(2, 1), QStringList{u"1"_s});
    QCOMPARE(fields.size(), 5);
    QCOMPARE(fields.at(4), SayProject::LogMessageTimeout());
}

void Test_pingcheck::missingCommandIsNoSuccess()
{
    // A command that never started has no exit status; reading one would give 0.
    QTemporaryDir emptyFolder;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyFolder.path()));
    // PATH belongs to the whole process, so it is put back before the first comparison: a failing
    // QCOMPARE returns at once and would leave later tests without a ping.
    const QStringList fields = run(u"127.0.0.1"_s, u"5000"_s);
    qputenv("PATH", path);

    QCOMPARE(fields.size(), 5);
    // 127 is the status shells use for a command that was not found.
    QCOMPARE(fields.at(2), u"127"_s);
    QVERIFY2(fields.at(4).startsWith(SayProject::LogMessagePingNotStarted()),
             qPrintable(fields.at(4)));
}

// runsCommand says whether ping is started at all, not whether the embedded command runs; "touch
// x" must not run in any row.
void Test_pingcheck::addressIsNeverShellText_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("runsCommand");

    QTest::newRow("command after a semicolon") << "127.0.0.1; touch x" << true;
    QTest::newRow("command after &&") << "127.0.0.1 && touch x" << true;
    QTest::newRow("command substitution") << "$(touch x)" << true;
    QTest::newRow("backquotes") << "`touch x`" << true;
    // Read as an option, "-V" would print the version and end with 0.
    QTest::newRow("option instead of an address") << "-V" << false;
}

void Test_pingcheck::addressIsNeverShellText()
{
    QFETCH(QString, address);
    QFETCH(bool, runsCommand);
    // The real ping would look these texts up as host names; the stand-in fails them as it does.
    StandInPing ping;
    QVERIFY(ping.answer(2));

    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    // A shell that interpreted the address would create x in the working directory, so the test
    // moves into an empty folder and looks for the file there. The old directory is restored
    // before the comparisons, which may return early.
    QVERIFY(QDir::setCurrent(folder.path()));
    const QStringList fields = run(address, u"5000"_s);
    QDir::setCurrent(previous);

    QCOMPARE(fields.size(), 5);
    QCOMPARE(fields.at(2), u"2"_s);
    QCOMPARE(fields.at(4), runsCommand ? SayProject::LogMessagePingFailed()
                                       : SayProject::LogMessagePingInvalidAddress());
    QVERIFY(!QFile::exists(folder.filePath(u"x"_s)));
    const QList<QStringList> runs = ping.runs();
    QCOMPARE(runs.size(), runsCommand ? 1 : 0);
    // The address arrives as one argument, spaces and semicolon included. The guard matters
    // because first() on an empty list is not allowed.
    if (runsCommand)
        QCOMPARE(runs.first().last(), address);
}

QTEST_GUILESS_MAIN(Test_pingcheck)
#include "tst_pingcheck.moc"
