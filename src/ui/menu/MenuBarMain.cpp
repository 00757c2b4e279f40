#include "ui/menu/MenuBarMain.h"

#include "core/QuitRequest.h"
#include "platform/Guard.h"
#include "texts/Texts.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QPointer>
#include <QStyle>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

MenuBarMain* g_instance = nullptr;

const char* const kAutoEnable = "vlmAutoEnable";

using Item = MenuBarMain::Item;
using Menu = MenuBarMain::Menu;

// The standard edit items act on the focused text control; the application adds no handler.
const char* editOperation(Item item)
{
    switch (item) {
    case Item::EditUndo:
        return "undo";
    case Item::EditCut:
        return "cut";
    case Item::EditCopy:
        return "copy";
    case Item::EditPaste:
        return "paste";
    case Item::EditSelectAll:
        return "selectAll";
    default:
        return nullptr;
    }
}

template <typename Enum> QString keyOf(Enum value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(static_cast<int>(value)));
}

// "Cmd+" stands for the platform's primary command modifier, Ctrl here.
QKeySequence shortcutFor(const QString& text)
{
    QString keys = text;
    keys.replace(u"Cmd+"_s, u"Ctrl+"_s);
    return QKeySequence(keys, QKeySequence::PortableText);
}

// Puts the menu bar above the contents of a window that places its controls itself.
void placeAboveContents(QWidget* window, QMenuBar* bar)
{
    const int height = bar->sizeHint().height();
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != bar && !child->isWindow())
            child->move(child->x(), child->y() + height);
    }
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(window->width(), window->height() + height);
    else
        window->resize(window->width(), window->height() + height);
    bar->setGeometry(0, 0, window->width(), height);
}

} // namespace

MenuBarMain* MenuBarMain::instance()
{
    if (!g_instance)
        g_instance = new MenuBarMain();
    return g_instance;
}

void MenuBarMain::release()
{
    delete g_instance;
    g_instance = nullptr;
}

MenuBarMain::MenuBarMain()
{
    Q_ASSERT(QMetaEnum::fromType<Item>().keyCount() == int(kItemCount));
    buildResourcesMenu();
    buildEditMenu();
    buildAdministrationMenu();
    buildAssistanceMenu();
    Q_ASSERT(std::ranges::none_of(m_items, [](const QAction* item) { return !item; }));
    qApp->installEventFilter(this);
}

MenuBarMain::~MenuBarMain()
{
    for (QMenu* menu : m_menus)
        delete menu;
}

QString MenuBarMain::nameOf(Menu menu)
{
    return keyOf(menu);
}

QString MenuBarMain::nameOf(Item item)
{
    return keyOf(item);
}

void MenuBarMain::buildResourcesMenu()
{
    const Menu menu = Menu::ResourcesMenu;
    addMenu(menu, SayProject::MenuResources());
    addItem(menu, Item::MIResourcesAdd, SayProject::MIResourcesAdd(), u"Cmd+N"_s);
    addSeparator(menu, u"MIFileSeparator1"_s);
    addItem(menu, Item::MIResourcesEdit, SayProject::MIResourcesEdit(), u"Cmd+E"_s);
    addItem(menu, Item::MIResourcesClone, SayProject::MIResourcesClone(), QString(), false);
    addSeparator(menu, u"MIFileSeparator2"_s);
    addItem(menu, Item::MIResourcesStatusFlagSwitch, SayProject::MIResourcesStatusFlagSwitch(),
            QString());
    addItem(menu, Item::MIResourcesReset, SayProject::MIResourcesReset(), QString());
    addItem(menu, Item::MIResourcesDelete, SayProject::MIResourcesDelete(), QString());
    addSeparator(menu, u"MIFileSeparator3"_s);
    addItem(menu, Item::MIResourcesPrintOverview, SayProject::MIResourcesPrintOverview(),
            u"Cmd+P"_s);
    addSeparator(menu, u"MIFileSeparator4"_s);
    QAction* quit = addItem(menu, Item::MIAppQuit, Say1::MenuFileQuit(), u"Cmd+Q"_s);
    quit->setMenuRole(QAction::QuitRole);
}

