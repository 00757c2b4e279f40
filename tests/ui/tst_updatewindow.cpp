/*
 * Drives the software update window from search to finished or failed download against TLS servers
 * on the local machine. A case starts a server, which points MakerSite at its port, opens the
 * window and waits for its workflow status and texts while the event loop runs. The same server
 * then plays the download, whole or broken in a chosen way, and the case looks at the log, the
 * desktop folder and the opened addresses. init() and cleanup() give each case its own home
 * folder, workspace and log, and wait for running searches to end.
 */
#include "WindowProbe.h"

#include "app/App.h"
#include "platform/MakerSite.h"
#include "platform/NetworkState.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/PackageDownload.h"
#include "settings/UpdateSearch.h"
#include "support/TestCertificates.h"
#include "support/TestWorkspace.h"
#include "support/TlsLoopbackServer.h"
#include "support/TlsRecordPeer.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MyProgressBar.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/maintenance/WAboutMe.h"
#include "ui/maintenance/WUpdatesCheck.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/resources/ProjectResources.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <sys/socket.h>

using namespace Qt::StringLiterals;
using namespace WindowProbe;

namespace {

// Used both as the last part of the requested path and as the file name expected on the desktop.
const QString kPackage = u"VLM_SoftwarePackage_AppIB.zip"_s;
constexpr qint64 kMiB = 1024 * 1024;
// The size ceiling of the cases that go over it.
constexpr qint64 kCeiling = 64 * 1024;

// Builds a whole HTTP answer. Without `announced`, Content-Length is the body's own size; a larger
// value promises more than is sent, so that the rest can follow later or stay away. For example,
// 1.5 MiB of body announced as 10 MiB leaves the client waiting for 8.5 MiB.
QByteArray answer(int status, const QByteArray& body, qint64 announced = -1)
{
    return "HTTP/1.1 " + QByteArray::number(status) +
           " X\r\nContent-Length: " + QByteArray::number(announced < 0 ? body.size() : announced) +
           "\r\n\r\n" + body;
}

// Bytes that differ from place to place, so that a shifted or doubled piece shows.
QByteArray packageBytes(qint64 size)
{
    // The buffer starts uninitialised because the loop fills each byte. The start value is fixed,
    // so the same size gives the same bytes in each run.
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after a short
        // period, which could hide a shifted piece.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// A TLS server for the maker's site: the first connection asks for the product page, which
// names `release`; a later one asks for the package and is handed to `download`.
class MakerServer
{
public:
    using Download = std::function<void(QSslSocket*)>;

    // The handler captures `this`, so the server must stay where it was built and must not be
    // copied or moved. Without a `download`, a later connection gets no answer at all. Whatever a
    // download handler captures by reference has to outlive the server.
    MakerServer(const QByteArray& productPage, Download download = {})
        : m_server(TestCertificates::instance().localhostFile(),
                   [this, productPage, download](QSslSocket* client) {
                       // Decided once per connection and captured by value, so the answer doesn't
                       // change when further connections raise the count.
                       const bool product = m_connections++ == 0;
                       QObject::connect(client, &QSslSocket::readyRead, client,
                                        [this, client, product, productPage, download] {
                                            // readyRead can come several times for one request;
                                            // the mark on the socket keeps the answer from being
                                            // sent twice.
                                            if (client->property("answered").toBool())
                                                return;
                                            client->setProperty("answered", true);
                                            if (product)
                                                client->write(productPage);
                                            else if (download)
                                                download(client);
                                            // Kept so that a case can send the rest or break the
                                            // connection later. It is set after the answer was
                                            // written, for the product page as well, so a case
                                            // waits for download progress before it uses last().
                                            m_last = client;
                                        });
                   })
    {
    }

    // The port is known only once the server listens, so the address is set afterwards. It must be
    // called before the window starts its search; a case that needs another address sets it after
    // this call.
    bool start()
    {
        if (!m_server.start())
            return false;
        MakerSite::setAddress(u"https://127.0.0.1:"_s + QString::number(m_server.port()));
        return true;
    }
    QByteArray received() const { return m_server.received(); }
    QPointer<QSslSocket> last() const { return m_last; }

private:
    int m_connections = 0;
    QPointer<QSslSocket> m_last;
    // Declared last so that it is destroyed first: its handler uses the two members above.
    TlsLoopbackServer m_server;
};

// Ends the connection with a TCP reset, as a server that breaks down does.
void resetConnection(QAbstractSocket* socket)
{
    // Linger switched on with a time of zero makes the close drop unsent data and send a reset
    // instead of the ordinary end. It has to be set before abort(), which gives up the descriptor.
    const ::linger hard{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    socket->abort();
}

// Finds a child by its object name. An unknown name gives null, and the callers use the result
// unchecked, so a renamed label has to be renamed in the cases too.
QLabel* label(QWidget* window, const QString& name)
{
    return window->findChild<QLabel*>(name);
}

BevelButton* button(QWidget* window, const QString& name)
{
    return window->findChild<BevelButton*>(name);
}

MyStaticBasisTools::MyProgressBar* bar(QWidget* window)
{
    return window->findChild<MyStaticBasisTools::MyProgressBar*>(u"PBDownloadStatus"_s);
}

} // namespace

// The cases share the workspace, the home folder and the list of opened addresses, which init()
// sets up afresh. A case that needs the network starts its server before the window is shown,
// because showing the window starts the search.
class Test_updatewindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<QTemporaryDir> m_home;
    // Filled by the recorder that init() installs, in the order in which the addresses were
    // opened.
    QList<QUrl> m_opened;

    QString desktopFile(const QString& name) const
    {
        return QDir(Paths::desktopDir()).filePath(name);
    }
    // Hidden and system files are listed too, so that a partial download left under a hidden name
    // would show. Folders are not listed.
    QStringList desktopEntries() const
    {
        return QDir(Paths::desktopDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // Counts log entries equal to the whole text, so it tells how many searches have begun since
    // init() removed the log.
    int searches() const
    {
        return m_workspace->logMessages().count(u"Searching for new software releases."_s);
    }

    // The home folder is new and has no desktop folder yet, so this makes it first. The file is
    // closed, and thereby written out, when the function returns.
    void writeOlderPackage() const
    {
        QDir().mkpath(Paths::desktopDir());
        QFile older(desktopFile(kPackage));
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("older package");
    }
    // A missing or unreadable file counts as not kept, just as changed contents do.
    bool olderPackageKept() const
    {
        QFile kept(desktopFile(kPackage));
        return kept.open(QIODevice::ReadOnly) && kept.readAll() == "older package";
    }

    // The update window open on a found release, ready to download.
    WUpdatesCheck* openOnNewRelease()
    {
        // Needs a started server whose product page names a newer release. It waits for the button
        // as well as the status, since the window may show an outcome a little after the status
        // has changed. If that takes longer than the wait allows, the result is null, which the
        // callers check.
        WindowAccess::showUpdates();
        WUpdatesCheck* window = WUpdatesCheck::Instance();
        if (!QTest::qWaitFor([window] {
                return window->WorkflowStatus() == WUpdatesCheck::UpdateFound &&
                       button(window, u"BBAction"_s)->isEnabled();
            }))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase()
    {
        ProjectResources::setFolder(QStringLiteral(VLM_RESOURCES_DIR));
        // The local servers use a test certificate; unless the process trusts it, the TLS
        // connections of the cases would be refused.
        QVERIFY2(TestCertificates::trustInProcess(),
                 qPrintable(TestCertificates::instance().errorString()));
        // The desktop lies in the home folder that each case makes.
        qunsetenv("XDG_CONFIG_HOME");
    }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        // Set before the workspace is made and before a case asks for the desktop, so that files
        // land in the temporary folder and not in the home of whoever runs the tests.
        qputenv("HOME", m_home->path().toUtf8());
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
        App::instance()->state().ConfigDetails = buildConfiguration();
        QVERIFY(MyIdentity::DatabaseCreate());
        QVERIFY(MyIdentity::ConfigLoad());
        // Removed after the database and the configuration were set up, so that the log holds just
        // what the case causes. Some cases compare the whole log and would fail on entries from
        // the setup.
        QFile::remove(m_workspace->file(u"System/AppLog.dat"_s));
        // Makes the cases independent of the machine's own network. Those that need no server set
        // it to false before they open the window.
        NetworkState::setLinkOverride(true);
        m_opened.clear();
        SystemDialogs::setOpenUrlRecorder([this](const QUrl& url) { m_opened.append(url); });
    }

    void cleanup()
    {
        // Closing is not enough to get rid of a window: it is deleted through a posted event,
        // which is sent below. Without that, the next case could get the old window from
        // Instance().
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<WUpdatesCheck*>(top) || qobject_cast<WAboutMe*>(top))
                top->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A search outlives its window; it ends once its server has gone.
        QTRY_VERIFY(qApp->findChildren<UpdateSearch*>().isEmpty());
        // Put back only after the searches have ended, because a search still writes its outcome
        // to the workspace's log and would otherwise meet state that is being taken down. The
        // workspace goes before the home folder that was there when it was made.
        SystemDialogs::clearSeams();
        NetworkState::setLinkOverride(std::nullopt);
        MakerSite::setAddress(QString());
        m_workspace.reset();
        m_home.reset();
    }

    void freshWindow()
    {
        // No server is started here, and the checks follow without waiting, so they see the window
        // as it is built.
        NetworkState::setLinkOverride(false);
        WUpdatesCheck* window = WUpdatesCheck::Instance();
        QCOMPARE(window->windowTitle(), u"Velmoran | Software Update"_s);
        const int menu = window->findChild<QMenuBar*>()->height();
        QCOMPARE(window->size(), QSize(480, 230 + menu));
        // Equal limits mean that the user can't resize the window.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(labelText(window, u"LHeadline"_s), u"Checking for updates..."_s);
        QVERIFY(label(window, u"LHeadline"_s)->font().bold());
        QCOMPARE(labelText(window, u"LMessage"_s),
                 u"I'm searching for updates. Please be patient, thank you."_s);
        QCOMPARE(buttonText(window, u"BBAction"_s), u"Download software package..."_s);
        QVERIFY(!button(window, u"BBAction"_s)->isEnabled());
        QCOMPARE(buttonText(window, u"BBCancel"_s), u"Cancel"_s);
        QVERIFY(button(window, u"BBCancel"_s)->isEnabled());
        QVERIFY(labelText(window, u"LDownloadStatus"_s).isEmpty());
        QCOMPARE(bar(window)->backgroundColour(), 0xC8C8C8u);
        QCOMPARE(window->WorkflowStatus(), int(WUpdatesCheck::Searching));
        QCOMPARE(button(window, u"BBCancel"_s)->nextInFocusChain(), button(window, u"BBAction"_s));
        // A screen reader must be told something better than the bare object name, which is what
        // these comparisons rule out.
        for (const QString& name :
             {u"CBackground"_s, u"LHeadline"_s, u"BBCancel"_s, u"BBAction"_s, u"LMessage"_s,
              u"LDownloadStatus"_s, u"MyLine1"_s, u"PBDownloadStatus"_s})
            QVERIFY2(spokenName(window->findChild<QWidget*>(name)) != name, qPrintable(name));
        QCOMPARE(spokenName(button(window, u"BBAction"_s)), u"Download software package..."_s);
        QCOMPARE(spokenName(window->findChild<QWidget*>(u"LMessage"_s)),
                 u"I'm searching for updates. Please be patient, thank you."_s);
    }

    // Centred, with the top of its contents (not of its frame) at 15 % of the screen height.
    void placed()
    {
        NetworkState::setLinkOverride(false);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        WindowAccess::showUpdates();
        WUpdatesCheck* window = WUpdatesCheck::Instance();
        const double half = screen.height() / 2.0;
        // On a screen of 1600 x 1000, x is 800 - 240 = 560, where 240 is half the window's width,
        // and y is 500 - 5 * 70 = 150, which is 15 % of 1000. geometry() leaves out the frame, so
        // the window manager's title bar doesn't matter.
        QCOMPARE(window->geometry().topLeft(),
                 QPoint(static_cast<int>(screen.width() / 2.0 - 240),
                        static_cast<int>(half - half / 100.0 * 70.0)));
    }

    void searchingShowsTheRunningBar()
    {
        // The server never answers: the search goes on.
        TlsLoopbackServer silent(TestCertificates::instance().localhostFile(), {});
        QVERIFY(silent.start());
        MakerSite::setAddress(u"https://127.0.0.1:"_s + QString::number(silent.port()));
        WindowAccess::showUpdates();
        WUpdatesCheck* window = WUpdatesCheck::Instance();
        // A maximum of 0 stands for the running bar without a known end; once an outcome is shown
        // the maximum is 100.
        QTRY_COMPARE(bar(window)->maximum(), 0);
        QCOMPARE(window->WorkflowStatus(), int(WUpdatesCheck::Searching));
        QVERIFY(window->findChild<QTimer*>(u"TimerThreadWorkflow"_s)->isActive());
        // The block runs across the shown bar.
        QVERIFY(window->isVisible());
        QVERIFY(bar(window)->timerHeartbeat()->isActive());
    }

    // Each row's tag starts with the workflow status it expects. The rows cover a newer release,
    // the installed one, a server that can't be reached and an answer without a release code. The
    // log is compared as a whole and in order, so an added or dropped message fails the row.
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("status");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("actionEnabled");
        QTest::addColumn<QStringList>("log");
        const QString search = u"Searching for new software releases."_s;
        QTest::newRow("10 newer release")
            << answer(200, "VLM2001") << true << 10 << QColor(22, 62, 255)
            << u"A new release of the software is available !"_s
            << u"Updates are ready for this software.\n\nYou can download and install the new "
               "release from our servers right now (or keep the package for later use)."_s
            << u"Cancel"_s << u"Download software package..."_s << true
            << QStringList{search,
                           u"A new release of the software is available and ready for download."_s};
        QTest::newRow("30 installed release")
            << answer(200, "VLM1983") << true << 30 << QColor(0, 153, 114)
            << u"The software is already up-to-date !"_s
            << u"Congratulations !\nYou are already using the latest release. :-)"_s << u"Close"_s
            << u"Download software package..."_s << false
            << QStringList{
                   search,
                   u"MyIdentity.UpdatesCheck: The latest software release is already installed."_s,
                   u"The latest software release is already installed."_s};
        QTest::newRow("40 closed port")
            << QByteArray() << false << 40 << QColor(255, 0, 0)
            << u"No update information available..."_s
            << u"Network connection could not be established.\n\nPlease check your physical "
               "network connection or just try it again at a later time."_s
            << u"Close"_s << u"Download software package..."_s << false
            << QStringList{search, u"Network socket error... 103"_s};
        // The one outcome without a newer release in which the action button stays enabled: it
        // takes another text and face and leads to the website.
        QTest::newRow("41 no release code")
            << answer(404, "<h1>Not Found</h1>") << true << 41 << QColor(255, 0, 0)
            << u"No update information available..."_s
            << u"Currently no update information is provided by the remote server.\n\n"
               "Alternatively, you may visit the homepage of the software to look for the latest "
               "release by yourself or try it again later."_s
            << u"Close"_s << u"Visit the software's website !"_s << true
            << QStringList{search,
                           u"My server is currently not providing any update information."_s};
    }

    void outcomes()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, reachable);
        QFETCH(int, status);
        QFETCH(QColor, colour);
        QFETCH(QString, headline);
        QFETCH(QString, message);
        QFETCH(QString, cancel);
        QFETCH(QString, action);
        QFETCH(bool, actionEnabled);
        QFETCH(QStringList, log);
        MakerServer server(page);
        QVERIFY(server.start());
        if (!reachable) {
            // Listening for a moment finds a port that was free. The socket closes at the end of
            // this block, before the window is shown, so the connection is refused. The address
            // replaces the one that server.start() has set.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            MakerSite::setAddress(u"https://127.0.0.1:"_s + QString::number(closed.serverPort()));
        }
        WindowAccess::showUpdates();
        WUpdatesCheck* window = WUpdatesCheck::Instance();
        QTRY_COMPARE(window->WorkflowStatus(), status);
        // Waited for separately, because the status can change before the window shows it. The
        // checks after it rely on the headline being in place.
        QTRY_COMPARE(labelText(window, u"LHeadline"_s), headline);
        QCOMPARE(label(window, u"LHeadline"_s)->palette().color(QPalette::WindowText), colour);
        QCOMPARE(labelText(window, u"LMessage"_s), message);
        QCOMPARE(bar(window)->maximum(), 100);
        // The bar is read by the headline above it.
        QCOMPARE(spokenName(bar(window)), headline);
        QCOMPARE(buttonText(window, u"BBCancel"_s), cancel);
        QCOMPARE(buttonText(window, u"BBAction"_s), action);
        QCOMPARE(button(window, u"BBAction"_s)->isEnabled(), actionEnabled);
        // Compares addresses, not pictures: the button must point at the shared resource itself.
        QVERIFY(button(window, u"BBAction"_s)->face() ==
                (status == 41 ? &ProjectResources::Button_Bolwen_288x20
                              : &ProjectResources::Button_Globe_288x20));
        // Shown once: the timer is off until a download starts it again, and the still bar,
        // left open, wakes nothing.
        QVERIFY(!window->findChild<QTimer*>(u"TimerThreadWorkflow"_s)->isActive());
        QVERIFY2(runningFastTimers().isEmpty(), qPrintable(runningFastTimers().join(u", "_s)));
        QCOMPARE(m_workspace->logMessages(), log);
        // A file to download is named only when a newer release was found.
        QCOMPARE(window->DownloadFile(), status == 10 ? kPackage : QString());
    }

    void websiteButtonOpensTheProductPage()
    {
        MakerServer server(answer(200, "no code here"));
        QVERIFY(server.start());
        // The window is deleted after it closes; a QPointer turns null then instead of pointing at
        // freed memory.
        QPointer<WUpdatesCheck> window = WUpdatesCheck::Instance();
        window->show();
        QTRY_VERIFY(button(window, u"BBAction"_s)->isEnabled());
        click(window, u"BBAction"_s);
        QCOMPARE(m_opened, QList<QUrl>{MakerSite::productPage()});
        QVERIFY(!window->isVisible());
    }

    void buttonKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("visitsTheWebsite");
        // Two rows for each key, one per button, so that a key that works on one button alone
        // shows by its tag.
        for (const auto& [name, key] : WindowProbe::pressKeys()) {
            const char* tag = name.constData();
            QTest::addRow("Close, %s", tag) << u"BBCancel"_s << int(key) << false;
            QTest::addRow("website, %s", tag) << u"BBAction"_s << int(key) << true;
        }
    }

    // Tab runs between the two buttons; the key on the focused one does what its click does.
    void buttonKeys()
    {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(bool, visitsTheWebsite);
        MakerServer server(answer(404, "<h1>Not Found</h1>"));
        QVERIFY(server.start());
        QPointer<WUpdatesCheck> window = WUpdatesCheck::Instance();
        window->show();
        // Focus and key presses need an active window, so the case waits for it before it sets the
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY(button(window, u"BBAction"_s)->isEnabled());
        button(window, u"BBCancel"_s)->setFocus();
        // Two steps give three names, the start and the two stops. The third equals the first, so
        // the focus goes round between the two buttons, and with just two of them the walk the
        // other way reads the same.
        QCOMPARE(tabWalk(window, 2), QStringList({u"BBCancel"_s, u"BBAction"_s, u"BBCancel"_s}));
        QCOMPARE(tabWalk(window, 2, true),
                 QStringList({u"BBCancel"_s, u"BBAction"_s, u"BBCancel"_s}));
        button(window, name)->setFocus();
        QTest::keyClick(button(window, name), Qt::Key(key));
        QVERIFY(!window->isVisible());
        QCOMPARE(m_opened.size(), visitsTheWebsite ? 1 : 0);
    }

    void secondRequestOnlyRaisesIt()
    {
        TlsLoopbackServer silent(TestCertificates::instance().localhostFile(), {});
        QVERIFY(silent.start());
        MakerSite::setAddress(u"https://127.0.0.1:"_s + QString::number(silent.port()));
        WindowAccess::showUpdates();
        WUpdatesCheck* first = WUpdatesCheck::Instance();
        QTRY_COMPARE(searches(), 1);
        // Moved away from where showUpdates() would place it, so that a second placing would show
        // in pos().
        first->move(5, 7);
        WindowAccess::showUpdates();
        // Lets queued events run, so that a second search or window would have come up before the
        // counts are checked.
        QCoreApplication::processEvents();
        QCOMPARE(WUpdatesCheck::Instance(), first);
        QCOMPARE(first->pos(), QPoint(5, 7));
        QCOMPARE(searches(), 1);
        int windows = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            windows += qobject_cast<WUpdatesCheck*>(top) ? 1 : 0;
        QCOMPARE(windows, 1);
    }

    void cancelDuringTheSearchCloses()
    {
        // Held by pointer so that the case can end the server halfway through. The empty script is
        // written with its type because make_unique can't pass on a bare pair of braces.
        auto silent = std::make_unique<TlsLoopbackServer>(
            TestCertificates::instance().localhostFile(), TlsLoopbackServer::Script());
        QVERIFY(silent->start());
        MakerSite::setAddress(u"https://127.0.0.1:"_s + QString::number(silent->port()));
        QPointer<WUpdatesCheck> window = WUpdatesCheck::Instance();
        window->show();
        QTRY_COMPARE(searches(), 1);
        click(window, u"BBCancel"_s);
        QVERIFY(!window->isVisible());
        // Hiding comes at once, deletion only with the posted event; sending it here makes sure
        // that the window is gone while the search still runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        // The search ends after its window has gone: it logs its own outcome and nothing of
        // the window's.
        silent.reset();
        QTRY_VERIFY(qApp->findChildren<UpdateSearch*>().isEmpty());
        const QStringList log = m_workspace->logMessages();
        // One entry for the start of the search and one for its outcome. Which outcome depends on
        // how the connection ended, so either text is accepted.
        QCOMPARE(log.size(), 2);
        QVERIFY(log.last().startsWith(u"Network socket error... "_s) ||
                log.last() == u"My server is currently not providing any update information."_s);
    }

    void menuOpensIt()
    {
        NetworkState::setLinkOverride(false);
        MenuBarMain::instance()->item(u"MIAssistanceUpdates"_s)->trigger();
        QVERIFY(WUpdatesCheck::Instance()->isVisible());
    }

    void aboutWindowOpensIt()
    {
        NetworkState::setLinkOverride(false);
        WAboutMe* about = WAboutMe::Instance();
        about->show();
        click(about, u"BBUpdatesCheck"_s);
        QVERIFY(WUpdatesCheck::Instance()->isVisible());
        // The about window must stay open behind the update window.
        QVERIFY(about->isVisible());
    }

    void wholePackageLandsOnTheDesktop_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("older package replaced") << true;
        QTest::newRow("desktop folder made") << false;
    }

    void wholePackageLandsOnTheDesktop()
    {
        QFETCH(bool, older);
        const QByteArray package = packageBytes(10 * kMiB);
        // Multiplied before it is divided, which gives 1.5 MiB; 3 / 2 on its own would give 1. Of
        // the 10 MiB announced, that is the 15 % expected below.
        const qint64 first = 3 * kMiB / 2;
        MakerServer server(answer(200, "VLM2001"), [&package, first](QSslSocket* client) {
            client->write(answer(200, package.first(first), package.size()));
        });
        QVERIFY(server.start());
        // An older package of the name is replaced once the new one is whole.
        if (older)
            writeOlderPackage();
        // Checks the starting point of both rows: without an older package there is no desktop
        // folder, so the download has to make it.
        QVERIFY(QFileInfo::exists(Paths::desktopDir()) == older);

        WUpdatesCheck* window = openOnNewRelease();
        QVERIFY(window);
        click(window, u"BBAction"_s);
        QCOMPARE(window->DownloadItem(), desktopFile(kPackage));
        // Label and bar are awaited together, since either could be updated first. The server
        // holds back the rest, so the window stays in this state for the checks that follow.
        QTRY_VERIFY(labelText(window, u"LDownloadStatus"_s) == u"1.5 MB / 10.0 MB"_s &&
                    bar(window)->value() == 15);
        QTRY_COMPARE(labelText(window, u"LHeadline"_s), u"Download in progress..."_s);
        // A screen reader reads the bar by the headline, with its value.
        QCOMPARE(spokenName(bar(window)), u"Download in progress..."_s);
        QCOMPARE(spokenValue(bar(window)), u"15"_s);
        QVERIFY(!button(window, u"BBAction"_s)->isEnabled());
        QCOMPARE(labelText(window, u"LMessage"_s),
                 u"I'm downloading the software package from the server.\n\nDepending upon your "
                 "network type, this may take some time. Please be patient."_s);
        // Nothing takes the package's name before the package is whole.
        if (older)
            QVERIFY(olderPackageKept());
        else
            QVERIFY(!QFileInfo::exists(desktopFile(kPackage)));

        // Sent on the same connection, this brings the body to the announced length, and the
        // download ends without the server closing.
        server.last()->write(package.sliced(first));
        QTRY_COMPARE(window->WorkflowStatus(), int(WUpdatesCheck::Downloaded));
        QTRY_COMPARE(labelText(window, u"LHeadline"_s), u"Download successfully completed !"_s);
        QCOMPARE(labelText(window, u"LMessage"_s),
                 u"The software package has been downloaded and saved on the desktop of your "
                 "computer.\n\nPlease follow the installation instructions as shown in the "
                 "readme file which is part of the download."_s);
        QVERIFY(labelText(window, u"LDownloadStatus"_s).isEmpty());
        QCOMPARE(buttonText(window, u"BBCancel"_s), u"Close"_s);
        QCOMPARE(buttonText(window, u"BBAction"_s), u"Show software package..."_s);
        QVERIFY(button(window, u"BBAction"_s)->isEnabled());
        QCOMPARE(m_workspace->logMessages().last(),
                 u"Download of the software package completed successfully."_s);
        // Nothing but the package may remain, so a temporary file left beside it fails here.
        QCOMPARE(desktopEntries(), QStringList{kPackage});
        QFile landed(desktopFile(kPackage));
        QVERIFY(landed.open(QIODevice::ReadOnly));
        QVERIFY(landed.readAll() == package);
        QVERIFY(server.received().contains("GET /Downloads/Velmoran/" + kPackage.toLatin1()));

        // Taken before the click, which closes the window.
        QPointer<WUpdatesCheck> shown(window);
        click(window, u"BBAction"_s);
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(Paths::desktopDir())});
        QVERIFY(!shown->isVisible());
        // The package stays after the window has gone.
        QVERIFY(QFile::exists(desktopFile(kPackage)));
    }

    void packageWithoutLength_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("closed with TLS's closing alert") << u"alert"_s;
        // Many servers end TLS with the TCP close alone.
        QTest::newRow("closed without TLS's closing alert") << u"tcp close"_s;
        QTest::newRow("chunked") << u"chunked"_s;
        // Interim answers go before the answer that carries the package.
        QTest::newRow("after interim answers") << u"interim"_s;
    }

    // Without an announced length the bar keeps running, the label tells what has arrived, and
    // the end of the connection, or the last chunk, ends the package: the file holds the
    // package as it was sent, without the chunks' framing.
    void packageWithoutLength()
    {
        QFETCH(QString, ending);
        const QByteArray package = packageBytes(kMiB);
        const bool chunked = ending == u"chunked"_s;
        // Both interim answers stand before the real head in the same write, so the client has to
        // skip them without taking the real head for part of the package.
        const QByteArray interim = ending == u"interim"_s ? "HTTP/1.1 100 Continue\r\n\r\n"
                                                            "HTTP/1.1 102 Processing\r\n\r\n"
                                                          : "";
        MakerServer server(answer(200, "VLM2001"), [&package, chunked,
                                                    interim](QSslSocket* client) {
            if (!chunked) {
                client->write(interim + "HTTP/1.0 200 OK\r\n\r\n" + package);
                return;
            }
            // Chunks of uneven sizes, so that a size line cut out or left in shows.
            client->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            // The sizes run 1, 4, 13, 40 and so on. The position moves by the old size before the
            // next size is worked out, and the last piece is cut to what is left. The closing
            // chunk of size 0 is not sent here but once the progress has been checked.
            for (qint64 at = 0, size = 1; at < package.size(); at += size, size = size * 3 + 1) {
                const QByteArray piece =
                    package.sliced(at, std::min<qint64>(size, package.size() - at));
                // Chunk sizes are written in hexadecimal, and the size doesn't count the line
                // break after the data.
                client->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
            }
        });
        QVERIFY(server.start());
        WUpdatesCheck* window = openOnNewRelease();
        QVERIFY(window);
        click(window, u"BBAction"_s);
        // With the whole package arrived, the label shows no total and the bar has no end, because
        // the client can't yet know that this was everything. Ending the connection before this
        // point could cut off data on its way.
        QTRY_COMPARE(labelText(window, u"LDownloadStatus"_s), u"1.0 MB"_s);
        QCOMPARE(bar(window)->maximum(), 0);
        if (ending == u"alert"_s || ending == u"interim"_s)
            server.last()->disconnectFromHost();
        else if (ending == u"tcp close"_s)
            TlsLoopbackServer::closeWithoutAlert(server.last());
        else
            server.last()->write("0\r\n\r\n");
        // The same close that is a failure within an announced length or before the last chunk is
        // a proper end here.
        QTRY_COMPARE(window->WorkflowStatus(), int(WUpdatesCheck::Downloaded));
        QTRY_COMPARE(labelText(window, u"LHeadline"_s), u"Download successfully completed !"_s);
        QFile landed(desktopFile(kPackage));
        QVERIFY(landed.open(QIODevice::ReadOnly));
        QVERIFY(landed.readAll() == package);
    }

    // Every ending other than the one HTTP gives a body (the announced length reached, the
    // last chunk, or with neither the server's close) fails, and so does a server that sends
    // too much or too little; the reason is logged in words before the code.
    void failedDownloadLeavesNoFile_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("logged");
        const QString cutShort = SayMe::DownloadCutShort();
        // Only the first place in the text is filled here, with the least number of bytes; the
        // rows fill the next one with the limit in seconds, 0.5 for the 500 milliseconds set in
        // the test.
        const QString stalled = SayMe::DownloadStalled().arg(PackageDownload::LeastProgressBytes);
        // The cast keeps the fraction: 65536 / 1048576 is 0.0625, where whole numbers would give
        // 0.
        const QString tooLarge = SayMe::DownloadTooLarge().arg(kCeiling / double(kMiB));
        // An empty cause means that no separate reason is looked for before the code. For the last
        // two rows both texts are empty, since the user ends those downloads and the log isn't
        // compared.
        QTest::newRow("not found") << u"404"_s << QString() << u"TCP network socket error #404."_s;
        QTest::newRow("body cut short")
            << u"cut"_s << cutShort << u"TCP network socket error #102."_s;
        QTest::newRow("head cut short")
            << u"head"_s << cutShort << u"TCP network socket error #102."_s;
        QTest::newRow("reset within the announced length")
            << u"reset"_s << cutShort << u"TCP network socket error #102."_s;
        QTest::newRow("reset without a length")
            << u"reset unannounced"_s << cutShort << u"TCP network socket error #102."_s;
        QTest::newRow("closed without TLS's closing alert within the announced length")
            << u"tcp close"_s << cutShort << u"TCP network socket error #102."_s;
        QTest::newRow("chunks without the last, closed")
            << u"chunks cut"_s << cutShort << u"TCP network socket error #102."_s;
        // The TCP close alone in the middle of the TLS record that carries the package.
        QTest::newRow("closed inside a TLS record without a length")
            << u"inside a record"_s << cutShort << u"TCP network socket error #102."_s;
        QTest::newRow("empty package")
            << u"empty"_s << SayMe::DownloadEmpty() << u"TCP network socket error #113."_s;
        QTest::newRow("chunk size not a number")
            << u"bad chunk"_s << SayMe::DownloadUnreadable().arg(u"Invalid chunk size"_s)
            << u"TCP network socket error #111."_s;
        // A server that stays silent ends the download at its silence limit (shortened here).
        QTest::newRow("silent server")
            << u"silent"_s << stalled.arg(0.5) << u"TCP network socket error #104."_s;
        QTest::newRow("silent after a megabyte")
            << u"stalled"_s << stalled.arg(0.5) << u"TCP network socket error #104."_s;
        QTest::newRow("a byte now and then")
            << u"drip"_s << stalled.arg(0.5) << u"TCP network socket error #104."_s;
        // The ceiling is lowered here, so that a few kilobytes are too many.
        QTest::newRow("announced over the ceiling")
            << u"over"_s << tooLarge << u"TCP network socket error #112."_s;
        QTest::newRow("over the ceiling without a length")
            << u"over unannounced"_s << tooLarge << u"TCP network socket error #112."_s;
        QTest::newRow("cancel") << u"cancel"_s << QString() << QString();
        QTest::newRow("window closed") << u"close"_s << QString() << QString();
    }

    void failedDownloadLeavesNoFile()
    {
        QFETCH(QString, ending);
        QFETCH(QString, cause);
        QFETCH(QString, logged);
        const QByteArray package = packageBytes(2 * kMiB);
        const bool silent = ending == u"silent"_s || ending == u"stalled"_s || ending == u"drip"_s;
        // Tells which rows send no Content-Length. It picks the head that the server writes and
        // also the label to wait for, which shows a total only when a length was announced.
        const bool unannounced =
            ending.endsWith(u"unannounced"_s) || ending == u"drip"_s || ending == u"chunks cut"_s;
        PackageDownload::setSilenceLimit(silent ? 500 : 0);
        PackageDownload::setSizeCeiling(ending.startsWith(u"over"_s) ? kCeiling : 0);
        // Both limits hold for the whole process. The guard puts them back even when a failed
        // check leaves the function early, so that later rows don't inherit them.
        const auto restore = qScopeGuard([] {
            PackageDownload::setSilenceLimit(0);
            PackageDownload::setSizeCeiling(0);
        });
        MakerServer server(answer(200, "VLM2001"), [ending, unannounced,
                                                    &package](QSslSocket* client) {
            // The request was read but gets no answer, so the client waits until its silence limit
            // runs out.
            if (ending == u"silent"_s)
                return;
            if (ending == u"head"_s) {
                // Breaks off in the middle of a header name, before the client has a complete
                // head.
                client->write("HTTP/1.1 200 OK\r\nContent-Le");
                client->disconnectFromHost();
                return;
            }
            if (ending == u"404"_s || ending == u"empty"_s || ending == u"bad chunk"_s) {
                client->write(ending == u"404"_s     ? answer(404, "<h1>Not Found</h1>")
                              : ending == u"empty"_s ? answer(200, QByteArray())
                                                     : QByteArray("HTTP/1.1 200 OK\r\nTransfer-"
                                                                  "Encoding: chunked\r\n\r\n"
                                                                  "zz\r\nPK\r\n0\r\n\r\n"));
                client->disconnectFromHost();
                return;
            }
            if (ending == u"drip"_s) {
                client->write("HTTP/1.0 200 OK\r\n\r\n");
                // A byte every 20 milliseconds makes about 25 within the limit of 500. The
                // connection is never quiet for long, so the download stalls only because too few
                // bytes arrive. The timer belongs to the socket and ends with it.
                auto* drip = new QTimer(client);
                QObject::connect(drip, &QTimer::timeout, client, [client] { client->write("x"); });
                drip->start(20);
                return;
            }
            if (ending == u"chunks cut"_s) {
                // The chunk itself is complete, with the size 100000 in hexadecimal for 1 MiB.
                // Only the closing chunk is missing when the case ends the connection later.
                client->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                              QByteArray::number(kMiB, 16) + "\r\n" + package.first(kMiB) + "\r\n");
                return;
            }
            // Shared by the remaining endings: half of the 2 MiB is sent, with the full size
            // announced or with no length. What happens next, such as a reset, a close, a cancel
            // or nothing at all, makes the difference between the rows.
            client->write(unannounced ? "HTTP/1.0 200 OK\r\n\r\n" + package.first(kMiB)
                                      : answer(200, package.first(kMiB), package.size()));
            // The close waits until the written bytes are out, so the client gets the first half
            // and then the end.
            if (ending == u"cut"_s)
                client->disconnectFromHost();
        });
        QVERIFY(server.start());
        // The product page whole, then the package's head in a record and the close in the
        // middle of the record that carries its first bytes.
        TlsRecordPeer records(
            {{{answer(200, "VLM2001")}},
             TlsRecordPeer::headThenBody("HTTP/1.0 200 OK\r\n\r\n" + package.first(10000),
                                         TlsRecordPeer::Cut::InsideBody)});
        QVERIFY(records.isListening());
        // This peer serves both the product page and the package, so it takes the place of the
        // server started above, which then gets no connection. In the other rows it listens
        // without being used.
        if (ending == u"inside a record"_s)
            MakerSite::setAddress(u"https://127.0.0.1:"_s + QString::number(records.port()));
        // The older package must survive each failed ending, which also shows that nothing is
        // written under its name too early.
        writeOlderPackage();

        QPointer<WUpdatesCheck> window = openOnNewRelease();
        QVERIFY(window);
        click(window, u"BBAction"_s);
        if (ending == u"cancel"_s || ending == u"close"_s || ending.startsWith(u"reset"_s) ||
            ending == u"tcp close"_s || ending == u"chunks cut"_s) {
            // Waits until the first megabyte has been counted, so that the download is broken off
            // in the middle and not before it has begun.
            QTRY_COMPARE(labelText(window, u"LDownloadStatus"_s),
                         unannounced ? u"1.0 MB"_s : u"1.0 MB / 2.0 MB"_s);
            if (ending.startsWith(u"reset"_s))
                resetConnection(server.last());
            else if (ending == u"tcp close"_s)
                TlsLoopbackServer::closeWithoutAlert(server.last());
            else if (ending == u"chunks cut"_s)
                server.last()->disconnectFromHost();
        }
        // These two endings close the window at once, so there is no error to wait for; what
        // counts is that the desktop is unchanged.
        if (ending == u"cancel"_s || ending == u"close"_s) {
            if (ending == u"cancel"_s)
                click(window, u"BBCancel"_s);
            else
                window->close();
            QVERIFY(!window->isVisible());
        } else {
            QTRY_COMPARE(window->WorkflowStatus(), int(WUpdatesCheck::NetworkError));
            QTRY_COMPARE(labelText(window, u"LHeadline"_s),
                         u"No update information available..."_s);
            QCOMPARE(buttonText(window, u"BBCancel"_s), u"Close"_s);
            // Unlike a search that finds no release code, a failed download doesn't offer the
            // website.
            QVERIFY(!button(window, u"BBAction"_s)->isEnabled());
            const QStringList messages = m_workspace->logMessages();
            QCOMPARE(messages.last(), logged);
            if (!cause.isEmpty()) {
                // The cause is logged once and directly before the code, which is the last entry.
                QCOMPARE(messages.count(cause), 1);
                QCOMPARE(messages.at(messages.size() - 2), cause);
            }
            QVERIFY(!labelText(window, u"LHeadline"_s).contains(u"successfully"_s));
        }
        // The older package is the one file there, so no partial download has been left behind,
        // hidden or not.
        QCOMPARE(desktopEntries(), QStringList{kPackage});
        QVERIFY(olderPackageKept());
    }

    // One decimal is kept and rounded, so 2.96 becomes 3.0, and a zero before the point is
    // dropped, so 0.5 becomes .5, while the zero in 10.0 stays.
    void megabytes_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << 0.5 << u".5"_s;
        QTest::newRow("nothing") << 0.0 << u".0"_s;
        QTest::newRow("one and a half") << 1.5 << u"1.5"_s;
        QTest::newRow("ten") << 10.0 << u"10.0"_s;
        QTest::newRow("rounded") << 2.96 << u"3.0"_s;
    }

    void megabytes()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(WUpdatesCheck::megabytes(value), text);
    }
};

// Written by hand because the cases need an App object, and QTEST_MAIN would make a plain
// QApplication of its own. The App is built before the test object and so outlives it. Its exit
// action is replaced by one that does nothing before the first case runs.
int main(int argc, char* argv[])
{
    App app(argc, argv);
    app.setExitAction([] {});
    Test_updatewindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_updatewindow.moc"
