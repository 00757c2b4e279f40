/*
 * Checks the pop-up window, sound and accessibility side of alerts shown on the workstation
 * itself. Some tests drive a WLocalNotificationPopUp directly, calling its timer and mouse
 * handlers by hand instead of waiting for real events; others go through WorkstationAlerts or
 * Notifications and then look for the resulting windows among the application's top-level widgets.
 * Each test gets a fresh workspace and application state, while the clock and the resource folder
 * are shared by the whole process and must be put back afterwards.
 */
#include "WindowProbe.h"

#include "core/AppState.h"
#include "notify/Notifications.h"
#include "platform/Clock.h"
#include "support/SoundServer.h"
#include "support/TestWorkspace.h"
#include "texts/Texts.h"
#include "ui/alerts/WLocalNotificationPopUp.h"
#include "ui/alerts/WorkstationAlerts.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/PictureCanvas.h"
#include "ui/resources/ProjectResources.h"
#include "ui/resources/Sound.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The resource folder given by the build. Both init() and cleanup() select it, since
// missingSoundWarnsOnce() points the process at an empty folder.
const QString kInstalled = QStringLiteral(VLM_RESOURCES_DIR);

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot it is named after, which then runs once per row, with init() and cleanup() around every
// row.
class Test_localalerts : public QObject
{
    Q_OBJECT

private:
    // Declared before m_app so that, even without cleanup(), the application state is destroyed
    // first and the workspace last.
    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<AppState> m_app;

    // Finds pop-ups the test holds no pointer to, such as those made by WorkstationAlerts. Hidden
    // ones are left out, so a window that has closed but is not yet deleted does not count.
    static QList<WLocalNotificationPopUp*> openPopUps()
    {
        QList<WLocalNotificationPopUp*> found;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* popUp = qobject_cast<WLocalNotificationPopUp*>(window);
                popUp && popUp->isVisible())
                found.append(popUp);
        }
        return found;
    }