void MenuBarMain::buildEditMenu()
{
    const Menu menu = Menu::EditMenu;
    addMenu(menu, Say1::Edit());
    addItem(menu, Item::EditUndo, Say1::Undo(), u"Cmd+Z"_s);
    addSeparator(menu, u"MIEditSeparator1"_s);
    addItem(menu, Item::EditCut, Say1::Cut(), u"Cmd+X"_s);
    addItem(menu, Item::EditCopy, Say1::Copy(), u"Cmd+C"_s);
    addItem(menu, Item::EditPaste, Say1::Paste(), u"Cmd+V"_s);
    addSeparator(menu, u"MIEditSeparator2"_s);
    addItem(menu, Item::EditSelectAll, Say1::SelectAll(), u"Cmd+A"_s);
}

void MenuBarMain::buildAdministrationMenu()
{
    const Menu menu = Menu::AdminMenu;
    addMenu(menu, Say1::MenuAdmin());
    addItem(menu, Item::MIMyPreferences, Say1::MenuAdminMyPreferences(), u"F4"_s);
    addSeparator(menu, u"MIAdminSeparator1"_s);
    addItem(menu, Item::MISoftwareHealthReport, Say1::MenuAdminLogs(), QString());
}

void MenuBarMain::buildAssistanceMenu()
{
    const Menu menu = Menu::AssistanceMenu;
    addMenu(menu, Say1::MenuAssistance());
    addItem(menu, Item::MIAssistanceAbout, Say1::MenuAssistanceAbout(), u"F3"_s);
    addItem(menu, Item::MIAssistanceUpdates, Say1::MenuAssistanceChkUpdates(), QString());
    addSeparator(menu, u"MIAssistanceSeparator1"_s);
    addItem(menu, Item::MIAssistanceDocumentation, Say1::MenuAssistanceDocumentation(), u"F1"_s);
    addItem(menu, Item::MIAssistanceWebHelp, Say1::MenuAssistanceCustServ(), u"F2"_s);
}

QMenu* MenuBarMain::addMenu(Menu which, const QString& caption)
{
    // Without a parent: the same menu is shown by the menu bar of every window.
    auto* menu = new QMenu(caption);
    menu->setObjectName(nameOf(which));
    menu->menuAction()->setObjectName(nameOf(which));
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        refreshEnabling(QApplication::activeWindow());
        placeForReader(menu);
    });
    // Queued: a walk to the next menu closes this one first and opens that one right after.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        QMetaObject::invokeMethod(this, &MenuBarMain::giveKeysBack, Qt::QueuedConnection);
    });
    connect(menu->menuAction(), &QAction::hovered, this,
            [action = menu->menuAction()] { announceTitle(action); });
    m_menus.at(std::size_t(which)) = menu;
    return menu;
}

QAction* MenuBarMain::addItem(Menu menuOf, Item which, const QString& caption,
                              const QString& shortcut, bool autoEnable)
{
    QMenu* owner = menu(menuOf);
    auto* action = new QAction(caption, owner);
    action->setObjectName(nameOf(which));
    action->setProperty(kAutoEnable, autoEnable);
    action->setEnabled(autoEnable);
    // No heuristics: only the quit item is moved where a platform keeps its quit command.
    action->setMenuRole(QAction::NoRole);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcutFor(shortcut));
    connect(action, &QAction::triggered, this, [this, which] { dispatch(which); });
    owner->addAction(action);
    m_items.at(std::size_t(which)) = action;
    return action;
}

void MenuBarMain::addSeparator(Menu menuOf, const QString& name)
{
    QMenu* owner = menu(menuOf);
    // Without a text: a style draws a separator's text beside its line.
    auto* separator = new QAction(owner);
    separator->setObjectName(name);
    separator->setSeparator(true);
    separator->setProperty(kAutoEnable, true);
    owner->addAction(separator);
}

QMenu* MenuBarMain::menu(Menu which) const
{
    QMenu* found = m_menus.at(std::size_t(which));
    Q_ASSERT_X(found, "MenuBarMain::menu", "menu not built");
    return found;
}

QAction* MenuBarMain::item(Item which) const
{
    QAction* found = m_items.at(std::size_t(which));
    Q_ASSERT_X(found, "MenuBarMain::item", "item not built");
    return found;
}

