/*
 * Lets the user set a new password or go back to the built-in key, and drives the change of key
 * through to the closing notice. startTask puts the request into
 * ThreadChangePasswordCommunication; the steps ThreadChangePassword_Run, startChange and
 * finishChange then follow one another on the window's thread, with the slow copying between them
 * on a worker thread. The worker's result travels in m_prepared, where an empty text means
 * success. A step that fails goes back through runStep to an idle window, while success sets the
 * status that the timer waits for before it closes the window.
 */
#include "ui/security/WSetPassword.h"

#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/Guard.h"
#include "rules/Palette.h"
#include "settings/ConfigKeys.h"
#include "settings/MyLog.h"
#include "store/Backups.h"
#include "store/WorkspaceKey.h"
#include "texts/Texts.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MonitoringPause.h"
#include "ui/controls/MyLine.h"
#include "ui/controls/ProgressWheel.h"
#include "ui/controls/TextColour.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/resources/ProjectResources.h"
#include "ui/security/WPasswordTool.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// Keys of the communication map, followed by the two values "Task" can have. The task name later
// decides the recorded level and the wording of the notice, so it must stay in the map until the
// window has closed.
const QString kTask = u"Task"_s;
const QString kPassword = u"Password"_s;
const QString kStatus = u"Status"_s;
const QString kIndividualPassword = u"Individual password"_s;
const QString kFactoryDefault = u"Factory default"_s;
// The timer acts on 100 alone; 1 or a missing status keeps it waiting.
constexpr int kRunning = 1;
constexpr int kFinished = 100;

const QColor kTipGrey = Palette::dimText;
const QColor kWorkingBlue = Palette::blue;

void setSmallGrey(QLabel* label)
{
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    setTextColour(label, kTipGrey);
}

// Logged and shown in the error window; the databases keep a key the start-up opens.
void logFailure(const QString& failure)
{
    // The failure text is set into the sentence, so callers pass a fragment without a full stop.
    MyLog::Write(MyLog::Error,
                 u"WSetPassword.ThreadChangePassword: Cannot re-encrypt "_s + failure + u"."_s,
                 true);
}

} // namespace

// The bands are 0 to 2, 3 to 4, 5 to 7, and 8 or more: five characters pass the first two tests
// and get signGreen. The white band matches the lengths that TFPassword_TextChange refuses.
QColor WSetPassword::passwordColour(qsizetype length)
{
    if (length <= 2)
        return Palette::white;
    if (length <= 4)
        return Palette::paleYellow;
    if (length <= 7)
        return Palette::signGreen;
    return Palette::lavender;
}

