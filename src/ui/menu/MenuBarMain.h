#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The one menu bar of the application: four menus (Resources, Edit, Administration,
// Assistance) built once and shared by every window. Each window gets a menu bar of its own
// that shows the same menus and items, so a caption or enabled state changed here shows in
// every window. Menus and items are found by name, never by position; a chosen item is
// dispatched by its name to the handler registered under that name.
class MenuBarMain : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<bool()>;

    // The shared menu bar, built on first use.
    static MenuBarMain* instance();
    // Ends the shared menu bar; the application object calls this at its end.
    static void release();

    QMenu* menu(const QString& name) const;
    // An item of any menu, found by its name.
    QAction* item(const QString& name) const;
    QList<QMenu*> menus() const;

    // Gives the window its own menu bar showing the shared menus, above the window's contents.
    QMenuBar* install(QWidget* window);

    // True: the command is handled. False lets the item's built-in action run, which only the
    // quit item has (it quits the application).
    void registerHandler(const QString& itemName, Handler handler);

    // The handler a window runs before its menus are used while it is the front window.
    void setMenuUpdateHandler(QWidget* window, std::function<void()> handler);

    // Automatic enabling: every automatically enabled item on, "Clone resource..." off, then the
    // front window's menu-update handler. Runs before a menu opens and before a shortcut acts.
    void refreshEnabling(QWidget* front);
    // The main window's rule for the five items that act on selected resources.
    void applySelectionRule(int selectedRows);

    // All four menus on or off (the start-up password window turns them off while it is open).
    void setMenusEnabled(bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuBarMain();
    ~MenuBarMain() override;

    // The menu builders in menu order (formerly Untitled0 to Untitled3).
    void buildResourcesMenu();
    void buildEditMenu();
    void buildAdministrationMenu();
    void buildAssistanceMenu();

    QMenu* addMenu(const QString& name, const QString& caption);
    QAction* addItem(const QString& menuName, const QString& name, const QString& caption,
                     const QString& shortcut, bool autoEnable = true);
    void addSeparator(const QString& menuName, const QString& name);
    void dispatch(const QString& itemName);
    void forwardToFocusedText(const QByteArray& operation);

    struct UpdateHandler
    {
        QPointer<QWidget> window;
        std::function<void()> handler;
    };

    QList<QPointer<QMenu>> m_menus;
    QHash<QString, Handler> m_handlers;
    std::vector<UpdateHandler> m_updateHandlers;
};
