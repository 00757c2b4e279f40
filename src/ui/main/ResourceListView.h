#pragma once

#include <QSet>
#include <QTableView>

// The main window's resource list. The keys that run commands act when they are released; their
// presses, and typing that would search the list, do nothing. A release acts only when the list
// received its press too: the release of a key that answered a question elsewhere is no command.
// Home and End (with Ctrl or without) go to the first and last resource, as in a list box, and
// keep the column. A screen reader is told the name of the current cell whenever it may hold
// another text than the reader last heard: when what its row reads changes in substance under
// the keyboard (not for the passing mark of a check under way), and before the keyboard reaches
// it, since a reader keeps the names it has read. When the keyboard comes to the list, the focus
// told names the current cell, as the keys' moves do.
class ResourceListView : public QTableView
{
    Q_OBJECT

public:
    explicit ResourceListView(QWidget* parent = nullptr);

    // Keeps the column split at 15/33/33/19 % of the list's width.
    static constexpr int kColumnShares[] = {15, 33, 33, 19};

    void keyboardSearch(const QString& search) override;

signals:
    // Return or Enter (13), Space (32), Delete (127), Backspace (8).
    void commandKeyReleased(int keyCharacter);
    void pointerEntered();
    void pointerLeft();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyColumnShares();
    // Tells a screen reader the current cell's name; only while one listens and the list has
    // the keyboard. Answers the cell's index among the list's accessible children, or -1 when
    // nothing was told.
    int tellCurrentName();
    // Tells the current cell's name, then that it has the focus.
    void tellFocusedCell();

    QString m_toldName; // the current cell's name as last told
    bool m_focusToTell = false;

    QSet<int> m_pressed; // command keys pressed here and not yet released
};
