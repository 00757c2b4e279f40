#include "ui/menu/MenuBarMain.h"

#include "core/QuitRequest.h"
#include "texts/Texts.h"
#include "platform/Guard.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

MenuBarMain* g_instance = nullptr;

const char* const kAutoEnable = "vlmAutoEnable";
const char* const kEditOperation = "vlmEditOperation";
const QString kQuitItem = QStringLiteral("MIAppQuit");
const QString kCloneItem = QStringLiteral("MIResourcesClone");

// "Cmd+" stands for the platform's primary command modifier, Ctrl here.
QKeySequence shortcutFor(const QString& text)
{
    QString keys = text;
    keys.replace(QStringLiteral("Cmd+"), QStringLiteral("Ctrl+"));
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
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    qApp->installEventFilter(this);
}

MenuBarMain::~MenuBarMain()
{
    for (const QPointer<QMenu>& menu : m_menus)
        delete menu.data();
}

void MenuBarMain::Untitled0()
{
    const QString menu = QStringLiteral("ResourcesMenu");
    addMenu(menu, SayProject::MenuResources());
    addItem(menu, QStringLiteral("MIResourcesAdd"), SayProject::MIResourcesAdd(),
            QStringLiteral("Cmd+N"));
    addSeparator(menu, QStringLiteral("MIFileSeparator1"));
    addItem(menu, QStringLiteral("MIResourcesEdit"), SayProject::MIResourcesEdit(),
            QStringLiteral("Cmd+E"));
    addItem(menu, kCloneItem, SayProject::MIResourcesClone(), QString(), false);
    addSeparator(menu, QStringLiteral("MIFileSeparator2"));
    addItem(menu, QStringLiteral("MIResourcesStatusFlagSwitch"),
            SayProject::MIResourcesStatusFlagSwitch(), QString());
    addItem(menu, QStringLiteral("MIResourcesReset"), SayProject::MIResourcesReset(), QString());
    addItem(menu, QStringLiteral("MIResourcesDelete"), SayProject::MIResourcesDelete(), QString());
    addSeparator(menu, QStringLiteral("MIFileSeparator3"));
    addItem(menu, QStringLiteral("MIResourcesPrintOverview"),
            SayProject::MIResourcesPrintOverview(), QStringLiteral("Cmd+P"));
    addSeparator(menu, QStringLiteral("MIFileSeparator4"));
    QAction* quit = addItem(menu, kQuitItem, Say1::MenuFileQuit(), QStringLiteral("Cmd+Q"));
    quit->setMenuRole(QAction::QuitRole);
}

void MenuBarMain::Untitled1()
{
    const QString menu = QStringLiteral("EditMenu");
    addMenu(menu, Say1::Edit());
    // The standard edit items act on the focused text control; the application adds no handler.
    const auto editOperation = [](QAction* action, const char* operation) {
        action->setProperty(kEditOperation, QByteArray(operation));
    };
    editOperation(addItem(menu, QStringLiteral("EditUndo"), Say1::Undo(), QStringLiteral("Cmd+Z")),
                  "undo");
    addSeparator(menu, QStringLiteral("MIEditSeparator1"));
    editOperation(addItem(menu, QStringLiteral("EditCut"), Say1::Cut(), QStringLiteral("Cmd+X")),
                  "cut");
    editOperation(addItem(menu, QStringLiteral("EditCopy"), Say1::Copy(), QStringLiteral("Cmd+C")),
                  "copy");
    editOperation(
        addItem(menu, QStringLiteral("EditPaste"), Say1::Paste(), QStringLiteral("Cmd+V")),
        "paste");
    addSeparator(menu, QStringLiteral("MIEditSeparator2"));
    editOperation(
        addItem(menu, QStringLiteral("EditSelectAll"), Say1::SelectAll(), QStringLiteral("Cmd+A")),
        "selectAll");
}

void MenuBarMain::Untitled2()
{
    const QString menu = QStringLiteral("AdminMenu");
    addMenu(menu, Say1::MenuAdmin());
    addItem(menu, QStringLiteral("MIMyPreferences"), Say1::MenuAdminMyPreferences(),
            QStringLiteral("F4"));
    addSeparator(menu, QStringLiteral("MIAdminSeparator1"));
    addItem(menu, QStringLiteral("MISoftwareHealthReport"), Say1::MenuAdminLogs(), QString());
}

void MenuBarMain::Untitled3()
{
    const QString menu = QStringLiteral("AssistanceMenu");
    addMenu(menu, Say1::MenuAssistance());
    addItem(menu, QStringLiteral("MIAssistanceAbout"), Say1::MenuAssistanceAbout(),
            QStringLiteral("F3"));
    addItem(menu, QStringLiteral("MIAssistanceUpdates"), Say1::MenuAssistanceChkUpdates(),
            QString());
    addSeparator(menu, QStringLiteral("MIAssistanceSeparator1"));
    addItem(menu, QStringLiteral("MIAssistanceDocumentation"), Say1::MenuAssistanceDocumentation(),
            QStringLiteral("F1"));
    addItem(menu, QStringLiteral("MIAssistanceWebHelp"), Say1::MenuAssistanceCustServ(),
            QStringLiteral("F2"));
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
    auto* separator = new QAction(QStringLiteral("-"), owner);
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
    bar->setObjectName(QStringLiteral("MenuBarMain"));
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
    for (const QString& name :
         {QStringLiteral("MIResourcesDelete"), QStringLiteral("MIResourcesEdit"), kCloneItem,
          QStringLiteral("MIResourcesStatusFlagSwitch"), QStringLiteral("MIResourcesReset")}) {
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
