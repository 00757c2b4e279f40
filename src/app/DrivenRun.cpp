/*
 * Plays a person's part in the program's windows, as the words in an environment variable ask.
 * prepare() queues the reactions to windows that show during the start, and begin() carries out
 * one operation in the open program. Reactions to modal windows are handed to ModalSeam before the
 * click, key or menu command that brings the window up, so that order has to be kept in each
 * function. Progress goes to the error output through tell(), where the process driving the
 * program can follow it.
 */
#include "app/DrivenRun.h"

#include "ui/WindowAccess.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/WAppQuitConfirmation.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericOneButtonNote.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/editor/WManageResource.h"
#include "ui/main/WMain.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/security/WGetPassword.h"
#include "ui/security/WSetPassword.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The value of the word "<name>:<value>", or nothing when the variable holds no such word.
std::optional<QString> word(const QString& name)
{
    // With "keychange:abc" the name "keychange" yields "abc"; with "keychange:" it yields an empty
    // text, which callers must tell apart from nothing. The first matching word wins, and since
    // blanks separate the words, a value cannot contain one.
    const QString prefix = name + u":"_s;
    for (const QString& one :
         qEnvironmentVariable("VELMORAN_DRIVE").split(u' ', Qt::SkipEmptyParts)) {
        if (one.startsWith(prefix))
            return one.mid(prefix.size());
    }
    return std::nullopt;
}

// Finds the button by its object name; where the window has none of that name, nothing happens.
void click(QWidget* window, const QString& button)
{
    if (auto* found = window->findChild<QPushButton*>(button))
        found->click();
}

// Replaces the field's whole text, unlike the insert() calls further down, which add at the cursor
// as typing does.
void type(QWidget* window, const QString& field, const QString& text)
{
    if (auto* found = window->findChild<QLineEdit*>(field))
        found->setText(text);
}

void tell(const char* operation, const char* state)
{
    std::fprintf(stderr, "Driven %s %s\n", operation, state);
    // Flushed at once, because a process killed in the middle of an operation would lose whatever
    // was still buffered.
    std::fflush(stderr);
}

// "Driven question <name> open", once the question is on the screen.
void tellOpen(const QString& question)
{
    tell("question", qPrintable(question + u" open"_s));
}

void whenShownTellOpen(const QMetaObject& window, const QString& question)
{
    // The window itself is ignored: nothing answers it, so it stays open. The name is captured by
    // value because the reaction runs after this function has returned.
    ModalSeam::queue(window, [question](QWidget*) { tellOpen(question); });
}

void pressReturn(QWidget* window)
{
    // sendEvent() delivers at once and does not take ownership, so the event can live on the
    // stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
    QCoreApplication::sendEvent(window, &press);
}

// The quit item of the menu, as Ctrl+Q chooses it, confirmed with Return.
void quitConfirmed()
{
    ModalSeam::queue<WAppQuitConfirmation>(pressReturn);
    MenuBarMain::instance()->item(MenuBarMain::Item::MIAppQuit)->trigger();
}

// Once the preferences window is active: its first activation disables its save button.
void whenPreferencesActive(const std::function<void(WManageConfiguration*)>& action)
{
    WManageConfiguration* preferences = WManageConfiguration::Instance();
    if (!preferences->isActiveWindow()) {
        // Tries again every 50 ms, without a limit, until the window is active. The timer holds
        // its own copy of the action, as the caller's may be gone by then.
        QTimer::singleShot(50, [action] { whenPreferencesActive(action); });
        return;
    }
    action(preferences);
}

void editPreferencesAndQuit(const QString& question, bool incomplete)
{
    WindowAccess::showPreferences();
    // Captures by value, since the action may run from a timer long after this function has
    // returned.
    whenPreferencesActive([=](WManageConfiguration* preferences) {
        if (incomplete) {
            // The mail gateway on without a server: required elements are missing.
            preferences->findChild<QCheckBox*>(u"CBMailGateway"_s)->click();
        } else {
            preferences->findChild<QLineEdit*>(u"TFSMTPSender"_s)->insert(u"x"_s);
        }
        // Queued before the quit although it shows second: the quit confirmation comes first, and
        // Return on it leads to the closing question that is left open here.
        whenShownTellOpen(WGenericTwoButtonDialogue::staticMetaObject, question);
        quitConfirmed();
    });
}

// The note that closes an operation: it is told, and the note answered.
void whenNoteShown(const char* operation)
{
    // "done" is told when the note appears, before it is answered. The operation's name is kept as
    // a bare pointer, so callers must pass a literal or something else that outlives the wait.
    ModalSeam::queue<WGenericOneButtonDialogue>([operation](QWidget* note) {
        tell(operation, "done");
        click(note, u"BBAction"_s);
    });
}

