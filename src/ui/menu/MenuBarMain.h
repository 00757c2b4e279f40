#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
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

    // The menus, in menu bar order; each enumerator is the menu's object name.
    enum class Menu { ResourcesMenu, EditMenu, AdminMenu, AssistanceMenu };
    Q_ENUM(Menu)
    // The items that carry a command, in menu order; each enumerator is the item's object name.
    enum class Item {
        MIResourcesAdd,
        MIResourcesEdit,
        MIResourcesClone,
        MIResourcesStatusFlagSwitch,
        MIResourcesReset,
        MIResourcesDelete,
        MIResourcesPrintOverview,
        MIAppQuit,
        EditUndo,
        EditCut,
        EditCopy,
        EditPaste,
        EditSelectAll,
        MIMyPreferences,
        MISoftwareHealthReport,
        MIAssistanceAbout,
        MIAssistanceUpdates,
        MIAssistanceDocumentation,
        MIAssistanceWebHelp, // the last one: sizes the tables below
    };
    Q_ENUM(Item)

    // The shared menu bar, built on first use.
    static MenuBarMain* instance();
    // Ends the shared menu bar; the application object calls this at its end.
    static void release();

    // The object name of a menu or item.
    static QString nameOf(Menu menu);
    static QString nameOf(Item item);

    QMenu* menu(Menu menu) const;
    QAction* item(Item item) const;
    // Found by object name, as a person reading the names would: null when none has it.
    QMenu* menu(const QString& name) const;
    QAction* item(const QString& name) const;
    QList<QMenu*> menus() const;

    // Gives the window its own menu bar showing the shared menus, above the window's contents.
    QMenuBar* install(QWidget* window);

    // True: the command is handled. False lets the item's built-in action run, which only the
    // quit item has (it quits the application).
    void registerHandler(Item item, Handler handler);

    // The handler a window runs before its menus are used while it is the front window.
    void setMenuUpdateHandler(QWidget* window, std::function<void()> handler);

    // Automatic enabling: every automatically enabled item on, "Clone resource..." off, then the
    // front window's menu-update handler. Runs before a menu opens and before a shortcut acts.
    void refreshEnabling(QWidget* front);
    // An item that automatic enabling leaves off for the rest of the run, or turns on again.
    void setAutoEnabled(Item which, bool autoEnable);
    // The main window's rule for the five items that act on selected resources.
    void applySelectionRule(int selectedRows);

    // Holds back the menu commands while a window waits for an answer: the menus are disabled,
    // and with them the shortcuts of their items, until the last hold ends. The Edit menu keeps
    // working on the focused text unless the hold takes it too (the start-up password window).
    class CommandHold
    {
    public:
        enum class Edit { Works, Held };
        explicit CommandHold(Edit edit = Edit::Works);
        ~CommandHold();
        // Whether any hold is in force: a question waits for its answer.
        static bool inForce();
        CommandHold(const CommandHold&) = delete;
        CommandHold& operator=(const CommandHold&) = delete;

    private:
        Edit m_edit;
    };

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

    static constexpr std::size_t kMenuCount = std::size_t(Menu::AssistanceMenu) + 1;
    static constexpr std::size_t kItemCount = std::size_t(Item::MIAssistanceWebHelp) + 1;

    QMenu* addMenu(Menu menu, const QString& caption);
    QAction* addItem(Menu menu, Item item, const QString& caption, const QString& shortcut,
                     bool autoEnable = true);
    void addSeparator(Menu menu, const QString& name);
    void dispatch(Item item);
    // F10 and Shift+F10; true when the key opened a menu.
    static bool openFirstMenu(QWidget* window);
    static bool openContextMenu(QWidget* receiver, Qt::KeyboardModifiers modifiers);
    // Left and Right in an open menu: the next title of the bar that works, opened.
    bool openNextMenu(QMenu* open, bool right);
    // The keyboard back to the control that had it before a walk through the menus moved it to
    // the menu bar, once no menu is open.
    void giveKeysBack();
    // A menu about to show in the front window's bar: a screen reader finds it and its items
    // there, and not where it showed before.
    void placeForReader(QMenu* menu);
    // Tells a screen reader of the title highlighted, by the bar that shows it.
    static void announceTitle(QAction* title);
    void forwardToFocusedText(const QByteArray& operation);
    // Each menu enabled while no hold of it is in force.
    void applyHolds();

    struct UpdateHandler
    {
        QPointer<QWidget> window;
        std::function<void()> handler;
    };

    std::array<QMenu*, kMenuCount> m_menus{};
    std::array<QAction*, kItemCount> m_items{};
    std::array<Handler, kItemCount> m_handlers;
    std::vector<UpdateHandler> m_updateHandlers;
    // The control that had the keyboard before a walk through the menus gave it to the bar.
    QPointer<QWidget> m_keyboardReturn;
    // The bar that showed each menu last, and whether any bar has shown it: a bar that has
    // closed since leaves no pointer, but a reader still places the menu there.
    std::array<QPointer<QMenuBar>, kMenuCount> m_shownIn{};
    std::array<bool, kMenuCount> m_shownBefore{};
    // Holds in force: of the menu commands, and of the Edit menu among them.
    int m_holds = 0;
    int m_editHolds = 0;
};
