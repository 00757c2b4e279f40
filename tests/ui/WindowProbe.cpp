/*
 * Gives tests a way to drive a window and observe the result. Controls are found by object name,
 * keys go to the focused widget, and spoken texts come from Qt's accessibility interfaces. The
 * scoped helpers change process-wide state: one swaps the platform theme pointer, the other
 * installs an accessibility handler that writes to a list shared through a file-level pointer.
 * Both put the previous value back when destroyed, so nested scopes have to end in reverse order.
 */
#include "WindowProbe.h"

#include "ui/dialogs/ModalSeam.h"
#include "ui/preferences/WManageConfiguration.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QtTest>
#include <private/qgenericunixthemes_p.h>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qplatformtheme.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace WindowProbe {

QString labelText(QWidget* window, const QString& name)
{
    auto* label = window->findChild<QLabel*>(name);
    // A missing label yields a text with its name, so a failed comparison tells which control was
    // absent instead of crashing on null.
    return label ? label->text() : u"<no label %1>"_s.arg(name);
}

QString buttonText(QWidget* window, const QString& name)
{
    auto* button = window->findChild<QAbstractButton*>(name);
    return button ? button->text() : u"<no button %1>"_s.arg(name);
}

void click(QWidget* window, const QString& button)
{
    auto* found = window->findChild<QAbstractButton*>(button);
    // QVERIFY2 returns from this helper only: the test is marked as failed, but the calling
    // function goes on with its next statement.
    QVERIFY2(found, qPrintable(button));
    found->click();
}

QString spokenName(QWidget* control)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(QAccessible::Name) : QString();
}

QString spokenDescription(QWidget* control)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(QAccessible::Description) : QString();
}

QString spokenValue(QWidget* control)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    if (!face)
        return {};
    // Text is asked for first, so a control that offers both text and a number is read by its
    // text.
    if (QAccessibleTextInterface* text = face->textInterface())
        return text->text(0, text->characterCount());
    if (QAccessibleValueInterface* value = face->valueInterface())
        return value->currentValue().toString();
    return {};
}

void press(QWidget* window, Qt::Key key)
{
    QWidget* focus = window->focusWidget();
    // keyClick delivers to the widget it is given, so the focused one has to be looked up at the
    // time of the press.
    QTest::keyClick(focus ? focus : window, key);
}

QString focusedName(QWidget* window)
{
    QWidget* focus = window->focusWidget();
    return focus ? focus->objectName() : QString();
}

QStringList tabWalk(QWidget* window, int presses, bool backwards)
{
    // The starting control is entry 0, so two presses give a list of three names.
    QStringList path{focusedName(window)};
    for (int i = 0; i < presses; ++i) {
        QWidget* focus = window->focusWidget();
        // Qt reports Shift+Tab as the separate key Backtab with the Shift modifier still set, so
        // both are sent.
        QTest::keyClick(focus ? focus : window, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        path.append(focusedName(window));
    }
    return path;
}

QList<std::pair<QByteArray, Qt::Key>> pressKeys()
{
    return {{"Return", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
}

QList<int> tabsAfterTabKeys(QWidget* window, const QTabBar* tabs, QWidget* onFirstTab)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_PageDown, Qt::ControlModifier},
        {Qt::Key_PageUp, Qt::ControlModifier},
        {Qt::Key_PageUp, Qt::ControlModifier},
        {Qt::Key_Tab, Qt::ControlModifier},
        {Qt::Key_Tab, Qt::ControlModifier},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
    };
    QList<int> shown;
    for (const auto& [key, modifiers] : keys) {
        // Focus is put back on a known control of the first tab, so that the key starts from
        // inside the page whatever the last switch did.
        if (tabs->currentIndex() == 0)
            onFirstTab->setFocus(Qt::TabFocusReason);
        QWidget* focus = window->focusWidget();
        QTest::keyClick(focus ? focus : window, key, modifiers);
        shown.append(tabs->currentIndex());
        // The focus never stays on a control that went out of sight with its tab.
        if (window->focusWidget() && !window->focusWidget()->isVisible())
            shown.append(-1);
    }
    // Six keys give six indexes. A focus left on a hidden control adds -1 after its index, which
    // makes the list longer and breaks a comparison with the expected tabs.
    return shown;
}

QStringList runningFastTimers()
{
    QList<QTimer*> timers = qApp->findChildren<QTimer*>();
    // Top-level widgets are not children of the application object, so their timers need a search
    // of their own.
    for (QWidget* window : QApplication::topLevelWidgets())
        timers += window->findChildren<QTimer*>();
    QStringList running;
    for (const QTimer* timer : std::as_const(timers)) {
        // The limit is exclusive: an active timer of 499 ms is listed, one of 500 ms is not. The
        // parent used below is not null, since findChildren() found the timer through it.
        if (timer->isActive() && timer->interval() < 500)
            running.append(timer->objectName() + u" in "_s +
                           QString::fromLatin1(timer->parent()->metaObject()->className()));
    }
    return running;
}

