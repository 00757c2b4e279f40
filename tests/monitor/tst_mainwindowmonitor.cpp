/*
 * Drives the real WMain window on a fixture workspace and compares what its named child widgets
 * show. Each test sets its conditions first (the link state, or a resource and a full disk), then
 * gets the window through WMain::Instance(), shows it and lets the event loop run until the
 * window's own timers have brought the expected text.
 */
#include "support/FullDisk.h"
#include "support/MonitorFixture.h"

#include "core/AppState.h"
#include "platform/NetworkState.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "texts/Texts.h"
#include "ui/main/WMain.h"

#include <QFontInfo>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

class Test_mainwindowmonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(FullDisk::install()); }
    void init()
    {
        m_monitor = std::make_unique<MonitorFixture>();
        QVERIFY(m_monitor->isReady());
    }
    void cleanup()
    {
        // The window goes first: it works on what the fixture set up, so the reverse order would
        // leave it running on a workspace already gone.
        delete WMain::Instance();
        m_monitor.reset();
    }

    void openingStartsMonitoring_data();
    void openingStartsMonitoring();
    void fullDiskShowsEveryResult();

private:
    std::unique_ptr<MonitorFixture> m_monitor;
};

void Test_mainwindowmonitor::openingStartsMonitoring_data()
{
    QTest::addColumn<bool>("linkUp");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QString>("topLine");

    QTest::newRow("online") << true << QColor(178, 243, 226) << "Ready to use.";
    QTest::newRow("offline")
        << false << QColor(255, 250, 138)
        << "No network connection established. Monitoring resources has been disabled.";
}

void Test_mainwindowmonitor::openingStartsMonitoring()
{
    QFETCH(bool, linkUp);
    QFETCH(QColor, background);
    QFETCH(QString, topLine);

    // Set before Instance() is called, so that the window opens with this row's link state.
    NetworkState::setLinkOverride(linkUp);
    WMain* window = WMain::Instance();
    auto* checks = window->findChild<QTimer*>(u"TimerThreadPerformChecks"_s);
    auto* refresh = window->findChild<QTimer*>(u"TimerAutoRefreshUserInterface"_s);
    auto* view = window->findChild<QPlainTextEdit*>(u"TAOverallStats"_s);
    // findChild() gives null when no child has that object name, so a renamed widget fails here
    // instead of crashing the lines below.
    QVERIFY(checks && refresh && view);
    QVERIFY(view->isReadOnly());
    QVERIFY(QFontInfo(view->font()).fixedPitch());

    window->show();
    QCOMPARE(checks->interval(), 1000);
    QCOMPARE(refresh->interval(), 500);
    QVERIFY(checks->isActive() && refresh->isActive());
    QCOMPARE(view->palette().color(QPalette::Base), background);
    QCOMPARE(AppState::current().DataExchange.value(ExchangeKey::NetworkStatus).toBool(), linkUp);

    // The interface timer moves the opening lines into the view, newest on top.
    QTRY_VERIFY(!view->toPlainText().isEmpty());
    // section() with 0, 0 takes the first line alone; for the online row it must read "[INFO  ]
    // 2025-03-03 10:00:00... Ready to use."
    QCOMPARE(view->toPlainText().section(u'\n', 0, 0),
             u"[INFO  ] 2025-03-03 10:00:00... "_s + topLine);
    QVERIFY(window->pendingActivity().isEmpty());
}

// While the disk takes no write, the window shows each result as it comes: the state, the
// last check and its line in the activity view, not a check that never ends.
void Test_mainwindowmonitor::fullDiskShowsEveryResult()
{
    const QString tag = u"2025-03-01 08:00:00...123456"_s;
    QVERIFY(m_monitor->addResource(tag));
    m_monitor->results.insert(tag, {1, u"refused"_s});
    // Declared after addResource(), which still has to write its row to the disk.
    const FullDisk full(Paths::databasesDir());
    WMain* window = WMain::Instance();
    auto* view = window->findChild<QPlainTextEdit*>(u"TAOverallStats"_s);
    QVERIFY(view);
    window->show();

    QTRY_VERIFY(window->rowCount() == 1 && window->cellText(0, 0).contains(SayProject::Offline()));
    QVERIFY2(window->cellText(0, 3).endsWith(u": "_s + SayProject::ErrorCapitalLetters()),
             qPrintable(window->cellText(0, 3)));
    QTRY_VERIFY(view->toPlainText().contains(u"[ERROR ] 2025-03-03 10:00:00... Web server \u2192 "
                                             "Offline | refused"_s));
    QVERIFY(full.refused());
    // The row itself still has no result, so the state and the text seen above were not read back
    // from it.
    QCOMPARE(m_monitor->field(tag, u"LastCheckResult"_s), QString());
}

QTEST_MAIN(Test_mainwindowmonitor)
#include "tst_mainwindowmonitor.moc"
