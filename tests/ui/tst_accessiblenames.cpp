#include "WindowProbe.h"

#include "PreferencesSession.h"
#include "core/QuitRequest.h"
#include "platform/NetworkState.h"
#include "settings/ConfigKeys.h"
#include "support/StoreFixture.h"
#include "ui/alerts/WLocalNotificationPopUp.h"
#include "ui/controls/AccessibleNames.h"
#include "ui/controls/MyLine.h"
#include "ui/controls/MyProgressBar.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/WAppQuitConfirmation.h"
#include "ui/dialogs/WFeatureRequiresConfiguration.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericOneButtonNote.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/dialogs/WSoftwareErrorMessage.h"
#include "ui/editor/WManageResource.h"
#include "ui/main/PreferencesMark.h"
#include "ui/main/WMain.h"
#include "ui/maintenance/WAboutMe.h"
#include "ui/maintenance/WSoftwareHealthReport.h"
#include "ui/maintenance/WUpdatesCheck.h"
#include "ui/preferences/WConnectionTestErrorOutput.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/resources/ProjectResources.h"
#include "ui/security/WGetPassword.h"
#include "ui/security/WPasswordTool.h"
#include "ui/security/WSetPassword.h"
#include "ui/statistics/WStatisticsDailyChecks.h"
#include "ui/statistics/WStatisticsMain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>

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
// of its own, but the controls placed in it are, in a scroll area too.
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
        if (auto* area = qobject_cast<QScrollArea*>(child); area && area->widget())
            collect(area->viewport(), controls);
        else if (!qobject_cast<QAbstractScrollArea*>(child) && !qobject_cast<QComboBox*>(child) &&
                 !qobject_cast<QAbstractSpinBox*>(child))
            collect(child, controls);
    }
}

// Every node a screen reader can reach from the window, the rows of lists and menus included.
void walk(QAccessibleInterface* node, QList<QAccessibleInterface*>& nodes)
{
    nodes.append(node);
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* child = node->child(i))
            walk(child, nodes);
}

QString roleName(QAccessible::Role role)
{
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// Where a node sits, for a fault's line: its object's name, else its parent's and its role.
QString placeOf(QAccessibleInterface* node)
{
    if (QObject* object = node->object()) {
        if (!object->objectName().isEmpty())
            return object->objectName();
        if (!object->isWidgetType() || !node->parent())
            return QString::fromLatin1(object->metaObject()->className());
    }
    QAccessibleInterface* parent = node->parent();
    return (parent ? placeOf(parent) + u" > "_s : QString()) + roleName(node->role());
}

// Names the program uses for itself: the object names and class names inside the window.
QSet<QString> internalNames(QWidget* window)
{
    QList<QObject*> objects = window->findChildren<QObject*>();
    objects.prepend(window);
    QSet<QString> names;
    for (const QObject* object : std::as_const(objects)) {
        if (!object->objectName().isEmpty())
            names.insert(object->objectName());
        for (const QMetaObject* type = object->metaObject(); type; type = type->superClass()) {
            const QString name = QString::fromLatin1(type->className());
            names.insert(name);
            names.insert(name.section(u"::"_s, -1));
        }
    }
    return names;
}

// A field as a screen reader tells it: a control that holds or chooses a value.
bool isField(const QAccessibleInterface* face)
{
    switch (face->role()) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
        return true;
    default:
        return false;
    }
}

bool isCaptioned(const QWidget* control)
{
    return qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QLabel*>(control) ||
           qobject_cast<const QGroupBox*>(control);
}

// The role a control of the class must be read by, or none where any will do.
std::optional<QAccessible::Role> roleOfClass(const QWidget* control)
{
    if (qobject_cast<const QRadioButton*>(control))
        return QAccessible::RadioButton;
    if (qobject_cast<const QCheckBox*>(control))
        return QAccessible::CheckBox;
    if (auto* menu = qobject_cast<const QComboBox*>(control); menu && !menu->isEditable())
        return QAccessible::ComboBox;
    if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QTextEdit*>(control) ||
        qobject_cast<const QPlainTextEdit*>(control))
        return QAccessible::EditableText;
    if (qobject_cast<const MyStaticBasisTools::MyProgressBar*>(control))
        return QAccessible::ProgressBar;
    if (qobject_cast<const MyStaticBasisTools::MyLine*>(control))
        return QAccessible::Separator;
    return std::nullopt;
}

