/*
 * Builds the window that suggests passwords and puts each suggestion into the password window's
 * field. The ticked boxes and the length field are gathered by options(), which both the validity
 * check and the generator read, so the two judge the same choice. The length changes by typing,
 * which the event filter sorts key by key, or through the plus and minus buttons. ShowMe stores
 * the receiving window before it shows the tool, because BBCreatePassword_Action writes to that
 * window.
 */
#include "ui/security/WPasswordTool.h"

#include "rules/PasswordGenerator.h"
#include "texts/Texts.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MyLine.h"
#include "ui/resources/ProjectResources.h"
#include "ui/security/WSetPassword.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

using namespace Qt::StringLiterals;

WPasswordTool::WPasswordTool()
    : DialogFrame(QSize(510, 202), SayTitle(), ReturnKey::PressesFocusedButton)
{
    // The box is made first so that fields made later on the same parent lie above it and get the
    // mouse. It keeps a margin of 10 on each side: 10 + 490 leaves 10 of 510, and 10 + 182 leaves
    // 10 of 202.
    auto* group = new QGroupBox(body());
    group->setObjectName(u"GB1"_s);
    group->setAccessibleName(SayTitle());
    group->setGeometry(10, 10, 490, 182);

    BevelButton* close = addButton(u"BBClose"_s, QRect(455, 22, 30, 22), QString(), false,
                                   ProjectResources::Button_XWithinFrame_28x20, 0);
    close->setAccessibleName(Say1::Close());

    CBOptionsEasyToRemember = addCheckBox(u"CBOptionsEasyToRemember"_s, QRect(24, 160, 427, 20),
                                          SayCBOptionsEasyToRemember(), true);
    CBOptionsSpecialChars = addCheckBox(u"CBOptionsSpecialChars"_s, QRect(251, 136, 200, 20),
                                        SayCBOptionsSpecialChars(), false);
    CBOptionsNumbers =
        addCheckBox(u"CBOptionsNumbers"_s, QRect(24, 136, 200, 20), SayCBOptionsNumbers(), true);
    CBOptionsLowerCaseChars = addCheckBox(u"CBOptionsLowerCaseChars"_s, QRect(251, 112, 200, 20),
                                          SayCBOptionsLowerCaseChars(), true);
    CBOptionsCapitalChars = addCheckBox(u"CBOptionsCapitalChars"_s, QRect(24, 112, 200, 20),
                                        SayCBOptionsCapitalChars(), true);

    BevelButton* minus = addButton(u"BBOptionsPasswordLengthMinus"_s, QRect(345, 81, 20, 18),
                                   QString(), false, ProjectResources::ButtonMinus, 0);
    minus->setAccessibleName(u"-"_s);
    BevelButton* plus = addButton(u"BBOptionsPasswordLengthPlus"_s, QRect(322, 81, 20, 18),
                                  QString(), false, ProjectResources::ButtonPlus, 0);
    plus->setAccessibleName(u"+"_s);

    TFOptionsPasswordLength = new QLineEdit(u"6"_s, body());
    TFOptionsPasswordLength->setObjectName(u"TFOptionsPasswordLength"_s);
    TFOptionsPasswordLength->setAccessibleName(SayLOptionsPasswordLength());
    TFOptionsPasswordLength->setGeometry(260, 78, 50, 22);
    // At most two digits, also when pasted; typed keys are sorted by the key rule.
    TFOptionsPasswordLength->setMaxLength(2);
    // The pattern accepts the empty text too, so the last digit can be deleted before another is
    // typed. The field is the validator's parent and deletes it.
    TFOptionsPasswordLength->setValidator(new QRegularExpressionValidator(
        QRegularExpression(u"[0-9]{0,2}"_s), TFOptionsPasswordLength));
    TFOptionsPasswordLength->installEventFilter(this);

    QLabel* lengthLabel = addLabel(u"LOptionsPasswordLength"_s, QRect(73, 80, 175, 20), false);
    lengthLabel->setText(SayLOptionsPasswordLength());
    lengthLabel->setAccessibleName(SayLOptionsPasswordLength());
    lengthLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    TFPassword = new QLineEdit(body());
    TFPassword->setObjectName(u"TFPassword"_s);
    TFPassword->setAccessibleName(SayTitle());
    TFPassword->setGeometry(24, 22, 267, 32);
    // Read-only still lets the user select and copy the suggestion.
    TFPassword->setReadOnly(true);
    QFont courier(u"Courier"_s, 22);
    // Where Courier is not installed, the hint asks for another typewriter face.
    courier.setStyleHint(QFont::TypeWriter);
    courier.setBold(true);
    TFPassword->setFont(courier);

    BBCreatePassword =
        addButton(u"BBCreatePassword"_s, QRect(303, 22, 140, 22), SayBBCreatePassword(), true,
                  ProjectResources::Button_General_138x20, 20);
    BBCreatePassword->setAccessibleName(SayBBCreatePassword());

    addSeparator(QRect(24, 66, 462, 1));

    // These three buttons carry no caption, so their accessible names serve as tooltips; the names
    // must be set before this loop.
    for (QWidget* control :
         {static_cast<QWidget*>(close), static_cast<QWidget*>(minus), static_cast<QWidget*>(plus)})
        control->setToolTip(control->accessibleName());
    // The controls are created in another order than they are visited, so the order is spelled out
    // here. A new control needs its place in this list.
    const QList<QWidget*> focusOrder = {TFPassword,
                                        BBCreatePassword,
                                        close,
                                        TFOptionsPasswordLength,
                                        plus,
                                        minus,
                                        CBOptionsCapitalChars,
                                        CBOptionsLowerCaseChars,
                                        CBOptionsNumbers,
                                        CBOptionsSpecialChars,
                                        CBOptionsEasyToRemember};
    // Each step links a control to the one before it, hence the start at 1: the first links the
    // password field to the create button.
    for (qsizetype i = 1; i < focusOrder.size(); ++i)
        setTabOrder(focusOrder.at(i - 1), focusOrder.at(i));
    // The tool opens on the first stop of that order, not on "Close".
    TFPassword->setFocus(Qt::OtherFocusReason);

    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The signal is clicked, so only the user's own clicks run the check; a setChecked from code
    // does not.
    for (QCheckBox* box : {CBOptionsEasyToRemember, CBOptionsSpecialChars, CBOptionsNumbers,
                           CBOptionsLowerCaseChars, CBOptionsCapitalChars})
        connect(box, &QCheckBox::clicked, this, &WPasswordTool::CBOptions_Action);
    connect(minus, &QPushButton::clicked, this,
            &WPasswordTool::BBOptionsPasswordLengthMinus_Action);
    connect(plus, &QPushButton::clicked, this, &WPasswordTool::BBOptionsPasswordLengthPlus_Action);
    connect(BBCreatePassword, &QPushButton::clicked, this, &WPasswordTool::BBCreatePassword_Action);
}

