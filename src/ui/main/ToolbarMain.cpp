#include "ui/main/ToolbarMain.h"

#include "texts/Texts.h"
#include "ui/resources/ProjectResources.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QShortcut>

using namespace Qt::StringLiterals;

ToolbarMain::ToolbarMain(QWidget* parent) : QToolBar(parent)
{
    setObjectName(u"TBWMain"_s);
    setAccessibleName(u"Main toolbar"_s);
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    setContextMenuPolicy(Qt::PreventContextMenu);

    using namespace ProjectResources;
    addButton(u"TIResourceAdd"_s, SayProject::TIResourceAdd(), ResourceAdd());
    addButton(u"TIResourceClone"_s, SayProject::TIResourceClone(), ResourceClone());
    addButton(u"TIResourceDelete"_s, SayProject::TIResourceDelete(), ResourceDelete());
    addNamedSeparator(u"TISeparator1"_s);
    addSpace(u"TISpace1"_s);
    addButton(u"TIResourceEdit"_s, SayProject::TIResourceEdit(), ResourceEdit());
    addButton(u"TIResourceCheckNow"_s, SayProject::TIResourceCheckNow(), ResourceCheckNow());
    addNamedSeparator(u"TISeparator2"_s);
    addSpace(u"TISpace2"_s);
    addButton(u"TIResourcePause"_s, SayProject::TIResourcePause(), ResourceResume());
    addButton(u"TIResourceReset"_s, SayProject::TIResourceReset(), ResourceReset());
    addNamedSeparator(u"TISeparator3"_s);
    addSpace(u"TISpace3"_s);
    addButton(u"TIResourceStats"_s, SayProject::TIResourceStats(), ResourceStats());

    // In a window too narrow for every item the toolkit hides the last ones behind a button
    // that shows them in more rows; it is the last stop of the keys.
    m_extension =
        findChild<QAbstractButton*>(u"qt_toolbar_ext_button"_s, Qt::FindDirectChildrenOnly);
    if (m_extension) {
        m_extension->setAccessibleName(u"More commands"_s);
        m_extension->setFocusPolicy(Qt::NoFocus);
        m_extension->installEventFilter(this);
        m_buttons.append(m_extension);
    }

    // Anywhere in the window while it is in front.
    auto* key = new QShortcut(QKeySequence(kFocusKey), this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, [this] {
        if (m_holdsFocus && m_buttons.contains(QApplication::focusWidget()))
            giveFocusBack();
        else
            takeFocus();
    });
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focusMoved(now); });
}

QAction* ToolbarMain::item(const QString& name) const
{
    for (QAction* action : m_items) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

QAction* ToolbarMain::addButton(const QString& name, const QString& caption, const QPixmap* icon)
{
    QAction* action = addAction(caption);
    action->setObjectName(name);
    // Only adding stays enabled until the list reports a selection.
    action->setEnabled(name == u"TIResourceAdd"_s);
    if (icon)
        action->setIcon(QIcon(*icon));
    connect(action, &QAction::triggered, this, [this, name] { emit itemClicked(name); });
    if (QWidget* button = widgetForAction(action)) {
        button->setObjectName(name);
        button->setAccessibleName(caption);
        // The items carry no hover tip; a tool button would otherwise show its caption as one.
        button->installEventFilter(this);
        // Reached by the toolbar key only, never by Tab.
        button->setFocusPolicy(Qt::NoFocus);
        if (auto* pushButton = qobject_cast<QAbstractButton*>(button))
            m_buttons.append(pushButton);
    }
    m_items.append(action);
    return action;
}

bool ToolbarMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && watched != this)
        return true;
    if (auto* button = qobject_cast<QAbstractButton*>(watched);
        button && m_buttons.contains(button) && itemKey(button, event))
        return true;
    return QToolBar::eventFilter(watched, event);
}