private slots:
    void initTestCase() { SoundServer::useNone(); }

    void init()
    {
        // The folders are made before AppState is constructed, and cleanup() takes the two down in
        // the opposite order.
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
        m_app = std::make_unique<AppState>();
        ProjectResources::setFolder(kInstalled);
    }

    // Runs after a failed check too. A failing QVERIFY or QCOMPARE returns from the test at once
    // and skips its own delete, so visible pop-ups left behind are removed here before they can
    // spoil the counts of the next test. The list is a copy, so deleting while looping over it is
    // fine.
    void cleanup()
    {
        for (WLocalNotificationPopUp* popUp : openPopUps())
            delete popUp;
        // A test that froze the clock may have ended early; later tests must not inherit the
        // frozen time.
        Clock::useSystemClock();
        ProjectResources::setFolder(kInstalled);
        m_app.reset();
        m_workspace.reset();
    }

    void kinds_data()
    {
        // Kind 1 is a failure and kind 2 a recovery. Any other number, tried here with 0, must
        // leave a grey window with no text, no picture and no move.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<bool>("sad");
        QTest::addColumn<bool>("happy");
        QTest::addColumn<int>("raised");
        QTest::newRow("failure") << 1 << QColor(255, 112, 112) << u"Web [10.0.0.5]"_s
                                 << u"The resource does not work as specified !"_s << true << false
                                 << 0;
        // The last column is how many pixels ShowMe() moves the window up: a recovery placed at y
        // = 900 ends at y = 774, while a failure stays where it was.
        QTest::newRow("recovery") << 2 << QColor(178, 243, 226) << u"Web [10.0.0.5]"_s
                                  << u"The resource returned to normal operation !"_s << false
                                  << true << 126;
        QTest::newRow("other kind")
            << 0 << QColor(200, 200, 200) << QString() << QString() << false << false << 0;
    }

    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(QColor, colour);
        QFETCH(QString, headline);
        QFETCH(QString, notification);
        QFETCH(bool, sad);
        QFETCH(bool, happy);
        QFETCH(int, raised);
        auto* popUp = new WLocalNotificationPopUp();
        QVERIFY(popUp->isVisible());
        // Read before ShowMe(), because the starting position holds a random shift and only the
        // difference can be checked.
        const QPoint placed = popUp->pos();
        popUp->ShowMe(u"Web [10.0.0.5]"_s, 10000, kind);
        QCOMPARE(popUp->background(), colour);
        QCOMPARE(popUp->LHeadline()->text(), headline);
        QCOMPARE(popUp->LNotification()->text(), notification);
        // The picture is identified by comparing function addresses. With both columns false, the
        // canvas must hold neither face.
        QCOMPARE(popUp->CSmiley()->picture() == &ProjectResources::SadFace, sad);
        QCOMPARE(popUp->CSmiley()->picture() == &ProjectResources::HappyFace, happy);
        QCOMPARE(popUp->pos(), placed - QPoint(0, raised));
        // The display time is passed in milliseconds but kept in whole seconds: 10000 becomes 10.
        QCOMPARE(popUp->MyTimeout, 10);
        QCOMPARE(popUp->MyLabel, u"Web [10.0.0.5]"_s);
        delete popUp;
    }

    // A headline is shown as the letters it holds: markup stays text, and a picture it names
    // is never read. The picture here is a named pipe: whoever opens it meets the writer
    // below, which tells; without it, a window that opened it would wait for ever.
    void headlineIsPlainText()
    {
        const QByteArray pipe = QFile::encodeName(m_workspace->file(u"marker.png"_s));
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        // Shared between the test thread and the writer, hence atomic.
        std::atomic<bool> released = false;
        std::atomic<bool> openedByWindow = false;
        std::thread writer([&] {
            // Blocks until somebody opens the pipe for reading. If that happens while released is
            // still false, the reader can only have been the window.
            const int end = ::open(pipe.constData(), O_WRONLY);
            if (!released)
                openedByWindow = true;
            if (end >= 0)
                ::close(end);
        });
        const QString headline = u"<b>Web</b><img src=\"file://"_s + QFile::decodeName(pipe) +
                                 u"\"> <a href=\"http://x.test/\">x</a> [10.0.0.5]"_s;
        auto* popUp = new WLocalNotificationPopUp();
        popUp->ShowMe(headline, 10000, 1);
        // Painting the window and then running the event loop gives a picture load, immediate or
        // deferred, the chance to happen before the pipe is released.
        popUp->grab();
        QCoreApplication::processEvents();
        // Must be set before the open below, or the writer would take this test's own reader for
        // the window.
        released = true;
        // Wakes the writer if it is still waiting. O_NONBLOCK lets this open return even when no
        // writer is left, as after the window has already met it.
        const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
        // Joined before the reader is closed, so that a writer slow to start still finds a reader,
        // and before any further check, since leaving the function with a joinable thread would
        // terminate the program.
        writer.join();
        ::close(reader);
        QVERIFY(!openedByWindow);
        for (QLabel* label : popUp->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(popUp->LHeadline()->text(), headline);
        delete popUp;
    }

    void floatsNearTheBottomRightCorner()
    {
        WLocalNotificationPopUp popUp;
        QVERIFY(popUp.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(popUp.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(!popUp.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(popUp.testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(popUp.windowTitle(), u"Velmoran - Notification"_s);
        QVERIFY(popUp.findChild<QWidget*>(u"MenuBarMain"_s));
        // Fixed in size, so that no window manager offers to maximise it.
        QCOMPARE(popUp.minimumSize(), popUp.maximumSize());
        // Its contents end 20 to 40 pixels from the right and bottom edges, whatever the random
        // shift and whatever frame lies around them.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The shift is random, so many windows are sampled. On a screen 1920 pixels wide, right()
        // is 1919 and the right edge of the contents must lie between 1879 and 1899.
        for (int i = 0; i < 60; ++i) {
            WLocalNotificationPopUp other;
            const QRect contents = other.geometry();
            const int right = screen.right() - contents.right();
            const int bottom = screen.bottom() - contents.bottom();
            QVERIFY2(right >= 20 && right <= 40, qPrintable(QString::number(right)));
            QVERIFY2(bottom >= 20 && bottom <= 40, qPrintable(QString::number(bottom)));
        }
        for (const QString& name :
             {u"LNotification"_s, u"CSmiley"_s, u"LHeadline"_s, u"CControlPanel"_s, u"BBClose"_s}) {
            // Looked up by object name, so these names must stay as they are in the window.
            auto* control = popUp.findChild<QWidget*>(name);
            QVERIFY2(control, qPrintable(name));
            // A label is read as it shows (nothing before the pop-up is given its alert); the
            // picture and the strip behind the button are decorations, read by nothing.
            if (auto* label = qobject_cast<QLabel*>(control))
                QCOMPARE(WindowProbe::spokenName(label), label->text());
            else if (qobject_cast<QAbstractButton*>(control))
                QVERIFY2(!WindowProbe::spokenName(control).isEmpty(), qPrintable(name));
            else
                QVERIFY2(WindowProbe::spokenName(control).isEmpty(), qPrintable(name));
        }
        QCOMPARE(popUp.BBClose()->text(), u"Close"_s);
    }

    void closesAtTheFirstTickPastItsTime_data()
    {
        QTest::addColumn<int>("displayMs");
        QTest::newRow("10 s") << 10000;
        QTest::newRow("60 s") << 60000;
        // A display time of zero still survives the first tick and closes at the next one that
        // finds the clock moved on.
        QTest::newRow("0 s") << 0;
    }

    // Ticks are made by calling the timer's action directly while the clock is moved by hand. For
    // 10 s, the first tick comes at time 0, the second at 9.999 s with the window still open, and
    // the third at 10.001 s, which closes it.
    void closesAtTheFirstTickPastItsTime()
    {
        QFETCH(int, displayMs);
        // Held still between the ticks: a moving clock would close a 0 s window at its first.
        Clock::freezeMicroseconds();
        // QPointer turns null when the window is deleted, which is how the end of the test sees
        // that closing also destroys it.
        QPointer<WLocalNotificationPopUp> popUp = new WLocalNotificationPopUp();
        popUp->ShowMe(u"Web"_s, displayMs, 1);
        QVERIFY(popUp->TimerWindowAutoClose()->isActive());
        QCOMPARE(popUp->TimerWindowAutoClose()->interval(), 1000);
        popUp->TimerWindowAutoClose_Action();
        // The first tick must already have set CounterStop without closing the window.
        QVERIFY(popUp->CounterStop > 0);
        QVERIFY(popUp->isVisible());
        // Skipped for 0 s, where the step would be negative and turn the clock back by 1 ms.
        if (displayMs > 0) {
            Clock::advanceMicroseconds(qint64(displayMs) * 1000 - 1000);
            popUp->TimerWindowAutoClose_Action();
            QVERIFY(popUp->isVisible());
        }
        Clock::advanceMicroseconds(2000);
        popUp->TimerWindowAutoClose_Action();
        QVERIFY(!popUp->TimerWindowAutoClose()->isActive());
        // Keeps running the event loop until the deletion has taken place.
        QTRY_VERIFY(popUp.isNull());
    }

    // Closing by the button destroys the window just as running out of time does.
    void closeButton()
    {
        QPointer<WLocalNotificationPopUp> popUp = new WLocalNotificationPopUp();
        popUp->ShowMe(u"Web"_s, 60000, 2);
        QTest::mouseClick(popUp->BBClose(), Qt::LeftButton);
        QTRY_VERIFY(popUp.isNull());
    }

    void controlStrip()
    {
        WLocalNotificationPopUp popUp;
        popUp.ShowMe(u"Web"_s, 60000, 1);
        QWidget* strip = popUp.CControlPanel();
        // The strip covers rows 66 to 99, which gives the pointer positions tried below: 65 is
        // just outside, 66 is its first row and 99 its last.
        QCOMPARE(strip->geometry(), QRect(0, 66, 400, 34));
        QVERIFY(strip->isVisible());
        QVERIFY(popUp.TimerInitialShowPanels()->isActive());
        QCOMPARE(popUp.TimerInitialShowPanels()->interval(), 3000);

        // The first 3 seconds: the pointer changes nothing.
        popUp.Event_MouseMove(10, 10);
        QVERIFY(strip->isVisible());
        popUp.Event_MouseExit();
        QVERIFY(strip->isVisible());

        // Called directly instead of waiting 3 seconds. It stops its own timer and hides the
        // strip; from here on the pointer decides.
        popUp.TimerInitialShowPanels_Action();
        QVERIFY(!popUp.TimerInitialShowPanels()->isActive());
        QVERIFY(!strip->isVisible());
        popUp.Event_MouseMove(200, 65);
        QVERIFY(!strip->isVisible());
        popUp.Event_MouseMove(5, 66);
        QVERIFY(strip->isVisible());
        QVERIFY(strip->isEnabled());
        popUp.Event_MouseMove(5, 30);
        QVERIFY(!strip->isVisible());
        // A hidden strip is also disabled, and is enabled again when the pointer brings it back.
        QVERIFY(!strip->isEnabled());
        popUp.Event_MouseMove(5, 99);
        QVERIFY(strip->isVisible());
        popUp.Event_MouseExit();
        QVERIFY(!strip->isVisible());
        QVERIFY(!strip->isEnabled());
    }

    void popUpIsAnnounced_data()
    {
        QTest::addColumn<bool>("failure");
        QTest::addColumn<QString>("told");
        // The expected description is the headline, a colon and the sentence for that kind of
        // alert.
        QTest::newRow("failure") << true
                                 << u"Web [10.0.0.5]: The resource does not work as specified !"_s;
        QTest::newRow("recovery")
            << false << u"Web [10.0.0.5]: The resource returned to normal operation !"_s;
    }

    // A pop-up is read as the desktop's notifications are: a screen reader is told of it, with
    // its title and what it says, while the keyboard stays where the user types.
    void popUpIsAnnounced()
    {
        QFETCH(bool, failure);
        QFETCH(QString, told);
        QWidget window;
        auto* field = new QLineEdit(&window);
        window.show();
        window.activateWindow();
        // The window must really be active first, or the focus checks at the end would prove
        // nothing.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        WindowProbe::AnnouncementLog log;
        WorkstationAlerts alerts;
        alerts.showPopUp(u"Web [10.0.0.5]"_s, 10000,
                         failure ? AlertKind::Failure : AlertKind::Recovery);
        const QList<WLocalNotificationPopUp*> open = openPopUps();
        QCOMPARE(open.size(), 1);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(open.first());
        QCOMPARE(face->role(), QAccessible::Notification);
        QCOMPARE(face->text(QAccessible::Name), WLocalNotificationPopUpTexts::SayTitle());
        QCOMPARE(face->text(QAccessible::Description), told);
        // Counts only alerts raised for this pop-up, so events from other widgets do not matter.
        // Exactly one is expected: none would leave it unread, two would read it twice.
        int alerted = 0;
        for (const auto& announcement : log.take())
            alerted +=
                announcement.type == QAccessible::Alert && announcement.object == open.first();
        QCOMPARE(alerted, 1);
        // Showing the pop-up must take neither the active window nor the keyboard focus.
        QCOMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(QApplication::focusWidget(), field);
    }

    void workstationPopUps()
    {
        WorkstationAlerts alerts;
        alerts.showPopUp(u"My network device"_s, 10000, AlertKind::Failure);
        alerts.showPopUp(u"My network device"_s, 10000, AlertKind::Recovery);
        const QList<WLocalNotificationPopUp*> open = openPopUps();
        // The second alert opens its own window beside the first instead of replacing it. Both
        // carry the same label, so the order in which they are found does not matter.
        QCOMPARE(open.size(), 2);
        QCOMPARE(open.at(0)->MyLabel, u"My network device"_s);
        QCOMPARE(open.at(1)->MyLabel, u"My network device"_s);
    }

    // The other channels of an alert still go out when the sound is missing.
    void missingSoundWarnsOnce()
    {
        QTemporaryDir empty;
        ProjectResources::setFolder(empty.path());
        Notifications::setLocalAlerts(std::make_unique<WorkstationAlerts>());
        // A missing sound still counts as played for the caller; the second call is there to show
        // that the warning is not repeated.
        QVERIFY(Notifications::PlaySound());
        QVERIFY(Notifications::PlaySound());
        // An empty label is replaced by "My network device", as the last check shows.
        Notifications::ShowPopUp(QString(), 10000, AlertKind::Failure);
        // Takes the alerts out of the process-wide Notifications before the checks below, so that
        // a failure there does not leave them in place for later tests.
        Notifications::setLocalAlerts(nullptr);
        const QStringList warnings = m_workspace->logLines().filter(u"LocalNotificationSound"_s);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().contains(u"Warning"_s));
        QCOMPARE(openPopUps().size(), 1);
        QCOMPARE(openPopUps().first()->MyLabel, u"My network device"_s);
    }

    // Without an audio device the alert goes on silently: no failure, no log line.
    void withoutAudioDeviceNothingIsHeard()
    {
        WorkstationAlerts alerts;
        alerts.playSound();
        alerts.playSound();
        Sound* sound = ProjectResources::LocalNotificationSound();
        // The sound file is found here, unlike in the test above; only playing it fails, and
        // play() reports that by returning false.
        QVERIFY(sound);
        QVERIFY(!sound->isPlaying());
        QVERIFY(!sound->play());
        QVERIFY(m_workspace->logLines().isEmpty());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(Test_localalerts)
#include "tst_localalerts.moc"
