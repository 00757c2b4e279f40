#include "core/AppState.h"
#include "platform/Clock.h"
#include "platform/NetworkState.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "settings/MyStaticBasisTools.h"
#include "support/StandInPing.h"
#include "support/TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The patterns in makeIdentifierForms_data spell this time out, so both have to change together.
// It must also stay in a form that SqlDate::parseDateTime accepts, since init uses the result
// directly.
const QString kFixedNow = u"2024-06-01 12:34:56"_s;

// A failed check in here returns only from this helper: the test is marked as failed, but its
// caller runs on. The file is closed when the function ends, so the caller finds the bytes on
// disk.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class Test_basistools : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<AppState> m_app;

    // Reads the stored text itself, in native separators, so a test can check what was saved apart
    // from what LastFolderGet makes of it.
    QString remembered() const
    {
        return m_app->DataExchange.value(ExchangeKey::LastNativePath).toString();
    }

private slots:
    // Runs before each test function and before each row of a table, so a folder remembered in one
    // row can't reach the next. The workspace comes first, before the state and the configuration
    // are made.
    void init()
    {
        m_workspace = std::make_unique<TestWorkspace>();
        m_app = std::make_unique<AppState>();
        m_app->ConfigDetails = buildConfiguration();
        // With the clock held still, the date part of an identifier is known in advance and
        // identifiers made in a loop all fall in the same second.
        Clock::setFixedNow(*SqlDate::parseDateTime(kFixedNow));
    }

    // Runs after a failed or skipped row too, which makes it the place to undo process-wide
    // settings. Reset at the end of a test body they would survive a failed check, as that returns
    // early.
    void cleanup()
    {
        NetworkState::setLinkOverride(std::nullopt);
        NetworkState::setReliableTarget(u"198.41.0.4"_s);
        Clock::useSystemClock();
        // Goes in the reverse order of init: the state is released while its workspace still
        // exists.
        m_app.reset();
        m_workspace.reset();
    }

    void networkCheckRunsNoPingUnlessConfirming_data()
    {
        QTest::addColumn<bool>("linkUp");
        QTest::addColumn<bool>("reliable");
        QTest::addColumn<int>("state");

        // The result is -1 without a link, 1 when the network counts as up and 0 when a ping was
        // asked to confirm it and did not. Without a link, asking for confirmation makes no
        // difference.
        QTest::newRow("no link, confirmation asked") << false << true << -1;
        QTest::newRow("no link") << false << false << -1;
        QTest::newRow("link, no confirmation") << true << false << 1;
    }

    void networkCheckRunsNoPingUnlessConfirming()
    {
        QFETCH(bool, linkUp);
        QFETCH(bool, reliable);
        QFETCH(int, state);
        // A target nobody can confirm: only a ping that was never run leaves the state at 1.
        NetworkState::setReliableTarget(u"no-such-host.invalid"_s);
        StandInPing ping;
        QVERIFY(ping.answer(2));
        NetworkState::setLinkOverride(true);
        MyStaticBasisTools::NetworkCheck(true);
        if (ping.runs().isEmpty())
            QSKIP("the stand-in ping cannot run from the temporary folder");
        // Drops the trial's own run, so that the final check sees only what the tested call did.
        ping.forgetRuns();

        NetworkState::setLinkOverride(linkUp);
        QCOMPARE(MyStaticBasisTools::NetworkCheck(reliable), state);

        QVERIFY(ping.runs().isEmpty());
    }

    void networkCheckConfirmsByPing_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("standIn"); // exit status of a stand-in ping; -1: the real one
        QTest::addColumn<int>("state");

        QTest::newRow("answering peer") << u"127.0.0.1"_s << -1 << 1;
        // The name would be looked up through the machine's nameserver; iputils ping ends with
        // 2 when it cannot resolve it.
        QTest::newRow("unknown host") << u"no-such-host.invalid"_s << 2 << 0;
        // Passed through as an option, "-V" would make ping succeed without any echo request.
        QTest::newRow("option as target") << u"-V"_s << 0 << 0;
    }

    void networkCheckConfirmsByPing()
    {
        QFETCH(QString, target);
        QFETCH(int, standIn);
        QFETCH(int, state);
        std::unique_ptr<StandInPing> ping;
        if (standIn >= 0) {
            ping = std::make_unique<StandInPing>();
            QVERIFY(ping->answer(standIn));
        }
        NetworkState::setLinkOverride(true);
        NetworkState::setReliableTarget(target);

        QCOMPARE(MyStaticBasisTools::NetworkCheck(true), state);
        if (ping) {
            const QList<QStringList> runs = ping->runs();
            QCOMPARE(runs.size(), target.startsWith(u'-') ? 0 : 1);
            // The target goes as the last argument, unchanged. The guard is for the refused
            // target, which leaves no run to look at.
            if (!runs.isEmpty())
                QCOMPARE(runs.first().last(), target);
        }
    }

    void makeIdentifierForms_data()
    {
        QTest::addColumn<bool>("digitsOnly");
        QTest::addColumn<bool>("randomOnly");
        QTest::addColumn<bool>("microseconds");
        QTest::addColumn<QString>("pattern");

        // The random part always has eight digits: 10000000 to 99999999.
        QTest::newRow("digits only: 14 of date and time, 8 random")
            << true << false << false << u"^20240601123456[1-9]\\d{7}$"_s;
        QTest::newRow("random only") << false << true << false << u"^[1-9]\\d{7}$"_s;
        QTest::newRow("random only wins over digits only")
            << true << true << false << u"^[1-9]\\d{7}$"_s;
        // The length adds up as 19 characters of date and time, 5 for the dots with their blanks
        // and 8 random digits.
        QTest::newRow("date ... random, 32 characters")
            << false << false << false << u"^2024-06-01 12:34:56 \\.\\.\\. [1-9]\\d{7}$"_s;
        // The microseconds are appended without a fixed width, so the pattern asks only for at
        // least one digit after the random part.
        QTest::newRow("digits only with microseconds")
            << true << false << true << u"^20240601123456[1-9]\\d{7}\\d+$"_s;
        QTest::newRow("date ... random with microseconds")
            << false << false << true << u"^2024-06-01 12:34:56 \\.\\.\\. [1-9]\\d{7}\\d+$"_s;
        QTest::newRow("random only with microseconds")
            << false << true << true << u"^[1-9]\\d{7}\\d+$"_s;
    }

    void makeIdentifierForms()
    {
        QFETCH(bool, digitsOnly);
        QFETCH(bool, randomOnly);
        QFETCH(bool, microseconds);
        QFETCH(QString, pattern);
        const QRegularExpression form(pattern);

        // Two made in the same second: the date part is the same, the random part drawn anew.
        const QString first =
            MyStaticBasisTools::MakeIdentifier(digitsOnly, randomOnly, microseconds);
        const QString second =
            MyStaticBasisTools::MakeIdentifier(digitsOnly, randomOnly, microseconds);

        QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
        QVERIFY2(form.match(second).hasMatch(), qPrintable(second));
    }

    void makeIdentifierDrawsFreshRandomParts()
    {
        // Mail identifiers made within one second must still differ.
        QSet<QString> seen;
        for (int i = 0; i < 10; ++i)
            seen.insert(MyStaticBasisTools::MakeIdentifier(true, false, false));
        // Asks for two different values among ten, not for ten: random draws may repeat, and only
        // a part that stays the same throughout should fail.
        QVERIFY(seen.size() > 1);
    }

    void lastFolderRemember_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("folder");

        // Paths are relative to the workspace. The last column is the folder remembered
        // afterwards, so a refused item has to leave the earlier "before" in place.
        QTest::newRow("folder stores itself") << u"reports"_s << true << u"reports"_s;
        QTest::newRow("file stores its parent") << u"reports/sheet.txt"_s << true << u"reports"_s;
        QTest::newRow("missing item") << u"reports/gone.txt"_s << false << u"before"_s;
        QTest::newRow("no item") << QString() << false << u"before"_s;
    }

    void lastFolderRemember()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, stored);
        QFETCH(QString, folder);
        QVERIFY(QDir().mkpath(m_workspace->file(u"reports"_s)));
        QVERIFY(QDir().mkpath(m_workspace->file(u"before"_s)));
        writeFile(m_workspace->file(u"reports/sheet.txt"_s), "sheet");
        // Puts a known folder in first, so that a refused item can be told from one that clears
        // the memory.
        m_app->DataExchange.insert(ExchangeKey::LastNativePath,
                                   QDir::toNativeSeparators(m_workspace->file(u"before"_s)));

        const QString item = chosen.isEmpty() ? QString() : m_workspace->file(chosen);
        QCOMPARE(MyStaticBasisTools::LastFolderRemember(item), stored);

        // The folder is stored with native separators and handed back with forward slashes, so the
        // two checks expect different spellings on Windows.
        QCOMPARE(remembered(), QDir::toNativeSeparators(m_workspace->file(folder)));
        QCOMPARE(MyStaticBasisTools::LastFolderGet(), m_workspace->file(folder));
    }

    void lastFolderGetFallsBackToDesktop_data()
    {
        QTest::addColumn<QString>("value");

        // In each row the remembered text names no existing folder: it was deleted, it is a file,
        // or it is empty.
        QTest::newRow("remembered folder deleted") << u"deleted"_s;
        QTest::newRow("a file's path") << u"sheet.txt"_s;
        QTest::newRow("empty") << QString();
    }

    void lastFolderGetFallsBackToDesktop()
    {
        QFETCH(QString, value);
        writeFile(m_workspace->file(u"sheet.txt"_s), "sheet");
        QVERIFY(QDir().mkpath(m_workspace->file(u"deleted"_s)));
        const QString path = value.isEmpty() ? QString() : m_workspace->file(value);
        m_app->DataExchange.insert(ExchangeKey::LastNativePath, QDir::toNativeSeparators(path));
        // The folder is removed only after it has been remembered, as happens when a user deletes
        // it between two uses. The other rows remove it as well, where it plays no part.
        QVERIFY(QDir(m_workspace->file(u"deleted"_s)).removeRecursively());

        QCOMPARE(MyStaticBasisTools::LastFolderGet(), Paths::desktopDir());
    }
};

QTEST_GUILESS_MAIN(Test_basistools)
#include "tst_basistools.moc"
