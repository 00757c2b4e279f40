/*
 * A table widget whose owner paints the cell backgrounds through one callback. The delegate calls
 * it for cells that exist, before the platform draws text and selection, and paintEvent calls it
 * for made-up rows that fill the space below the last one. Column widths are worked out again from
 * the percentages at every resize.
 */
#include "ui/statistics/StatisticsTable.h"

#include "ui/controls/FittingText.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>

#include <cmath>

StatisticsTable::StatisticsTable(const QList<double>& columnPercents, QWidget* parent)
    : QTableWidget(0, static_cast<int>(columnPercents.size()), parent), m_percents(columnPercents)
{
    setItemDelegate(new StatisticsCellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    setShowGrid(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setHighlightSections(false);
    setDragEnabled(false);
    // Tab leaves the list for the window's next control; the arrows move within it.
    setTabKeyNavigation(false);
}

void StatisticsTable::setTextSize(int pixels)
{
    QFont sized = font();
    sized.setPixelSize(pixels);
    setFont(sized);
    // The style's own minimum could be taller than a small font needs; lowering it to 1 lets the
    // row height follow the font.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(sized).height() + 4);
}

void StatisticsTable::paintEvent(QPaintEvent* event)
{
    // The painter lives only inside this block, so it has ended before the base class starts its
    // own on the same viewport. Row numbers go on from rowCount(), which lets a striped pattern
    // continue unbroken; an empty list starts at the top.
    if (m_painter) {
        // The rows' look goes on below the last row.
        QPainter painter(viewport());
        const int height = verticalHeader()->defaultSectionSize();
        const int last = rowCount() - 1;
        int top = last >= 0 ? rowViewportPosition(last) + rowHeight(last) : 0;
        for (int row = rowCount(); top < viewport()->height(); ++row, top += height) {
            for (int column = 0; column < columnCount(); ++column) {
                const QRect cell(columnViewportPosition(column), top, columnWidth(column), height);
                m_painter(&painter, cell, row, column);
            }
        }
    }
    QTableWidget::paintEvent(event);
}

void StatisticsTable::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    // A vertical scroll bar that appears or goes also resizes the viewport and so leads here.
    // Widths set by hand last only until the next resize.
    applyColumnWidths();
}

void StatisticsTable::enterEvent(QEnterEvent* event)
{
    QTableWidget::enterEvent(event);
    emit pointerEntered();
}

void StatisticsTable::leaveEvent(QEvent* event)
{
    QTableWidget::leaveEvent(event);
    emit pointerLeft();
}

void StatisticsTable::applyColumnWidths()
{
    // Shares of 15, 25, 35 and 25 on a width of 410 give 62, 103 and 144 after rounding, and the
    // last column gets the remaining 101 rather than its own rounded 103, which would overrun by
    // 2.
    const int width = viewport()->width();
    int used = 0;
    for (int column = 0; column < m_percents.size(); ++column) {
        // The last column takes what is left, so the columns fill the width exactly.
        const int share = column + 1 == m_percents.size()
                              ? width - used
                              : static_cast<int>(std::round(width * m_percents.at(column) / 100));
        setColumnWidth(column, std::max(0, share));
        used += share;
    }
}

StatisticsCellDelegate::StatisticsCellDelegate(StatisticsTable* table)
    : QStyledItemDelegate(table), m_table(table)
{
}

void StatisticsCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (m_table->cellPainter()) {
        // The callback may change pen, brush or clipping; restoring keeps that out of the text
        // drawn next.
        painter->save();
        m_table->cellPainter()(painter, option.rect, index.row(), index.column());
        painter->restore();
    }
    // The base class fills its copy of the option from the index again. The fitted font survives
    // that because it is replaced only where the item carries a font of its own.
    QStyledItemDelegate::paint(painter, shownOption(option, index), index);
}

QStyleOptionViewItem StatisticsCellDelegate::shownOption(const QStyleOptionViewItem& option,
                                                         const QModelIndex& index) const
{
    QStyleOptionViewItem shown = option;
    // This fills in the text, font and widget that the measuring below depends on, so it must come
    // first.
    initStyleOption(&shown, index);
    if (!m_table->wholeTexts())
        return shown;
    // The room the style leaves for the text: the text rectangle less its margin on each side.
    const QStyle* style = shown.widget ? shown.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, shown.widget) + 1;
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, shown.widget);
    shown.font = fittingFont(shown.font, shown.text, text.width() - 2 * margin);
    // The metrics do not follow the font by themselves and have to be renewed with it.
    shown.fontMetrics = QFontMetrics(shown.font);
    return shown;
}
