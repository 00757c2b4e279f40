/*
 * Clicks the restore buttons of the preferences window and checks what a restore does to the
 * database files, the log, the monitoring timers and the quit request. Each test makes backup
 * generations in a store of its own, opens the window and arms the answers to the dialogues it
 * expects. The answers must be armed before the click, because the click handler waits on those
 * dialogues before it returns. Afterwards the headlines gathered in m_asked show which dialogues
 * came up and in which order, and byte snapshots of the files show whether anything was replaced.
 */
#include "PreferencesSession.h"
#include "WindowProbe.h"

#include "core/QuitRequest.h"
#include "monitor/MonitorWindow.h"
#include "monitor/MonitoringEngine.h"
#include "platform/NetworkState.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "store/BackupRestore.h"
#include "store/Backups.h"
#include "support/StoreFixture.h"
#include "texts/Texts.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/preferences/WManageConfiguration.h"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace WindowProbe;

namespace {

// Matched as a substring of the log, where a successful restore must leave it exactly once.
const QString kRestored = u"Internal databases successfully restored from backup."_s;

// Reads the bytes of each live database, keyed by database name, so that two snapshots can be
// compared whole.
QMap<QString, QByteArray> liveFiles()
{
    QMap<QString, QByteArray> files;
    for (const QString& name : BackupRestore::databaseNames())
        files.insert(name, StoreFixture::contents(Paths::databaseFile(name)));
    return files;
}

// Uses the same keys as liveFiles(), so the two maps are equal exactly when each database matches
// its backup byte for byte.
QMap<QString, QByteArray> generationFiles(int generation)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : BackupRestore::databaseNames())
        files.insert(name, StoreFixture::contents(StoreFixture::backupFile(name, generation)));
    return files;
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so a row starts with a new store, host
// and engine. m_monitor and the handlers set in initTestCase() last for the whole run.
class Test_restorebackup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoreFixture> m_store;
    // A main window stand-in whose engine runs its two timers.
    std::unique_ptr<QWidget> m_host;
    MonitorWindow m_monitor;
    // Both timers are children of m_host, so these pointers are valid only from init() until
    // cleanup() resets the host.
    QTimer* m_checks = nullptr;
    QTimer* m_refresh = nullptr;
    // Counted by the quit handler, so a requested quit shows up as a number and the test goes on.
    int m_quits = 0;
    QStringList m_errorsShown;
    // Headlines of the dialogues answered, in order.
    QStringList m_asked;

    static WManageConfiguration* open() { return PreferencesSession::open(); }

    // Arms the answer to a one-button note that comes up later. The headline is read before the
    // click, while the dialogue is still up.
    void answerNote()
    {
        whenShown<WGenericOneButtonDialogue>([this](QWidget* window) {
            m_asked.append(labelText(window, u"LHeadline"_s));
            click(window, u"BBAction"_s);
        });
    }

    // The choice completes the button's name: 1 clicks BBAction1, which confirms the restore, and
    // 2 clicks BBAction2, which cancels it.
    void answerQuestion(int choice)
    {
        whenShown<WGenericTwoButtonDialogue>([this, choice](QWidget* window) {
            m_asked.append(labelText(window, u"LHeadline"_s));
            click(window, u"BBAction"_s + QString::number(choice));
        });
    }

    // Ignoring case, "restore" matches both the success line ("successfully restored") and the
    // failure line ("were not restored"), so an empty list means that neither was logged.
    QStringList restoreLines() const
    {
        QStringList lines =
            m_store->workspace().logLines().filter(u"restore"_s, Qt::CaseInsensitive);
        return lines;
    }