// The faults in a menu's value: the row it shows is its value, as text and as the one selected
// row of its list.
QStringList menuValueFaults(QComboBox* menu)
{
    QStringList faults;
    const QString shown = menu->currentText();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
    if (face->text(QAccessible::Value) != shown)
        faults << u"value \"%1\" for the row \"%2\""_s.arg(face->text(QAccessible::Value), shown);
    if (!face->textInterface())
        faults << u"has no text, the row \"%1\" not read"_s.arg(shown);
    else if (spokenValue(menu) != shown)
        faults << u"text \"%1\" for the row \"%2\""_s.arg(spokenValue(menu), shown);
    QAccessibleInterface* rows = nullptr;
    for (int i = 0; i < face->childCount(); ++i)
        if (face->child(i) && face->child(i)->object() == menu->view())
            rows = face->child(i);
    if (!rows)
        return faults << u"has no list of rows"_s;
    QStringList selected;
    for (int i = 0; i < rows->childCount(); ++i) {
        QAccessibleInterface* row = rows->child(i);
        if (row && row->tableCellInterface() && row->state().selected)
            selected << row->text(QAccessible::Name);
    }
    const QStringList expected = menu->currentIndex() < 0 ? QStringList() : QStringList{shown};
    if (selected != expected)
        faults << u"list selects [%1] for the row \"%2\""_s.arg(selected.join(u", "_s), shown);
    return faults;
}

// The faults in what a screen reader reads in the window, one line each: names, roles and
// values of the window, of its controls and of every other node it can reach.
QStringList readingFaults(QWidget* window)
{
    QStringList faults;
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(window);
    if (spokenName(window) != window->windowTitle())
        faults << u"window: \"%1\" for the title \"%2\""_s.arg(spokenName(window),
                                                               window->windowTitle());
    // The alert pop-up is a window read as a notification, as the desktop's own are.
    if (top->role() != QAccessible::Window && top->role() != QAccessible::Dialog &&
        top->role() != QAccessible::Notification)
        faults << u"window: read as %1, not as a window"_s.arg(roleName(top->role()));

    // No node is read by a name the program uses for itself, or by a name nobody gave it.
    const QSet<QString> internal = internalNames(window);
    QList<QAccessibleInterface*> nodes;
    walk(top, nodes);
    for (QAccessibleInterface* node : std::as_const(nodes)) {
        const QString name = node->text(QAccessible::Name);
        if (internal.contains(name))
            faults << u"%1: \"%2\" is an internal name"_s.arg(placeOf(node), name);
        else if (name.compare(u"Untitled"_s, Qt::CaseInsensitive) == 0)
            faults << u"%1: \"%2\" is a default name"_s.arg(placeOf(node), name);
    }

    QList<QWidget*> controls;
    collect(window, controls);
    QSet<QString> pushButtonCaptions;
    for (const QWidget* control : std::as_const(controls))
        if (auto* button = qobject_cast<const QAbstractButton*>(control);
            button && !button->isCheckable() && !button->text().isEmpty())
            pushButtonCaptions.insert(shownCaption(button->text()));
    for (QWidget* control : std::as_const(controls)) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        const QString name = spokenName(control);
        const QString object = control->objectName();
        const QString where =
            object.isEmpty() ? QString::fromLatin1(control->metaObject()->className()) : object;
        const auto fault = [&](const QString& what) {
            faults << u"%1: \"%2\" %3"_s.arg(where, name, what);
        };
        if (const auto role = roleOfClass(control); role && face->role() != *role)
            fault(u"is read as %1, not as %2"_s.arg(roleName(face->role()), roleName(*role)));
        // A screen reader reads a window's frame as a window of its own.
        if (face->role() == QAccessible::Window || face->role() == QAccessible::Border)
            fault(u"is read as a window's frame (%1)"_s.arg(roleName(face->role())));
        if (auto* menu = qobject_cast<QComboBox*>(control); menu && !menu->isEditable())
            for (const QString& what : menuValueFaults(menu))
                fault(what);
        if (auto* bar = qobject_cast<MyStaticBasisTools::MyProgressBar*>(control)) {
            QAccessibleValueInterface* value = face->valueInterface();
            if (!value)
                fault(u"has no value"_s);
            else if (value->currentValue().toInt() != bar->value() ||
                     value->maximumValue().toInt() != bar->maximum())
                fault(u"has the value %1 of %2, not %3 of %4"_s.arg(
                    value->currentValue().toString(), value->maximumValue().toString(),
                    QString::number(bar->value()), QString::number(bar->maximum())));
        }
        if (internal.contains(name))
            continue; // told above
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
        const bool focusable = (control->focusPolicy() & Qt::TabFocus) != 0;
        const bool holdsValue = isField(face) || qobject_cast<QAbstractButton*>(control) ||
                                qobject_cast<MyStaticBasisTools::MyProgressBar*>(control);
        // What is hidden by itself (not merely on a page not shown) is reached by nobody.
        if ((focusable || holdsValue) && !control->isHidden() &&
            spokenName(reached).trimmed().isEmpty()) {
            fault(u"is empty"_s);
            continue;
        }
        if (isField(face) && !name.isEmpty() &&
            !name.contains(QRegularExpression(u"[\\p{L}\\p{N}]"_s)))
            fault(u"names nothing"_s);
        if (const QString value = shownValue(control); !value.isEmpty() && name == value)
            fault(u"is the field's value"_s);
        // A field whose caption is a label of its own is read by that caption, not by the
        // caption of a control beside it.
        if (const auto* caption = window->findChild<QLabel*>(u"L"_s + object);
            isField(face) && caption && !caption->text().isEmpty() && name != caption->text())
            fault(u"is not its caption \"%1\""_s.arg(caption->text()));
        // A push button's caption tells what the button does, never what a field holds.
        if (isField(face) && pushButtonCaptions.contains(name))
            fault(u"is a button's caption"_s);
        // A decoration (a line, a picture, a sign) shows nothing to read and takes no focus.
        const bool decoration = !focusable && !holdsValue && !isCaptioned(control) &&
                                control->findChildren<QWidget*>().isEmpty();
        if (decoration && !name.isEmpty())
            fault(u"names a decoration"_s);
    }
    return faults;
}

