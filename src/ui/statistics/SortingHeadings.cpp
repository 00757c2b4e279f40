#include "ui/statistics/SortingHeadings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

using namespace Qt::StringLiterals;

namespace {

// Tells a screen reader, if one listens, that the headings read otherwise now.
void tell(QWidget* headings, QAccessible::Event type)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(headings, type);
    QAccessible::updateAccessibility(&event);
}

// The headings read as the one heading under the keyboard: a column heading that a screen reader
// can press, described by the order the list is sorted in by it.
class HeadingReading : public QAccessibleWidget
{
public:
    explicit HeadingReading(SortingHeadings* headings)
        : QAccessibleWidget(headings, QAccessible::ColumnHeader)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return headings()->spokenHeading();
        if (t == QAccessible::Description)
            return headings()->spokenOrder();
        return QAccessibleWidget::text(t);
    }
    // The headings' own parts (their viewport) are nothing to read.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int index) const override
    {
        Q_UNUSED(index)
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        Q_UNUSED(child)
        return -1;
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            headings()->press();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    SortingHeadings* headings() const { return static_cast<SortingHeadings*>(widget()); }
};

QAccessibleInterface* readHeadings(const QString& className, QObject* object)
{
    if (className == "SortingHeadings"_L1 && object && object->isWidgetType())
        return new HeadingReading(static_cast<SortingHeadings*>(object));
    return nullptr;
}

} // namespace

SortingHeadings::SortingHeadings(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    static const bool readable = [] {
        QAccessible::installFactory(readHeadings);
        return true;
    }();
    Q_UNUSED(readable)
    // Reached by Tab only: a click sorts and leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setTabKeyNavigation(false);
    setSectionsClickable(true);
    setHighlightSections(false);
    connect(this, &QHeaderView::sortIndicatorChanged, this,
            [this] { tell(this, QAccessible::DescriptionChanged); });
}

void SortingHeadings::press()
{
    if (m_current >= 0 && m_current < count())
        emit sectionClicked(m_current);
}

QString SortingHeadings::spokenHeading() const
{
    return model() ? model()->headerData(m_current, orientation()).toString() : QString();
}

QString SortingHeadings::spokenOrder() const
{
    if (!isSortIndicatorShown() || sortIndicatorSection() != m_current)
        return QString();
    return sortIndicatorOrder() == Qt::AscendingOrder ? u"sorted ascending"_s
                                                      : u"sorted descending"_s;
}

void SortingHeadings::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int at = visualIndex(m_current);
    switch (event->key()) {
    case Qt::Key_Left:
        moveTo(at - 1, -1);
        break;
    case Qt::Key_Right:
        moveTo(at + 1, 1);
        break;
    case Qt::Key_Home:
        moveTo(0, 1);
        break;
    case Qt::Key_End:
        moveTo(count() - 1, -1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        press();
        break;
    // The list's own keys do nothing here, where they would move the list unseen.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SortingHeadings::moveTo(int visual, int step)
{
    for (; visual >= 0 && visual < count(); visual += step) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical))
            continue;
        if (logical != m_current) {
            const QString order = spokenOrder();
            m_current = logical;
            viewport()->update();
            // A reader keeps what it was told of the heading: moving onto or off the one the
            // list is sorted by tells the order first, so that the move is read with it.
            if (spokenOrder() != order)
                tell(this, QAccessible::DescriptionChanged);
            tell(this, QAccessible::NameChanged);
        }
        return;
    }
}

void SortingHeadings::focusInEvent(QFocusEvent* event)
{
    QHeaderView::focusInEvent(event);
    viewport()->update();
}

void SortingHeadings::focusOutEvent(QFocusEvent* event)
{
    QHeaderView::focusOutEvent(event);
    viewport()->update();
}

void SortingHeadings::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (!hasFocus() || logicalIndex != m_current)
        return;
    QStyleOptionFocusRect mark;
    mark.initFrom(this);
    mark.rect = rect.adjusted(2, 2, -2, -2);
    mark.backgroundColor = palette().color(QPalette::Button);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &mark, painter, this);
}
