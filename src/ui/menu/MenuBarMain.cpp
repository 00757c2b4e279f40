#include "ui/menu/MenuBarMain.h"

#include "core/QuitRequest.h"
#include "platform/Guard.h"
#include "texts/Texts.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace {

MenuBarMain* g_instance = nullptr;

const char* const kAutoEnable = "vlmAutoEnable";
const char* const kEditOperation = "vlmEditOperation";
const QString kQuitItem = u"MIAppQuit"_s;
const QString kCloneItem = u"MIResourcesClone"_s;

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
    buildResourcesMenu();
    buildEditMenu();
    buildAdministrationMenu();
    buildAssistanceMenu();
    qApp->installEventFilter(this);
}

MenuBarMain::~MenuBarMain()
{
    for (const QPointer<QMenu>& menu : m_menus)
        delete menu.data();
}

void MenuBarMain::buildResourcesMenu()
{
    const QString menu = u"ResourcesMenu"_s;
    addMenu(menu, SayProject::MenuResources());
    addItem(menu, u"MIResourcesAdd"_s, SayProject::MIResourcesAdd(), u"Cmd+N"_s);
    addSeparator(menu, u"MIFileSeparator1"_s);
    addItem(menu, u"MIResourcesEdit"_s, SayProject::MIResourcesEdit(), u"Cmd+E"_s);
    addItem(menu, kCloneItem, SayProject::MIResourcesClone(), QString(), false);
    addSeparator(menu, u"MIFileSeparator2"_s);
    addItem(menu, u"MIResourcesStatusFlagSwitch"_s, SayProject::MIResourcesStatusFlagSwitch(),
            QString());
    addItem(menu, u"MIResourcesReset"_s, SayProject::MIResourcesReset(), QString());
    addItem(menu, u"MIResourcesDelete"_s, SayProject::MIResourcesDelete(), QString());
    addSeparator(menu, u"MIFileSeparator3"_s);
    addItem(menu, u"MIResourcesPrintOverview"_s, SayProject::MIResourcesPrintOverview(),
            u"Cmd+P"_s);
    addSeparator(menu, u"MIFileSeparator4"_s);
    QAction* quit = addItem(menu, kQuitItem, Say1::MenuFileQuit(), u"Cmd+Q"_s);
    quit->setMenuRole(QAction::QuitRole);
}

void MenuBarMain::buildEditMenu()
{
    const QString menu = u"EditMenu"_s;
    addMenu(menu, Say1::Edit());
    // The standard edit items act on the focused text control; the application adds no handler.
    const auto editOperation = [](QAction* action, const char* operation) {
        action->setProperty(kEditOperation, QByteArray(operation));
    };
    editOperation(addItem(menu, u"EditUndo"_s, Say1::Undo(), u"Cmd+Z"_s), "undo");
    addSeparator(menu, u"MIEditSeparator1"_s);
    editOperation(addItem(menu, u"EditCut"_s, Say1::Cut(), u"Cmd+X"_s), "cut");
    editOperation(addItem(menu, u"EditCopy"_s, Say1::Copy(), u"Cmd+C"_s), "copy");
    editOperation(addItem(menu, u"EditPaste"_s, Say1::Paste(), u"Cmd+V"_s), "paste");
    addSeparator(menu, u"MIEditSeparator2"_s);
    editOperation(addItem(menu, u"EditSelectAll"_s, Say1::SelectAll(), u"Cmd+A"_s), "selectAll");
}

void MenuBarMain::buildAdministrationMenu()
{
    const QString menu = u"AdminMenu"_s;
    addMenu(menu, Say1::MenuAdmin());
    addItem(menu, u"MIMyPreferences"_s, Say1::MenuAdminMyPreferences(), u"F4"_s);
    addSeparator(menu, u"MIAdminSeparator1"_s);
    addItem(menu, u"MISoftwareHealthReport"_s, Say1::MenuAdminLogs(), QString());
}

void MenuBarMain::buildAssistanceMenu()
{
    const QString menu = u"AssistanceMenu"_s;
    addMenu(menu, Say1::MenuAssistance());
    addItem(menu, u"MIAssistanceAbout"_s, Say1::MenuAssistanceAbout(), u"F3"_s);
    addItem(menu, u"MIAssistanceUpdates"_s, Say1::MenuAssistanceChkUpdates(), QString());
    addSeparator(menu, u"MIAssistanceSeparator1"_s);
    addItem(menu, u"MIAssistanceDocumentation"_s, Say1::MenuAssistanceDocumentation(), u"F1"_s);
    addItem(menu, u"MIAssistanceWebHelp"_s, Say1::MenuAssistanceCustServ(), u"F2"_s);
}