WSetPassword::~WSetPassword()
{
    // The worker uses m_backup, m_change and m_prepared, which are destroyed after this body, so
    // it must have ended by then. Its finished connection has this window as context and goes with
    // it, so no further step starts.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

WSetPassword::WSetPassword()
    : DialogFrame(QSize(460, 220), SayTitle(), ReturnKey::PressesFocusedButton)
{
    auto* group = new QGroupBox(body());
    group->setObjectName(u"GB"_s);
    group->setAccessibleName(SayHeadline());
    group->setGeometry(10, 10, 440, 200);

    m_wheel = new ProgressWheel(body());
    m_wheel->setObjectName(u"PWTaskRunning"_s);
    m_wheel->setGeometry(24, 111, 16, 16);
    // The wheel shows only while setWorking has the window busy.
    m_wheel->hide();

    m_factoryDefault = addButton(u"BBAction2"_s, QRect(24, 173, 260, 22), SayBBAction2(), false,
                                 ProjectResources::Button_Choice_258x20, 30);
    m_factoryDefault->setAccessibleName(SayBBAction2());

    m_tool = addButton(u"BBPasswordTool"_s, QRect(406, 77, 30, 22), QString(), false,
                       ProjectResources::Button_ThreeDots_28x20, 0);
    m_tool->setAccessibleName(WPasswordTool::SayTitle());
    m_tool->setToolTip(WPasswordTool::SayTitle());

    m_password = new QLineEdit(body());
    m_password->setObjectName(u"TFPassword"_s);
    m_password->setAccessibleName(SayLPassword());
    m_password->setGeometry(22, 77, 385, 22);
    m_password->setAutoFillBackground(true);

    addSeparator(QRect(24, 43, 412, 1));

    QLabel* passwordLabel = addLabel(u"LPassword"_s, QRect(24, 56, 412, 20), false);
    passwordLabel->setText(SayLPassword());
    passwordLabel->setAccessibleName(SayLPassword());
    QLabel* note = addLabel(u"LNote"_s, QRect(196, 56, 240, 20), false);
    note->setText(SayLNote());
    note->setAccessibleName(SayLNote());
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSmallGrey(note);

    m_cancel = addButton(u"BBAction3"_s, QRect(296, 173, 140, 22), Say1::Cancel(), false,
                         ProjectResources::Button_Cancel_138x20, 30);
    m_cancel->setAccessibleName(Say1::Cancel());

    m_setPassword =
        addButton(u"BBAction1"_s, QRect(24, 139, 412, 22), SayBBAction1(), true, nullptr, 0);
    m_setPassword->setAccessibleName(SayBBAction1());
    m_setPassword->setEnabled(false);

    QLabel* headline = addLabel(u"LHeadline"_s, QRect(24, 22, 412, 20), true);
    headline->setText(SayHeadline());
    headline->setAccessibleName(SayHeadline());

    m_status = addLabel(u"LStatus"_s, QRect(52, 110, 382, 22), false, true);
    m_status->setAutoFillBackground(true);
    setSmallGrey(m_status);
    m_status->setText(SayPasswordTip());

    m_timer = new QTimer(this);
    m_timer->setObjectName(u"TimerThreadChangePassword"_s);
    m_timer->setInterval(100);
    // Qt does not support exceptions that pass through its event loop, so the timer's work runs
    // inside the guard.
    connect(m_timer, &QTimer::timeout, this,
            [this] { Guard::run([this] { TimerThreadChangePassword_Action(); }); });

    setTabOrder(m_password, m_tool);
    setTabOrder(m_tool, m_setPassword);
    setTabOrder(m_setPassword, m_factoryDefault);
    setTabOrder(m_factoryDefault, m_cancel);

    connect(m_password, &QLineEdit::textChanged, this, &WSetPassword::TFPassword_TextChange);
    connect(m_setPassword, &QPushButton::clicked, this, &WSetPassword::BBAction1_Action);
    connect(m_factoryDefault, &QPushButton::clicked, this, &WSetPassword::BBAction2_Action);
    connect(m_cancel, &QPushButton::clicked, this, &WSetPassword::BBAction3_Action);
    connect(m_tool, &QPushButton::clicked, this, &WSetPassword::BBPasswordTool_Action);

    // No textChanged has come yet, so the empty field's state is set by hand: white, with the set
    // button off.
    TFPassword_TextChange();
    BBAction2_Open();
    openCentred(0.7);
}

WSetPassword* WSetPassword::Instance()
{
    return openOrNew<WSetPassword>();
}

void WSetPassword::ShowMe(QWidget* parent)
{
    showModal(parent);
}

// The built-in key can be chosen only while an individual password is in force. A level other than
// these two leaves the button as it was, which setWorking allows for.
void WSetPassword::BBAction2_Open()
{
    const QString level =
        AppState::current().DataExchange.value(ExchangeKey::SecurityLevel).toString();
    if (level == QLatin1String("Standard"))
        m_factoryDefault->setEnabled(false);
    else if (level == QLatin1String("Individual"))
        m_factoryDefault->setEnabled(true);
}

// Derives colour and button from the field's present text, so it can be called at any time. Two
// characters keep the button off; the third turns the field pale yellow and the button on.
void WSetPassword::TFPassword_TextChange()
{
    const qsizetype length = m_password->text().size();
    QPalette colours = m_password->palette();
    colours.setColor(QPalette::Base, passwordColour(length));
    colours.setColor(QPalette::Text, Palette::black);
    m_password->setPalette(colours);
    m_setPassword->setEnabled(length >= 3);
}

void WSetPassword::BBAction1_Action()
{
    // Exactly as typed: blanks and letter case belong to the key.
    startTask(kIndividualPassword, m_password->text());
}

void WSetPassword::BBAction2_Action()
{
    // The built-in key travels as text like a typed password, and startChange turns either into
    // UTF-8 bytes, so both tasks share one path.
    startTask(kFactoryDefault, QString::fromUtf8(kBuiltInDatabaseKey));
}

void WSetPassword::BBAction3_Action()
{
    close();
}

void WSetPassword::BBPasswordTool_Action()
{
    WPasswordTool::Instance()->ShowMe(this);
}

void WSetPassword::setStatus(const QString& text, const QColor& colour)
{
    setTextColour(m_status, colour);
    m_status->setText(text);
}

// Switches the window between busy and idle. Going idle serves the failed change only; after a
// successful one the timer clears m_working itself and closes the window.
void WSetPassword::setWorking(bool working)
{
    m_working = working;
    m_wheel->setVisible(working);
    for (QWidget* control : {static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_tool),
                             static_cast<QWidget*>(m_cancel)})
        control->setEnabled(!working);
    if (working) {
        m_setPassword->setEnabled(false);
        m_factoryDefault->setEnabled(false);
        return;
    }
    m_timer->stop();
    setStatus(SayPasswordTip(), kTipGrey);
    // The set button is worked out again from the text, as the field may hold too few characters
    // after an attempt at the factory default.
    TFPassword_TextChange();
    // Enabled first, because BBAction2_Open decides only for the levels it knows and would
    // otherwise leave the button off from the busy state.
    m_factoryDefault->setEnabled(true);
    BBAction2_Open();
}

