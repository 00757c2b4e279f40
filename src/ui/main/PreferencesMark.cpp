/*
 * Runs the required-settings check once and writes the resulting mark and caption to the menu
 * item, if the admin menu exists and is enabled, and to the button of an existing main window.
 */
#include "ui/main/PreferencesMark.h"

#include "rules/PreferenceRules.h"
#include "texts/Texts.h"
#include "ui/main/WMain.h"
#include "ui/menu/MenuBarMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace SayMe {

bool SetPreferencesStatusMark()
{
    const QString text = (PreferenceRules::emptyRequiredSettings().isEmpty() ? u"✔ "_s : u"✘ "_s) +
                         Say1::MenuAdminMyPreferences();
    MenuBarMain* bar = MenuBarMain::instance();
    if (QMenu* admin = bar->menu(u"AdminMenu"_s); admin && admin->isEnabled())
        bar->item(u"MIMyPreferences"_s)->setText(text);
    // Only windows that already exist are searched, so without a main window this step does
    // nothing.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<WMain*>(window)) {
            if (auto* button = window->findChild<QAbstractButton*>(u"BBPreferences"_s))
                button->setText(text);
            break;
        }
    }
    return true;
}

} // namespace SayMe
