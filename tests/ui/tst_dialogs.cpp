#include "WindowProbe.h"

#include "app/App.h"
#include "core/QuitRequest.h"
#include "support/TestWorkspace.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MyLine.h"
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

using namespace Qt::StringLiterals;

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
        return u"WGenericOneButtonDialogue"_s;
    case Kind::TwoButtons:
        return u"WGenericTwoButtonDialogue"_s;
    case Kind::Note:
        return u"WGenericOneButtonNote"_s;
    }
    return {};
}

QVariant ask(Kind kind, QWidget* parent)
{
    const QString headline = u"Headline"_s;
    const QString message = u"Message"_s;
    switch (kind) {
    case Kind::OneButton:
        return WGenericOneButtonDialogue::Instance()->ShowMe(parent, headline, message, u"First"_s);
    case Kind::TwoButtons:
        return WGenericTwoButtonDialogue::Instance()->ShowMe(parent, headline, message, u"First"_s,
                                                             u"Second"_s);
    case Kind::Note:
        return WGenericOneButtonNote::Instance()->ShowMe(headline, message, u"First"_s);
    }
    return {};
}

// Records the window, tries Escape, then answers with the button or key.
std::function<void(QWidget*)> seeAndAnswer(Seen& seen, const QString& answer)
{
    return [&seen, answer](QWidget* window) {
        seen.title = window->windowTitle();
        seen.headline = labelText(window, u"LHeadline"_s);
        seen.message = labelText(window, u"LMessage"_s);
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

class Test_dialogs : public QObject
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
        QTest::newRow("one button") << Kind::OneButton << u"BBAction"_s << QVariant(u"1"_s);
        QTest::newRow("one button, Return") << Kind::OneButton << u"Return"_s << QVariant(u"1"_s);
        QTest::newRow("two buttons, first")
            << Kind::TwoButtons << u"BBAction1"_s << QVariant(u"1"_s);
        QTest::newRow("two buttons, second")
            << Kind::TwoButtons << u"BBAction2"_s << QVariant(u"2"_s);
        QTest::newRow("two buttons, Return means the first")
            << Kind::TwoButtons << u"Return"_s << QVariant(u"1"_s);
        QTest::newRow("note") << Kind::Note << u"BBAction"_s << QVariant(u"1"_s);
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
        QCOMPARE(seen.title, u"Velmoran | Notification"_s);
        QCOMPARE(seen.headline, u"Headline"_s);
        QCOMPARE(seen.message, u"Message"_s);
        QCOMPARE(seen.body, QSize(450, 160));
        QVERIFY(seen.stayedOpenAfterEscape);
        const QStringList captions = kind == Kind::TwoButtons
                                         ? QStringList{u"BBAction1=First"_s, u"BBAction2=Second"_s}
                                         : QStringList{u"BBAction=First"_s};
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
        QTest::newRow("one button") << Kind::OneButton
                                    << QStringList{u"CBackground"_s, u"LHeadline"_s, u"LMessage"_s,
                                                   u"BBAction"_s, u"MyLine1"_s}
                                    << QList<QRect>{{386, 8, 54, 100},
                                                    {20, 13, 412, 20},
                                                    {20, 46, 412, 67},
                                                    {20, 119, 412, 22},
                                                    {20, 34, 410, 1}};
        QTest::newRow("two buttons")
            << Kind::TwoButtons << QStringList{u"CBackground"_s, u"LHeadline"_s, u"LMessage"_s,
                                               u"BBAction1"_s,   u"BBAction2"_s, u"MyLine1"_s}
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
            click(window, kind == Kind::OneButton ? u"BBAction"_s : u"BBAction1"_s);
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
        whenShown(u"WGenericTwoButtonDialogue"_s,
                  [](QWidget* window) { click(window, u"BBAction2"_s); });
        QCOMPARE(ask(Kind::TwoButtons, &parent), QVariant(u"2"_s));
        whenShown(u"WGenericTwoButtonDialogue"_s, [](QWidget* window) { window->close(); });
        QCOMPARE(ask(Kind::TwoButtons, &parent), QVariant());
    }

    // While one request waits, another of the same class gets a window of its own and each
    // caller receives the answer to its own texts.
    void nestedRequestsEachGetTheirAnswer()
    {
        QWidget parent;
        QVariant inner;
        whenShown(u"WGenericTwoButtonDialogue"_s, [&](QWidget* outer) {
            whenShown(u"WGenericTwoButtonDialogue"_s, [outer](QWidget* window) {
                QVERIFY(window != outer);
                click(window, u"BBAction1"_s);
            });
            inner = ask(Kind::TwoButtons, &parent);
            click(outer, u"BBAction2"_s);
        });
        QCOMPARE(ask(Kind::TwoButtons, &parent), QVariant(u"2"_s));
        QCOMPARE(inner, QVariant(u"1"_s));
    }

    void featureDialogueSendsToPreferences_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("preferencesAsked");
        QTest::newRow("preferences") << u"BBMyPreferences"_s << QVariant(1) << true;
        QTest::newRow("Return") << u"Return"_s << QVariant(1) << true;
        QTest::newRow("cancel") << u"BBCancel"_s << QVariant(2) << false;
    }

    void featureDialogueSendsToPreferences()
    {
        QFETCH(QString, answer);
        QFETCH(QVariant, expected);
        QFETCH(bool, preferencesAsked);
        Seen seen;
        whenShown(u"WFeatureRequiresConfiguration"_s, seeAndAnswer(seen, answer));
        QCOMPARE(WFeatureRequiresConfiguration::Instance()->ShowMe(nullptr), expected);
        QCOMPARE(seen.title, u"Velmoran | Notification"_s);
        QCOMPARE(seen.headline, u"Software configuration incomplete !"_s);
        QCOMPARE(seen.message, u"Bevor you can use this feature, please go to the software "
                               "preferences window and complete the configuration."_s);
        QCOMPARE(seen.captions, QStringList({u"BBMyPreferences=Go to \"My Preferences\"..."_s,
                                             u"BBCancel=Cancel"_s}));
        QCOMPARE(seen.modality, Qt::ApplicationModal);
        QCOMPARE(seen.position, expectedPosition(450, frameTop()));
        QVERIFY(seen.stayedOpenAfterEscape);
        QCOMPARE(messages().contains(u"The preferences window is not available."_s),
                 preferencesAsked);
    }

    void quitConfirmation_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QStringList>("shown");
        const QStringList defaults = {u"Velmoran | Quit Application"_s,
                                      u"Do you want to quit the application ?"_s,
                                      u"All windows will be closed."_s};
        QTest::newRow("quit") << QStringList{QString(), QString(), QString()} << u"BBQuit"_s
                              << QVariant(u"1"_s) << defaults;
        QTest::newRow("Return quits") << QStringList{QString(), QString(), QString()} << u"Return"_s
                                      << QVariant(u"1"_s) << defaults;
        QTest::newRow("cancel") << QStringList{QString(), QString(), QString()} << u"BBCancel"_s
                                << QVariant(u"0"_s) << defaults;
        QTest::newRow("own texts replace the defaults")
            << QStringList{u"Leaving"_s, u"Sure?"_s, u"Bye."_s} << u"BBCancel"_s << QVariant(u"0"_s)
            << QStringList{u"Velmoran | Leaving"_s, u"Sure?"_s, u"Bye."_s};
    }

    void quitConfirmation()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, answer);
        QFETCH(QVariant, expected);
        QFETCH(QStringList, shown);
        Seen seen;
        whenShown(u"WAppQuitConfirmation"_s, seeAndAnswer(seen, answer));
        QCOMPARE(WAppQuitConfirmation::Instance()->ShowMe(texts.at(0), texts.at(1), texts.at(2)),
                 expected);
        QCOMPARE(QStringList({seen.title, seen.headline, seen.message}), shown);
        QCOMPARE(seen.captions,
                 QStringList({u"BBQuit=Yes, quit application"_s, u"BBCancel=Cancel"_s}));
        QVERIFY(seen.stayedOpenAfterEscape);
        QCOMPARE(seen.modality, Qt::ApplicationModal);
        // 240 pixels above the middle of the screen for its 160 pixels.
        QCOMPARE(seen.position,
                 expectedPosition(450, QGuiApplication::primaryScreen()->geometry().height() / 2.0 -
                                           240));
        const bool confirmed = expected == QVariant(u"1"_s);
        QCOMPARE(messages().count(u"User confirmed to quit the application now."_s),
                 confirmed ? 1 : 0);
        QVERIFY(!QuitRequest::isQuitting());
    }

    void errorWindowShowsTheLatestReport()
    {
        WSoftwareErrorMessage* window = WSoftwareErrorMessage::Instance();
        window->ShowMe(QString());
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), u"Velmoran | Software Operation Error"_s);
        QCOMPARE(window->body()->size(), QSize(540, 230));
        QCOMPARE(window->pos(), expectedPosition(540, frameTop()));
        QCOMPARE(labelText(window, u"LHeadline"_s), u"This problem needs your attention !"_s);
        const QString footer =
            u"I'm trying to continue normal operation...\n\nHowever, it's "
            "recommended to restart the "
            "software. If the problem persists, please contact our customer service "
            "for assistance."_s;
        QCOMPARE(labelText(window, u"LMessage"_s), u"Internal error detected !\n\n"_s + footer);
        QCOMPARE(buttonText(window, u"BBQuit"_s), u"Quit application now"_s);
        QCOMPARE(buttonText(window, u"BBCancel"_s), u"Continue"_s);
        // The focus starts on "Continue".
        QCOMPARE(window->focusWidget(), window->findChild<QWidget*>(u"BBCancel"_s));

        QCOMPARE(WSoftwareErrorMessage::Instance(), window);
        window->ShowMe(u"Second problem"_s);
        QCOMPARE(labelText(window, u"LMessage"_s), u"Second problem\n\n"_s + footer);

        press(window, Qt::Key_Escape);
        press(window, Qt::Key_Enter);
        QVERIFY(window->isVisible());
        click(window, u"BBCancel"_s);
        QVERIFY(!window->isVisible());
        QVERIFY(messages().isEmpty());
        QVERIFY(!QuitRequest::isQuitting());
    }

    void returnInErrorWindowQuitsAtOnce()
    {
        App::instance()->state().DataExchange.clear();
        WSoftwareErrorMessage* window = WSoftwareErrorMessage::Instance();
        window->ShowMe(u"broken"_s);
        press(window, Qt::Key_Return);
        QTRY_COMPARE(messages().value(messages().size() - 1), u"Goodbye."_s);
        // No confirmation and no housekeeping in between.
        QCOMPARE(messages().value(messages().size() - 2),
                 u"Runtime exception... a serious application error occurred. "
                 "Please excuse, but I have to quit."_s);
        QVERIFY(App::instance()->state().DataExchange.value(u"ForcedQuit"_s).toBool());
    }

    void separatorIsTheGreyLine()
    {
        whenShown(u"WGenericOneButtonNote"_s, [](QWidget* window) {
            auto* line = window->findChild<MyStaticBasisTools::MyLine*>(u"MyLine1"_s);
            QVERIFY(line);
            QCOMPARE(line->direction(), u"Horizontal"_s);
            QCOMPARE(line->thickness(), 1);
            click(window, u"BBAction"_s);
        });
        ask(Kind::Note, nullptr);
    }
};

int main(int argc, char* argv[])
{
    App app(argc, argv);
    app.setExitAction([] {});
    Test_dialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs.moc"