void WSetPassword::startTask(const QString& task, const QString& password)
{
    setWorking(true);
    setStatus(task == kFactoryDefault ? SayStatusSetFactoryDefault()
                                      : SayStatusSetIndividualPassword(),
              kWorkingBlue);
    // The busy state shows before the work holds the window.
    repaint();
    // A fresh map drops what an earlier attempt left behind. It must be filled before runTask,
    // which is queued below and runs once the click handler has returned to the event loop.
    ThreadChangePasswordCommunication = QVariantMap();
    ThreadChangePasswordCommunication.insert(kTask, task);
    ThreadChangePasswordCommunication.insert(kPassword, password);
    ThreadChangePasswordCommunication.insert(kStatus, kRunning);
    m_timer->start();
    QTimer::singleShot(0, this, &WSetPassword::runTask);
}

void WSetPassword::runTask()
{
    runStep(&WSetPassword::ThreadChangePassword_Run);
}

// A step returns true when it is done or has handed on to the worker. Returning false and throwing
// end alike: done is still false, and the task is cleared away.
void WSetPassword::runStep(bool (WSetPassword::*step)())
{
    bool done = false;
    const bool ran = Guard::run([this, step, &done] { done = (this->*step)(); });
    if (ran && done)
        return;
    // The error has been shown; the user may try again or cancel.
    m_backup.reset();
    // The change is dropped before monitoring resumes. After finishChange both pointers are
    // already empty, since it moved them into its own variables, and the resets do nothing.
    m_change.reset();
    m_monitoring.reset();
    setWorking(false);
    WManageConfiguration::Instance()->SetBackupControls();
}

// While the worker runs, the window's thread must leave m_prepared and the object the work uses
// alone. The next step reads them only after the thread has ended, so no lock is needed.
void WSetPassword::runOnThread(std::function<QString()> work, bool (WSetPassword::*next)())
{
    m_prepared.clear();
    m_thread = QThread::create([this, work = std::move(work)] {
        // An exception that left the thread's function would end the program, so it becomes a
        // failure text for the next step.
        try {
            m_prepared = work();
        } catch (const std::exception& error) {
            m_prepared = QString::fromUtf8(error.what());
        } catch (...) {
            m_prepared = u"an unknown error"_s;
        }
    });
    m_thread->setObjectName(u"ThreadChangePassword"_s);
    // The signal comes from the worker, but this window as context brings the handler to the
    // window's thread.
    connect(m_thread, &QThread::finished, this, [this, next] {
        // The signal is sent shortly before the thread has really ended, and a QThread must not be
        // deleted while it runs.
        m_thread->wait();
        delete m_thread;
        // Cleared before the next step, not after it: startChange may store a new thread here, and
        // clearing later would lose it.
        m_thread = nullptr;
        runStep(next);
    });
    m_thread->start();
}