private slots:
    void initTestCase()
    {
        // The expected captions are formatted with the default locale, so it is fixed here rather
        // than taken from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        MyLog::setErrorWindowHandler(
            [this](const QString& message) { m_errorsShown.append(message); });
        // Set only once, yet init() calls QuitRequest::reset() before each row, so that reset must
        // leave the handler in place for m_quits to count.
        QuitRequest::setHandler([this] { ++m_quits; });
        NetworkState::setLinkOverride(true);
    }

    void init()
    {
        // Drops answers still armed by an earlier test, which could otherwise answer a dialogue of
        // this one.
        ModalSeam::clear();
        QuitRequest::reset();
        m_quits = 0;
        m_errorsShown.clear();
        m_asked.clear();
        m_store = std::make_unique<StoreFixture>();
        QVERIFY(m_store->isReady());
        // Gives the live store a row that differs from the "restored" one in the backups, so old
        // and new content can be told apart.
        QVERIFY(m_store->addResource(u"live"_s));
        m_host = std::make_unique<QWidget>();
        auto* engine = new MonitoringEngine(m_monitor, m_host.get());
        m_checks = new QTimer(m_host.get());
        m_refresh = new QTimer(m_host.get());
        // 3,600,000 ms is one hour, so neither timer fires during a test. Only whether they are
        // active matters.
        m_checks->setInterval(3'600'000);
        m_refresh->setInterval(3'600'000);
        engine->attachTimers(m_checks, m_refresh);
        engine->windowOpened();
        // Needed as a starting point: the later checks that a restore stops this timer would prove
        // nothing if it had never run.
        QVERIFY(m_checks->isActive());
    }

    void cleanup()
    {
        // The windows go first, while the host and the store they were opened on still exist.
        PreferencesSession::closeWindows();
        m_host.reset();
        m_store.reset();
        QuitRequest::reset();
    }

    void restoresEachGeneration_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("1") << 1 << StoreFixture::builtInKey();
        QTest::newRow("2") << 2 << StoreFixture::builtInKey();
        QTest::newRow("3") << 3 << StoreFixture::builtInKey();
        // The restore copies whole files, so a generation under another key comes back as it is
        // and is then readable with that key only.
        QTest::newRow("keyed with another password") << 1 << QByteArray("before the change");
    }

    void restoresEachGeneration()
    {
        QFETCH(int, generation);
        QFETCH(QByteArray, key);
        QVERIFY(StoreFixture::makeBackupGeneration(generation, key, u"restored"_s));
        // Taken before the click and used twice: the live files must become equal to it, and the
        // generation itself must stay unchanged.
        const QMap<QString, QByteArray> backups = generationFiles(generation);
        WManageConfiguration* window = open();
        auto* button =
            window->findChild<QPushButton*>(u"BBRestoreBackup"_s + QString::number(generation));
        QVERIFY(button->isEnabled());
        answerQuestion(1);
        answerNote();
        button->click();

        QCOMPARE(m_asked,
                 QStringList({SayProject::WindowConfirmRestoreBackupHeadline(),
                              SayProject::WindowNotificationRestartSoftwareAfterBackupHeadline()}));
        QCOMPARE(liveFiles(), backups);
        QCOMPARE(generationFiles(generation), backups);
        // Beyond equal bytes, this opens the restored file with the backup's key and finds its
        // single row in place of "live".
        QCOMPARE(
            readRows(Paths::databaseFile(u"Resources.db"_s), key, u"SELECT IDTag FROM Resources"_s),
            QList<QStringList>{{u"restored"_s}});
        QCOMPARE(m_store->workspace().logMessages().filter(kRestored).size(), 1);
        QVERIFY(m_store->workspace().logLines().filter(kRestored).first().contains(u"Info"_s));
        QVERIFY(m_store->app().DataExchange.value(ExchangeKey::ForcedQuit).toBool());
        QCOMPARE(m_quits, 1);
        QVERIFY(!button->isEnabled());
        // Monitoring stays off the replaced files until the program ends.
        QVERIFY(!m_checks->isActive());
        QVERIFY(!m_refresh->isActive());
        // The window goes without a question.
        QVERIFY(window->FlagCloseWindowImmediately);
        QVERIFY(window->close());
        // Still the question and the note from the restore, so closing the window asked nothing
        // more.
        QCOMPARE(m_asked.size(), 2);
        QVERIFY(m_errorsShown.isEmpty());
    }

    // Each generation keeps the time of the backup that made it through later rotations, so
    // the three buttons tell the generations apart.
    void captionsShowEachGenerationsOwnTime()
    {
        QVERIFY(MyIdentity::DatabaseCreate());
        const QDateTime first(QDate(2025, 1, 2), QTime(9, 15));
        const QDateTime second(QDate(2025, 2, 3), QTime(17, 40));
        // QVERIFY returns from the enclosing function, here the lambda, so after a failure the
        // test body runs on, already marked as failed.
        const auto backupAt = [](const QDateTime& when) {
            QVERIFY(GlobalFunctions::BackupDatabases(true));
            for (const QString& name : BackupRestore::databaseNames()) {
                QFile file(StoreFixture::backupFile(name, 1));
                // setFileTime() needs an open file, and ReadWrite opens it without truncating the
                // backup.
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
            }
        };
        // Each backup moves the older ones up by one. After this call generation 1 has the first
        // time; after the next, 1 has the second and 2 the first; after the third backup, 2 has
        // the second and 3 the first.
        backupAt(first);
        backupAt(second);
        QVERIFY(GlobalFunctions::BackupDatabases(true));

        for (const QString& name : BackupRestore::databaseNames()) {
            QCOMPARE(QFileInfo(StoreFixture::backupFile(name, 3)).lastModified(), first);
            QCOMPARE(QFileInfo(StoreFixture::backupFile(name, 2)).lastModified(), second);
        }
        // The last backup keeps the time the clock gave it, so the expected caption is read from
        // the file.
        const QDateTime newest =
            QFileInfo(StoreFixture::backupFile(u"Resources.db"_s, 1)).lastModified();
        QVERIFY(newest > second);
        // Builds the expected text, with a date such as 2/3/25 for 3 February 2025. The trailing
        // space is part of the caption.
        const auto caption = [](const QDateTime& when) {
            const QLocale locale;
            return u"Backup from "_s + locale.toString(when.date(), QLocale::ShortFormat) +
                   u", "_s + locale.toString(when.time(), QLocale::ShortFormat) + u" "_s;
        };
        WManageConfiguration* window = open();
        QCOMPARE(buttonText(window, u"BBRestoreBackup1"_s), caption(newest));
        QCOMPARE(buttonText(window, u"BBRestoreBackup2"_s), caption(second));
        QCOMPARE(buttonText(window, u"BBRestoreBackup3"_s), caption(first));
    }

    void restoreOfAClosedWindowLeavesIt_data()
    {
        QTest::addColumn<bool>("atTheNote"); // closed while the quit note waits, else while asked
        QTest::newRow("closed while asked") << false;
        QTest::newRow("closed while the note waits") << true;
    }

    // A restore whose window is closed while it waits for an answer (by a quit, or by code)
    // ends without touching the window, which goes once the handler has ended. Closed while
    // it asked, nothing is restored; closed while the note waits, the program still quits on
    // the replaced files.
    void restoreOfAClosedWindowLeavesIt()
    {
        QFETCH(bool, atTheNote);
        QVERIFY(StoreFixture::makeBackupGeneration(1, StoreFixture::builtInKey(), u"restored"_s));
        const QMap<QString, QByteArray> before = liveFiles();
        const QMap<QString, QByteArray> backups = generationFiles(1);
        // Turns null when the window is destroyed, which lets the test wait for that without
        // touching a deleted object.
        QPointer<WManageConfiguration> window = open();
        auto* button = window->findChild<QPushButton*>(u"BBRestoreBackup1"_s);
        // Makes a handler that closes the preferences window while the dialogue is still up and
        // only then answers it. It holds the local window pointer by reference, so it must run
        // before this test returns.
        const auto closeThenAnswer = [this, &window](const QString& answer) {
            return [this, &window, answer](QWidget* asked) {
                m_asked.append(labelText(asked, u"LHeadline"_s));
                QVERIFY(window->close());
                click(asked, answer);
            };
        };
        if (atTheNote) {
            answerQuestion(1);
            whenShown<WGenericOneButtonDialogue>(closeThenAnswer(u"BBAction"_s));
        } else {
            // The answer is the confirming one, so it is the closed window, not a refusal, that
            // keeps the files from being replaced.
            whenShown<WGenericTwoButtonDialogue>(closeThenAnswer(u"BBAction1"_s));
            // No note is expected here. If one came up, it would be answered and its headline
            // would make the m_asked comparison fail.
            answerNote();
        }
        button->click();
        // The window is deleted only once events are processed again, hence the wait. The button
        // goes with it and must not be used from here on.
        QTRY_VERIFY(window.isNull());
        QStringList asked{SayProject::WindowConfirmRestoreBackupHeadline()};
        if (atTheNote)
            asked.append(SayProject::WindowNotificationRestartSoftwareAfterBackupHeadline());
        QCOMPARE(m_asked, asked);
        QCOMPARE(liveFiles(), atTheNote ? backups : before);
        QCOMPARE(m_quits, atTheNote ? 1 : 0);
        QCOMPARE(restoreLines().size(), atTheNote ? 1 : 0);
        QCOMPARE(m_checks->isActive(), !atTheNote);
        QVERIFY(m_errorsShown.isEmpty());
        // Removes the note answer that the "closed while asked" row arms and never uses.
        ModalSeam::clear();
    }

    void incompleteGeneration()
    {
        QVERIFY(StoreFixture::makeBackupGeneration(2, StoreFixture::builtInKey(), u"b"_s));
        QVERIFY(QFile::remove(StoreFixture::backupFile(u"Security.db"_s, 2)));
        const QMap<QString, QByteArray> before = liveFiles();
        WManageConfiguration* window = open();
        auto* button = window->findChild<QPushButton*>(u"BBRestoreBackup2"_s);
        // A missing database does not disable the button; the gap is found on the click, which
        // brings up a note instead of the question.
        QVERIFY(button->isEnabled());
        answerNote();
        button->click();
        QCOMPARE(m_asked, QStringList{SayProject::WindowNotificationBackupIncompleteHeadline()});
        QCOMPARE(liveFiles(), before);
        QVERIFY(button->isEnabled());
        QCOMPARE(m_quits, 0);
        QVERIFY(restoreLines().isEmpty());
        QVERIFY(m_store->app().DBResources.isConnected());
    }

    void cancelled()
    {
        QVERIFY(StoreFixture::makeBackupGeneration(1, StoreFixture::builtInKey(), u"b"_s));
        const QMap<QString, QByteArray> before = liveFiles();
        WManageConfiguration* window = open();
        auto* button = window->findChild<QPushButton*>(u"BBRestoreBackup1"_s);
        answerQuestion(2);
        button->click();
        QCOMPARE(m_asked, QStringList{SayProject::WindowConfirmRestoreBackupHeadline()});
        QCOMPARE(liveFiles(), before);
        QVERIFY(button->isEnabled());
        QCOMPARE(m_quits, 0);
        QVERIFY(restoreLines().isEmpty());
        QVERIFY(m_store->app().DBSecurity.isConnected());
        QVERIFY(m_checks->isActive());
    }

    void aRestoreNotMadeGivesTheFocusBack_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("key");
        // Crosses each theme with each key and both dialogues. The key travels as an int and is
        // cast back to Qt::Key when pressed.
        for (const QString& theme : keyThemes()) {
            for (const auto& [name, key] : pressKeys()) {
                QTest::newRow(themedTag(theme, "question cancelled, ") + name)
                    << true << theme << int(key);
                QTest::newRow(themedTag(theme, "incomplete generation noted, ") + name)
                    << false << theme << int(key);
            }
        }
    }

    // Pressed by key (Return, keypad Enter or Space, whatever the desktop's key theme), a
    // restore that is not made leaves the keyboard on its button, as it was.
    void aRestoreNotMadeGivesTheFocusBack()
    {
        QFETCH(bool, complete);
        QFETCH(QString, theme);
        QFETCH(int, key);
        const ThemeScope scope(theme);
        QVERIFY(StoreFixture::makeBackupGeneration(2, StoreFixture::builtInKey(), u"b"_s));
        if (!complete)
            QVERIFY(QFile::remove(StoreFixture::backupFile(u"Security.db"_s, 2)));
        WManageConfiguration* window = open();
        // A widget on a hidden page cannot hold the focus, so the button's tab is made current
        // first.
        window->findChild<QTabBar*>(u"TabPanel1"_s)->setCurrentIndex(2);
        auto* button = window->findChild<QPushButton*>(u"BBRestoreBackup2"_s);
        button->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), button);
        if (complete)
            answerQuestion(2);
        else
            answerNote();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // One headline means the key press reached the button and started the restore once.
        QCOMPARE(m_asked.size(), 1);
        QVERIFY(button->isEnabled());
        QTRY_COMPARE(focusedName(window), u"BBRestoreBackup2"_s);
    }

    // A copy that cannot be made: the old files stay and work, monitoring goes on, and the
    // user learns why.
    void failedRestoreChangesNothing()
    {
        const QString blocked = BackupRestore::stagedFile(u"ResourcesStats.db"_s);
        QVERIFY(StoreFixture::makeBackupGeneration(3, StoreFixture::builtInKey(), u"b"_s));
        // A directory at the path where this database's copy is staged makes that copy impossible,
        // so the restore fails after the user has confirmed it.
        QVERIFY(QDir().mkpath(blocked));
        const QMap<QString, QByteArray> before = liveFiles();
        WManageConfiguration* window = open();
        auto* button = window->findChild<QPushButton*>(u"BBRestoreBackup3"_s);
        answerQuestion(1);
        button->click();
        QCOMPARE(m_asked, QStringList{SayProject::WindowConfirmRestoreBackupHeadline()});
        QCOMPARE(liveFiles(), before);
        QCOMPARE(m_store->resourceField(u"live"_s, u"IDTag"_s), u"live"_s);
        // COUNT(*) gives one row even for an empty table, so this shows that the query still runs,
        // not how much the table holds.
        QVERIFY(StoreFixture::rows(m_store->app().DBResourcesStats,
                                   u"SELECT COUNT(*) FROM Statistics"_s)
                    .size() == 1);
        QVERIFY(button->isEnabled());
        QCOMPARE(m_quits, 0);
        QVERIFY(!m_store->app().DataExchange.value(ExchangeKey::ForcedQuit).toBool());
        QVERIFY(m_checks->isActive());
        QVERIFY(m_refresh->isActive());
        const QStringList lines = restoreLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(u"Error"_s));
        QVERIFY(lines.first().contains(u"the databases were not restored"_s));
        // The failure is told in an error window, not in a note, which is why only the question
        // was armed.
        QCOMPARE(m_errorsShown.size(), 1);
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(Test_restorebackup)
#include "tst_restorebackup.moc"