// Labels that would read their text as markup: a value shown in one could turn into a
// link, a style or a picture loaded from where it says.
QStringList richLabels(QWidget* window)
{
    QStringList faults;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->textFormat() != Qt::PlainText)
            faults.append(u"%1 %2: not plain text"_s.arg(
                QString::fromLatin1(window->metaObject()->className()), label->objectName()));
    }
    return faults;
}

// A line each, since a failure's message is cut short.
void tell(const QStringList& faults)
{
    for (const QString& fault : faults)
        qWarning().noquote() << fault;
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

    // The workspace a window needs: the preferences their own session, the others a store.
    bool prepare(bool preferences)
    {
        if (preferences) {
            m_session = std::make_unique<PreferencesSession>();
            return m_session->isReady();
        }
        m_store = std::make_unique<StoreFixture>();
        return m_store->isReady();
    }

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
        QTest::newRow("error message") << Opener([]() -> QWidget* {
            WSoftwareErrorMessage* window = WSoftwareErrorMessage::Instance();
            window->ShowMe(u"The disk is full."_s);
            return window;
        }) << false;
    }
    void everyNameIsWhatIsShown()
    {
        QFETCH(Opener, open);
        QFETCH(bool, preferences);
        QVERIFY(prepare(preferences));
        QWidget* window = open();
        QVERIFY(window);
        // What is read is shown as it is: no label takes its text for markup.
        const QStringList faults = readingFaults(window) + richLabels(window);
        tell(faults);
        QVERIFY2(faults.isEmpty(), qPrintable(u"%1 faults, told above"_s.arg(faults.size())));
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
        QTest::newRow("start-up password prompt")
            << &WGetPassword::staticMetaObject
            << Shower([] { WGetPassword::Instance()->ShowMe(); });
        QTest::newRow("quit confirmation")
            << &WAppQuitConfirmation::staticMetaObject
            << Shower([] { WAppQuitConfirmation::Instance()->ShowMe({}, {}, {}); });
        QTest::newRow("feature needs preferences")
            << &WFeatureRequiresConfiguration::staticMetaObject
            << Shower([] { WFeatureRequiresConfiguration::Instance()->ShowMe(nullptr); });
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
            faults = readingFaults(window) + richLabels(window);
            window->close();
        });
        show();
        QVERIFY(shown);
        tell(faults);
        QVERIFY2(faults.isEmpty(), qPrintable(u"%1 faults, told above"_s.arg(faults.size())));
    }

    // While its list is open, reading a menu leaves the list's highlight on the row the keys
    // went to: the row Return would choose is the one a screen reader tells as selected.
    void readingAnOpenMenuKeepsItsHighlight()
    {
        QWidget window;
        auto* label = new QLabel(u"Encoding"_s, &window);
        label->setGeometry(10, 10, 100, 20);
        auto* menu = new QComboBox(&window);
        menu->setGeometry(120, 10, 150, 20);
        menu->addItems({u"first"_s, u"second"_s, u"third"_s});
        AccessibleNames::apply(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        menu->showPopup();
        QTRY_VERIFY(menu->view()->isVisible());
        QTest::keyClick(menu->view(), Qt::Key_Down);
        QCOMPARE(menu->view()->currentIndex().row(), 1);

        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        QCOMPARE(face->text(QAccessible::Name), u"Encoding"_s);
        QCOMPARE(face->text(QAccessible::Value), u"first"_s);
        QVERIFY(face->child(0));
        const QModelIndexList selected = menu->view()->selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), 1);

        // Closed without a choice, the list selects the shown row again.
        menu->hidePopup();
        QTRY_VERIFY(!menu->view()->isVisible());
        QCOMPARE(menu->view()->selectionModel()->selectedIndexes().value(0).row(), 0);
    }

    // A menu whose row changes tells a screen reader its new value and selects the new row in
    // its list, where the reader finds it.
    void menuChangeIsAnnounced_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::addColumn<bool>("preferences");
        QTest::addColumn<QString>("menuName");
        QTest::newRow("editor") << Opener([] {
            auto* window = new WManageResource();
            window->ShowAsNewResourceWindow();
            return window;
        }) << false << u"PMConnectionType"_s;
        QTest::newRow("preferences")
            << Opener([]() -> QWidget* { return PreferencesSession::open(); }) << true
            << u"PMMainWindowState"_s;
    }
    void menuChangeIsAnnounced()
    {
        QFETCH(Opener, open);
        QFETCH(bool, preferences);
        QFETCH(QString, menuName);
        QVERIFY(prepare(preferences));
        QWidget* window = open();
        QVERIFY(window);
        auto* menu = window->findChild<QComboBox*>(menuName);
        QVERIFY(menu);
        window->activateWindow();
        menu->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(window->focusWidget(), menu);
        const int before = menu->currentIndex();
        QVERIFY(before + 1 < menu->count());

        AnnouncementLog log;
        QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(menu->currentIndex(), before + 1);
        const QList<AnnouncementLog::Announcement> told = log.take();

        QStringList values;
        QList<int> rowsSelected;
        for (const AnnouncementLog::Announcement& announcement : told) {
            if (announcement.object == menu && announcement.type == QAccessible::ValueChanged)
                values << announcement.value;
            if (announcement.object == menu->view() &&
                (announcement.type == QAccessible::SelectionAdd ||
                 announcement.type == QAccessible::Selection))
                rowsSelected << announcement.child;
        }
        QCOMPARE(values, QStringList{menu->currentText()});
        QCOMPARE(rowsSelected, QList<int>{menu->currentIndex()});
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu->view());
        QVERIFY(list->child(before + 1)->state().selected);
        QCOMPARE(list->child(before + 1)->text(QAccessible::Name), menu->currentText());
        QVERIFY(!list->child(before)->state().selected);
        QCOMPARE(spokenValue(menu), menu->currentText());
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
    // its completeness mark, and its hint line with the hint the pointer brings up.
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

        auto* activity = window->findChild<QWidget*>(u"TAOverallStats"_s);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), activity->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(activity, &enter);
        auto* hint = window->findChild<QLabel*>(u"LInfoMessages"_s);
        QVERIFY(!hint->text().isEmpty());
        QCOMPARE(spokenName(hint), hint->text());
    }
};

QTEST_MAIN(Test_accessiblenames)
#include "tst_accessiblenames.moc"
