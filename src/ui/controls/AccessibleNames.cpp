#include "ui/controls/AccessibleNames.h"

#include "ui/controls/MyLine.h"
#include "ui/controls/MyProgressBar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using MyStaticBasisTools::MyLine;
using MyStaticBasisTools::MyProgressBar;

// Marks a window of the program built right on a plain widget, which Qt reads as a mere area
// of something else.
constexpr char kPlainWindow[] = "readAsWindow";
// Marks a window read as a notification.
constexpr char kNotification[] = "readAsNotification";

// A label whose bottom lies at most this far above a field is the field's caption.
constexpr int kCaptionAbove = 8;

// The base of the program's own readings, so that a reading the toolkit made before they were
// installed is told apart and made again.
class OwnReading : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;
};

const auto kShownRowMark = u"ShownRowMark"_s;

// Selects the row the menu shows in its list, and no other: a screen reader reads the selected
// row of the list as the menu's value. The toolkit selects a row only as the list opens, and
// leaves the row last pointed at when it closes.
void selectShownRow(QComboBox* menu)
{
    // An open list highlights the row the keys are on by this same selection; it is left alone
    // until the list closes.
    QItemSelectionModel* rows = menu->view()->selectionModel();
    if (!rows || menu->view()->window()->isVisible())
        return;
    const QModelIndex shown =
        menu->model()->index(menu->currentIndex(), menu->modelColumn(), menu->rootModelIndex());
    if (!shown.isValid())
        rows->clearSelection();
    else if (rows->selectedIndexes() != QModelIndexList{shown})
        rows->select(shown, QItemSelectionModel::ClearAndSelect);
}

// Selects the shown row at once whenever the user chooses another one or the list closes, so
// that a screen reader tells the new value. A row set with the menu's signals blocked (a window
// loading its values) is selected when the menu is read next.
class ShownRowMark : public QObject
{
public:
    explicit ShownRowMark(QComboBox* menu) : QObject(menu)
    {
        setObjectName(kShownRowMark);
        connect(menu, &QComboBox::currentIndexChanged, this, &ShownRowMark::mark);
        menu->view()->window()->installEventFilter(this);
        mark();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            mark();
        return QObject::eventFilter(watched, event);
    }

private:
    void mark()
    {
        // No menu any more while the widget that was one is being destroyed.
        if (auto* menu = qobject_cast<QComboBox*>(parent()))
            selectShownRow(menu);
    }
};

const auto kShownTabName = u"ShownTabName"_s;

// Tells a screen reader that the object, or its child, has a new name.
void tellName(QObject* object, int child = -1)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(object, QAccessible::NameChanged);
    if (child >= 0)
        event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

// Tells the new name of a tab list whose shown tab changed, and of the panel it belongs to.
void tellShownTab(QTabBar* tabs)
{
    tellName(tabs);
    if (auto* panel = qobject_cast<QTabWidget*>(tabs->parentWidget()))
        tellName(panel);
}

// The toolkit reads a tab list by the tab shown, but tells nobody when another tab is shown:
// a screen reader, which keeps the names it has read, would read the list by the tab first
// shown on every tab.
class ShownTabName : public QObject
{
public:
    explicit ShownTabName(QTabBar* tabs) : QObject(tabs)
    {
        setObjectName(kShownTabName);
        connect(tabs, &QTabBar::currentChanged, this, [tabs] { tellShownTab(tabs); });
    }
};

// A tab panel hands the keyboard to its tab list, yet a screen reader finds it as a part of the
// window that takes the keyboard, unnamed: it is read as the tab it shows, as its list is.
class TabPanelReading : public OwnReading
{
public:
    explicit TabPanelReading(QTabWidget* panel) : OwnReading(panel, QAccessible::Client) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && panel()->accessibleName().isEmpty())
            return AccessibleNames::shown(panel()->tabText(panel()->currentIndex()));
        return OwnReading::text(t);
    }

private:
    QTabWidget* panel() const { return static_cast<QTabWidget*>(widget()); }
};

