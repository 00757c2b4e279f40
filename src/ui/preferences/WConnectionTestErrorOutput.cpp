/*
 * Shows what a gateway test left in its dictionary, in a modal window whose controls follow its
 * size. The constructor creates the controls and registers each through anchor(); a resize of the
 * body then passes through eventFilter() to layOut(), which places them anew. ShowMe() fills the
 * fields, with a gateway's reply going through replyExcerpt(), and blocks in exec() until the
 * window is closed. The window deletes itself on closing, so a caller fetches it through
 * Instance() for every showing.
 */
#include "ui/preferences/WConnectionTestErrorOutput.h"

#include "platform/SecretMask.h"
#include "rules/Palette.h"
#include "texts/Texts.h"
#include "ui/controls/AccessibleNames.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MyLine.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/WindowSingleton.h"
#include "ui/controls/WindowWait.h"
#include "ui/dialogs/DialogFrame.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/preferences/SmsGatewayTest.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/resources/ProjectResources.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

WConnectionTestErrorOutput* WConnectionTestErrorOutput::Instance()
{
    return WindowSingleton::openOrCreate<WConnectionTestErrorOutput>(
        [](const WConnectionTestErrorOutput&) { return true; },
        [] { return new WConnectionTestErrorOutput(); });
}

WConnectionTestErrorOutput::WConnectionTestErrorOutput()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"WConnectionTestErrorOutput"_s);
    setWindowTitle(SayTitle());
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::windowBackground);
    setPalette(background);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_body = new QWidget(this);
    m_body->setObjectName(u"Body"_s);
    // With the body held to at least the design size, the differences that layOut() computes do
    // not fall below zero.
    m_body->setMinimumSize(DesignSize);
    m_body->setMaximumSize(32000, 32000);
    m_body->installEventFilter(this);
    layout->addWidget(m_body);
    _CreateControls0();
    AccessibleNames::apply(m_body);
    Event_Open();
    resize(sizeHint().expandedTo(DesignSize));
}

void WConnectionTestErrorOutput::anchor(QWidget* control, const QRect& design, Qt::Edges edges)
{
    control->setParent(m_body);
    control->setGeometry(design);
    // The design rectangle is kept, not the current one: layOut() starts from it each time, so
    // repeated resizing adds up no error.
    m_anchored.append({control, design, edges});
}

void WConnectionTestErrorOutput::layOut()
{
    const int wider = m_body->width() - DesignSize.width();
    const int taller = m_body->height() - DesignSize.height();
    // With a body of 550 x 360, wider is 100 and taller is 60. The output area, held on all four
    // sides, grows from 412 x 97 to 512 x 157; the Close button, held right and bottom, moves from
    // (299, 258) to (399, 318).
    for (const Anchored& item : m_anchored) {
        QRect place = item.design;
        // Held on both sides it grows; held on the far side only it moves.
        if (item.edges & Qt::RightEdge) {
            if (item.edges & Qt::LeftEdge)
                place.setWidth(place.width() + wider);
            else
                place.moveLeft(place.left() + wider);
        }
        if (item.edges & Qt::BottomEdge) {
            if (item.edges & Qt::TopEdge)
                place.setHeight(place.height() + taller);
            else
                place.moveTop(place.top() + taller);
        }
        item.control->setGeometry(place);
    }
}

bool WConnectionTestErrorOutput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_body && event->type() == QEvent::Resize)
        layOut();
    return QDialog::eventFilter(watched, event);
}

