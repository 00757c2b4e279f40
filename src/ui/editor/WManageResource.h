#pragma once

#include "store/ResourceForm.h"
#include "texts/Texts.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/CancelClose.h"
#include "ui/controls/MyLine.h"
#include "ui/controls/MyTextArea.h"
#include "ui/controls/PictureCanvas.h"
#include "ui/editor/EditorSign.h"
#include "ui/editor/PagePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QWidget>

#include <optional>
#include <vector>

// The resource editor: the window in which one resource is added, edited or cloned. Its 185
// controls come from one table (EditorControls.def) and are reached through the accessors of the
// same names. Every value control marks the form modified and refreshes its validity sign when
// its value changes; the signs decide, while they are visible, which required values are missing
// and so whether the form can be saved.
class WManageResource : public QWidget, public WManageResourceTexts, public CancelClose
{
    Q_OBJECT

public:
    WManageResource();
    ~WManageResource() override;

    // An open editor, or a new one that is not shown yet.
    static WManageResource* Instance();

    // Keys of the required values that are missing or invalid, or not yet tested, each with
    // true. None until a show method runs: until then no sign judges.
    std::optional<QMap<QString, bool>> MissingElements;
    bool FlagUnsavedModifications = false;
    int WindowType = 0; // 1 new, 2 edit, 3 clone
    QString RecordIDTag;
    bool FlagBeQuiet = false;
    bool FlagRecordSaved = false;
    bool FlagLoadingRecord = false;
    QString CurrentConnectionType;

    // The controls, typed as their classes.
#define VLM_CONTROL(cls, name, ...) cls* name() const;
#include "ui/editor/EditorControls.def"
#undef VLM_CONTROL

    // A freshly built window as the form of a new resource, shown.
    bool ShowAsNewResourceWindow();
    // The stored resource in the form, for editing or as a copy, shown. False, with a warning in
    // the log and the window untouched, when the resource no longer exists.
    bool ShowAsEditCloneResourceWindows(const QString& idTag, bool clone);

    void BBClose_Action();
    void BBSaveResource_Action();
    void BBGoBack_Action();
    void BBGoForward_Action();
    // Judges the signs of the current page again, as every activation does.
    void Event_Activate();
    // True keeps the window open: unsaved input that the user does not want to discard, also
    // when the application asks before a quit.
    bool Event_CancelClose(bool quitting) override;
    // The discard question over this window; true only for "Yes, close window".
    bool askDiscardInput();
    // True when nothing unsaved would be lost, or the user agrees to discard it.
    bool mayDiscardInput();

    // Judges one sign now, if it is visible.
    void refreshSign(const QString& signName);
    // The form's values as the store reads them, and filling the form from a stored row.
    ResourceForm form() const;
    void apply(const QList<FormAssignment>& steps);

    static QString RemoveMagicCharacters(const QString& text);
    static QString ToggleVisibleLineEndings(int mode, const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The fields whose text goes to a server or is searched for: they keep no typographic
    // quotes.
    static const QStringList& magicFreeFields();
    void createControls();
    QWidget* createControl(int index);
    void setTabOrders();
    // The focus goes to the first control of the focus order that can take it.
    void focusFirstControl();
    // The rules that change other controls than their own; connected before the plain change
    // rules below, so that a sign is judged on the values those rules leave.
    void installFieldRules();
    // Each value control marks the form modified and refreshes its sign.
    void connectChangeRules();
    void connectFrame();
    // The pop-ups filled when the window opens, and the state line of the monitoring switch.
    void runOpenRules();

    void markModified()
    {
        FlagUnsavedModifications = true;
    }
    void refreshVisibleSigns();
    // Judges a sign's rule and records its verdict; no test of visibility.
    bool judge(EditorSign* sign, const ResourceForm& values);
    void updateSaveButton();
    void goToPage(int value);
    // Describes the step buttons by the headline of the page shown.
    void describeSteps();
    // The page of the first sign whose rule fails, 0 when every rule holds.
    int firstFailingPage() const;
    void finishSave(const ResourceStore::SaveOutcome& outcome);
    void showResourceDates(const RecordSet& rows);

    QWidget* m_body = nullptr;
    std::vector<QWidget*> m_controls;
    std::vector<QWidget*> m_focusOrder;
    bool m_closed = false;
};
