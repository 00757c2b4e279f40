#pragma once

#include <QSet>
#include <QTableView>

// The main window's resource list. The keys that run commands act when they are released; their
// presses, and typing that would search the list, do nothing. A release acts only when the list
// received its press too: the release of a key that answered a question elsewhere is no command.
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
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyColumnShares();

    QSet<int> m_pressed; // command keys pressed here and not yet released
};
