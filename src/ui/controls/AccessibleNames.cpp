#include "ui/controls/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

// Qt reads a menu on Linux by the row it shows and leaves its label to a relation the program's
// controls do not have: a menu named after its caption is read by that name here, with the
// shown row as its value. Its one child is the list of rows, which Space or a press opens.
class NamedMenu : public QAccessibleWidget
{
public:
    explicit NamedMenu(QComboBox* menu) : QAccessibleWidget(menu, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value ||
            (t == QAccessible::Name && menu()->accessibleName().isEmpty()))
            return menu()->currentText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(menu()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == menu()->view() ? 0 : -1;
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action != showMenuAction() && action != pressAction())
            QAccessibleWidget::doAction(action);
        else if (menu()->view()->isVisible())
            menu()->hidePopup();
        else
            menu()->showPopup();
    }

private:
    QComboBox* menu() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* namedMenus(const QString&, QObject* object)
{
    auto* menu = qobject_cast<QComboBox*>(object);
    return menu && !menu->isEditable() ? new NamedMenu(menu) : nullptr;
}

// The caption a sighted user reads on the control itself; empty when it shows none.
QString ownCaption(const QWidget* control)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return AccessibleNames::shown(button->text());
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(control))
        return AccessibleNames::shown(group->title());
    return {};
}

bool isField(const QWidget* control)
{
    return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QTextEdit*>(control) ||
           qobject_cast<const QPlainTextEdit*>(control) ||
           qobject_cast<const QComboBox*>(control) ||
           qobject_cast<const QAbstractSpinBox*>(control) ||
           qobject_cast<const QAbstractItemView*>(control);
}

bool unnamed(const QWidget* control)
{
    const QString name = control->accessibleName();
    return name.isEmpty() || name == control->objectName();
}

// The caption beside the field among its siblings: on its left in the same row (the nearest),
// else above it where it overlaps the field's columns (the nearest).
QString captionBeside(const QWidget* field)
{
    const QWidget* parent = field->parentWidget();
    if (!parent)
        return {};
    const QRect place = field->geometry();
    const QWidget* left = nullptr;
    const QWidget* above = nullptr;
    for (const QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (sibling == field || isField(sibling) || ownCaption(sibling).isEmpty() ||
            qobject_cast<const QGroupBox*>(sibling))
            continue;
        const QRect other = sibling->geometry();
        const int middle = other.center().y();
        if (middle >= place.top() && middle <= place.bottom() && other.right() <= place.left()) {
            if (!left || other.right() > left->geometry().right())
                left = sibling;
        } else if (other.bottom() <= place.top() + 2 && other.left() < place.right() &&
                   other.right() > place.left()) {
            if (!above || other.bottom() > above->geometry().bottom() ||
                (other.bottom() == above->geometry().bottom() &&
                 qAbs(other.left() - place.left()) < qAbs(above->geometry().left() - place.left())))
                above = sibling;
        }
    }
    if (left)
        return ownCaption(left);
    return above ? ownCaption(above) : QString();
}

} // namespace

namespace AccessibleNames {

QString shown(const QString& caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            if (i + 1 < caption.size() && caption.at(i + 1) == u'&')
                text.append(caption.at(++i));
            continue;
        }
        text.append(caption.at(i));
    }
    return text;
}

void apply(QWidget* container)
{
    // After the application's own reading of widgets, so that this one is asked first.
    static const bool menusNamed = [] {
        QAccessible::installFactory(namedMenus);
        return true;
    }();
    Q_UNUSED(menusNamed);
    for (QComboBox* menu : container->findChildren<QComboBox*>()) {
        // A reading Qt made while the window was built is made again, by name.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        if (face && !dynamic_cast<NamedMenu*>(face) && !menu->isEditable())
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
    }
    const QList<QWidget*> controls = container->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        if (control->isWindow() || control->objectName().startsWith(u"qt_"_s))
            continue;
        const bool captioned = qobject_cast<QAbstractButton*>(control) ||
                               qobject_cast<QLabel*>(control) || qobject_cast<QGroupBox*>(control);
        if (captioned &&
            (!ownCaption(control).isEmpty() || control->accessibleName() == control->objectName()))
            control->setAccessibleName(QString());
    }
    for (QWidget* control : controls) {
        if (control->isWindow() || !isField(control) || !unnamed(control))
            continue;
        if (const QString caption = captionBeside(control); !caption.isEmpty())
            control->setAccessibleName(caption);
    }
}

} // namespace AccessibleNames
