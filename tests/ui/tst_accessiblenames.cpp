#include "WindowProbe.h"

#include "PreferencesSession.h"
#include "core/QuitRequest.h"
#include "platform/NetworkState.h"
#include "settings/ConfigKeys.h"
#include "support/StoreFixture.h"
#include "ui/alerts/WLocalNotificationPopUp.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericOneButtonNote.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/editor/WManageResource.h"
#include "ui/main/PreferencesMark.h"
#include "ui/main/WMain.h"
#include "ui/maintenance/WAboutMe.h"
#include "ui/maintenance/WSoftwareHealthReport.h"
#include "ui/maintenance/WUpdatesCheck.h"
#include "ui/preferences/WConnectionTestErrorOutput.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/resources/ProjectResources.h"
#include "ui/security/WPasswordTool.h"
#include "ui/security/WSetPassword.h"
#include "ui/statistics/WStatisticsDailyChecks.h"
#include "ui/statistics/WStatisticsMain.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace WindowProbe;

namespace {

using Opener = std::function<QWidget*()>;
using Shower = std::function<void()>;

// A caption as it is shown: "&&" shows one ampersand, a single one marks a mnemonic.
QString shownCaption(QString caption)
{
    caption.replace(u"&&"_s, u"\x01"_s);
    caption.remove(QLatin1Char('&'));
    return caption.replace(u"\x01"_s, u"&"_s);
}

// What a field shows before the user types: a value a screen reader must not read as its name.
QString shownValue(QWidget* control)
{
    if (auto* field = qobject_cast<QLineEdit*>(control))
        return field->text();
    if (auto* menu = qobject_cast<QComboBox*>(control))
        return menu->currentText();
    if (auto* area = qobject_cast<QTextEdit*>(control))
        return area->toPlainText();
    if (auto* area = qobject_cast<QPlainTextEdit*>(control))
        return area->toPlainText();
    if (auto* box = qobject_cast<QAbstractSpinBox*>(control))
        return box->text();
    return {};
}

// The controls of a window a screen reader walks: a composite control counts once, without
// the parts Qt builds into it. A container Qt builds (the pages of a tab panel) is no control
// of its own, but the controls placed in it are.
void collect(QWidget* parent, QList<QWidget*>& controls)
{
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        if (child->objectName().startsWith(u"qt_"_s)) {
            collect(child, controls);
            continue;
        }
        controls.append(child);
        if (!qobject_cast<QAbstractScrollArea*>(child) && !qobject_cast<QComboBox*>(child) &&
            !qobject_cast<QAbstractSpinBox*>(child))
            collect(child, controls);
    }
}

// The faults in the names a screen reader reads in the window, one line each.
QStringList nameFaults(QWidget* window)
{
    QStringList faults;
    if (spokenName(window) != window->windowTitle())
        faults << u"window: \"%1\" for the title \"%2\""_s.arg(spokenName(window),
                                                               window->windowTitle());
    QList<QWidget*> controls;
    collect(window, controls);
    for (QWidget* control : controls) {
        const QString name = spokenName(control);
        const QString object = control->objectName();
        const QString where =
            object.isEmpty() ? QString::fromLatin1(control->metaObject()->className()) : object;
        const auto fault = [&](const QString& what) {
            faults << u"%1: \"%2\" %3"_s.arg(where, name, what);
        };
        const bool focusable = (control->focusPolicy() & Qt::TabFocus) != 0;
        const bool captioned = qobject_cast<QAbstractButton*>(control) ||
                               qobject_cast<QLabel*>(control) || qobject_cast<QGroupBox*>(control);
        if (!object.isEmpty() && name == object && (focusable || captioned)) {
            fault(u"is the object name"_s);
            continue;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(control);
            button && !button->text().isEmpty()) {
            if (name != shownCaption(button->text()))
                fault(u"is not the caption \"%1\""_s.arg(button->text()));
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(control); label && !label->text().isEmpty()) {
            if (name != (label->buddy() ? shownCaption(label->text()) : label->text()))
                fault(u"is not the label \"%1\""_s.arg(label->text()));
            continue;
        }
        if (auto* group = qobject_cast<QGroupBox*>(control); group && !group->title().isEmpty()) {
            if (name != shownCaption(group->title()))
                fault(u"is not the title \"%1\""_s.arg(group->title()));
            continue;
        }
        // A control that hands its focus to a part of its own (a tab panel to its tab bar) is
        // read by that part.
        QWidget* reached = control->focusProxy() ? control->focusProxy() : control;
        if (focusable && spokenName(reached).trimmed().isEmpty())
            fault(u"is empty"_s);
        if (const QString value = shownValue(control); !value.isEmpty() && name == value)
            fault(u"is the field's value"_s);
    }
    return faults;
}