QMenu* MenuBarMain::addMenu(const QString& name, const QString& caption)
{
    // Without a parent: the same menu is shown by the menu bar of every window.
    auto* menu = new QMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    connect(menu, &QMenu::aboutToShow, this,
            [this] { refreshEnabling(QApplication::activeWindow()); });
    m_menus.append(menu);
    return menu;
}

QAction* MenuBarMain::addItem(const QString& menuName, const QString& name, const QString& caption,
                              const QString& shortcut, bool autoEnable)
{
    QMenu* owner = menu(menuName);
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    action->setProperty(kAutoEnable, autoEnable);
    action->setEnabled(autoEnable);
    // No heuristics: only the quit item is moved where a platform keeps its quit command.
    action->setMenuRole(QAction::NoRole);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcutFor(shortcut));
    connect(action, &QAction::triggered, this, [this, name] { dispatch(name); });
    owner->addAction(action);
    return action;
}

void MenuBarMain::addSeparator(const QString& menuName, const QString& name)
{
    QMenu* owner = menu(menuName);
    auto* separator = new QAction(u"-"_s, owner);
    separator->setObjectName(name);
    separator->setSeparator(true);
    separator->setProperty(kAutoEnable, true);
    owner->addAction(separator);
}

QMenu* MenuBarMain::menu(const QString& name) const
{
    for (const QPointer<QMenu>& menu : m_menus) {
        if (menu && menu->objectName() == name)
            return menu;
    }
    return nullptr;
}

QAction* MenuBarMain::item(const QString& name) const
{
    for (const QPointer<QMenu>& menu : m_menus) {
        if (!menu)
            continue;
        if (auto* found = menu->findChild<QAction*>(name, Qt::FindDirectChildrenOnly))
            return found;
    }
    return nullptr;
}

QList<QMenu*> MenuBarMain::menus() const
{
    QList<QMenu*> all;
    for (const QPointer<QMenu>& menu : m_menus)
        all.append(menu);
    return all;
}

QMenuBar* MenuBarMain::install(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    bar->setObjectName(u"MenuBarMain"_s);
    for (QMenu* menu : menus())
        bar->addMenu(menu);
    if (auto* main = qobject_cast<QMainWindow*>(window))
        main->setMenuBar(bar);
    else if (window->layout())
        window->layout()->setMenuBar(bar);
    else
        placeAboveContents(window, bar);
    bar->setVisible(true);
    return bar;
}

void MenuBarMain::registerHandler(const QString& itemName, Handler handler)
{
    m_handlers.insert(itemName, std::move(handler));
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
    for (const QPointer<QMenu>& menu : m_menus) {
        if (!menu)
            continue;
        for (QAction* action : menu->actions()) {
            if (action->property(kAutoEnable).toBool())
                action->setEnabled(true);
        }
    }
    if (QAction* clone = item(kCloneItem))
        clone->setEnabled(false);
    if (!front)
        return;
    for (const UpdateHandler& entry : m_updateHandlers) {
        if (entry.window && entry.window == front->window()) {
            Guard::run(entry.handler);
            return;
        }
    }
}

void MenuBarMain::applySelectionRule(int selectedRows)
{
    for (const QString& name : {u"MIResourcesDelete"_s, u"MIResourcesEdit"_s, kCloneItem,
                                u"MIResourcesStatusFlagSwitch"_s, u"MIResourcesReset"_s}) {
        if (QAction* action = item(name))
            action->setEnabled(name == kCloneItem ? selectedRows == 1 : selectedRows > 0);
    }
}

void MenuBarMain::setMenusEnabled(bool enabled)
{
    for (const QPointer<QMenu>& menu : m_menus) {
        if (menu)
            menu->menuAction()->setEnabled(enabled);
    }
}

bool MenuBarMain::eventFilter(QObject* watched, QEvent* event)
{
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

void MenuBarMain::dispatch(const QString& itemName)
{
    QAction* action = item(itemName);
    // A disabled menu holds back the shortcuts of its items too.
    if (auto* owner = qobject_cast<QMenu*>(action->parent());
        owner && !owner->menuAction()->isEnabled())
        return;
    if (const QByteArray operation = action->property(kEditOperation).toByteArray();
        !operation.isEmpty()) {
        forwardToFocusedText(operation);
        return;
    }
    const auto found = m_handlers.constFind(itemName);
    bool handled = found != m_handlers.constEnd();
    // A handler that fails counts as handled: a failing quit handler must not quit.
    if (handled)
        Guard::run([&] { handled = (*found)(); });
    if (!handled && itemName == kQuitItem)
        QuitRequest::request();
}

void MenuBarMain::forwardToFocusedText(const QByteArray& operation)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return;
    const QByteArray signature = operation + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(focus, operation.constData());
}
