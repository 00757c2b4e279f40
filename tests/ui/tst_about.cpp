/*
 * Checks the About window: its texts and layout, its position, its keys, its links and its single
 * instance. Before each test a new workspace is made, the site address is replaced and a recorder
 * takes the place of opening URLs, so a link shows up as an entry in a list. Tests get the window
 * from WAboutMe::Instance() or through the program's own ways of opening it, then compare what it
 * shows, logs or records. Cleanup closes and deletes the window, so the next test starts with a
 * new one.
 */
#include "WindowProbe.h"

#include "app/App.h"
#include "platform/MakerSite.h"
#include "support/SoundServer.h"
#include "support/TestWorkspace.h"
#include "ui/WindowAccess.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MyLine.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/maintenance/WAboutMe.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/resources/ProjectResources.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace WindowProbe;

class Test_about : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorkspace> m_workspace;
    // Filled by the recorder set in init() and emptied before each test, so it holds the current
    // test's URLs alone.
    QList<QUrl> m_opened;

    // Joins the two as plain text, so the path has to bring its own leading slash, as QUrl::path()
    // gives it for these pages.
    static QUrl at(const QString& path) { return QUrl(MakerSite::address() + path); }

private slots:
    void initTestCase()
    {
        // Done once, before any window is made, so that the tests need no sound server.
        SoundServer::useNone();
        ProjectResources::setFolder(QStringLiteral(VLM_RESOURCES_DIR));
    }

    void init()
    {
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
        MakerSite::setAddress(u"https://127.0.0.1:4443"_s);
        m_opened.clear();
        // The recorder captures this object and stays installed until cleanup() clears it.
        SystemDialogs::setOpenUrlRecorder([this](const QUrl& url) { m_opened.append(url); });
    }

    void cleanup()
    {
        // Windows a test never showed are closed too.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<WAboutMe*>(top))
                top->close();
        }
        QApplication::closeAllWindows();
        // Closing only schedules the deletion. It is carried out here, while the workspace and the
        // replaced settings are still in place for the windows' destructors.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SystemDialogs::clearSeams();
        MakerSite::setAddress(QString());
        // Puts the folder back after missingSoundOpensSilently(), which points it at an empty one,
        // even if that test failed halfway.
        ProjectResources::setFolder(QStringLiteral(VLM_RESOURCES_DIR));
        m_workspace.reset();
    }

    void texts()
    {
        WAboutMe* window = WAboutMe::Instance();
        QCOMPARE(window->windowTitle(), u"Velmoran | About"_s);
        // The content area lies below the window's menu bar.
        const int menu = window->findChild<QMenuBar*>()->height();
        // The group box has a margin of 10 on each side: 10 + 800 + 10 = 820 wide and 10 + 380 +
        // 10 = 400 high, with the menu bar's height added on top.
        QCOMPARE(window->size(), QSize(820, 400 + menu));
        QCOMPARE(window->findChild<QWidget*>(u"GB1"_s)->geometry(), QRect(10, 10 + menu, 800, 380));
        // Equal limits mean that the user cannot resize the window, so the fixed geometry holds.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(labelText(window, u"LHeadline1"_s), u"About This Software"_s);
        QVERIFY(window->findChild<QLabel*>(u"LHeadline1"_s)->font().bold());
        QCOMPARE(labelText(window, u"LSoftware"_s), u"Velmoran"_s);
        QCOMPARE(labelText(window, u"LText1"_s), u"Installed version: VLM1983"_s);
        const QString copyright = labelText(window, u"LText2"_s);
        QVERIFY(copyright.contains(u"VELMORAN SOFTWARE"_s));
        QVERIFY(copyright.contains(MakerSite::homePage().toString()));
        // The notice's text size counts in pixels, as the layout does: never above normal text.
        const QFont notice = window->findChild<QLabel*>(u"LText2"_s)->font();
        QCOMPARE(notice.pixelSize(), 12);
        // QFontInfo gives the size really used, in pixels, even where the window's font was set in
        // points and its own pixelSize() would be -1.
        QVERIFY(QFontInfo(notice).pixelSize() <= QFontInfo(window->font()).pixelSize());
        QCOMPARE(buttonText(window, u"BBVisitWebsite"_s), u"More Velmoran Software"_s);
        QCOMPARE(buttonText(window, u"BBVisitAssistance"_s), u"Help and Support Center"_s);
        QCOMPARE(buttonText(window, u"BBVisitAssistance1"_s), u"FAQs and How-To Articles"_s);
        QCOMPARE(buttonText(window, u"BBUpdatesCheck"_s), u"Check for Updates..."_s);
        QCOMPARE(buttonText(window, u"BBClose"_s), u"Close"_s);
        // The five captions compared above are thus the complete set of bevel buttons.
        QCOMPARE(window->findChildren<BevelButton*>().size(), 5);
        for (auto* button : window->findChildren<BevelButton*>()) {
            // returnCloses() relies on this: an auto-default button would take Return for itself.
            QVERIFY(!button->autoDefault());
            QCOMPARE(spokenName(button), button->text());
        }
        auto* divider = window->findChild<MyStaticBasisTools::MyLine*>(u"MyLine3"_s);
        QCOMPARE(divider->direction(), u"Vertical"_s);
        QCOMPARE(divider->height(), 346);
    }

    // Centred, with the top of its contents (not of its frame) at 15 % of the screen height.
    void placed()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        WindowAccess::showAbout();
        WAboutMe* window = WAboutMe::Instance();
        const double half = screen.height() / 2.0;
        // 410 is half the window's width of 820. On a screen of 1000 by 800 the point is x = 500 -
        // 410 = 90 and y = 400 - 280 = 120, which is 15 % of 800. The casts cut off fractions, so
        // the order of the arithmetic can matter by a pixel.
        QCOMPARE(window->geometry().topLeft(),
                 QPoint(static_cast<int>(screen.width() / 2.0 - 410),
                        static_cast<int>(half - half / 100.0 * 70.0)));
    }

    void identityKey()
    {
        WAboutMe* window = WAboutMe::Instance();
        window->show();
        QTest::keyClick(window, Qt::Key_I);
        QCOMPARE(m_workspace->logMessages(),
                 (QStringList{u"Velmoran|VLM|VLM1983|VLM_SoftwarePackage_AppIB|14122015"_s,
                              MakerSite::productPage().toString() + u"|"_s +
                                  MakerSite::softwareOverview().toString() + u"|"_s +
                                  MakerSite::downloadFolder().toString()}));
        QVERIFY(m_workspace->logLines().first().contains(u"Info"_s));
        QVERIFY(window->isVisible());
        QTest::keyClick(window, Qt::Key_X);
        // Still the two messages from before, so another key logs nothing and does not close the
        // window.
        QCOMPARE(m_workspace->logMessages().size(), 2);
        QVERIFY(window->isVisible());
    }

    // Return closes even with a button focused: the buttons leave it to the window.
    void returnCloses()
    {
        // A QPointer turns null when its object is deleted, which lets the test see the deletion
        // without touching a dangling pointer.
        QPointer<WAboutMe> window = WAboutMe::Instance();
        window->show();
        window->findChild<QWidget*>(u"BBVisitAssistance"_s)->setFocus();
        press(window, Qt::Key_Return);
        QVERIFY(!window->isVisible());
        // An empty list shows that Return did not press the focused button, which would have
        // opened a page.
        QVERIFY(m_opened.isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        // After the deletion, Instance() has to make a new window instead of returning the old
        // pointer.
        QVERIFY(WAboutMe::Instance() != nullptr);
    }

    void secondRequestRaisesTheSame()
    {
        WindowAccess::showAbout();
        WAboutMe* first = WAboutMe::Instance();
        // A position unlike the one the window opens at, so a second request that placed the
        // window again would be noticed.
        first->move(5, 7);
        WindowAccess::showAbout();
        QCOMPARE(WAboutMe::Instance(), first);
        QCOMPARE(first->pos(), QPoint(5, 7));
        int windows = 0;
        // Counts hidden windows too, so a second instance that was made but not shown would also
        // fail the test.
        for (QWidget* top : QApplication::topLevelWidgets())
            windows += qobject_cast<WAboutMe*>(top) ? 1 : 0;
        QCOMPARE(windows, 1);
    }

    void menuOpensIt()
    {
        MenuBarMain::instance()->item(u"MIAssistanceAbout"_s)->trigger();
        QVERIFY(WAboutMe::Instance()->isVisible());
    }

    void missingSoundOpensSilently()
    {
        // The folder exists but holds no files, so the sound cannot be found. The window has to
        // open all the same and log nothing about it.
        QTemporaryDir empty;
        ProjectResources::setFolder(empty.path());
        WAboutMe* window = WAboutMe::Instance();
        window->show();
        QVERIFY(window->isVisible());
        QVERIFY(m_workspace->logLines().isEmpty());
    }

    void links_data()
    {
        // Each row pairs the object name of a control with the page that it opens.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QUrl>("page");
        QTest::newRow("logo") << u"CLogo"_s << MakerSite::productPage();
        QTest::newRow("website") << u"BBVisitWebsite"_s << MakerSite::softwareOverview();
        QTest::newRow("support") << u"BBVisitAssistance"_s << MakerSite::helpPage();
        QTest::newRow("faq") << u"BBVisitAssistance1"_s << MakerSite::faqPage();
        QTest::newRow("copyright") << u"LText2"_s << MakerSite::homePage();
    }

    void links()
    {
        QFETCH(QString, control);
        QFETCH(QUrl, page);
        // The rows were made with the default address; compare the path on the test address.
        const QUrl expected = at(page.path());
        WAboutMe* window = WAboutMe::Instance();
        window->show();
        QWidget* target = window->findChild<QWidget*>(control);
        QVERIFY(target);
        if (qobject_cast<QAbstractButton*>(target))
            click(window, control);
        else
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(3, 3));
        // Comparing the whole list also catches a click that opens its page twice.
        QCOMPARE(m_opened, QList<QUrl>{expected});
        QVERIFY(window->isVisible());
    }

    void copyrightTurnsBlueUnderThePointer()
    {
        WAboutMe* window = WAboutMe::Instance();
        auto* label = window->findChild<QLabel*>(u"LText2"_s);
        // The events are made by hand and sent straight to the label, so the test depends neither
        // on the real pointer nor on the window being shown.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(label, &enter);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(22, 62, 255));
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(label, &leave);
        // Leaving has to undo both changes, the colour and the cursor.
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(160, 160, 160));
        QCOMPARE(label->cursor().shape(), Qt::ArrowCursor);
    }
};

int main(int argc, char* argv[])
{
    // The application object has to exist before widgets are created, and as the first local it
    // outlives the test object.
    App app(argc, argv);
    // An empty exit action, so that a test which sets it off does nothing to the running process.
    app.setExitAction([] {});
    Test_about test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_about.moc"
