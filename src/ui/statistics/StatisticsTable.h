#pragma once

#include <QColor>
#include <QList>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <functional>

// The lists of the statistics windows: columns sized in shares of the list's width, a cell
// background painted by the owner under the platform's text and selection, the same painting
// carried on below the last row, and the pointer's entering and leaving reported.
class StatisticsTable : public QTableWidget
{
    Q_OBJECT

public:
    // Paints the background of a cell; rows at or beyond rowCount() are the empty area.
    using Painter = std::function<void(QPainter* painter, const QRect& cell, int row, int column)>;

    StatisticsTable(const QList<double>& columnPercents, QWidget* parent);

    // The list's text in pixels, and rows as high as that text needs.
    void setTextSize(int pixels);

    void setCellPainter(Painter painter) { m_painter = std::move(painter); }
    const Painter& cellPainter() const { return m_painter; }

    // A text too wide for its cell is drawn in a smaller font instead of being cut short.
    void setWholeTexts(bool whole) { m_wholeTexts = whole; }
    bool wholeTexts() const { return m_wholeTexts; }

    // The cell tag: a text kept with the cell.
    static constexpr int TagRole = Qt::UserRole;

signals:
    void pointerEntered();
    void pointerLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyColumnWidths();

    QList<double> m_percents;
    Painter m_painter;
    bool m_wholeTexts = false;
};

// Hands a cell's background to the list's painter, then lets the platform draw the rest.
class StatisticsCellDelegate : public QStyledItemDelegate
{
public:
    explicit StatisticsCellDelegate(StatisticsTable* table);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The option a cell is drawn with: its text, and the font that shows the whole of it where
    // the table asks for whole texts.
    QStyleOptionViewItem shownOption(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const;

private:
    StatisticsTable* m_table;
};
