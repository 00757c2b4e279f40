/*
 * Tells the user that a feature needs configuration and leads to the preferences. Instance picks
 * or creates the window, ShowMe blocks in showModal, and a button or Return sets the answer it
 * returns. The answers are the integers 1 and 2, not strings as in the generic dialogues.
 */
#include "ui/dialogs/WFeatureRequiresConfiguration.h"

#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/controls/BevelButton.h"
#include "ui/resources/ProjectResources.h"

#include <QLabel>

using namespace Qt::StringLiterals;

WFeatureRequiresConfiguration::WFeatureRequiresConfiguration()
    : DialogFrame(QSize(450, 160), Say1::Notification())
{
    addBackground(QRect(386, 8, 54, 100), ProjectResources::ExclamationMark_PalvineMedium_96x174);
    addLabel(u"LHeadline"_s, QRect(20, 14, 410, 20), true)->setText(SayHeadline());
    addLabel(u"LMessage"_s, QRect(20, 47, 410, 67), false, true)->setText(SayMessage());
    BevelButton* preferences =
        addButton(u"BBMyPreferences"_s, QRect(20, 120, 267, 22), SayMyPreferences(), true,
                  ProjectResources::Button_Choice_265x20, 30);
    BevelButton* cancel = addButton(u"BBCancel"_s, QRect(299, 120, 133, 22), Say1::Cancel(), false,
                                    ProjectResources::Button_Cancel_131x20, 35);
    addSeparator(QRect(20, 34, 410, 1));
    connect(preferences, &QPushButton::clicked, this,
            &WFeatureRequiresConfiguration::BBMyPreferences_Action);
    connect(cancel, &QPushButton::clicked, this, &WFeatureRequiresConfiguration::BBCancel_Action);
    // With 0.7 the top edge lies at 15 percent of the screen's height: 500 - 350 = 150 on a screen
    // 1000 high.
    openCentred(0.7);
}

WFeatureRequiresConfiguration* WFeatureRequiresConfiguration::Instance()
{
    return openOrNew<WFeatureRequiresConfiguration>();
}

QVariant WFeatureRequiresConfiguration::ShowMe(QWidget* parent)
{
    return showModal(parent);
}

void WFeatureRequiresConfiguration::BBMyPreferences_Action()
{
    // The preferences are asked for first; answer then closes this window and lets the waiting
    // ShowMe return, so the request precedes anything the caller does on 1.
    WindowAccess::showPreferences();
    answer(1);
}

void WFeatureRequiresConfiguration::BBCancel_Action()
{
    answer(2);
}

void WFeatureRequiresConfiguration::Event_KeyDown_Return()
{
    BBMyPreferences_Action();
}
