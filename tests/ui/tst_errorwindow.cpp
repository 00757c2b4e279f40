#include "WindowProbe.h"

#include "app/App.h"
#include "core/AppState.h"
#include "core/QuitRequest.h"
#include "settings/MyLog.h"
#include "support/TestWorkspace.h"
#include "ui/dialogs/WSoftwareErrorMessage.h"

#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace WindowProbe;

namespace {

const QString kFooter =
    u"I'm trying to continue normal operation...\n\nHowever, it's recommended to "
    "restart the software. If the problem persists, please contact our "
    "customer service for assistance."_s;

// The longest of the start's reports: a file that does not open with the key in use.
const QString kNotUnderTheKey =
    u"App.StartupTasks: Connection to the internal databases failed. ResourcesStats.db cannot be "
    "used (26: file is encrypted or is not a database; it does not open with the key in use: it "
    "may have been put back from a generation under another key, or be damaged); the file is "
    "left as it is. Its backups are in ./Workspace/Databases/Backups/."_s;
// A whole reading of a file that the disk stopped, with the longest page number.
const QString kReadRefused =
    u"App.StartupTasks: Connection to the internal databases failed. ResourcesStats.db cannot be "
    "used (10: disk I/O error (the system refused to read page 2147483647: Input/output error); "
    "its reading ended at 99 %, and the damage found before is still remembered); the file is "
    "left as it is, and read again at the next start."_s;
const QString kShort = u"The disk is full."_s;

// More lines than any screen holds, within a log line's length: the window keeps the line ends
// of a message.
QString tallerThanTheScreen()
{
    QStringList lines;
    for (int line = 1; line <= 100; ++line)
        lines.append(u"Line %1."_s.arg(line));
    return lines.join(u'\n');
}

// Longer than a log line's length: the window shows its first 999 characters and "…".
QString pastALogLine()
{
    QString words;
    while (words.size() < 1500)
        words += u"Every word of this report is worth reading, and so is the next. "_s;
    return words;
}

WSoftwareErrorMessage* reported(const QString& message)
{
    // The way the start reports: the log takes the line, the window its message.
    MyLog::Write(MyLog::Error, message, true);
    return WSoftwareErrorMessage::Instance();
}

// The part of the control that its parents up to the window's body leave in view, in the
// body's coordinates.
QRect inView(QWidget* control, QWidget* body)
{
    QRect seen(control->mapTo(body, QPoint()), control->size());
    for (QWidget* parent = control->parentWidget(); parent && parent != body;
         parent = parent->parentWidget())
        seen &= QRect(parent->mapTo(body, QPoint()), parent->size());
    return seen & body->rect();
}

// The scroll bar that brings the rest of the message into view, if one shows.
QScrollBar* messageScrollBar(QWidget* message)
{
    for (QWidget* parent = message->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(parent))
            return area->verticalScrollBar()->isVisible() ? area->verticalScrollBar() : nullptr;
    }
    return nullptr;
}

} // namespace

class Test_errorwindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> m_workspace;