bool ToolbarMain::itemKey(QAbstractButton* button, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool press = event->type() == QEvent::KeyPress;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // As Space does: down on the press, the command on the release, and only for a press
        // seen here; the release of a Return that answered a question elsewhere runs nothing.
        if (modifiers != Qt::NoModifier || key->isAutoRepeat())
            return true;
        if (press) {
            button->setDown(true);
        } else if (button->isDown()) {
            button->setDown(false);
            button->click();
        }
        return true;
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (press)
            giveFocusBack();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (press)
            moveFocus(button, key->key() == Qt::Key_Right || key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (press) {
            const QList<QAbstractButton*> usable = usableButtons();
            if (!usable.isEmpty())
                focusButton(key->key() == Qt::Key_Home ? usable.first() : usable.last());
        }
        return true;
    default:
        return false;
    }
}

QList<QAbstractButton*> ToolbarMain::usableButtons() const
{
    QList<QAbstractButton*> usable;
    for (QAbstractButton* button : m_buttons) {
        if (button->isEnabled() && button->isVisible())
            usable.append(button);
    }
    return usable;
}

void ToolbarMain::takeFocus()
{
    const QList<QAbstractButton*> usable = usableButtons();
    if (usable.isEmpty())
        return;
    QWidget* before = window()->focusWidget();
    if (!m_buttons.contains(before))
        m_focusBefore = before;
    focusButton(usable.first());
}

void ToolbarMain::giveFocusBack()
{
    QWidget* before = m_focusBefore;
    setButtonsFocusable(false);
    collapse();
    if (before && before->window() == window() && before->isVisible() && before->isEnabled()) {
        before->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    // Whatever held the focus has gone: the window's first control takes it.
    QToolBar::focusNextPrevChild(true);
}

void ToolbarMain::moveFocus(QAbstractButton* from, int step)
{
    const qsizetype count = m_buttons.size();
    const qsizetype start = m_buttons.indexOf(from);
    for (qsizetype moved = 1; moved <= count; ++moved) {
        QAbstractButton* next = m_buttons.at(((start + step * moved) % count + count) % count);
        if (next->isEnabled() && next->isVisible()) {
            focusButton(next);
            return;
        }
    }
    giveFocusBack();
}

void ToolbarMain::focusButton(QAbstractButton* button)
{
    setButtonsFocusable(true);
    // A focus brought by a key: the style draws the item as focused.
    button->setFocus(Qt::ShortcutFocusReason);
}

void ToolbarMain::setButtonsFocusable(bool focusable)
{
    m_holdsFocus = focusable;
    if (!focusable)
        m_focusBefore.clear();
    // Focusable while they hold the focus, so that a screen reader reads them as such.
    for (QAbstractButton* button : m_buttons)
        button->setFocusPolicy(focusable ? Qt::TabFocus : Qt::NoFocus);
}

bool ToolbarMain::focusNextPrevChild(bool next)
{
    // An item that loses its use while it holds the focus (its command left nothing selected)
    // passes the focus on to the next item that can be used.
    auto* focused = qobject_cast<QAbstractButton*>(window()->focusWidget());
    if (m_holdsFocus && m_buttons.contains(focused)) {
        moveFocus(focused, next ? 1 : -1);
        return true;
    }
    return QToolBar::focusNextPrevChild(next);
}

void ToolbarMain::focusMoved(QWidget* now)
{
    // The focus went to another control of this window: the toolbar has given it up. In
    // another window (a question, the editor) the toolbar keeps it for the window's return.
    if (m_holdsFocus && now && now->window() == window() && !m_buttons.contains(now)) {
        setButtonsFocusable(false);
        collapse();
    }
}

void ToolbarMain::collapse()
{
    if (m_extension && m_extension->isChecked())
        m_extension->click();
}

QAction* ToolbarMain::addNamedSeparator(const QString& name)
{
    QAction* action = addSeparator();
    action->setObjectName(name);
    m_items.append(action);
    return action;
}

QAction* ToolbarMain::addSpace(const QString& name)
{
    auto* space = new QWidget(this);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    space->setObjectName(name);
    QAction* action = addWidget(space);
    action->setObjectName(name);
    action->setText(u"Untitled"_s);
    m_items.append(action);
    return action;
}
