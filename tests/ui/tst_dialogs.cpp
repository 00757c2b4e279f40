#include "WindowProbe.h"

#include "core/QuitRequest.h"
#include "app/App.h"
#include "ui/controls/MyLine.h"
#include "support/TestWorkspace.h"
#include "ui/controls/BevelButton.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/WAppQuitConfirmation.h"
#include "ui/dialogs/WFeatureRequiresConfiguration.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericOneButtonNote.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/dialogs/WSoftwareErrorMessage.h"

#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QtTest>

using namespace WindowProbe;

namespace {

enum class Kind { OneButton, TwoButtons, Note };

// What a person saw in a dialogue before answering it.
struct Seen
{
    QString title;
    QString headline;
    QString message;
    QStringList captions;
    QSize body;
    QPoint position;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parent = nullptr;
    bool stayedOpenAfterEscape = false;
};

QString windowClass(Kind kind)
{
    switch (kind) {
    case Kind::OneButton:
        return QStringLiteral("WGenericOneButtonDialogue");
    case Kind::TwoButtons:
        return QStringLiteral("WGenericTwoButtonDialogue");
    case Kind::Note:
        return QStringLiteral("WGenericOneButtonNote");
    }
    return {};
}

QVariant ask(Kind kind, QWidget* parent)
{
    const QString headline = QStringLiteral("Headline");
    const QString message = QStringLiteral("Message");
    switch (kind) {
    case Kind::OneButton:
        return WGenericOneButtonDialogue::Instance()->ShowMe(parent, headline, message,
                                                             QStringLiteral("First"));
    case Kind::TwoButtons:
        return WGenericTwoButtonDialogue::Instance()->ShowMe(
            parent, headline, message, QStringLiteral("First"), QStringLiteral("Second"));
    case Kind::Note:
        return WGenericOneButtonNote::Instance()->ShowMe(headline, message,
                                                         QStringLiteral("First"));
    }
    return {};
}

// Records the window, tries Escape, then answers with the button or key.
std::function<void(QWidget*)> seeAndAnswer(Seen& seen, const QString& answer)
{
    return [&seen, answer](QWidget* window) {
        seen.title = window->windowTitle();
        seen.headline = labelText(window, QStringLiteral("LHeadline"));
        seen.message = labelText(window, QStringLiteral("LMessage"));
        for (auto* button : window->findChildren<BevelButton*>())
            seen.captions.append(button->objectName() + QLatin1Char('=') + button->text());
        seen.body = static_cast<DialogFrame*>(window)->body()->size();
        seen.position = window->pos();
        seen.modality = window->windowModality();
        seen.parent = window->parentWidget();
        press(window, Qt::Key_Escape);
        press(window, Qt::Key_Enter);
        seen.stayedOpenAfterEscape = window->isVisible();
        if (answer == QLatin1String("Return"))
            press(window, Qt::Key_Return);
        else if (!answer.isEmpty())
            click(window, answer);
        else
            window->close();
    };
}

QPoint expectedPosition(int width, double top)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return QPoint(static_cast<int>(screen.width() / 2.0 - width / 2.0), static_cast<int>(top));
}

