#include "ui/main/ResourceListView.h"

#include "rules/Palette.h"
#include "ui/main/ResourceListModel.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <utility>

namespace {

// The character a command key stands for, or 0.
int commandCharacter(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Delete:
        return 127;
    case Qt::Key_Backspace:
        return 8;
    default:
        return 0;
    }
}

// Thin dotted lines between the columns; the rows have none.
class ColumnLines : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.column() + 1 >= index.model()->columnCount())
            return;
        painter->save();
        painter->setPen(QPen(Palette::gridLine, 1, Qt::DotLine));
        const int x = option.rect.right();
        painter->drawLine(x, option.rect.top(), x, option.rect.bottom());
        painter->restore();
    }
};

} // namespace

ResourceListView::ResourceListView(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new ColumnLines(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setSortingEnabled(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setShowGrid(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setContextMenuPolicy(Qt::CustomContextMenu);
    verticalHeader()->hide();
    // Rows of one height: the view then never measures 10,000 rows to scroll.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(false);
}

void ResourceListView::keyboardSearch(const QString& search)
{
    Q_UNUSED(search)
}

QModelIndex ResourceListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if ((action != MoveHome && action != MoveEnd) || rows == 0)
        return QTableView::moveCursor(action, modifiers);
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    return model()->index(action == MoveHome ? 0 : rows - 1, column, rootIndex());
}

void ResourceListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Before the toolkit tells the focus: a reader then reads the cell as it is now, not as it
    // read it when the keyboard was last there. That focus names the new cell: a focus still
    // to be told for the keyboard's coming would only name it again.
    if (current.isValid() && tellCurrentName() >= 0)
        m_focusToTell = false;
    QTableView::currentChanged(current, previous);
}

void ResourceListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles)
{
    QTableView::dataChanged(topLeft, bottomRight, roles);
    const QModelIndex current = currentIndex();
    if (!QAccessible::isActive() || !current.isValid() || current.row() < topLeft.row() ||
        current.row() > bottomRight.row())
        return;
    // The toolkit tells nothing of a changed cell: the row under the keyboard is told when what
    // it reads changed (its state, its last check). The mark of a check under way lasts a
    // moment: the result that follows it is the news.
    if (current.data(ResourceListModel::CheckUnderWayRole).toBool())
        return;
    if (current.data(Qt::AccessibleTextRole).toString() != m_toldName)
        tellCurrentName();
}

int ResourceListView::tellCurrentName()
{
    const QModelIndex current = currentIndex();
    if (!QAccessible::isActive() || !hasFocus() || !current.isValid())
        return -1;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* table = face ? face->tableInterface() : nullptr;
    QAccessibleInterface* cell = table ? table->cellAt(current.row(), current.column()) : nullptr;
    if (!cell)
        return -1;
    m_toldName = cell->text(QAccessible::Name);
    const int child = face->indexOfChild(cell);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
    return child;
}

void ResourceListView::tellFocusedCell()
{
    if (!std::exchange(m_focusToTell, false))
        return;
    if (const int child = tellCurrentName(); child >= 0) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(child);
        QAccessible::updateAccessibility(&event);
    }
}

void ResourceListView::keyPressEvent(QKeyEvent* event)
{
    if (commandCharacter(event) != 0) {
        if (!event->isAutoRepeat())
            m_pressed.insert(event->key());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ResourceListView::keyReleaseEvent(QKeyEvent* event)
{
    const int character = commandCharacter(event);
    if (character == 0 || event->isAutoRepeat()) {
        QTableView::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (m_pressed.remove(event->key()))
        emit commandKeyReleased(character);
}

void ResourceListView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // The toolkit tells the focus of the list itself once the keyboard is here; the cell it is
    // on is told after that, as the keys' moves tell it. In the next turn of the event loop the
    // rows are as the command that had the keyboard left them, not a row it deleted.
    if (QAccessible::isActive() && !std::exchange(m_focusToTell, true))
        QMetaObject::invokeMethod(this, &ResourceListView::tellFocusedCell, Qt::QueuedConnection);
    // The view makes a row current when the keyboard brings the focus; with nothing selected
    // that row is selected too, so that the keys act on the row they show as current.
    const QModelIndex current = currentIndex();
    if (event->reason() != Qt::MouseFocusReason && current.isValid() &&
        !selectionModel()->hasSelection())
        selectionModel()->select(current,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ResourceListView::focusOutEvent(QFocusEvent* event)
{
    // A key still down goes to whatever took the focus; its release is not the list's.
    m_pressed.clear();
    QTableView::focusOutEvent(event);
}

void ResourceListView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    applyColumnShares();
}

void ResourceListView::enterEvent(QEnterEvent* event)
{
    QTableView::enterEvent(event);
    emit pointerEntered();
}

void ResourceListView::leaveEvent(QEvent* event)
{
    QTableView::leaveEvent(event);
    emit pointerLeft();
}

void ResourceListView::applyColumnShares()
{
    const int width = viewport()->width();
    int used = 0;
    for (int column = 0; column < 4; ++column) {
        // The last column takes what rounding left, so the columns fill the list exactly.
        const int share = column == 3 ? width - used : width * kColumnShares[column] / 100;
        setColumnWidth(column, share);
        used += share;
    }
}