QMenu* MenuBarMain::menu(const QString& name) const
{
    for (QMenu* menu : m_menus) {
        if (menu && menu->objectName() == name)
            return menu;
    }
    return nullptr;
}

QAction* MenuBarMain::item(const QString& name) const
{
    for (QMenu* menu : m_menus) {
        if (!menu)
            continue;
        if (auto* found = menu->findChild<QAction*>(name, Qt::FindDirectChildrenOnly))
            return found;
    }
    return nullptr;
}

QList<QMenu*> MenuBarMain::menus() const
{
    return QList<QMenu*>(m_menus.begin(), m_menus.end());
}

QMenuBar* MenuBarMain::install(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    bar->setObjectName(u"MenuBarMain"_s);
    for (QMenu* menu : menus()) {
        bar->addMenu(menu);
        // Every bar would tell a screen reader of the title that one bar highlights: the
        // title is announced by the bar that shows it (announceTitle).
        QObject::disconnect(menu->menuAction(), SIGNAL(hovered()), bar, SLOT(_q_actionHovered()));
    }
    if (auto* main = qobject_cast<QMainWindow*>(window))
        main->setMenuBar(bar);
    else if (window->layout())
        window->layout()->setMenuBar(bar);
    else
        placeAboveContents(window, bar);
    bar->setVisible(true);
    return bar;
}

void MenuBarMain::registerHandler(Item which, Handler handler)
{
    m_handlers.at(std::size_t(which)) = std::move(handler);
}

void MenuBarMain::setMenuUpdateHandler(QWidget* window, std::function<void()> handler)
{
    std::erase_if(m_updateHandlers, [window](const UpdateHandler& entry) {
        return !entry.window || entry.window == window;
    });
    m_updateHandlers.push_back({window, std::move(handler)});
}

void MenuBarMain::refreshEnabling(QWidget* front)
{
    for (QMenu* menu : m_menus) {
        for (QAction* action : menu->actions()) {
            if (action->property(kAutoEnable).toBool())
                action->setEnabled(true);
        }
    }
    item(Item::MIResourcesClone)->setEnabled(false);
    if (!front)
        return;
    for (const UpdateHandler& entry : m_updateHandlers) {
        if (entry.window && entry.window == front->window()) {
            Guard::run(entry.handler);
            return;
        }
    }
}

void MenuBarMain::setAutoEnabled(Item which, bool autoEnable)
{
    QAction* action = item(which);
    action->setProperty(kAutoEnable, autoEnable);
    action->setEnabled(autoEnable);
}

void MenuBarMain::applySelectionRule(int selectedRows)
{
    for (const Item which : {Item::MIResourcesDelete, Item::MIResourcesEdit, Item::MIResourcesClone,
                             Item::MIResourcesStatusFlagSwitch, Item::MIResourcesReset}) {
        item(which)->setEnabled(which == Item::MIResourcesClone ? selectedRows == 1
                                                                : selectedRows > 0);
    }
}

MenuBarMain::CommandHold::CommandHold(Edit edit) : m_edit(edit)
{
    MenuBarMain* bar = instance();
    ++bar->m_holds;
    if (m_edit == Edit::Held)
        ++bar->m_editHolds;
    bar->applyHolds();
}

MenuBarMain::CommandHold::~CommandHold()
{
    // The menu bar may have ended first, with the application.
    MenuBarMain* bar = g_instance;
    if (!bar)
        return;
    --bar->m_holds;
    if (m_edit == Edit::Held)
        --bar->m_editHolds;
    bar->applyHolds();
}

bool MenuBarMain::CommandHold::inForce()
{
    return g_instance && g_instance->m_holds > 0;
}

void MenuBarMain::applyHolds()
{
    for (QMenu* menu : m_menus) {
        const bool edit = menu == m_menus.at(std::size_t(Menu::EditMenu));
        menu->menuAction()->setEnabled(edit ? m_editHolds == 0 : m_holds == 0);
    }
}