template <typename Window> QWidget* instance()
{
    return Window::Instance();
}

} // namespace

class Test_accessiblenames : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PreferencesSession> m_session;
    std::unique_ptr<StoreFixture> m_store;

private slots:
    void initTestCase()
    {
        ProjectResources::setFolder(QStringLiteral(VLM_RESOURCES_DIR));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void init()
    {
        QuitRequest::reset();
        ModalSeam::clear();
        NetworkState::setLinkOverride(true);
    }
    void cleanup()
    {
        QuitRequest::request();
        closePreferencesWindows();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!qobject_cast<QMenu*>(top))
                top->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QuitRequest::reset();
        ModalSeam::clear();
        NetworkState::setLinkOverride(std::nullopt);
        m_session.reset();
        m_store.reset();
    }

    void everyNameIsWhatIsShown_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::addColumn<bool>("preferences");
        QTest::newRow("main") << Opener([] {
            WMain* window = WMain::Instance();
            for (QTimer* timer : window->findChildren<QTimer*>())
                timer->stop();
            return window;
        }) << false;
        QTest::newRow("editor") << Opener([] {
            auto* window = new WManageResource();
            window->ShowAsNewResourceWindow();
            return window;
        }) << false;
        QTest::newRow("preferences")
            << Opener([]() -> QWidget* { return PreferencesSession::open(); }) << true;
        QTest::newRow("about") << Opener(instance<WAboutMe>) << false;
        QTest::newRow("health report") << Opener(instance<WSoftwareHealthReport>) << false;
        QTest::newRow("updates") << Opener(instance<WUpdatesCheck>) << false;
        QTest::newRow("statistics") << Opener([]() -> QWidget* {
            auto* window = new WStatisticsMain();
            window->show();
            return window;
        }) << false;
        QTest::newRow("daily checks") << Opener([]() -> QWidget* {
            auto* window = new WStatisticsDailyChecks();
            window->show();
            return window;
        }) << false;
        QTest::newRow("pop-up") << Opener([]() -> QWidget* {
            auto* window = new WLocalNotificationPopUp();
            window->ShowMe(u"Server down"_s, 5000, 0);
            return window;
        }) << false;
    }
    void everyNameIsWhatIsShown()
    {
        QFETCH(Opener, open);
        QFETCH(bool, preferences);
        if (preferences) {
            m_session = std::make_unique<PreferencesSession>();
            QVERIFY(m_session->isReady());
        } else {
            m_store = std::make_unique<StoreFixture>();
            QVERIFY(m_store->isReady());
        }
        QWidget* window = open();
        QVERIFY(window);
        const QStringList faults = nameFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void everyNameInAModalWindow_data()
    {
        QTest::addColumn<const QMetaObject*>("windowClass");
        QTest::addColumn<Shower>("show");
        QTest::newRow("one-button dialogue")
            << &WGenericOneButtonDialogue::staticMetaObject << Shower([] {
                   WGenericOneButtonDialogue::Instance()->ShowMe(nullptr, u"Headline"_s,
                                                                 u"Message"_s, u"Okay"_s);
               });
        QTest::newRow("two-button dialogue")
            << &WGenericTwoButtonDialogue::staticMetaObject << Shower([] {
                   WGenericTwoButtonDialogue::Instance()->ShowMe(nullptr, u"Headline"_s,
                                                                 u"Message"_s, u"Yes"_s, u"No"_s);
               });
        QTest::newRow("note") << &WGenericOneButtonNote::staticMetaObject << Shower([] {
            WGenericOneButtonNote::Instance()->ShowMe(u"Headline"_s, u"Message"_s, u"Okay"_s);
        });
        QTest::newRow("result window")
            << &WConnectionTestErrorOutput::staticMetaObject << Shower([] {
                   WConnectionTestErrorOutput::Instance()->ShowMe(nullptr, u"SMTP(S)"_s, {});
               });
        QTest::newRow("password window")
            << &WSetPassword::staticMetaObject
            << Shower([] { WSetPassword::Instance()->ShowMe(nullptr); });
        QTest::newRow("password tool") << &WPasswordTool::staticMetaObject << Shower([] {
            whenShown<WSetPassword>([](QWidget* shown) {
                click(shown, u"BBPasswordTool"_s);
                shown->close();
            });
            WSetPassword::Instance()->ShowMe(nullptr);
        });
    }
    // The same for the windows that wait for an answer: read while they are shown.
    void everyNameInAModalWindow()
    {
        QFETCH(const QMetaObject*, windowClass);
        QFETCH(Shower, show);
        m_store = std::make_unique<StoreFixture>();
        QVERIFY(m_store->isReady());
        QStringList faults;
        bool shown = false;
        whenShown(*windowClass, [&faults, &shown](QWidget* window) {
            shown = true;
            faults = nameFaults(window);
            window->close();
        });
        show();
        QVERIFY(shown);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The result window's fields are read by its headline as shown, which the gateway's own
    // reply changes.
    void resultFieldsReadByTheHeadline_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("result");
        QTest::addColumn<QString>("headline");
        QTest::newRow("mail server error")
            << u"SMTP(S)"_s << QVariantMap{{u"SMTPErrorCode"_s, u"535"_s}}
            << u"Server error information..."_s;
        QTest::newRow("gateway unreached")
            << u"HTTP(S)"_s << QVariantMap{{u"SMSErrorCode"_s, u"-1"_s}}
            << u"Server error information..."_s;
        QTest::newRow("gateway reply")
            << u"HTTP(S)"_s
            << QVariantMap{{u"SMSHTTPStatusCode"_s, 403}, {u"SMSGatewayReturnContents"_s, u"no"_s}}
            << u"Messaging gateway raw output..."_s;
    }
    void resultFieldsReadByTheHeadline()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantMap, result);
        QFETCH(QString, headline);
        m_store = std::make_unique<StoreFixture>();
        QVERIFY(m_store->isReady());
        QStringList names;
        whenShown<WConnectionTestErrorOutput>([&names](QWidget* window) {
            names << labelText(window, u"STHeadline"_s);
            for (const QString& field : {u"TFServerInfo"_s, u"TAServerOutput"_s})
                names << spokenName(window->findChild<QWidget*>(field));
            window->close();
        });
        WConnectionTestErrorOutput::Instance()->ShowMe(nullptr, kind, result);
        QCOMPARE(names, QStringList({headline, headline, headline}));
    }

    // A caption that changes is read as it shows: the main window's Preferences button with
    // its completeness mark.
    void nameFollowsTheCaption()
    {
        m_store = std::make_unique<StoreFixture>();
        QVERIFY(m_store->isReady());
        WMain* window = WMain::Instance();
        for (QTimer* timer : window->findChildren<QTimer*>())
            timer->stop();
        Config::set(ConfigKey::MailGatewayStatus, true);
        SayMe::SetPreferencesStatusMark();
        auto* button = window->findChild<QAbstractButton*>(u"BBPreferences"_s);
        QVERIFY(button->text().startsWith(u"\u2718 "_s));
        QCOMPARE(spokenName(button), button->text());
    }
};

QTEST_MAIN(Test_accessiblenames)
#include "tst_accessiblenames.moc"
