#pragma once

#include <QByteArray>
#include <QString>

class QPixmap;
class Sound;

// Pictures: accessor name, file name, and whether white is drawn transparent (only the logo).
// Every file is named after its accessor, except the logo.
#define VLM_PROJECT_PICTURES(X)                                                                    \
    X(ResourceAdd, "ResourceAdd.png", false)                                                       \
    X(ResourceClone, "ResourceClone.png", false)                                                   \
    X(ResourceDelete, "ResourceDelete.png", false)                                                 \
    X(ResourceEdit, "ResourceEdit.png", false)                                                     \
    X(ResourceCheckNow, "ResourceCheckNow.png", false)                                             \
    X(ResourceResume, "ResourceResume.png", false)                                                 \
    X(ResourceReset, "ResourceReset.png", false)                                                   \
    X(ResourceStats, "ResourceStats.png", false)                                                   \
    X(VLMLogo1, "VLM Logo 1.png", true)                                                            \
    X(ServerCloud, "ServerCloud.png", false)                                                       \
    X(HappyFace, "HappyFace.png", false)                                                           \
    X(SadFace, "SadFace.png", false)                                                               \
    X(SemiTransparentBackground400x34, "SemiTransparentBackground400x34.png", false)               \
    X(SingleBolwen_PalvineMedium_151x152, "SingleBolwen_PalvineMedium_151x152.png", false)         \
    X(BolwenGlobe_PalvineMedium_339x252, "BolwenGlobe_PalvineMedium_339x252.png", false)           \
    X(ExclamationMark_PalvineMedium_96x174, "ExclamationMark_PalvineMedium_96x174.png", false)     \
    X(XFrame_PalvineMedium_208x183, "XFrame_PalvineMedium_208x183.png", false)                     \
    X(ButtonMinus, "ButtonMinus.png", false)                                                       \
    X(ButtonPlus, "ButtonPlus.png", false)                                                         \
    X(ButtonGatewayCheck, "ButtonGatewayCheck.png", false)                                         \
    X(ButtonNextStep, "ButtonNextStep.png", false)                                                 \
    X(ButtonPreviousStep, "ButtonPreviousStep.png", false)                                         \
    X(Button_Action_198x20, "Button_Action_198x20.png", false)                                     \
    X(Button_Action_138x20, "Button_Action_138x20.png", false)                                     \
    X(Button_Cancel_138x20, "Button_Cancel_138x20.png", false)                                     \
    X(Button_Cancel_131x20, "Button_Cancel_131x20.png", false)                                     \
    X(Button_Cancel_118x20, "Button_Cancel_118x20.png", false)                                     \
    X(Button_Cancel_98x18, "Button_Cancel_98x18.png", false)                                       \
    X(Button_Bolwen_238x20, "Button_Bolwen_238x20.png", false)                                     \
    X(Button_Bolwen_288x20, "Button_Bolwen_288x20.png", false)                                     \
    X(Button_QuestionExclamationMark_238x20, "Button_QuestionExclamationMark_238x20.png", false)   \
    X(Button_Globe_238x20, "Button_Globe_238x20.png", false)                                       \
    X(Button_Globe_288x20, "Button_Globe_288x20.png", false)                                       \
    X(Button_Choice_410x20, "Button_Choice_410x20.png", false)                                     \
    X(Button_Choice1_265x20, "Button_Choice1_265x20.png", false)                                   \
    X(Button_Choice2_131x20, "Button_Choice2_131x20.png", false)                                   \
    X(Button_Choice_265x20, "Button_Choice_265x20.png", false)                                     \
    X(Button_Choice_258x20, "Button_Choice_258x20.png", false)                                     \
    X(Button_Choice_98x18, "Button_Choice_98x18.png", false)                                       \
    X(Button_QuitApp_138x20, "Button_QuitApp_138x20.png", false)                                   \
    X(Button_QuitApp_258x20, "Button_QuitApp_258x20.png", false)                                   \
    X(Button_QuitApp_348x20, "Button_QuitApp_348x20.png", false)                                   \
    X(Button_Print_138x20, "Button_Print_138x20.png", false)                                       \
    X(Button_ThreeDots_28x20, "Button_ThreeDots_28x20.png", false)                                 \
    X(Button_XWithinFrame_28x20, "Button_XWithinFrame_28x20.png", false)                           \
    X(Button_General_138x20, "Button_General_138x20.png", false)                                   \
    X(Button_General_103x20, "Button_General_103x20.png", false)                                   \
    X(Button_TasksMenu_138x20, "Button_TasksMenu_138x20.png", false)                               \
    X(Button_Login_258x20, "Button_Login_258x20.png", false)

// The pictures, sounds and user guides in the application's resources folder. Each accessor
// loads its file on first use and keeps it for the rest of the run; every caller gets the same
// object. A missing or unreadable file is not reported: a picture or sound reads as nothing, a
// document as empty. A picture that failed is looked for again at the next call; a sound or
// document is tried once only. Sounds are let go when the application object ends.
namespace ProjectResources {

// "Resources" inside the folder that holds the executable.
QString folder();
// Points the accessors at another folder and forgets everything loaded (tests).
void setFolder(const QString& dir);

#define VLM_DECLARE_PICTURE(name, file, whiteTransparent) const QPixmap* name();
VLM_PROJECT_PICTURES(VLM_DECLARE_PICTURE)
#undef VLM_DECLARE_PICTURE

Sound* LocalNotificationSound();
Sound* WelcomeSound();

// The whole document, byte for byte.
QByteArray UserGuide_deutsch();
QByteArray UserGuide_english();

} // namespace ProjectResources