// Qt reads a menu on Linux by the row it shows and leaves its label to a relation the program's
// controls do not have: a menu named after its caption is read by that name here, with the
// shown row as its value and as a text that cannot be edited. Its one child is the list of
// rows, which Space or a press opens, and where the shown row is the selected one.
class NamedMenu : public OwnReading, public QAccessibleTextInterface
{
public:
    explicit NamedMenu(QComboBox* menu) : OwnReading(menu, QAccessible::ComboBox)
    {
        if (!menu->findChild<QObject*>(kShownRowMark, Qt::FindDirectChildrenOnly))
            new ShownRowMark(menu);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return OwnReading::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value ||
            (t == QAccessible::Name && menu()->accessibleName().isEmpty())) {
            selectShownRow(menu());
            return menu()->currentText();
        }
        return OwnReading::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = OwnReading::state();
        state.expandable = true;
        state.expanded = menu()->view()->isVisible();
        return state;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index != 0)
            return nullptr;
        selectShownRow(menu());
        return QAccessible::queryAccessibleInterface(menu()->view());
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == menu()->view() ? 0 : -1;
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + OwnReading::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action != showMenuAction() && action != pressAction())
            OwnReading::doAction(action);
        else if (menu()->view()->isVisible())
            menu()->hidePopup();
        else
            menu()->showPopup();
    }

    // The text: the shown row, read whole or in parts, never edited or selected.
    QString text(int startOffset, int endOffset) const override
    {
        selectShownRow(menu());
        return menu()->currentText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(menu()->currentText().size()); }
    void selection(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = offset;
        *endOffset = offset;
        return {};
    }

private:
    QComboBox* menu() const { return static_cast<QComboBox*>(widget()); }
};

// Qt reads a radio button that is not exclusive by itself as a check box. The editor's GET and
// POST are such buttons (each a tab stop of its own, the window keeping one of them chosen):
// they are read as the radio buttons they are.
class RadioReading : public OwnReading
{
public:
    explicit RadioReading(QRadioButton* button) : OwnReading(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return AccessibleNames::shown(button()->text());
        return OwnReading::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = OwnReading::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }
    QStringList actionNames() const override
    {
        return (button()->isEnabled() ? QStringList{toggleAction()} : QStringList()) +
               OwnReading::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action != toggleAction() && action != pressAction())
            OwnReading::doAction(action);
        else if (button()->isEnabled())
            button()->click();
    }

private:
    QRadioButton* button() const { return static_cast<QRadioButton*>(widget()); }
};

// The progress bar with its value out of its maximum, and its share as text; without a maximum
// it runs and is busy, and tells no share.
class BarReading : public OwnReading, public QAccessibleValueInterface
{
public:
    explicit BarReading(MyProgressBar* bar) : OwnReading(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return OwnReading::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Value)
            return OwnReading::text(t);
        if (bar()->maximum() <= 0)
            return {};
        const qint64 share =
            std::clamp<qint64>(qint64(bar()->value()) * 100 / bar()->maximum(), 0, 100);
        return QString::number(share) + u'%';
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = OwnReading::state();
        state.busy = bar()->maximum() == 0;
        return state;
    }
    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }

private:
    MyProgressBar* bar() const { return static_cast<MyProgressBar*>(widget()); }
};

// The role of the program's own reading of the control, or none where the toolkit's serves.
std::optional<QAccessible::Role> ownRole(const QWidget* control)
{
    if (const auto* menu = qobject_cast<const QComboBox*>(control))
        return menu->isEditable() ? std::nullopt : std::optional(QAccessible::ComboBox);
    if (qobject_cast<const QRadioButton*>(control))
        return QAccessible::RadioButton;
    if (qobject_cast<const MyLine*>(control))
        return QAccessible::Separator;
    if (qobject_cast<const MyProgressBar*>(control))
        return QAccessible::ProgressBar;
    // A tab panel, read as the tab it shows.
    if (qobject_cast<const QTabWidget*>(control))
        return QAccessible::Client;
    if (control->isWindow() && control->property(kNotification).toBool())
        return QAccessible::Notification;
    if (control->isWindow() && control->property(kPlainWindow).toBool())
        return QAccessible::Window;
    // A box drawn around controls, which Qt reads as a border that screen readers take for the
    // frame of a window.
    if (!control->isWindow() && control->metaObject() == &QFrame::staticMetaObject)
        return QAccessible::Client;
    return std::nullopt;
}