bool MenuBarMain::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in an open menu gives the keyboard back to the control that had it. Left to
    // itself the menu would hand the keyboard to its menu bar, which then keeps every key
    // (typed text, Tab) until a second Escape, while showing nothing of it.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        std::ranges::find(m_menus, watched) != m_menus.end()) {
        auto* menu = static_cast<QMenu*>(watched);
        menu->hide();
        // A platform that gave the menu the window focus (offscreen) hands it back.
        QWidget* window = QApplication::activeWindow();
        if (window && QGuiApplication::focusWindow() == menu->windowHandle())
            window->activateWindow();
        // A walk through the menus gave the keyboard to the bar: it goes back to its control,
        // which a screen reader is told.
        if (m_keyboardReturn) {
            giveKeysBack();
            return true;
        }
        // The keyboard never left the control, so the toolkit tells a screen reader nothing:
        // it would stay on the menu's title.
        if (QWidget* focus = window ? window->focusWidget() : nullptr) {
            QAccessibleEvent told(focus, QAccessible::Focus);
            QAccessible::updateAccessibility(&told);
        }
        return true;
    }
    // Left and Right in an open menu go to the next title that works. The toolkit's own way
    // hands the keyboard back to the window's control between the two menus, and a screen
    // reader announces that control after every title.
    if (event->type() == QEvent::KeyPress && std::ranges::find(m_menus, watched) != m_menus.end()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            return openNextMenu(static_cast<QMenu*>(watched), key->key() == Qt::Key_Right);
    }
    // The desktop's keys for menus, in every window: F10 opens the window's first menu (the
    // arrows walk on from there), Shift+F10 the focused control's context menu, as the Menu key
    // does.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        !QApplication::activePopupWidget()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        auto* widget = static_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_F10 && modifiers == Qt::NoModifier)
            return openFirstMenu(widget->window());
        if (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)
            return openContextMenu(widget, modifiers);
    }
    // Sent to the focused object just before the shortcut map decides which item a key
    // triggers, so the enabled states are current when it does. Plain typing is left alone.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::ControlModifier) ||
            (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F4))
            refreshEnabling(QApplication::activeWindow());
    }
    return QObject::eventFilter(watched, event);
}

bool MenuBarMain::openFirstMenu(QWidget* window)
{
    auto* bar = window->findChild<QMenuBar*>(u"MenuBarMain"_s, Qt::FindDirectChildrenOnly);
    if (!bar || !bar->isVisible())
        return false;
    // While a question holds the commands, the first menu that still works: Edit.
    const QList<QAction*> shown = bar->actions();
    const auto first = std::ranges::find_if(shown, &QAction::isEnabled);
    if (first == shown.end())
        return false;
    bar->setActiveAction(*first);
    return true;
}

bool MenuBarMain::openNextMenu(QMenu* open, bool right)
{
    // The bar that opened the menu: the front window's.
    QWidget* window = QApplication::activeWindow();
    auto* bar = window ? window->findChild<QMenuBar*>(u"MenuBarMain"_s, Qt::FindDirectChildrenOnly)
                       : nullptr;
    if (!bar || bar->activeAction() != open->menuAction())
        return false;
    const QList<QAction*> titles = bar->actions();
    const auto count = titles.size();
    const qsizetype at = titles.indexOf(open->menuAction());
    const bool disabledWork =
        bar->style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr, bar);
    QAction* next = nullptr;
    for (qsizetype step = 1; step < count && !next; ++step) {
        QAction* title = titles.at((at + (right ? step : count - step)) % count);
        if (title->isVisible() && (disabledWork || title->isEnabled()))
            next = title;
    }
    if (!next)
        return true;
    // An item chosen by the arrows gives the open menu the keyboard, and closing the last menu
    // hands it back to the window's control, which a screen reader announces before the next
    // menu opens. The bar, which a reader is not told of, holds it meanwhile; the control gets
    // it back once the menus have closed.
    if (QApplication::focusWidget() == open) {
        if (QWidget* control = window->focusWidget(); control && control != bar)
            m_keyboardReturn = control;
        bar->setFocus(Qt::MenuBarFocusReason);
    }
    // Closed first, while no other menu is open: the keyboard stays where it was, and no
    // control takes it for a moment.
    open->hide();
    bar->setActiveAction(next);
    // As the toolkit does, the first item that can be chosen is highlighted.
    if (QMenu* shown = next->menu(); shown && shown->isVisible()) {
        for (QAction* item : shown->actions()) {
            if (!item->isSeparator() && item->isVisible() && (disabledWork || item->isEnabled())) {
                shown->setActiveAction(item);
                break;
            }
        }
    }
    return true;
}

