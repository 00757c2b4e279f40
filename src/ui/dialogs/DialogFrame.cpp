#include "ui/dialogs/DialogFrame.h"

#include "core/QuitRequest.h"
#include "rules/Palette.h"
#include "ui/controls/AccessibleNames.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MyLine.h"
#include "ui/controls/PictureCanvas.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/PushButton.h"
#include "ui/controls/WindowWait.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/menu/MenuBarMain.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DialogFrame::DialogFrame(const QSize& size, const QString& title, ReturnKey returnKey)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_size(size)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    // A dialogue answers Return by its own rule, on whichever button has the focus.
    if (returnKey == ReturnKey::AnswersDialogue)
        PushButton::claimReturnFor(this);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::windowBackground);
    setPalette(background);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_body = new QWidget(this);
    m_body->setObjectName(u"Body"_s);
    m_body->setFixedSize(size);
    layout->addWidget(m_body);
    MenuBarMain::instance()->install(this);
}

QString DialogFrame::productTitle(const QString& title)
{
    return u"Velmoran | "_s + title;
}

void DialogFrame::addBackground(const QRect& geometry, Picture picture)
{
    auto* canvas = new PictureCanvas(picture, m_body);
    canvas->setObjectName(u"CBackground"_s);
    canvas->setGeometry(geometry);
}

QLabel* DialogFrame::addLabel(const QString& name, const QRect& geometry, bool bold, bool multiLine)
{
    auto* label = plainLabel(m_body);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    QPalette black = label->palette();
    black.setColor(QPalette::WindowText, Palette::black);
    label->setPalette(black);
    if (multiLine) {
        // The message can be selected and copied; what does not fit is cut off at the edge.
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    return label;
}

BevelButton* DialogFrame::addButton(const QString& name, const QRect& geometry,
                                    const QString& caption, bool bold, Picture face, int inset)
{
    auto* button = new BevelButton(caption, face, inset, m_body);
    button->setObjectName(name);
    button->setGeometry(geometry);
    QFont font = button->font();
    font.setBold(bold);
    button->setFont(font);
    return button;
}

MyStaticBasisTools::MyLine* DialogFrame::addSeparator(const QRect& geometry)
{
    auto* line = new MyStaticBasisTools::MyLine(m_body);
    line->setObjectName(u"MyLine1"_s);
    line->setGeometry(geometry);
    return line;
}

void DialogFrame::openCentred(double topFactor)
{
    placeCentred(topFactor);
    setWindowTitle(productTitle(windowTitle()));
}

void DialogFrame::placeCentred(double topFactor)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const double half = screen->geometry().height() / 2.0;
        moveOnScreen(half - half * topFactor);
    }
}

void DialogFrame::moveOnScreen(double top)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    move(static_cast<int>(area.width() / 2.0 - m_size.width() / 2.0), static_cast<int>(top));
}

QVariant DialogFrame::showModal(QWidget* parent)
{
    // A quit signal leaves nobody to answer: the caller reads no answer, as from a window
    // that the quit closed.
    if (QuitRequest::endsWithoutQuestions()) {
        m_closed = true;
        deleteLater();
        return {};
    }
    if (parent) {
        // Placed over its parent's window, as a sheet is.
        setParent(parent->window(), windowFlags());
        setAttribute(Qt::WA_Moved, false);
    }
    // One question at a time in the whole program: while it waits, no other window takes
    // input, so none runs a command or asks a second question, whichever window it is about.
    setWindowModality(Qt::ApplicationModal);
    m_waiting = true;
    // No menu command runs behind a question: it would act on what the question is about.
    const MenuBarMain::CommandHold hold;
    // The asking window stays until its handler has read the answer.
    WindowWait wait(parent);
    ModalSeam::armFor(this);
    // exec() deletes the window when it ends; the answer is taken as the window closes.
    QVariant result;
    connect(this, &QDialog::finished, this, [this, &result, &wait] {
        result = UserInput;
        wait.holdInput();
    });
    exec();
    return result;
}

void DialogFrame::answer(const QVariant& value)
{
    UserInput = value;
    close();
}

void DialogFrame::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return) {
        Event_KeyDown_Return();
        return;
    }
    event->accept();
}

void DialogFrame::showEvent(QShowEvent* event)
{
    AccessibleNames::apply(m_body);
    QDialog::showEvent(event);
}

void DialogFrame::closeEvent(QCloseEvent* event)
{
    m_closed = true;
    QDialog::closeEvent(event);
}