QAccessibleInterface* ownReadings(const QString&, QObject* object)
{
    auto* control = qobject_cast<QWidget*>(object);
    const std::optional<QAccessible::Role> role = control ? ownRole(control) : std::nullopt;
    if (!role)
        return nullptr;
    if (auto* panel = qobject_cast<QTabWidget*>(control))
        return new TabPanelReading(panel);
    switch (*role) {
    case QAccessible::ComboBox:
        return new NamedMenu(static_cast<QComboBox*>(control));
    case QAccessible::RadioButton:
        return new RadioReading(static_cast<QRadioButton*>(control));
    case QAccessible::ProgressBar:
        return new BarReading(static_cast<MyProgressBar*>(control));
    default:
        return new OwnReading(control, *role);
    }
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

// A caption that may name a field beside it: a label's, a check box's or a titled group's; a
// push button's names what the button does.
bool namesFields(const QWidget* control)
{
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    return !(button && !button->isCheckable()) && !ownCaption(control).isEmpty();
}

bool unnamed(const QWidget* control)
{
    const QString name = control->accessibleName();
    return name.isEmpty() || name == control->objectName();
}

// The field's caption among its siblings, as the layout places it: a label on its left in the
// same row (the nearest), else a label right above it, else another caption on its left that
// the field completes (a check box "Show pop-up window for" before its menu), else the nearest
// caption above it that overlaps its columns. A control with a caption of its own beside a
// field is no caption of the field while the field has a label.
QString captionBeside(const QWidget* field)
{
    const QWidget* parent = field->parentWidget();
    if (!parent)
        return {};
    const QRect place = field->geometry();
    const QWidget* labelLeft = nullptr;
    const QWidget* otherLeft = nullptr;
    const QWidget* above = nullptr;
    const auto nearerLeft = [](const QWidget* candidate, const QWidget* best) {
        return !best || candidate->geometry().right() > best->geometry().right();
    };
    for (const QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (sibling == field || isField(sibling) || !namesFields(sibling) ||
            qobject_cast<const QGroupBox*>(sibling))
            continue;
        const QRect other = sibling->geometry();
        const int middle = other.center().y();
        if (middle >= place.top() && middle <= place.bottom() && other.right() <= place.left()) {
            const QWidget*& left = qobject_cast<const QLabel*>(sibling) ? labelLeft : otherLeft;
            if (nearerLeft(sibling, left))
                left = sibling;
        } else if (other.bottom() <= place.top() + 2 && other.left() < place.right() &&
                   other.right() > place.left()) {
            if (!above || other.bottom() > above->geometry().bottom() ||
                (other.bottom() == above->geometry().bottom() &&
                 qAbs(other.left() - place.left()) < qAbs(above->geometry().left() - place.left())))
                above = sibling;
        }
    }
    const bool labelRightAbove = above && qobject_cast<const QLabel*>(above) &&
                                 above->geometry().bottom() >= place.top() - kCaptionAbove;
    if (labelLeft)
        return ownCaption(labelLeft);
    if (labelRightAbove)
        return ownCaption(above);
    if (otherLeft)
        return ownCaption(otherLeft);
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

void install()
{
    // After the toolkit's own readings, so that these are asked first.
    static const bool installed = [] {
        QAccessible::installFactory(ownReadings);
        return true;
    }();
    Q_UNUSED(installed);
}

void apply(QWidget* container)
{
    install();
    if (QWidget* window = container->window();
        window->metaObject()->superClass() == &QWidget::staticMetaObject)
        window->setProperty(kPlainWindow, true);
    const QList<QWidget*> controls = container->findChildren<QWidget*>();
    QList<QWidget*> read = controls;
    read << container << container->window();
    for (QWidget* control : std::as_const(read)) {
        // A reading Qt made before the program's own were installed is made again.
        if (!ownRole(control))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        if (face && !dynamic_cast<OwnReading*>(face))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
    }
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
    for (QWidget* control : controls) {
        auto* tabs = qobject_cast<QTabBar*>(control);
        if (tabs && !tabs->findChild<QObject*>(kShownTabName, Qt::FindDirectChildrenOnly))
            new ShownTabName(tabs);
    }
}

void readAsNotification(QWidget* window)
{
    window->setProperty(kNotification, true);
}

void announce(QWidget* notification, const QString& text)
{
    // The description tells a reader that asks after the alert what it says.
    notification->setAccessibleDescription(text);
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent alert(notification, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void setTabText(QTabBar* tabs, int index, const QString& text)
{
    if (tabs->tabText(index) == text)
        return;
    tabs->setTabText(index, text);
    tellName(tabs, index);
    if (index == tabs->currentIndex())
        tellShownTab(tabs);
}

} // namespace AccessibleNames
