#include "WindowProbe.h"

#include "app/App.h"
#include "platform/Clock.h"
#include "platform/NetworkState.h"
#include "settings/ConfigKeys.h"
#include "settings/MyLog.h"
#include "support/StandInPing.h"
#include "support/StoreFixture.h"
#include "support/TestWorkspace.h"
#include "ui/WindowAccess.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/maintenance/SystemReport.h"
#include "ui/maintenance/WSoftwareHealthReport.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

using namespace Qt::StringLiterals;
using WindowProbe::spokenName;
using WindowProbe::tabWalk;

namespace {

const QString kInfo = u"2025-01-02 03:04:05 | Info | started"_s;
const QString kWarning = u"2025-01-02 03:04:06 | Warning | disk nearly full"_s;
const QString kError = u"2025-01-02 03:04:07 | Error | gateway refused"_s;

void writeLog(const TestWorkspace& workspace, const QString& name, const QStringList& lines)
{
    QFile file(workspace.file(u"System/"_s + name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& line : lines)
        file.write(line.toUtf8() + "\n");
}

QTextEdit* viewer(QWidget* window)
{
    return window->findChild<QTextEdit*>(u"Tab0TALogContents"_s);
}

QString summary(QWidget* window)
{
    return window->findChild<QLabel*>(u"Tab0LSummary"_s)->text();
}

QTextEdit* systemData(QWidget* window)
{
    return window->findChild<QTextEdit*>(u"Tab1TASystemData"_s);
}

// Chooses a row of a Tasks button's menu, as a person would.
void chooseTask(QWidget* window, const QString& button, int row)
{
    window->findChild<QPushButton*>(button)->menu()->actions().at(row)->trigger();
}

QStringList taskRows(QWidget* window, const QString& button)
{
    QStringList rows;
    for (const QAction* action : window->findChild<QPushButton*>(button)->menu()->actions())
        rows.append(action->text());
    return rows;
}

// The text of a report section: what lies between its heading and the next one.
QString section(const QString& report, const QString& heading)
{
    const qsizetype start = report.indexOf(heading);
    if (start < 0)
        return QString();
    const qsizetype from = start + heading.size() + 2;
    const qsizetype next = report.indexOf(u"\n["_s, from);
    return report.mid(from, next < 0 ? -1 : next - from);
}

// The bytes of a literal with NULs inside, without its terminating one.
template <qsizetype N> QByteArray entries(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// The format of the character at a position of the viewer.
QTextCharFormat formatAt(QTextEdit* edit, int position)
{
    QTextCursor cursor(edit->document());
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

} // namespace

class Test_healthreport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorkspace> m_workspace;
    // The report's reliable network test pings through this, never the outside.
    std::unique_ptr<StandInPing> m_ping;

    QString out(const QString& name) const { return m_workspace->file(name); }

private slots:
    void initTestCase()
    {
        NetworkState::setReliableTarget(u"127.0.0.1"_s);
        qputenv("VLM_TEST_API_TOKEN", "tokenvalue");
        qputenv("VLM_TEST_PLAIN", "visible");
    }

    void init()
    {
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
        QVERIFY(MyLog::Rotate());
        m_ping = std::make_unique<StandInPing>();
        QVERIFY(m_ping->isReady());
        NetworkState::setLinkOverride(true);
        App::instance()->state().ConfigDetails = buildConfiguration();
    }

    void cleanup()
    {
        // Windows a test never showed are closed too.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<WSoftwareHealthReport*>(top))
                top->close();
        }
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SystemDialogs::clearSeams();
        NetworkState::setLinkOverride(std::nullopt);
        Clock::useSystemClock();
        m_ping.reset();
        m_workspace.reset();
    }

    void opensOnTheCurrentLog()
    {
        writeLog(*m_workspace, u"AppLog.dat"_s, {kInfo});
        WindowAccess::showHealthReport();
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        QCOMPARE(window->windowTitle(), u"Velmoran | Software Health Report"_s);
        auto* logs = window->findChild<QComboBox*>(u"Tab0PMAvailableLogs"_s);
        QCOMPARE(logs->currentText(), u"Active standard logfile"_s);
        QCOMPARE(logs->count(), 5);
        QCOMPARE(viewer(window)->toPlainText(), kInfo + u"\n"_s);
        QCOMPARE(summary(window), u"Total entries:  1 | Warnings:  0 | Errors:  0"_s);
    }

    // Centred, with the top of its contents (not of its frame) at 15 % of the screen height.
    void placed()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        WindowAccess::showHealthReport();
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        const double half = screen.height() / 2.0;
        QCOMPARE(window->geometry().topLeft(),
                 QPoint(static_cast<int>(screen.width() / 2.0 - 350),
                        static_cast<int>(half - half / 100.0 * 70.0)));
    }

