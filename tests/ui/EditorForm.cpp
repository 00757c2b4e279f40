/*
 * Opens an editor window and lets a test work its controls by object name, reading and setting
 * them as short texts whatever their class. A wrong control or sign name ends the test program
 * through qFatal, so callers needn't check for null.
 */
#include "EditorForm.h"

#include "ui/editor/EditorControls.h"
#include "ui/editor/EditorSign.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>

using namespace Qt::StringLiterals;

EditorForm::EditorForm() : m_window(new WManageResource())
{
    m_window->ShowAsNewResourceWindow();
}

EditorForm::EditorForm(const QString& idTag, bool clone) : m_window(new WManageResource())
{
    m_window->ShowAsEditCloneResourceWindows(idTag, clone);
}

EditorForm::~EditorForm()
{
    // The QPointer is null if the window was already deleted during the test.
    if (m_window) {
        // Cleared before close(), which would otherwise meet unsaved modifications.
        m_window->FlagUnsavedModifications = false;
        m_window->close();
        delete m_window;
    }
}

QWidget* EditorForm::control(const QString& name) const
{
    auto* found = m_window->findChild<QWidget*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

void EditorForm::select(const QString& type)
{
    auto* menu = m_window->PMConnectionType();
    // An unknown type gives index -1, which leaves the menu with no selection.
    menu->setCurrentIndex(menu->findText(type));
}

bool EditorForm::signGreen(const QString& sign)
{
    const int index = EditorControls::indexOf(sign);
    if (index < 0)
        qFatal("no sign %s", qPrintable(sign));
    // Pages count from 1 in the table and from 0 in the window: page 3 becomes value 2.
    m_window->PPResources()->setValue(EditorControls::all()[std::size_t(index)].page - 1);
    m_window->refreshSign(sign);
    return static_cast<EditorSign*>(control(sign))->isGreen();
}

QString EditorForm::valueOf(QWidget* control)
{
    if (auto* field = qobject_cast<QLineEdit*>(control))
        return field->text();
    if (auto* area = qobject_cast<QTextEdit*>(control))
        return area->toPlainText();
    if (auto* menu = qobject_cast<QComboBox*>(control))
        return u"row "_s + QString::number(menu->currentIndex());
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->isChecked() ? u"on"_s : u"off"_s;
    return {};
}

// Takes the forms valueOf() returns: for "row 3", mid(4) drops "row " and leaves index 3. A button
// is switched off by anything but "on".
void EditorForm::setValue(QWidget* control, const QString& value)
{
    if (auto* field = qobject_cast<QLineEdit*>(control))
        field->setText(value);
    else if (auto* area = qobject_cast<QTextEdit*>(control))
        area->setPlainText(value);
    else if (auto* menu = qobject_cast<QComboBox*>(control))
        menu->setCurrentIndex(value.mid(4).toInt());
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setChecked(value == u"on");
}

QString EditorForm::colourOf(QWidget* control)
{
    const QColor colour = control->palette().color(QPalette::WindowText);
    if (colour == QColor(0, 0, 0))
        return u"black"_s;
    if (colour == QColor(160, 160, 160))
        return u"grey"_s;
    // Other colours come as hex text, pure red as "#ff0000".
    return colour.name();
}