private slots:
    // The scale this run was registered for (VLM_TEST_SCALE, 1 when unset) is the one in force:
    // at 200 % a logical pixel is two on the screen, and the screen has half as many of them.
    void initTestCase()
    {
        const double scale = qEnvironmentVariable("VLM_TEST_SCALE", u"1"_s).toDouble();
        const QScreen* screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->devicePixelRatio(), scale);
        qInfo("Screen %dx%d logical pixels, %g device pixels each", screen->geometry().width(),
              screen->geometry().height(), screen->devicePixelRatio());
    }

    void init()
    {
        QuitRequest::reset();
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
    }

    void cleanup()
    {
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_workspace.reset();
    }

    void showsTheWholeMessage_data()
    {
        QTest::addColumn<QString>("before"); // shown first in the same window; none when empty
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown"); // what the window shows of it
        QTest::addColumn<bool>("scrolls");
        const QString pastLine = pastALogLine();
        const QString cut = pastLine.left(999) + u"…"_s;
        QTest::newRow("the longest start report")
            << QString() << kNotUnderTheKey << kNotUnderTheKey << false;
        QTest::newRow("a read the disk stopped")
            << QString() << kReadRefused << kReadRefused << false;
        QTest::newRow("short") << QString() << kShort << kShort << false;
        QTest::newRow("cut to a log line's length") << QString() << pastLine << cut << false;
        QTest::newRow("taller than the screen")
            << QString() << tallerThanTheScreen() << tallerThanTheScreen() << true;
        QTest::newRow("short after the longest") << kNotUnderTheKey << kShort << kShort << false;
        QTest::newRow("the longest after one taller than the screen")
            << tallerThanTheScreen() << kNotUnderTheKey << kNotUnderTheKey << false;
        QTest::newRow("taller than the screen after a short one")
            << kShort << tallerThanTheScreen() << tallerThanTheScreen() << true;
    }

    // The window takes the height its message needs: the text whole above the buttons, the
    // buttons inside the window and the window inside the screen. A message taller than the
    // screen has room for scrolls; a short one leaves the window as it always was.
    void showsTheWholeMessage()
    {
        QFETCH(QString, before);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QFETCH(bool, scrolls);
        if (!before.isEmpty())
            reported(before);
        WSoftwareErrorMessage* window = reported(message);
        QVERIFY(window->isVisible());
        QWidget* body = window->body();
        auto* label = window->findChild<QLabel*>(u"LMessage"_s);
        QVERIFY(label);
        QCOMPARE(label->text(), shown + u"\n\n"_s + kFooter);

        // Wrapped at its width, the text fits the label, and what is not in view the scroll bar
        // brings there.
        const int wanted = label->heightForWidth(label->width());
        QVERIFY2(
            wanted <= label->height(),
            qPrintable(u"%1 pixels of text in a label %2 high"_s.arg(wanted).arg(label->height())));
        const QRect seen = inView(label, body);
        QScrollBar* bar = messageScrollBar(label);
        QCOMPARE(bar != nullptr, scrolls);
        const int reached = seen.height() + (bar ? bar->maximum() : 0);
        QVERIFY2(reached >= wanted,
                 qPrintable(u"%1 of %2 pixels of text can be seen"_s.arg(reached).arg(wanted)));
        if (bar)
            QCOMPARE(bar->value(), 0);

        for (const QString& name : {u"BBQuit"_s, u"BBCancel"_s}) {
            const QRect button = window->findChild<QWidget*>(name)->geometry();
            QVERIFY2(button.top() > seen.bottom(), qPrintable(name));
            QVERIFY2(body->rect().contains(button), qPrintable(name));
        }
        const QRect screen = window->screen()->availableGeometry();
        QVERIFY2(
            screen.contains(window->frameGeometry()),
            qPrintable(u"window %1,%2 %3x%4 on a screen of %5x%6"_s.arg(window->frameGeometry().x())
                           .arg(window->frameGeometry().y())
                           .arg(window->frameGeometry().width())
                           .arg(window->frameGeometry().height())
                           .arg(screen.width())
                           .arg(screen.height())));
        if (shown == kShort) {
            QCOMPARE(body->size(), QSize(540, 230));
            QCOMPARE(seen, QRect(20, 46, 502, 130));
        }
    }

    void keysDoWhatTheyDid_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("key"); // the key that ends it, on "Continue"
        QTest::addColumn<bool>("quitsAtOnce");
        const std::pair<const char*, QString> messages[] = {
            {"short", kShort},
            {"the longest start report", kNotUnderTheKey},
            {"taller than the screen", tallerThanTheScreen()}};
        for (const auto& [name, message] : messages) {
            QTest::newRow(QByteArray(name) + ", Space") << message << int(Qt::Key_Space) << false;
            QTest::newRow(QByteArray(name) + ", Return") << message << int(Qt::Key_Return) << true;
        }
    }

    // Tab and Shift+Tab walk between the two buttons alone, Escape does nothing, Space presses
    // "Continue" and Return quits at once, whatever the message's height.
    void keysDoWhatTheyDid()
    {
        QFETCH(QString, message);
        QFETCH(int, key);
        QFETCH(bool, quitsAtOnce);
        AppState::current().DataExchange.clear();
        int quits = 0;
        QuitRequest::setHandler([&quits] { ++quits; });
        const auto handlerBack = qScopeGuard([] {
            QuitRequest::setHandler([] {
                QMetaObject::invokeMethod(App::instance(), &App::quitSequence,
                                          Qt::QueuedConnection);
            });
        });
        WSoftwareErrorMessage* window = reported(message);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(focusedName(window), u"BBCancel"_s);
        QCOMPARE(tabWalk(window, 3),
                 QStringList({u"BBCancel"_s, u"BBQuit"_s, u"BBCancel"_s, u"BBQuit"_s}));
        QCOMPARE(tabWalk(window, 3, true),
                 QStringList({u"BBQuit"_s, u"BBCancel"_s, u"BBQuit"_s, u"BBCancel"_s}));
        press(window, Qt::Key_Escape);
        QVERIFY(window->isVisible());
        QCOMPARE(focusedName(window), u"BBCancel"_s);
        QCOMPARE(quits, 0);

        press(window, static_cast<Qt::Key>(key));
        QCOMPARE(quits, 1);
        QCOMPARE(AppState::current().DataExchange.value(u"ForcedQuit"_s).toBool(), quitsAtOnce);
        // "Continue" closes the window; the quit leaves it to the quit's own closing.
        QCOMPARE(window->isVisible(), quitsAtOnce);
    }
};

int main(int argc, char* argv[])
{
    App app(argc, argv);
    app.setExitAction([] {});
    Test_errorwindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorwindow.moc"
