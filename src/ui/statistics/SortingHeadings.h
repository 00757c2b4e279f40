#pragma once

#include <QHeaderView>

// The headings of a list that is sorted by a heading. The pointer clicks one; the keyboard
// reaches them as one stop of their own, after the list: Left and Right, Home and End go from
// heading to heading, and Space, Return or Enter sorts by the heading under the keyboard as a
// click on it does. A screen reader reads the stop as that heading, with the order the list is
// sorted in by it, and can press it.
class SortingHeadings : public QHeaderView
{
    Q_OBJECT

public:
    explicit SortingHeadings(QWidget* parent = nullptr);

    // The logical index of the heading under the keyboard.
    int keyboardHeading() const { return m_current; }
    // What a click on the heading under the keyboard does.
    void press();

    // The heading under the keyboard as a screen reader reads it, and the order the list is
    // sorted in by it ("" when it is sorted by another heading or not at all).
    QString spokenHeading() const;
    QString spokenOrder() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    // Puts the keyboard on the heading shown at the visual index, if there is one.
    void moveTo(int visual, int step);

    int m_current = 0;
};
