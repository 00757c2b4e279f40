#pragma once

#include <QPointer>
#include <QToolBar>

class QAbstractButton;
class QAction;

// The main window's toolbar: eight resource commands, three separators and three flexible
// spaces. Each item's object name is its property's name; the window finds items by it.
//
// The items are no Tab stops; the toolbar key (F6) takes the keyboard focus to the first item
// that can be used. There Left and Right (Up and Down too; round at the ends), Home and End move
// among the items that can be used, Return, keypad Enter and Space run the focused one, and
// Escape, Tab, Shift+Tab or the toolbar key again give the focus back to where it was. In a
// window too narrow for all items, the last stop shows the hidden ones in more rows.
class ToolbarMain : public QToolBar
{
    Q_OBJECT

public:
    // F6, the desktop's key for moving among a window's panes. The plain menu keys (F10,
    // Shift+F10), the commands' keys (Ctrl with a letter, F1 to F4) and the list's keys are
    // others'; Ctrl+F6 switches workspaces on Xfce, Alt+F10 maximises on GNOME and Xfce.
    static constexpr Qt::Key kFocusKey = Qt::Key_F6;

    explicit ToolbarMain(QWidget* parent = nullptr);

    // The items in the order they were appended.
    QList<QAction*> items() const { return m_items; }
    // An item by its name, or none.
    QAction* item(const QString& name) const;

    // Moves the keyboard focus to the first item that can be used.
    void takeFocus();
    // Gives the keyboard focus back to where it was before the toolbar took it.
    void giveFocusBack();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

signals:
    // A push button was clicked; separators and spaces report nothing.
    void itemClicked(const QString& name);

private:
    QAction* addButton(const QString& name, const QString& caption, const QPixmap* icon);
    QAction* addNamedSeparator(const QString& name);
    QAction* addSpace(const QString& name);

    bool itemKey(QAbstractButton* button, QEvent* event);
    // The push buttons that take the focus now: enabled and shown.
    QList<QAbstractButton*> usableButtons() const;
    // Focuses the usable button that comes `step` places after `from` in the toolbar's order,
    // round at the ends; `from` may itself be unusable now.
    void moveFocus(QAbstractButton* from, int step);
    void focusButton(QAbstractButton* button);
    void setButtonsFocusable(bool focusable);
    void focusMoved(QWidget* now);
    // Hides again the items that a narrow window showed in more rows for the keys.
    void collapse();

    QList<QAction*> m_items;
    // The push buttons, and last the toolkit's button for the items a narrow window hides.
    QList<QAbstractButton*> m_buttons;
    QAbstractButton* m_extension = nullptr;
    // Where the focus was before the toolbar took it, while the toolbar holds it.
    QPointer<QWidget> m_focusBefore;
    bool m_holdsFocus = false;
};