void WConnectionTestErrorOutput::_CreateControls0()
{
    const Qt::Edges across = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;

    STHeadline = plainLabel(nullptr, SayHeadline());
    STHeadline->setObjectName(u"STHeadline"_s);
    QFont bold = STHeadline->font();
    bold.setBold(true);
    STHeadline->setFont(bold);
    anchor(STHeadline, QRect(20, 13, 412, 20), across);

    auto* close =
        new BevelButton(Say1::Close(), ProjectResources::Button_Cancel_131x20, 35, nullptr);
    close->setObjectName(u"BBAction1"_s);
    close->setAccessibleName(Say1::Close());
    close->setFocusPolicy(Qt::StrongFocus);
    anchor(close, QRect(299, 258, 133, 22), Qt::RightEdge | Qt::BottomEdge);
    connect(close, &QPushButton::clicked, this, &WConnectionTestErrorOutput::BBAction1_Action);

    TFServerInfo = new QLineEdit();
    TFServerInfo->setObjectName(u"TFServerInfo"_s);
    TFServerInfo->setReadOnly(true);
    anchor(TFServerInfo, QRect(20, 46, 412, 22), across);

    TAServerOutput = new QTextEdit();
    TAServerOutput->setObjectName(u"TAServerOutput"_s);
    TAServerOutput->setReadOnly(true);
    TAServerOutput->setLineWrapMode(QTextEdit::WidgetWidth);
    TAServerOutput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TAServerOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The one control held at both top and bottom: extra height goes to the output area, while the
    // note and the button below it move down.
    anchor(TAServerOutput, QRect(20, 80, 412, 97), across | Qt::BottomEdge);

    auto* information = plainLabel(nullptr, SayInformation());
    information->setObjectName(u"STInformation"_s);
    information->setAccessibleName(SayInformation());
    information->setWordWrap(true);
    information->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont small = information->font();
    // The size the preferences window's notes have: the four lines fit the label's 70 pixels.
    small.setPixelSize(11);
    information->setFont(small);
    anchor(information, QRect(20, 189, 412, 70), Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    auto* line = new MyStaticBasisTools::MyLine();
    line->setObjectName(u"MyLine1"_s);
    line->setThickness(1);
    line->setColour(0);
    line->setDirection(u"Horizontal"_s);
    anchor(line, QRect(20, 34, 410, 1), across);

    for (QLabel* label : {STHeadline, information}) {
        QPalette black = label->palette();
        black.setColor(QPalette::WindowText, Palette::black);
        label->setPalette(black);
    }
    setTabOrder(TFServerInfo, TAServerOutput);
    setTabOrder(TAServerOutput, close);
    // The window opens on its first stop, the server line, not on "Close".
    TFServerInfo->setFocus(Qt::OtherFocusReason);
}

void WConnectionTestErrorOutput::Event_Open()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        const double half = area.height() / 2.0;
        // The top edge lands at 30 percent of half the height: on a 1600 x 1000 screen, half is
        // 500 and y is 500 - 350 = 150, while x is 800 - 225 = 575.
        move(static_cast<int>(area.width() / 2.0 - DesignSize.width() / 2.0),
             static_cast<int>(half - half / 100.0 * 70.0));
    }
    setWindowTitle(DialogFrame::productTitle(windowTitle()));
    MenuBarMain::instance()->install(this);
}

QString WConnectionTestErrorOutput::replyExcerpt(const QVariantMap& result)
{
    const QString contentsKey = u"SMSGatewayReturnContents"_s;
    // Only a missing key gives the dashes; a reply that is present but empty is not treated as
    // missing.
    if (!result.contains(contentsKey))
        return u"---"_s;
    const QString contents = result.value(contentsKey).toString();
    // A gateway may answer with megabytes: the view gets the beginning, and says so. The mask
    // reads the whole reply first, so that the cut cannot hide the end of a password.
    const QString masked = SecretMask::masked(contents);
    const QString shown = masked.left(ShownReplyCharacters);
    const qint64 shownBytes = shown.toUtf8().size();
    const qint64 keptBytes = contents.toUtf8().size();
    // Without a recorded byte count the kept text counts as the whole reply.
    const qint64 totalBytes =
        result.value(QString::fromLatin1(SmsGatewayTest::ReplyBytesKey), keptBytes).toLongLong();
    // Two cuts can apply: the one just made, and an earlier one by the test, seen when fewer bytes
    // were kept than arrived. A reply of 12,000 ASCII characters, kept whole and with nothing to
    // mask, shows 10,000 and ends with a note naming 10,000 and 12,000.
    if (shown.size() == masked.size() && keptBytes >= totalBytes)
        return shown;
    return shown + u"\n"_s +
           SayReplyCut().arg(QLocale().toString(shownBytes), QLocale().toString(totalBytes));
}