double frameTop()
{
    const double half = QGuiApplication::primaryScreen()->geometry().height() / 2.0;
    return half - half * 0.7;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> m_workspace;
    QStringList messages() const { return m_workspace->logMessages(); }

private slots:
    void init()
    {
        ModalSeam::clear();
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

    void genericDialoguesAnswer_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("one button")
            << Kind::OneButton << QStringLiteral("BBAction") << QVariant(QStringLiteral("1"));
        QTest::newRow("one button, Return")
            << Kind::OneButton << QStringLiteral("Return") << QVariant(QStringLiteral("1"));
        QTest::newRow("two buttons, first")
            << Kind::TwoButtons << QStringLiteral("BBAction1") << QVariant(QStringLiteral("1"));
        QTest::newRow("two buttons, second")
            << Kind::TwoButtons << QStringLiteral("BBAction2") << QVariant(QStringLiteral("2"));
        QTest::newRow("two buttons, Return means the first")
            << Kind::TwoButtons << QStringLiteral("Return") << QVariant(QStringLiteral("1"));
        QTest::newRow("note") << Kind::Note << QStringLiteral("BBAction")
                              << QVariant(QStringLiteral("1"));
        QTest::newRow("closed without an answer") << Kind::TwoButtons << QString() << QVariant();
    }

    void genericDialoguesAnswer()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, answer);
        QFETCH(QVariant, expected);
        QWidget parent;
        parent.show();
        Seen seen;
        whenShown(windowClass(kind), seeAndAnswer(seen, answer));
        const QVariant given = ask(kind, &parent);
        QCOMPARE(given, expected);
        QCOMPARE(seen.title, QStringLiteral("Velmoran | Notification"));
        QCOMPARE(seen.headline, QStringLiteral("Headline"));
        QCOMPARE(seen.message, QStringLiteral("Message"));
        QCOMPARE(seen.body, QSize(450, 160));
        QVERIFY(seen.stayedOpenAfterEscape);
        const QStringList captions =
            kind == Kind::TwoButtons
                ? QStringList{QStringLiteral("BBAction1=First"), QStringLiteral("BBAction2=Second")}
                : QStringList{QStringLiteral("BBAction=First")};
        QCOMPARE(seen.captions, captions);
        if (kind == Kind::Note) {
            // Free-standing at 15 % of the screen's height, blocking every window.
            QCOMPARE(seen.modality, Qt::ApplicationModal);
            QVERIFY(!seen.parent);
            QCOMPARE(seen.position, expectedPosition(450, frameTop()));
        } else {
            QCOMPARE(seen.modality, Qt::WindowModal);
            QCOMPARE(seen.parent, &parent);
        }
    }

    void layoutOfTheFrame_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<QList<QRect>>("geometries");
        QTest::newRow("one button")
            << Kind::OneButton
            << QStringList{QStringLiteral("CBackground"), QStringLiteral("LHeadline"),
                           QStringLiteral("LMessage"), QStringLiteral("BBAction"),
                           QStringLiteral("MyLine1")}
            << QList<QRect>{{386, 8, 54, 100},
                            {20, 13, 412, 20},
                            {20, 46, 412, 67},
                            {20, 119, 412, 22},
                            {20, 34, 410, 1}};
        QTest::newRow("two buttons")
            << Kind::TwoButtons
            << QStringList{QStringLiteral("CBackground"), QStringLiteral("LHeadline"),
                           QStringLiteral("LMessage"),    QStringLiteral("BBAction1"),
                           QStringLiteral("BBAction2"),   QStringLiteral("MyLine1")}
            << QList<QRect>{{386, 8, 54, 100},  {20, 13, 412, 20},   {20, 46, 412, 67},
                            {20, 119, 267, 22}, {299, 119, 133, 22}, {18, 34, 414, 1}};
    }

    // Created in this order, so the picture lies beneath everything else.
    void layoutOfTheFrame()
    {
        QFETCH(Kind, kind);
        QFETCH(QStringList, controls);
        QFETCH(QList<QRect>, geometries);
        QStringList order;
        QList<QRect> placed;
        whenShown(windowClass(kind), [&](QWidget* window) {
            for (QObject* child : static_cast<DialogFrame*>(window)->body()->children()) {
                order.append(child->objectName());
                placed.append(static_cast<QWidget*>(child)->geometry());
            }
            // Menus stay in place while a dialogue is up.
            QVERIFY(window->findChild<QMenuBar*>()->isVisible());
            click(window, kind == Kind::OneButton ? QStringLiteral("BBAction")
                                                  : QStringLiteral("BBAction1"));
        });
        QWidget parent;
        ask(kind, &parent);
        QCOMPARE(order, controls);
        QCOMPARE(placed, geometries);
    }

    // A second request gets a fresh window: an answer never leaks from one request to the next.
    void eachRequestStartsWithoutAnswer()
    {
        QWidget parent;
        whenShown(QStringLiteral("WGenericTwoButtonDialogue"),
                  [](QWidget* window) { click(window, QStringLiteral("BBAction2")); });
        QCOMPARE(ask(Kind::TwoButtons, &parent), QVariant(QStringLiteral("2")));
        whenShown(QStringLiteral("WGenericTwoButtonDialogue"),
                  [](QWidget* window) { window->close(); });
        QCOMPARE(ask(Kind::TwoButtons, &parent), QVariant());
    }

    // While one request waits, another of the same class gets a window of its own and each
    // caller receives the answer to its own texts.
    void nestedRequestsEachGetTheirAnswer()
    {
        QWidget parent;
        QVariant inner;
        whenShown(QStringLiteral("WGenericTwoButtonDialogue"), [&](QWidget* outer) {
            whenShown(QStringLiteral("WGenericTwoButtonDialogue"), [outer](QWidget* window) {
                QVERIFY(window != outer);
                click(window, QStringLiteral("BBAction1"));
            });
            inner = ask(Kind::TwoButtons, &parent);
            click(outer, QStringLiteral("BBAction2"));
        });
        QCOMPARE(ask(Kind::TwoButtons, &parent), QVariant(QStringLiteral("2")));
        QCOMPARE(inner, QVariant(QStringLiteral("1")));
    }

    void featureDialogueSendsToPreferences_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("preferencesAsked");
        QTest::newRow("preferences") << QStringLiteral("BBMyPreferences") << QVariant(1) << true;
        QTest::newRow("Return") << QStringLiteral("Return") << QVariant(1) << true;
        QTest::newRow("cancel") << QStringLiteral("BBCancel") << QVariant(2) << false;
    }

    void featureDialogueSendsToPreferences()
    {
        QFETCH(QString, answer);
        QFETCH(QVariant, expected);
        QFETCH(bool, preferencesAsked);
        Seen seen;
        whenShown(QStringLiteral("WFeatureRequiresConfiguration"), seeAndAnswer(seen, answer));
        QCOMPARE(WFeatureRequiresConfiguration::Instance()->ShowMe(nullptr), expected);
        QCOMPARE(seen.title, QStringLiteral("Velmoran | Notification"));
        QCOMPARE(seen.headline, QStringLiteral("Software configuration incomplete !"));
        QCOMPARE(seen.message,
                 QStringLiteral("Bevor you can use this feature, please go to the software "
                                "preferences window and complete the configuration."));
        QCOMPARE(seen.captions,
                 QStringList({QStringLiteral("BBMyPreferences=Go to \"My Preferences\"..."),
                              QStringLiteral("BBCancel=Cancel")}));
        QCOMPARE(seen.modality, Qt::ApplicationModal);
        QCOMPARE(seen.position, expectedPosition(450, frameTop()));
        QVERIFY(seen.stayedOpenAfterEscape);
        QCOMPARE(messages().contains(QStringLiteral("The preferences window is not available.")),
                 preferencesAsked);
    }

    void quitConfirmation_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QStringList>("shown");
        const QStringList defaults = {QStringLiteral("Velmoran | Quit Application"),
                                      QStringLiteral("Do you want to quit the application ?"),
                                      QStringLiteral("All windows will be closed.")};
        QTest::newRow("quit") << QStringList{QString(), QString(), QString()}
                              << QStringLiteral("BBQuit") << QVariant(QStringLiteral("1"))
                              << defaults;
        QTest::newRow("Return quits")
            << QStringList{QString(), QString(), QString()} << QStringLiteral("Return")
            << QVariant(QStringLiteral("1")) << defaults;
        QTest::newRow("cancel") << QStringList{QString(), QString(), QString()}
                                << QStringLiteral("BBCancel") << QVariant(QStringLiteral("0"))
                                << defaults;
        QTest::newRow("own texts replace the defaults")
            << QStringList{QStringLiteral("Leaving"), QStringLiteral("Sure?"),
                           QStringLiteral("Bye.")}
            << QStringLiteral("BBCancel") << QVariant(QStringLiteral("0"))
            << QStringList{QStringLiteral("Velmoran | Leaving"), QStringLiteral("Sure?"),
                           QStringLiteral("Bye.")};
    }

    void quitConfirmation()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, answer);
        QFETCH(QVariant, expected);
        QFETCH(QStringList, shown);
        Seen seen;
        whenShown(QStringLiteral("WAppQuitConfirmation"), seeAndAnswer(seen, answer));
        QCOMPARE(WAppQuitConfirmation::Instance()->ShowMe(texts.at(0), texts.at(1), texts.at(2)),
                 expected);
        QCOMPARE(QStringList({seen.title, seen.headline, seen.message}), shown);
        QCOMPARE(seen.captions, QStringList({QStringLiteral("BBQuit=Yes, quit application"),
                                             QStringLiteral("BBCancel=Cancel")}));
        QVERIFY(seen.stayedOpenAfterEscape);
        QCOMPARE(seen.modality, Qt::ApplicationModal);
        // 240 pixels above the middle of the screen for its 160 pixels.
        QCOMPARE(seen.position,
                 expectedPosition(450, QGuiApplication::primaryScreen()->geometry().height() / 2.0 -
                                           240));
        const bool confirmed = expected == QVariant(QStringLiteral("1"));
        QCOMPARE(messages().count(QStringLiteral("User confirmed to quit the application now.")),
                 confirmed ? 1 : 0);
        QVERIFY(!QuitRequest::isQuitting());
    }

    void errorWindowShowsTheLatestReport()
    {
        WSoftwareErrorMessage* window = WSoftwareErrorMessage::Instance();
        window->ShowMe(QString());
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Velmoran | Software Operation Error"));
        QCOMPARE(window->body()->size(), QSize(540, 230));
        QCOMPARE(window->pos(), expectedPosition(540, frameTop()));
        QCOMPARE(labelText(window, QStringLiteral("LHeadline")),
                 QStringLiteral("This problem needs your attention !"));
        const QString footer =
            QStringLiteral("I'm trying to continue normal operation...\n\nHowever, it's "
                           "recommended to restart the "
                           "software. If the problem persists, please contact our customer service "
                           "for assistance.");
        QCOMPARE(labelText(window, QStringLiteral("LMessage")),
                 QStringLiteral("Internal error detected !\n\n") + footer);
        QCOMPARE(buttonText(window, QStringLiteral("BBQuit")),
                 QStringLiteral("Quit application now"));
        QCOMPARE(buttonText(window, QStringLiteral("BBCancel")), QStringLiteral("Continue"));
        // The focus starts on "Continue".
        QCOMPARE(window->focusWidget(), window->findChild<QWidget*>(QStringLiteral("BBCancel")));

        QCOMPARE(WSoftwareErrorMessage::Instance(), window);
        window->ShowMe(QStringLiteral("Second problem"));
        QCOMPARE(labelText(window, QStringLiteral("LMessage")),
                 QStringLiteral("Second problem\n\n") + footer);

        press(window, Qt::Key_Escape);
        press(window, Qt::Key_Enter);
        QVERIFY(window->isVisible());
        click(window, QStringLiteral("BBCancel"));
        QVERIFY(!window->isVisible());
        QVERIFY(messages().isEmpty());
        QVERIFY(!QuitRequest::isQuitting());
    }

    void returnInErrorWindowQuitsAtOnce()
    {
        App::instance()->state().DataExchange.clear();
        WSoftwareErrorMessage* window = WSoftwareErrorMessage::Instance();
        window->ShowMe(QStringLiteral("broken"));
        press(window, Qt::Key_Return);
        QTRY_COMPARE(messages().value(messages().size() - 1), QStringLiteral("Goodbye."));
        // No confirmation and no housekeeping in between.
        QCOMPARE(messages().value(messages().size() - 2),
                 QStringLiteral("Runtime exception... a serious application error occurred. "
                                "Please excuse, but I have to quit."));
        QVERIFY(App::instance()->state().DataExchange.value(QStringLiteral("ForcedQuit")).toBool());
    }

    void separatorIsTheGreyLine()
    {
        whenShown(QStringLiteral("WGenericOneButtonNote"), [](QWidget* window) {
            auto* line = window->findChild<MyStaticBasisTools::MyLine*>(QStringLiteral("MyLine1"));
            QVERIFY(line);
            QCOMPARE(line->direction(), QStringLiteral("Horizontal"));
            QCOMPARE(line->thickness(), 1);
            click(window, QStringLiteral("BBAction"));
        });
        ask(Kind::Note, nullptr);
    }
};

int main(int argc, char* argv[])
{
    App app(argc, argv);
    app.setExitAction([] {});
    TestDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs.moc"
