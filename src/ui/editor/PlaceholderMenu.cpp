/*
 * Builds the placeholder menu when a context menu is requested on a field and types the chosen
 * entry into that field. attach() connects the request, fill() makes the entries, and insert()
 * receives the text of the chosen action.
 */
#include "ui/editor/PlaceholderMenu.h"

#include "notify/Templates.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>

namespace PlaceholderMenu {

void fill(QMenu* menu)
{
    constexpr int kGroups = 8;
    for (int group = 1; group <= kGroups; ++group) {
        for (const QString& name : GlobalFunctions::PlaceholderGroup(group))
            menu->addAction(name);
        // No separator follows group 8, so the menu does not end in a line.
        if (group < kGroups)
            menu->addSeparator();
    }
}

bool insert(QWidget* field, const QString& placeholder)
{
    if (!field->isEnabled())
        return false;
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->insert(placeholder);
        return true;
    }
    if (auto* area = qobject_cast<QTextEdit*>(field)) {
        area->insertPlainText(placeholder);
        return true;
    }
    return false;
}

void attach(QWidget* field)
{
    // A text area reports the position in its viewport, where the clicks land.
    QWidget* target = field;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(field))
        target = area->viewport();
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(field, &QWidget::customContextMenuRequested, field,
                     [field, target](const QPoint& position) {
                         // exec() blocks until the menu closes and returns null when nothing was
                         // chosen. The text is read while the menu, which owns its actions, still
                         // exists.
                         QMenu menu(field);
                         fill(&menu);
                         if (const QAction* chosen = menu.exec(target->mapToGlobal(position)))
                             insert(field, chosen->text());
                     });
}

} // namespace PlaceholderMenu
