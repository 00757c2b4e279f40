#pragma once

#include <QToolBar>

class QAction;

// The main window's toolbar: eight resource commands, three separators and three flexible
// spaces. Each item's object name is its property's name; the window finds items by it.
class ToolbarMain : public QToolBar
{
    Q_OBJECT

public:
    explicit ToolbarMain(QWidget* parent = nullptr);

    // The items in the order they were appended.
    QList<QAction*> items() const { return m_items; }
    // An item by its name, or none.
    QAction* item(const QString& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A push button was clicked; separators and spaces report nothing.
    void itemClicked(const QString& name);

private:
    QAction* addButton(const QString& name, const QString& caption, const QPixmap* icon);
    QAction* addNamedSeparator(const QString& name);
    QAction* addSpace(const QString& name);

    QList<QAction*> m_items;
};