void changeKey(const QString& password)
{
    WindowAccess::showPreferences();
    ModalSeam::queue<WSetPassword>([password](QWidget* window) {
        // An empty text presses the other button and leaves the field alone.
        if (password.isEmpty()) {
            click(window, u"BBAction2"_s);
            return;
        }
        type(window, u"TFPassword"_s, password);
        click(window, u"BBAction1"_s);
    });
    whenNoteShown("keychange");
    // Told before the click, because click() runs the button's handler directly and "done" could
    // otherwise come first.
    tell("keychange", "begun");
    click(WManageConfiguration::Instance(), u"BBPasswordProtection"_s);
}

void editResourceAndQuit(const QString& question)
{
    WindowAccess::newResourceEditor();
    // The new editor is found among the top-level windows, so each editor open at that moment gets
    // the "x" in its label. The unsaved change is what makes the quit ask.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* editor = qobject_cast<WManageResource*>(window))
            editor->findChild<QLineEdit*>(u"TFLabel"_s)->insert(u"x"_s);
    }
    whenShownTellOpen(WGenericTwoButtonDialogue::staticMetaObject, question);
    quitConfirmed();
}

// Opens the named question as a person would and leaves it open.
void openQuestion(const QString& question)
{
    // A name not listed here does nothing. That includes the two questions of the start,
    // "password-prompt" and "already-running", which prepare() handles although begin() passes
    // their word on to this function too.
    if (question == u"quit") {
        whenShownTellOpen(WAppQuitConfirmation::staticMetaObject, question);
        MenuBarMain::instance()->item(MenuBarMain::Item::MIAppQuit)->trigger();
    } else if (question == u"preferences-save")
        editPreferencesAndQuit(question, false);
    else if (question == u"preferences-incomplete")
        editPreferencesAndQuit(question, true);
    else if (question == u"editor-discard")
        editResourceAndQuit(question);
    else if (question == u"restore" || question == u"password-window") {
        WindowAccess::showPreferences();
        if (question == u"restore") {
            // The confirmation, or the note on incomplete backups.
            whenShownTellOpen(WGenericTwoButtonDialogue::staticMetaObject, question);
            whenShownTellOpen(WGenericOneButtonDialogue::staticMetaObject, question);
        } else {
            whenShownTellOpen(WSetPassword::staticMetaObject, question);
        }
        click(WManageConfiguration::Instance(),
              question == u"restore" ? u"BBRestoreBackup1"_s : u"BBPasswordProtection"_s);
    }
}

void restore(const QString& generation)
{
    WindowAccess::showPreferences();
    // Answers the confirmation, after which the closing note is awaited by the reaction queued
    // next.
    ModalSeam::queue<WGenericTwoButtonDialogue>(
        [](QWidget* question) { click(question, u"BBAction1"_s); });
    whenNoteShown("restore");
    tell("restore", "begun");
    // The generation becomes part of the button's name: "restore:2" presses "BBRestoreBackup2".
    click(WManageConfiguration::Instance(), u"BBRestoreBackup"_s + generation);
}

// Every resource of the main window's list selected and deleted with the Delete key, the
// question answered with Return.
void deleteAll()
{
    WMain* main = WMain::Instance();
    auto* list = main ? main->findChild<QAbstractItemView*>(u"LBRecords"_s) : nullptr;
    // Without the main window or its list, the function ends before "begun" is told.
    if (!list)
        return;
    list->setFocus();
    list->selectAll();
    ModalSeam::queue<WGenericTwoButtonDialogue>(pressReturn);
    tell("delete", "begun");
    // Press and release are both sent, as a real keystroke would. The release is delivered only
    // after the handling of the press has returned.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &release);
}

} // namespace

namespace DrivenRun {

// Has to run before the start-up, since the windows it reacts to show during it.
void prepare()
{
    // The questions of the start.
    if (const auto question = word(u"question"_s)) {
        if (*question == u"password-prompt")
            whenShownTellOpen(WGetPassword::staticMetaObject, *question);
        else if (*question == u"already-running")
            whenShownTellOpen(WGenericOneButtonNote::staticMetaObject, *question);
    }
    const auto password = word(u"password"_s);
    if (!password)
        return;
    // Copies the text out of the optional, which is gone by the time the prompt shows. An empty
    // password is entered as well; only a missing word leaves the prompt to the user.
    ModalSeam::queue<WGetPassword>([password = *password](QWidget* prompt) {
        type(prompt, u"TFPassword"_s, password);
        click(prompt, u"BBAction1"_s);
    });
}

void begin()
{
    // One operation per run: with several words set, the order of these branches decides, not
    // their order in the variable. For "delete" only the word's presence counts, its value is not
    // looked at.
    if (const auto password = word(u"keychange"_s))
        changeKey(*password);
    else if (const auto generation = word(u"restore"_s))
        restore(*generation);
    else if (const auto question = word(u"question"_s))
        openQuestion(*question);
    else if (word(u"delete"_s))
        deleteAll();
}

} // namespace DrivenRun
