#include "CheckLines.h"
#include "texts/Texts.h"
#include "checks/Checks.h"
#include "core/CheckOutputLine.h"
#include "support/StandInPing.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kTag = QStringLiteral("2025-03-01 08:00:00...654321");
const QString kPing = QStringLiteral("Ping (ICMP 8)");

} // namespace

class Test_pingcheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loopbackAnswers();
    void unresolvableNameGivesExitStatus();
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

QStringList Test_pingcheck::run(const QString& address, const QString& timeout)
{
    const bool added =
        m_store->addResource(kTag, {{QStringLiteral("ConnectionType"), kPing},
                                    {QStringLiteral("CheckRunningFlag"), QStringLiteral("FALSE")},
                                    {QStringLiteral("Address"), address},
                                    {QStringLiteral("Timeout"), timeout}});
    if (!added || !Checks::start(kPing, kTag))
        return {};
    return CheckLines::waitForResult(kTag, 90000);
}

void Test_pingcheck::loopbackAnswers()
{
    const QStringList fields = run(QStringLiteral("127.0.0.1"), QStringLiteral("5000"));

    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields.at(0), CheckOutput::ProcessCheckResults);
    QCOMPARE(fields.at(1), kTag);
    QCOMPARE(fields.at(2), QStringLiteral("0"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+$")).match(fields.at(3)).hasMatch());
    QCOMPARE(CheckLines::of(kTag).first(), CheckOutput::RefreshWMainCheckStarted + u'\t' + kTag);
    QCOMPARE(CheckLines::of(kTag).size(), 2);
    QCOMPARE(m_store->resourceField(kTag, QStringLiteral("CheckRunningFlag")),
             QStringLiteral("TRUE"));
}

void Test_pingcheck::unresolvableNameGivesExitStatus()
{
    // iputils ping ends with 2 when it cannot resolve the name; the line carries no message.
    // A stand-in answers so, as no name lookup may leave the machine.
    const QString name = QStringLiteral("velmoran-no-such-host.invalid");
    StandInPing ping;
    QVERIFY(ping.answer(2, {}, "ping: " + name.toUtf8() + ": Name or service not known\n"));

    const QStringList fields = run(name, QStringLiteral("5000"));
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields.at(2), QStringLiteral("2"));
    QCOMPARE(ping.runs().size(), 1);
    QCOMPARE(ping.runs().first().last(), name);
}

void Test_pingcheck::outlastingTheLimitIsATimeout()
{
    // With a limit of 0 ms any run of a millisecond or more is too long, even with a reply.
    const QStringList fields = run(QStringLiteral("127.0.0.1"), QStringLiteral("0"));
    QCOMPARE(fields.mid(2, 1), QStringList{QStringLiteral("1")});
    QCOMPARE(fields.size(), 5);
    QCOMPARE(fields.at(4), SayProject::LogMessageTimeout());
}

void Test_pingcheck::missingCommandIsNoSuccess()
{
    // A command that never started has no exit status; reading one would give 0.
    QTemporaryDir emptyFolder;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyFolder.path()));
    const QStringList fields = run(QStringLiteral("127.0.0.1"), QStringLiteral("5000"));
    qputenv("PATH", path);

    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields.at(2), QStringLiteral("127"));
}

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
    QVERIFY(QDir::setCurrent(folder.path()));
    const QStringList fields = run(address, QStringLiteral("5000"));
    QDir::setCurrent(previous);

    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields.at(2), QStringLiteral("2"));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("x"))));
    const QList<QStringList> runs = ping.runs();
    QCOMPARE(runs.size(), runsCommand ? 1 : 0);
    if (runsCommand)
        QCOMPARE(runs.first().last(), address);
}

QTEST_GUILESS_MAIN(Test_pingcheck)
#include "tst_pingcheck.moc"