    void generations_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("counts");
        QTest::newRow("each level and a continuation")
            << QStringList{kInfo, kWarning, u"  continued message"_s, kError}
            << QStringList{kInfo, kWarning, kError}.join(u'\n') + u"\n"_s
            << u"Total entries:  3 | Warnings:  1 | Errors:  1"_s;
        QTest::newRow("two markers show once")
            << QStringList{u"2025-01-02 03:04:05 | Info | saw | Error in reply"_s}
            << u"2025-01-02 03:04:05 | Info | saw | Error in reply\n"_s
            << u"Total entries:  1 | Warnings:  0 | Errors:  0"_s;
        // Only lines of the program's own form are its entries, and their level is the word
        // in the level's place: a message cannot add a warning or an error of its own.
        QTest::newRow("a level word in a message is no level")
            << QStringList{u"2025-01-02 03:04:05 | Info | Warning | seen"_s}
            << u"2025-01-02 03:04:05 | Info | Warning | seen\n"_s
            << u"Total entries:  1 | Warnings:  0 | Errors:  0"_s;
        const QString forged =
            u"2025-01-02 03:04:08 | Info | Settings imported: x 2026-12-14 12:00:00 | Error | "
            "FORGED"_s;
        QTest::newRow("a forged line within a message")
            << QStringList{forged} << forged + u"\n"_s
            << u"Total entries:  1 | Warnings:  0 | Errors:  0"_s;
        QTest::newRow("continuations that hold a marker")
            << QStringList{kInfo,
                           u"x | Error"_s,
                           u" | Error | at the start"_s,
                           u"2025-01-02 03:04 | Error | short date"_s,
                           u"2025-01-02 03:04:09 | Errors | other word"_s,
                           u"2025-01-02 03:04:09 | Error no bar"_s,
                           kWarning}
            << QStringList{kInfo, kWarning}.join(u'\n') + u"\n"_s
            << u"Total entries:  2 | Warnings:  1 | Errors:  0"_s;
        QTest::newRow("an empty message") << QStringList{u"2025-01-02 03:04:05 | Error | "_s}
                                          << u"2025-01-02 03:04:05 | Error | \n"_s
                                          << u"Total entries:  1 | Warnings:  0 | Errors:  1"_s;
        QTest::newRow("empty") << QStringList{} << QString()
                               << u"Total entries:  0 | Warnings:  0 | Errors:  0"_s;
    }

    void generations()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, shown);
        QFETCH(QString, counts);
        writeLog(*m_workspace, u"AppLog3.dat"_s, lines);
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        window->findChild<QComboBox*>(u"Tab0PMAvailableLogs"_s)
            ->setCurrentText(u"Log - Backup 3 (oldest)"_s);
        QCOMPARE(viewer(window)->toPlainText(), shown);
        QCOMPARE(summary(window), counts);
        // Refresh reads the same generation afresh: nothing doubles.
        window->findChild<QPushButton*>(u"Tab0BBRefreshView"_s)->click();
        QCOMPARE(viewer(window)->toPlainText(), shown);
        QCOMPARE(summary(window), counts);
    }

    // A screen reader reads the log list by what it is for, not by its row, and the viewer by
    // the log it shows: not by the counts beside it, which every read changes.
    void namesStayTrue_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("current log") << u"Active standard logfile"_s;
        QTest::newRow("first backup") << u"Log - Backup 1"_s;
        QTest::newRow("oldest backup") << u"Log - Backup 3 (oldest)"_s;
    }

    void namesStayTrue()
    {
        QFETCH(QString, row);
        writeLog(*m_workspace, u"AppLog.dat"_s, {kInfo});
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        auto* logs = window->findChild<QComboBox*>(u"Tab0PMAvailableLogs"_s);
        logs->setCurrentText(row);
        QCOMPARE(spokenName(logs), u"Software Logfiles"_s);
        QCOMPARE(spokenName(viewer(window)), row);
        writeLog(*m_workspace, u"AppLog.dat"_s, {kInfo, kWarning, kError});
        window->findChild<QPushButton*>(u"Tab0BBRefreshView"_s)->click();
        QCOMPARE(spokenName(logs), u"Software Logfiles"_s);
        QCOMPARE(spokenName(viewer(window)), row);
    }

    // Every part of the window that can take the keyboard, as a screen reader finds it in the
    // window's tree, has a name on either tab; the tab panel reads as the tab it shows and tells
    // a reader when another is shown. A label is read by its text, which may be empty.
    void everyFocusStopIsNamed()
    {
        WindowAccess::showHealthReport();
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* tabs = window->findChild<QTabWidget*>(u"TabPanel1"_s);
        const auto unnamed = [window] {
            QStringList found;
            QList<QAccessibleInterface*> nodes{QAccessible::queryAccessibleInterface(window)};
            while (!nodes.isEmpty()) {
                QAccessibleInterface* node = nodes.takeFirst();
                for (int i = 0; i < node->childCount(); ++i)
                    if (QAccessibleInterface* child = node->child(i))
                        nodes.append(child);
                const QAccessible::State state = node->state();
                if (state.focusable && !state.invisible &&
                    node->role() != QAccessible::StaticText &&
                    node->text(QAccessible::Name).trimmed().isEmpty())
                    found << (node->object() ? node->object()->objectName() : u"<part>"_s);
            }
            return found;
        };
        QCOMPARE(unnamed(), QStringList());
        QCOMPARE(spokenName(tabs), u"Software Logfiles"_s);
        WindowProbe::AnnouncementLog log;
        tabs->setCurrentIndex(1);
        QCOMPARE(unnamed(), QStringList());
        QCOMPARE(spokenName(tabs), u"System Data"_s);
        bool told = false;
        for (const WindowProbe::AnnouncementLog::Announcement& announcement : log.take())
            told = told || (announcement.object == tabs && announcement.child < 0 &&
                            announcement.type == QAccessible::NameChanged);
        QVERIFY(told);
    }

    void levelWordsStyled_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("length");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("info") << kInfo << 4 << QColor(0, 153, 114);
        QTest::newRow("warning") << kWarning << 7 << QColor(255, 112, 112);
        QTest::newRow("error") << kError << 5 << QColor(255, 0, 0);
    }

    void levelWordsStyled()
    {
        QFETCH(QString, line);
        QFETCH(int, length);
        QFETCH(QColor, colour);
        writeLog(*m_workspace, u"AppLog.dat"_s, {line});
        QTextEdit* edit = viewer(WSoftwareHealthReport::Instance());
        QVERIFY(!formatAt(edit, 21).font().bold());
        QCOMPARE(formatAt(edit, 21).foreground().color(), QColor(96, 96, 96));
        for (int i = 22; i < 22 + length; ++i) {
            QVERIFY(formatAt(edit, i).font().bold());
            QCOMPARE(formatAt(edit, i).foreground().color(), colour);
        }
        QVERIFY(!formatAt(edit, 22 + length).font().bold());
    }

    void secondRequestKeepsTheView()
    {
        writeLog(*m_workspace, u"AppLog.dat"_s, {kInfo});
        WSoftwareHealthReport* first = WSoftwareHealthReport::Instance();
        writeLog(*m_workspace, u"AppLog.dat"_s, {kInfo, kError});
        WindowAccess::showHealthReport();
        QCOMPARE(WSoftwareHealthReport::Instance(), first);
        QCOMPARE(viewer(first)->toPlainText(), kInfo + u"\n"_s);
    }

    void systemReportInOrder()
    {
        Clock::setFixedNow(QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10)));
        QFile log(m_workspace->file(u"System/AppLog.dat"_s));
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QString long_;
        for (int i = 0; long_.size() < 5000; ++i)
            long_ += u"2025-01-02 03:04:05 | Info | line %1 ünïcode\n"_s.arg(i);
        log.write(long_.toUtf8());
        log.close();
        Config::set(ConfigKey::SMTPGatewayPassword, u"gatewaysecret"_s);
        Config::set(ConfigKey::SMSGatewayAddress,
                    u"https://smsuser:smspass@gw.test/send?apikey=K123&to=<.Recipients>"_s);

        const QString report = systemData(WSoftwareHealthReport::Instance())->toPlainText();
        QVERIFY(report.startsWith(u"[0 - Report]\n\n2025-06-07 08:09:10\n\n[1 - Software]\n\n"
                                  "Velmoran | VLM1983\n"_s +
                                  QSysInfo::prettyProductName() + u"\n"_s));
        const QStringList headings{u"[0 - Report]"_s,
                                   u"[1 - Software]"_s,
                                   u"[2 - Multimedia]"_s,
                                   u"[3 - Network]"_s,
                                   u"[4 - Software Configuration]"_s,
                                   u"[5 - Logfile]"_s,
                                   u"[6 - System Environmental Variables]"_s};
        qsizetype last = -1;
        for (const QString& heading : headings) {
            const qsizetype at = report.indexOf(u"\n"_s + heading + u"\n\n"_s);
            QVERIFY2(at > last || (heading == headings.first() && report.startsWith(heading)),
                     qPrintable(heading));
            last = std::max(at, last);
        }
        QVERIFY(section(report, u"[2 - Multimedia]"_s).startsWith(u"Screen: "_s));
        const QString sound = section(report, u"[2 - Multimedia]"_s);
        QVERIFY(sound.contains(u"\nSound: OK\n"_s) || sound.contains(u"\nSound: ERROR\n"_s));
        QVERIFY(section(report, u"[3 - Network]"_s).startsWith(u"WAN: Yes (Code: 1)\n"_s));

        const QStringList settings =
            section(report, u"[4 - Software Configuration]"_s).trimmed().split(u'\n');
        QStringList sorted = settings;
        sorted.sort();
        QCOMPARE(settings, sorted);
        QVERIFY(settings.contains(u"SMTPGatewayPassword: ********"_s));
        QVERIFY(!report.contains(u"gatewaysecret"_s));
        QVERIFY(settings.contains(
            u"SMSGatewayAddress: https://***@gw.test/send?apikey=***&to=<.Recipients>"_s));
        QVERIFY(!report.contains(u"smspass"_s));
        QVERIFY(!report.contains(u"K123"_s));

        QCOMPARE(section(report, u"[5 - Logfile]"_s), long_.right(2000));
        const QString environment = section(report, u"[6 - System Environmental Variables]"_s);
        QVERIFY(environment.contains(u"\nVLM_TEST_API_TOKEN=********\n"_s));
        QVERIFY(environment.contains(u"\nVLM_TEST_PLAIN=visible\n"_s));
        QVERIFY(!report.contains(u"tokenvalue"_s));
        QVERIFY(report.endsWith(u"\n\n"_s));
        QCOMPARE(systemData(WSoftwareHealthReport::Instance())->textCursor().position(), 0);
    }

    // A line that an older release wrote with a secret in clear shows masked in the report.
    void logTailMasked()
    {
        writeLog(*m_workspace, u"AppLog.dat"_s,
                 {kInfo, u"2025-01-02 03:04:08 | Warning | CNotificationHTTPSocket "
                         "http://h.test/x?pwd=Geheim1&to=1: Timeout"_s});
        const QString report = systemData(WSoftwareHealthReport::Instance())->toPlainText();
        QVERIFY(section(report, u"[5 - Logfile]"_s)
                    .endsWith(u"http://h.test/x?pwd=***&to=1: Timeout\n"_s));
        QVERIFY(!report.contains(u"Geheim1"_s));
    }

    // Headings bold and blue over every character, brackets included; what follows plain.
    void headingsStyled()
    {
        QTextEdit* data = systemData(WSoftwareHealthReport::Instance());
        const QString report = data->toPlainText();
        for (const QString& heading :
             {u"[0 - Report]"_s, u"[3 - Network]"_s, u"[6 - System Environmental Variables]"_s}) {
            const int start = static_cast<int>(report.indexOf(heading));
            for (int i = start; i < start + heading.size(); ++i) {
                QVERIFY(formatAt(data, i).font().bold());
                QCOMPARE(formatAt(data, i).foreground().color(), QColor(22, 62, 255));
            }
            const QTextCharFormat after = formatAt(data, start + int(heading.size()) + 2);
            QVERIFY(!after.font().bold());
            QCOMPARE(after.foreground().color(), QColor(96, 96, 96));
        }
    }

    void networkLine_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("pingStatus");
        QTest::addColumn<QString>("line");
        QTest::newRow("no link") << false << 0 << u"WAN: No (Code: -1)"_s;
        QTest::newRow("ping fails") << true << 1 << u"WAN: No (Code: 0)"_s;
        QTest::newRow("ping answers") << true << 0 << u"WAN: Yes (Code: 1)"_s;
    }

    void networkLine()
    {
        QFETCH(bool, link);
        QFETCH(int, pingStatus);
        QFETCH(QString, line);
        NetworkState::setLinkOverride(link);
        QVERIFY(m_ping->answer(pingStatus));
        const QString report = systemData(WSoftwareHealthReport::Instance())->toPlainText();
        QVERIFY(section(report, u"[3 - Network]"_s).startsWith(line + u"\n"_s));
    }

    void environmentMasked_data()
    {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QString>("lines");
        QTest::newRow("plain") << entries("PATH=/bin\0HOME=/h\0") << u"PATH=/bin\nHOME=/h\n"_s;
        QTest::newRow("any case")
            << entries("db_password=x\0MySecret=y\0api_Token=z\0")
            << u"db_password=********\nMySecret=********\napi_Token=********\n"_s;
        QTest::newRow("key in the name") << entries("SSH_KEY=abc\0") << u"SSH_KEY=********\n"_s;
        QTest::newRow("value over lines")
            << entries("API_KEY=a\nPATH=b\0X=1\nY\0") << u"API_KEY=********\nX=1\nY\n"_s;
        QTest::newRow("only the name counts")
            << entries("NOTE=my password\0") << u"NOTE=my password\n"_s;
        QTest::newRow("link with credentials")
            << entries("DATABASE_URL=postgres://u:PASS@db.test:5432/x\0")
            << u"DATABASE_URL=postgres://***@db.test:5432/x\n"_s;
        QTest::newRow("link with a key parameter") << entries("HOOK=https://h.test/x?sig=abc&y=1\0")
                                                   << u"HOOK=https://h.test/x?sig=***&y=1\n"_s;
        QTest::newRow("pwd, credentials and auth names")
            << entries("MYSQL_PWD=a\0AWS_CREDENTIALS=b\0GITHUB_AUTH=c\0SIM_PIN=d\0")
            << u"MYSQL_PWD=********\nAWS_CREDENTIALS=********\nGITHUB_AUTH=********\n"
               "SIM_PIN=********\n"_s;
        QTest::newRow("secret words only as whole words")
            << entries("KEYWORD=k\0MONKEY=m\0AUTHOR=a\0PINNED=p\0")
            << u"KEYWORD=k\nMONKEY=m\nAUTHOR=a\nPINNED=p\n"_s;
        QTest::newRow("glued secret words in a variable's name")
            << entries("PGPASSWORD=a\0GITHUBTOKEN=b\0CLIENTSECRET=c\0")
            << u"PGPASSWORD=********\nGITHUBTOKEN=********\nCLIENTSECRET=********\n"_s;
        QTest::newRow("link with pwd and pin parameters")
            << entries("HOOK=https://h.test/x?pwd=abc&pin=1234&y=1\0")
            << u"HOOK=https://h.test/x?pwd=***&pin=***&y=1\n"_s;
        QTest::newRow("short names and session identifiers")
            << entries("PW=a\0OTP=b\0SESSIONID=c\0JSESSIONID=d\0PHPSESSID=e\0")
            << u"PW=********\nOTP=********\nSESSIONID=********\nJSESSIONID=********\n"
               "PHPSESSID=********\n"_s;
        QTest::newRow("link with glued and short parameter names")
            << entries("HOOK=https://h.test/x?accesstoken=a&clientsecret=b&otp=1&keyword=k\0")
            << u"HOOK=https://h.test/x?accesstoken=***&clientsecret=***&otp=***&keyword=k\n"_s;
    }

    void environmentMasked()
    {
        QFETCH(QByteArray, entries);
        QFETCH(QString, lines);
        QCOMPARE(SystemReport::environmentLines(entries), lines);
    }

    void settingsMasked_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<QString>("lines");
        QTest::newRow("secret names") << QVariantMap{{u"SMTPGatewayPassword"_s, u"a"_s},
                                                     {u"GatewayAccesstoken"_s, u"b"_s},
                                                     {u"OTP"_s, u"c"_s}}
                                      << u"GatewayAccesstoken: ********\nOTP: ********\n"
                                         "SMTPGatewayPassword: ********\n"_s;
        QTest::newRow("link with glued and short parameter names")
            << QVariantMap{{u"SMSGatewayAddress"_s,
                            u"https://gw.test/send?accesstoken=T1&pw=P2&keyword=k"_s}}
            << u"SMSGatewayAddress: https://gw.test/send?accesstoken=***&pw=***&keyword=k\n"_s;
        QTest::newRow("harmless names") << QVariantMap{{u"SMSGatewayEncoding"_s, u"UTF-8"_s}}
                                        << u"SMSGatewayEncoding: UTF-8\n"_s;
    }

    void settingsMasked()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(QString, lines);
        QCOMPARE(SystemReport::settingsLines(settings), lines);
    }

    // Tab runs from the tabs through the log tab's controls to "Close" and round, and back;
    // Return, Enter and Space on "Close" close the window.
    void keyboardPath_data()
    {
        QTest::addColumn<int>("key");
        for (const auto& [tag, key] : WindowProbe::pressKeys())
            QTest::newRow(tag) << int(key);
    }

    void keyboardPath()
    {
        QFETCH(int, key);
        WindowAccess::showHealthReport();
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* tabs = window->findChild<QTabWidget*>(u"TabPanel1"_s);
        tabs->tabBar()->setFocus();
        const QString bar = tabs->tabBar()->objectName();
        const QStringList path{bar,
                               u"Tab0PMAvailableLogs"_s,
                               u"Tab0BBRefreshView"_s,
                               u"Tab0TALogContents"_s,
                               u"Tab0BBTasks"_s,
                               u"BBClose"_s,
                               bar};
        QCOMPARE(tabWalk(window, 6), path);
        QStringList reversed(path.rbegin(), path.rend());
        QCOMPARE(tabWalk(window, 6, true), reversed);
        window->findChild<QWidget*>(u"BBClose"_s)->setFocus();
        QTest::keyClick(window->focusWidget(), Qt::Key(key));
        QVERIFY(!window->isVisible());
    }

    // The desktop's keys switch the tabs from wherever the focus is, and never choose another
    // log on the way.
    void tabKeysSwitchTabs()
    {
        WindowAccess::showHealthReport();
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* tabs = window->findChild<QTabWidget*>(u"TabPanel1"_s);
        auto* logs = window->findChild<QComboBox*>(u"Tab0PMAvailableLogs"_s);
        QCOMPARE(WindowProbe::tabsAfterTabKeys(window, tabs->tabBar(), logs),
                 QList<int>({1, 0, 1, 0, 1, 0}));
        QCOMPARE(logs->currentIndex(), 0);
    }

    void tasksMenus()
    {
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        QCOMPARE(taskRows(window, u"Tab0BBTasks"_s),
                 (QStringList{u"Print..."_s, u"Save as file..."_s}));
        QCOMPARE(taskRows(window, u"Tab1BBTasks"_s),
                 (QStringList{u"Print..."_s, u"Save as file..."_s, u"Copy to clipboard"_s}));
        QCOMPARE(window->findChild<QPushButton*>(u"Tab0BBTasks"_s)->text(), u"More tasks..."_s);
    }

    void saveLog_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("current") << u"Active standard logfile"_s << u"AppLog.dat"_s
                                 << u"VLM.AppLog.txt"_s;
        QTest::newRow("backup 1") << u"Log - Backup 1"_s << u"AppLog1.dat"_s
                                  << u"VLM.AppLog1.txt"_s;
        QTest::newRow("backup 2") << u"Log - Backup 2"_s << u"AppLog2.dat"_s
                                  << u"VLM.AppLog2.txt"_s;
        QTest::newRow("backup 3") << u"Log - Backup 3 (oldest)"_s << u"AppLog3.dat"_s
                                  << u"VLM.AppLog3.txt"_s;
    }

    // The shown lines are written, not the raw log; an earlier file of the name is replaced.
    void saveLog()
    {
        QFETCH(QString, row);
        QFETCH(QString, file);
        QFETCH(QString, suggested);
        writeLog(*m_workspace, file, {kInfo, u"  continued"_s, kWarning});
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        window->findChild<QComboBox*>(u"Tab0PMAvailableLogs"_s)->setCurrentText(row);
        QDir().mkpath(out(u"exports"_s));
        const QString target = out(u"exports/saved.txt"_s);
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier file that is longer than the new one will be, by far");
        earlier.close();
        SystemDialogs::queueFileAnswer(target);
        chooseTask(window, u"Tab0BBTasks"_s, 1);
        QCOMPARE(SystemDialogs::lastFileRequest().suggestedName, suggested);
        QCOMPARE(SystemDialogs::lastFileRequest().title, u"Save copy of selected log file..."_s);
        QCOMPARE(QString::fromUtf8(StoreFixture::contents(target)),
                 kInfo + u"\n"_s + kWarning + u"\n"_s);
        QCOMPARE(App::instance()->state().DataExchange.value(u"LastNativePath"_s).toString(),
                 QDir::toNativeSeparators(out(u"exports"_s)));
    }

    void saveReport_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void saveReport()
    {
        QFETCH(bool, chosen);
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        App::instance()->state().DataExchange.insert(u"LastNativePath"_s, m_workspace->path());
        const QString target = out(u"report.txt"_s);
        SystemDialogs::queueFileAnswer(chosen ? target : QString());
        chooseTask(window, u"Tab1BBTasks"_s, 1);
        QCOMPARE(SystemDialogs::lastFileRequest().suggestedName, u"VLM.SystemData.txt"_s);
        QCOMPARE(SystemDialogs::lastFileRequest().title, u"Save system data as a file..."_s);
        QCOMPARE(SystemDialogs::lastFileRequest().folder, m_workspace->path());
        QCOMPARE(QFile::exists(target), chosen);
        if (chosen)
            QCOMPARE(QString::fromUtf8(StoreFixture::contents(target)),
                     systemData(window)->toPlainText());
    }

    void copyReport()
    {
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        QGuiApplication::clipboard()->clear();
        chooseTask(window, u"Tab1BBTasks"_s, 2);
        QCOMPARE(QGuiApplication::clipboard()->text(), systemData(window)->toPlainText());
    }

    void printLog_data()
    {
        QTest::addColumn<bool>("printed");
        QTest::newRow("printed") << true;
        QTest::newRow("cancelled") << false;
    }

    // The printout carries a bold header above the log; the viewer shows none afterwards.
    void printLog()
    {
        QFETCH(bool, printed);
        writeLog(*m_workspace, u"AppLog.dat"_s, {kInfo, kError});
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        const QString header = u"Velmoran | VLM1983\nActive standard logfile...\n\n"_s;
        const QString pdf = out(u"log.pdf"_s);
        QString printedText;
        bool headerBold = true;
        SystemDialogs::queuePrintAnswer([&](QPrinter& printer) {
            QTextEdit* edit = viewer(window);
            printedText = edit->toPlainText();
            for (int i = 0; i < header.size() - 2; ++i)
                headerBold =
                    headerBold && (header.at(i) == u'\n' || formatAt(edit, i).font().bold());
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return printed;
        });
        chooseTask(window, u"Tab0BBTasks"_s, 0);
        QCOMPARE(printedText, header + kInfo + u"\n"_s + kError + u"\n"_s);
        QVERIFY(headerBold);
        QCOMPARE(QFile::exists(pdf), printed);
        if (printed)
            QVERIFY(StoreFixture::contents(pdf).startsWith("%PDF"));
        QCOMPARE(viewer(window)->toPlainText(), kInfo + u"\n"_s + kError + u"\n"_s);
        QVERIFY(!formatAt(viewer(window), 0).font().bold());
        QCOMPARE(summary(window), u"Total entries:  2 | Warnings:  0 | Errors:  1"_s);
    }

    void printReport()
    {
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        const QString before = systemData(window)->toPlainText();
        const QString pdf = out(u"report.pdf"_s);
        SystemDialogs::queuePrintAnswer([&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        chooseTask(window, u"Tab1BBTasks"_s, 0);
        QVERIFY(StoreFixture::contents(pdf).startsWith("%PDF"));
        QCOMPARE(systemData(window)->toPlainText(), before);
    }

    void sensitiveDataNote()
    {
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        auto* note = window->findChild<QLabel*>(u"Tab1LInfoMessages"_s);
        QVERIFY(note->text().isEmpty());
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(window->findChild<QWidget*>(u"Tab0BBTasks"_s), &enter);
        QVERIFY(note->text().isEmpty());
        QCoreApplication::sendEvent(window->findChild<QWidget*>(u"Tab1BBTasks"_s), &enter);
        QCOMPARE(note->text(),
                 u"System data may contain sensitive information; please share responsibly."_s);
        // Shown whole, in the smaller text of notes.
        QVERIFY(note->fontMetrics().horizontalAdvance(note->text()) <= note->width());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(window->findChild<QWidget*>(u"Tab1BBTasks"_s), &leave);
        QVERIFY(note->text().isEmpty());
    }

    // Text sizes count in pixels, as the layout does, so that the notes and the small button
    // caption stay below the size of normal text.
    void smallTexts_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("pixels");
        QTest::newRow("sensitive-data note") << u"Tab1LInfoMessages"_s << 11;
        QTest::newRow("refresh button") << u"Tab0BBRefreshView"_s << 10;
    }

    void smallTexts()
    {
        QFETCH(QString, control);
        QFETCH(int, pixels);
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        auto* shown = window->findChild<QWidget*>(control);
        QVERIFY(shown);
        QCOMPARE(shown->font().pixelSize(), pixels);
        QVERIFY(QFontInfo(shown->font()).pixelSize() < QFontInfo(window->font()).pixelSize());
    }

    void followsTheWindowEdges()
    {
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        window->show();
        const QRect close = window->findChild<QWidget*>(u"BBClose"_s)->geometry();
        const QRect view = viewer(window)->geometry();
        const QRect tasks = window->findChild<QWidget*>(u"Tab1BBTasks"_s)->geometry();
        window->resize(window->width() - 100, window->height() - 100);
        QCOMPARE(window->findChild<QWidget*>(u"BBClose"_s)->geometry(),
                 close.translated(-100, -100));
        QCOMPARE(viewer(window)->geometry().size(), view.size() - QSize(100, 100));
        QCOMPARE(window->findChild<QWidget*>(u"Tab0LSummary"_s)->width(), 217);
        QCOMPARE(window->findChild<QWidget*>(u"Tab1BBTasks"_s)->geometry(),
                 tasks.translated(0, -100));
    }
};

int main(int argc, char* argv[])
{
    App app(argc, argv);
    app.setExitAction([] {});
    Test_healthreport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_healthreport.moc"