bool WConnectionTestErrorOutput::ShowMe(QWidget* parent, const QString& kind,
                                        const QVariantMap& result)
{
    const auto text = [&result](const QString& key, const QString& missing) {
        return result.contains(key) ? result.value(key).toString() : missing;
    };
    const QString none = u"---"_s;
    QString resetButton;
    QString idleCaption;
    if (kind == u"HTTP(S)"_s) {
        TFServerInfo->setText(u"HTTP(S): "_s + text(u"GatewayURL"_s, QString()));
        // A status code means that the gateway answered, so its reply is shown; without one there
        // is only the test's own error code and message.
        if (result.contains(u"SMSHTTPStatusCode"_s)) {
            STHeadline->setText(SayHeadlineAlternative());
            TAServerOutput->setPlainText(SayHTTPStatusCode() + u": "_s +
                                         text(u"SMSHTTPStatusCode"_s, QString()) + u"\n\n"_s +
                                         replyExcerpt(result));
        } else {
            TAServerOutput->setPlainText(text(u"SMSErrorCode"_s, none) + u"\n"_s +
                                         text(u"SMSErrorMessage"_s, none));
        }
        resetButton = u"BBCheckConnectionSMS"_s;
        idleCaption = WManageConfiguration::SayBBCheckConnectionSMS();
    } else if (kind == u"SMTP(S)"_s) {
        TFServerInfo->setText(u"SMTP(S): "_s + text(u"SMTPServerAddress"_s, QString()));
        TAServerOutput->setPlainText(text(u"SMTPErrorCode"_s, none) + u"\n\n"_s +
                                     text(u"SMTPErrorMessage"_s, none));
        resetButton = u"BBCheckConnectionSMTP"_s;
        idleCaption = WManageConfiguration::SayBBCheckConnectionSMTP();
    }
    // The fields are read by the headline above them, which the gateway's own reply changes.
    TFServerInfo->setAccessibleName(STHeadline->text());
    TAServerOutput->setAccessibleName(STHeadline->text());
    // The start of a long address or link is what tells it apart.
    TFServerInfo->setCursorPosition(0);
    // With the idle caption back, the next press of the test button starts a new test; with the
    // old one it would open these details again. For another kind the name stays empty and no
    // button is touched.
    if (parent && !resetButton.isEmpty()) {
        if (auto* button = parent->findChild<QPushButton*>(resetButton))
            button->setText(idleCaption);
    }

    if (parent) {
        // Placed over the preferences window.
        setParent(parent->window(), windowFlags());
        // The move() in Event_Open() marked the window as placed by hand. Without that mark Qt
        // centres the dialog over its parent when it is shown.
        setAttribute(Qt::WA_Moved, false);
    }
    // Like a question: no other window takes input while the details wait to be read.
    setWindowModality(Qt::ApplicationModal);
    ModalSeam::armFor(this);
    // The owner may be destroyed while exec() runs its own event loop; the guarded pointer is then
    // null.
    const QPointer<QWidget> owner = parent ? parent->window() : nullptr;
    {
        // No menu command runs while the details wait to be read.
        const MenuBarMain::CommandHold hold;
        // The inner braces end the hold and the wait before the owner is activated below.
        const WindowWait wait(parent);
        // Qt deletes a dialog with WA_DeleteOnClose before exec() returns, so the lines after it
        // may use local variables only, no member.
        exec();
    }
    // The keyboard goes back to the test button that opened the details; not every window
    // manager gives the activation back to the window that the closed one was modal to.
    if (owner)
        owner->activateWindow();
    return true;
}

void WConnectionTestErrorOutput::BBAction1_Action()
{
    // A close from code is not spontaneous, so closeEvent() lets it through.
    close();
}

void WConnectionTestErrorOutput::closeEvent(QCloseEvent* event)
{
    // The window has no close box; some window managers draw one regardless of the hints.
    if (event->spontaneous()) {
        // Spontaneous events come from the window system, here from a close box or a window
        // manager's shortcut.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void WConnectionTestErrorOutput::keyPressEvent(QKeyEvent* event)
{
    // Only the Close button closes the window.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would answer Escape with reject() and so end exec().
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