void closePreferencesWindows()
{
    // topLevelWidgets() returns a list by value, so closing windows does not disturb the loop.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* preferences = qobject_cast<WManageConfiguration*>(window)) {
            // Set before close(), because the close event is handled inside that call.
            preferences->FlagCloseWindowImmediately = true;
            preferences->close();
        }
    }
}

void whenShown(const QMetaObject& windowClass, std::function<void(QWidget*)> action)
{
    ModalSeam::queue(windowClass, std::move(action));
}

QStringList keyThemes()
{
    return {QString(), u"gnome"_s};
}

QByteArray themedTag(const QString& theme, const char* name)
{
    // With the name "Return", the theme "gnome" gives "gnome: Return" and the empty theme gives
    // "plain: Return".
    return (theme.isEmpty() ? QByteArray("plain") : theme.toUtf8()) + ": " + name;
}

ThemeScope::ThemeScope(const QString& name)
{
    // m_theme stays null here, which tells the destructor that there is nothing to restore.
    if (name.isEmpty())
        return;
    m_theme.reset(QGenericUnixTheme::createUnixTheme(name));
    m_previous = QGuiApplicationPrivate::platform_theme;
    // Qt gets a bare pointer while this scope keeps ownership, so the theme must not be used after
    // the scope ends.
    QGuiApplicationPrivate::platform_theme = m_theme.get();
}

ThemeScope::~ThemeScope()
{
    // The old pointer goes back before the member m_theme is destroyed, so Qt is not left pointing
    // at a deleted theme.
    if (m_theme)
        QGuiApplicationPrivate::platform_theme = m_previous;
}

bool ThemeScope::returnPressesButtons()
{
    QPushButton button;
    // An auto-default button takes Return by itself. With that off, a click has to come from the
    // theme's own button keys.
    button.setAutoDefault(false);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::keyClick(&button, Qt::Key_Return);
    return clicks == 1;
}

namespace {

// The update handler is a plain function without a context argument, so it reaches the living log
// through this pointer. It is null when no log lives, and there is room for one log at a time.
QList<AnnouncementLog::Announcement>* announcements = nullptr;

void record(QAccessibleEvent* event)
{
    if (!announcements)
        return;
    AnnouncementLog::Announcement told;
    told.type = event->type();
    told.object = event->object();
    told.child = event->child();
    // The event type decides which subclass the event is, so each cast here and below depends on
    // its type check.
    if (event->type() == QAccessible::ValueChanged)
        told.value = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
    if (event->type() == QAccessible::NameChanged || event->type() == QAccessible::Focus) {
        if (QAccessibleInterface* face = event->accessibleInterface()) {
            told.name = face->text(QAccessible::Name);
            // The id is kept instead of the interface pointer, because it can still be looked up
            // after the object is gone.
            told.id = QAccessible::uniqueId(face);
        }
    }
    if (event->type() == QAccessible::DescriptionChanged) {
        if (QAccessibleInterface* face = event->accessibleInterface())
            told.description = face->text(QAccessible::Description);
    }
    // An update carries both sides: replacing "ab" with "xyz" at position 3 records position 3,
    // inserted "xyz" and removed 2.
    if (event->type() == QAccessible::TextInserted) {
        const auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
        told.position = insert->changePosition();
        told.inserted = insert->textInserted();
    } else if (event->type() == QAccessible::TextRemoved) {
        const auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
        told.position = remove->changePosition();
        told.removed = remove->textRemoved().size();
    } else if (event->type() == QAccessible::TextUpdated) {
        const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        told.position = update->changePosition();
        told.inserted = update->textInserted();
        told.removed = update->textRemoved().size();
    }
    announcements->append(told);
}

} // namespace

AnnouncementLog::AnnouncementLog()
{
    // The list exists before the handler is installed, so the first event already has a place to
    // go.
    announcements = new QList<Announcement>();
    m_previous = QAccessible::installUpdateHandler(record);
    if (QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility())
        platform->setActive(true);
}

AnnouncementLog::~AnnouncementLog()
{
    if (QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility())
        platform->setActive(false);
    // The handler is taken out before the list it writes to is deleted.
    QAccessible::installUpdateHandler(m_previous);
    delete announcements;
    announcements = nullptr;
}

QList<AnnouncementLog::Announcement> AnnouncementLog::take()
{
    // Hands over what was recorded and leaves an empty list, so the next call returns only later
    // events.
    return std::exchange(*announcements, {});
}

QString AnnouncementLog::nameNow(const Announcement& announcement)
{
    // An id of 0 means that no object was noted, so no lookup is made.
    QAccessibleInterface* face =
        announcement.id ? QAccessible::accessibleInterface(announcement.id) : nullptr;
    return face && face->isValid() ? face->text(QAccessible::Name) : QString();
}

PaintCount::PaintCount(QWidget* widget) : QObject(widget)
{
    // The filter sees an event before the widget does. As a child of the widget, the counter is
    // deleted with it.
    widget->installEventFilter(this);
}

int PaintCount::take()
{
    return std::exchange(m_count, 0);
}

bool PaintCount::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        ++m_count;
    // The base class returns false, so the paint still reaches the widget.
    return QObject::eventFilter(watched, event);
}

} // namespace WindowProbe