void MenuBarMain::giveKeysBack()
{
    if (QApplication::activePopupWidget())
        return;
    QPointer<QWidget> control = std::exchange(m_keyboardReturn, nullptr);
    if (!control)
        return;
    // Unless something else took the keyboard meanwhile (a window the chosen item opened).
    QWidget* holder = control->window()->focusWidget();
    if (qobject_cast<QMenuBar*>(holder) && holder->objectName() == u"MenuBarMain"_s)
        control->setFocus(Qt::PopupFocusReason);
}

void MenuBarMain::placeForReader(QMenu* menu)
{
    // The bar that opens the menu has it as its active title; the active window may be none
    // while a menu opens, or another window's.
    QMenuBar* bar = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* shown = window->findChild<QMenuBar*>(u"MenuBarMain"_s, Qt::FindDirectChildrenOnly);
        if (shown && shown->activeAction() == menu->menuAction()) {
            bar = shown;
            break;
        }
    }
    if (QWidget* window = QApplication::activeWindow(); !bar && window)
        bar = window->findChild<QMenuBar*>(u"MenuBarMain"_s, Qt::FindDirectChildrenOnly);
    const auto at = std::ranges::find(m_menus, menu) - m_menus.begin();
    if (!bar || at >= qsizetype(m_menus.size()))
        return;
    QPointer<QMenuBar>& last = m_shownIn.at(std::size_t(at));
    if (last == bar)
        return;
    const bool shownElsewhere = std::exchange(m_shownBefore.at(std::size_t(at)), true);
    last = bar;
    if (!shownElsewhere || !QAccessible::isActive())
        return;
    // The toolkit keeps one accessible object for the menu and one for each item, whatever bar
    // shows them, and a screen reader keeps what it learnt of them: where they were. They are
    // made anew, so that a reader learns of them in this window.
    for (QAction* item : menu->actions()) {
        if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(item))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
    }
    if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(menu))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

void MenuBarMain::announceTitle(QAction* title)
{
    if (!QAccessible::isActive())
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* bar = window->findChild<QMenuBar*>(u"MenuBarMain"_s, Qt::FindDirectChildrenOnly);
        if (!bar || bar->activeAction() != title)
            continue;
        // The toolkit keeps one accessible item per title, placed in the bar that asked first;
        // it is made anew for the bar that shows the title now, so that a screen reader names
        // this window and this position.
        if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(title)) {
            const QAccessibleInterface* owner = known->parent();
            if (!owner || owner->object() != bar)
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
        }
        QAccessibleEvent focus(bar, QAccessible::Focus);
        focus.setChild(int(bar->actions().indexOf(title)));
        QAccessible::updateAccessibility(&focus);
        return;
    }
}

bool MenuBarMain::openContextMenu(QWidget* receiver, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = receiver;
    if (!target->isEnabled())
        return false;
    // Where the Menu key puts it: at the text cursor, or at the current row of a list.
    const QPoint at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), modifiers);
    QCoreApplication::sendEvent(target, &request);
    return true;
}

void MenuBarMain::dispatch(Item which)
{
    QAction* action = item(which);
    // A disabled menu holds back the shortcuts of its items too.
    if (auto* owner = qobject_cast<QMenu*>(action->parent());
        owner && !owner->menuAction()->isEnabled())
        return;
    if (const char* operation = editOperation(which)) {
        forwardToFocusedText(operation);
        return;
    }
    const Handler& handler = m_handlers.at(std::size_t(which));
    bool handled = bool(handler);
    // A handler that fails counts as handled: a failing quit handler must not quit.
    if (handled)
        Guard::run([&] { handled = handler(); });
    if (!handled && which == Item::MIAppQuit)
        QuitRequest::request();
}

void MenuBarMain::forwardToFocusedText(const QByteArray& operation)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return;
    const QByteArray signature = operation + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0) {
        QMetaObject::invokeMethod(focus, operation.constData());
        return;
    }
    // A label has no copy(): what is selected in a selectable one is copied here.
    auto* label = qobject_cast<QLabel*>(focus);
    if (operation == "copy" && label && label->hasSelectedText())
        QGuiApplication::clipboard()->setText(label->selectedText());
}