// Despite its name this runs on the window's thread and only starts the worker. When begin returns
// false there is nothing to copy, and startChange follows directly within the same step.
bool WSetPassword::ThreadChangePassword_Run()
{
    ThreadChangePasswordCommunication.insert(kStatus, kRunning);
    // Monitoring holds still from the backup on: its writes would wait on the copies' locks.
    m_monitoring = std::make_unique<MonitoringPause>();
    // The backup first, its copying away from the window; the change starts after it.
    m_backup = std::make_unique<Backups::Run>();
    if (!m_backup->begin(true)) {
        m_backup.reset();
        return startChange();
    }
    runOnThread([this] { return m_backup->make(); }, &WSetPassword::startChange);
    return true;
}

bool WSetPassword::startChange()
{
    // The run is moved out so that it is gone before the change begins. Without a backup the
    // pointer is empty, and m_prepared is not read.
    if (const std::unique_ptr<Backups::Run> backup = std::move(m_backup))
        backup->end(m_prepared);
    m_change = std::make_unique<WorkspaceKey::Change>(
        ThreadChangePasswordCommunication.value(kPassword).toString().toUtf8());
    // As with prepare and finish, an empty text means success. On a failure, returning false lets
    // runStep drop the change.
    const QString failure = m_change->start();
    if (!failure.isEmpty()) {
        logFailure(failure);
        return false;
    }
    // Copying and re-encrypting the copies takes long: the window goes on meanwhile, and the
    // connections are left to it until the copies are ready.
    runOnThread([this] { return m_change->prepare(); }, &WSetPassword::finishChange);
    return true;
}

bool WSetPassword::finishChange()
{
    // Whatever happens below, monitoring goes on once the change is over.
    const std::unique_ptr<MonitoringPause> monitoring = std::move(m_monitoring);
    // Declared after monitoring and therefore destroyed before it, on every way out: monitoring
    // resumes only when the change is gone.
    const std::unique_ptr<WorkspaceKey::Change> change = std::move(m_change);
    // The copies replace the files on this thread: no statement of the connections is open
    // while they are reopened under the new key.
    QString failure = m_prepared;
    // The files are replaced only if the copies were prepared without a failure.
    if (failure.isEmpty())
        failure = change->finish();
    if (!failure.isEmpty()) {
        logFailure(failure);
        return false;
    }
    const bool factoryDefault = ThreadChangePasswordCommunication.value(kTask) == kFactoryDefault;
    // Recorded only after finish has succeeded, so a failed change leaves the old level, by which
    // BBAction2_Open then sets the button.
    AppState::current().DataExchange.insert(ExchangeKey::SecurityLevel,
                                            factoryDefault ? u"Standard"_s : u"Individual"_s);
    // Set last, and closing is left to the timer: by its next tick this step has returned and both
    // the change and the pause are gone.
    ThreadChangePasswordCommunication.insert(kStatus, kFinished);
    return true;
}

void WSetPassword::TimerThreadChangePassword_Action()
{
    if (ThreadChangePasswordCommunication.value(kStatus, 0).toInt() != kFinished)
        return;
    // The status stays at 100, so a timer left running could close and notify again while the
    // notice is open.
    m_timer->stop();
    WManageConfiguration* preferences = WManageConfiguration::Instance();
    preferences->SetBackupControls();
    // Must come before close(), which closeEvent refuses while the flag is set.
    m_working = false;
    close();
    const bool factoryDefault = ThreadChangePasswordCommunication.value(kTask) == kFactoryDefault;
    WGenericOneButtonDialogue::Instance()->ShowMe(
        preferences, SayProject::WindowNotificationSetPasswordHeadline(),
        factoryDefault ? SayProject::WindowNotificationPasswordResetMessage()
                       : SayProject::WindowNotificationPasswordChangedMessage(),
        Say1::Proceed());
}

bool WSetPassword::Event_CancelClose(bool)
{
    // No way out, for a quit neither, while the databases change their key.
    return m_working;
}

void WSetPassword::closeEvent(QCloseEvent* event)
{
    // No way out while the databases change their key.
    if (m_working) {
        // The base class is not called, so none of its closing work happens for a refused close.
        event->ignore();
        return;
    }
    DialogFrame::closeEvent(event);
}