QCheckBox* WPasswordTool::addCheckBox(const QString& name, const QRect& geometry,
                                      const QString& caption, bool ticked)
{
    auto* box = new QCheckBox(caption, body());
    box->setObjectName(name);
    box->setAccessibleName(caption);
    box->setGeometry(geometry);
    box->setChecked(ticked);
    return box;
}

WPasswordTool* WPasswordTool::Instance()
{
    return openOrNew<WPasswordTool>();
}

bool WPasswordTool::ShowMe(WSetPassword* window)
{
    // The pointer clears itself when the password window is destroyed, which
    // BBCreatePassword_Action relies on.
    MyWSetPassword = window;
    setWindowTitle(productTitle(windowTitle()));
    showModal(window);
    return true;
}

// Reads the controls afresh at each call and keeps no copy. As the tool opens, it gives capitals,
// lower case, digits and easy to remember, without specials, at length 6.
PasswordGenerator::Options WPasswordTool::options() const
{
    PasswordGenerator::Options chosen;
    chosen.capitals = CBOptionsCapitalChars->isChecked();
    chosen.lowerCase = CBOptionsLowerCaseChars->isChecked();
    chosen.digits = CBOptionsNumbers->isChecked();
    chosen.specials = CBOptionsSpecialChars->isChecked();
    chosen.easyToRemember = CBOptionsEasyToRemember->isChecked();
    chosen.length = lengthValue();
    return chosen;
}

bool WPasswordTool::OptionsValidation() const
{
    return PasswordGenerator::optionsValid(options());
}

QString WPasswordTool::CreatePassword() const
{
    return PasswordGenerator::create(options());
}

int WPasswordTool::lengthValue() const
{
    return TFOptionsPasswordLength->text().toInt();
}

// Checks the whole choice again after a click on a box, the length included, and switches the
// create button by the answer.
void WPasswordTool::CBOptions_Action()
{
    BBCreatePassword->setEnabled(OptionsValidation());
}

void WPasswordTool::BBOptionsPasswordLengthMinus_Action()
{
    // The button stops at 3: from 4 it goes to 3, and a typed 1, 2 or 3 stays as it is.
    const int length = lengthValue();
    if (length > 3)
        TFOptionsPasswordLength->setText(QString::number(length - 1));
}

void WPasswordTool::BBOptionsPasswordLengthPlus_Action()
{
    // The limit of 99 fits the field's two digits. An empty field reads as 0 and so becomes 1.
    const int length = lengthValue();
    if (length < 99)
        TFOptionsPasswordLength->setText(QString::number(length + 1));
}

bool WPasswordTool::TFOptionsPasswordLength_KeyDown(const QKeyEvent* key) const
{
    // Cursor, Tab and deleting keys are let through by key code, because what text they carry, if
    // any, says nothing about whether they are wanted.
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return false;
    default:
        break;
    }
    // Other keys are judged by the text they would enter: "7" matches and goes on to the field,
    // "a" does not and is swallowed. A key without text matches nothing and is swallowed too. The
    // expression is static, so it is built once.
    static const QRegularExpression allowed(u"[0-9]|\\x7F|\\x08"_s);
    return !allowed.match(key->text()).hasMatch();
}

// Runs on release, when the key has already changed the field: deleting the only digit of "6"
// leaves it empty, and the release puts "1" there.
void WPasswordTool::TFOptionsPasswordLength_KeyUp()
{
    if (TFOptionsPasswordLength->text().isEmpty())
        TFOptionsPasswordLength->setText(u"1"_s);
}

// Shows the suggestion here and writes it to the password window, whose textChanged handler then
// colours that field and switches its button, just as for typed text.
void WPasswordTool::BBCreatePassword_Action()
{
    const QString password = CreatePassword();
    TFPassword->setText(password);
    // The password window's own field rule decides whether it can be set.
    if (MyWSetPassword)
        MyWSetPassword->TFPassword()->setText(password);
}

bool WPasswordTool::eventFilter(QObject* watched, QEvent* event)
{
    // A swallowed key press ends here with true and never reaches the field or the base class.
    // Releases are handled and still passed on.
    if (watched == TFOptionsPasswordLength) {
        if (event->type() == QEvent::KeyPress &&
            TFOptionsPasswordLength_KeyDown(static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::KeyRelease)
            TFOptionsPasswordLength_KeyUp();
    }
    return DialogFrame::eventFilter(watched, event);
}
