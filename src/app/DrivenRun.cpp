#include "app/DrivenRun.h"

#include "ui/WindowAccess.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/security/WGetPassword.h"
#include "ui/security/WSetPassword.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The value of the word "<name>:<value>", or nothing when the variable holds no such word.
std::optional<QString> word(const QString& name)
{
    const QString prefix = name + u":"_s;
    for (const QString& one :
         qEnvironmentVariable("VELMORAN_DRIVE").split(u' ', Qt::SkipEmptyParts)) {
        if (one.startsWith(prefix))
            return one.mid(prefix.size());
    }
    return std::nullopt;
}

void click(QWidget* window, const QString& button)
{
    if (auto* found = window->findChild<QPushButton*>(button))
        found->click();
}

void type(QWidget* window, const QString& field, const QString& text)
{
    if (auto* found = window->findChild<QLineEdit*>(field))
        found->setText(text);
}

void tell(const char* operation, const char* state)
{
    std::fprintf(stderr, "Driven %s %s\n", operation, state);
    std::fflush(stderr);
}

// The note that closes an operation: it is told, and the note answered.
void whenNoteShown(const char* operation)
{
    ModalSeam::queue<WGenericOneButtonDialogue>([operation](QWidget* note) {
        tell(operation, "done");
        click(note, u"BBAction"_s);
    });
}

void changeKey(const QString& password)
{
    WindowAccess::showPreferences();
    ModalSeam::queue<WSetPassword>([password](QWidget* window) {
        if (password.isEmpty()) {
            click(window, u"BBAction2"_s);
            return;
        }
        type(window, u"TFPassword"_s, password);
        click(window, u"BBAction1"_s);
    });
    whenNoteShown("keychange");
    tell("keychange", "begun");
    click(WManageConfiguration::Instance(), u"BBPasswordProtection"_s);
}

void restore(const QString& generation)
{
    WindowAccess::showPreferences();
    ModalSeam::queue<WGenericTwoButtonDialogue>(
        [](QWidget* question) { click(question, u"BBAction1"_s); });
    whenNoteShown("restore");
    tell("restore", "begun");
    click(WManageConfiguration::Instance(), u"BBRestoreBackup"_s + generation);
}

} // namespace

namespace DrivenRun {

void prepare()
{
    const auto password = word(u"password"_s);
    if (!password)
        return;
    ModalSeam::queue<WGetPassword>([password = *password](QWidget* prompt) {
        type(prompt, u"TFPassword"_s, password);
        click(prompt, u"BBAction1"_s);
    });
}

void begin()
{
    if (const auto password = word(u"keychange"_s))
        changeKey(*password);
    else if (const auto generation = word(u"restore"_s))
        restore(*generation);
}

} // namespace DrivenRun
