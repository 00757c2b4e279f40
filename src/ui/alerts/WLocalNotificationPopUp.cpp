/*
 * Builds a small alert window in code, places it near a corner of the screen, fills it by the kind
 * of alert and lets it close itself. The constructor does the building and placing and starts two
 * timers; ShowMe then has to run before the first one-second tick, because that tick turns
 * MyTimeout into the closing moment kept in CounterStop. Pointer events from the content and its
 * controls pass through one event filter, which shows or hides the control strip. While the
 * initial timer is active, both pointer handlers return at once, so the strip stays visible.
 */
#include "ui/alerts/WLocalNotificationPopUp.h"

#include "platform/Clock.h"
#include "rules/Palette.h"
#include "texts/Texts.h"
#include "ui/controls/AccessibleNames.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/PictureCanvas.h"
#include "ui/controls/PlainLabel.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/resources/ProjectResources.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kGrey = Palette::lightGrey;
const QColor kFailure = Palette::signRed;
const QColor kRecovery = Palette::signGreen;

QLabel* newLabel(const QString& name, const QRect& geometry, QWidget* parent)
{
    auto* label = plainLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette black = label->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(black);
    return label;
}

} // namespace

WLocalNotificationPopUp::WLocalNotificationPopUp()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint)
{
    setObjectName(u"WLocalNotificationPopUp"_s);
    setAccessibleName(WLocalNotificationPopUpTexts::SayTitle());
    // close() also destroys the window, so it must be created with new, and no pointer to it may
    // be used after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // An alert must not take the keyboard from what the user is typing into.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(WLocalNotificationPopUpTexts::SayTitle());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_content = new QWidget(this);
    m_content->setObjectName(u"Content"_s);
    m_content->setFixedSize(ContentWidth, ContentHeight);
    m_content->setAutoFillBackground(true);
    // While the strip is hidden, the content itself receives the moves over that area; without
    // tracking they would come only with a button held down, and the strip would not return.
    m_content->setMouseTracking(true);
    m_content->installEventFilter(this);
    layout->addWidget(m_content);
    setBackground(kGrey);

    m_notification = newLabel(u"LNotification"_s, QRect(118, 43, 282, 28), m_content);
    QFont notificationFont = m_notification->font();
    // Sizes in pixels, as the layout itself is.
    notificationFont.setPixelSize(11);
    m_notification->setFont(notificationFont);

    m_autoClose = new QTimer(this);
    m_autoClose->setObjectName(u"TimerWindowAutoClose"_s);
    m_autoClose->setInterval(1000);
    connect(m_autoClose, &QTimer::timeout, this,
            &WLocalNotificationPopUp::TimerWindowAutoClose_Action);

    // Without a picture until ShowMe sets one; a kind other than 1 or 2 leaves it so.
    m_smiley = new PictureCanvas(nullptr, m_content);
    m_smiley->setObjectName(u"CSmiley"_s);
    m_smiley->setGeometry(11, 0, 100, 100);
    m_smiley->setFocusPolicy(Qt::NoFocus);

    m_headline = newLabel(u"LHeadline"_s, QRect(118, 10, 282, 20), m_content);
    QFont headlineFont = m_headline->font();
    headlineFont.setBold(true);
    m_headline->setFont(headlineFont);

    m_controlPanel =
        new PictureCanvas(&ProjectResources::SemiTransparentBackground400x34, m_content);
    m_controlPanel->setObjectName(u"CControlPanel"_s);
    m_controlPanel->setGeometry(0, ContentHeight - StripHeight, ContentWidth, StripHeight);
    m_controlPanel->setFocusPolicy(Qt::NoFocus);
    // The strip holds the Close button, so it must pass clicks on to it.
    m_controlPanel->setAttribute(Qt::WA_TransparentForMouseEvents, false);

    // A child of the strip, so it is hidden and disabled together with it.
    m_close =
        new BevelButton(Say1::Close(), &ProjectResources::Button_Cancel_98x18, 20, m_controlPanel);
    m_close->setObjectName(u"BBClose"_s);
    m_close->setAccessibleName(Say1::Close());
    // Relative to the strip, which begins at 100 - 34 = 66: y is 73 - 66 = 7, which puts the
    // button at 73 in the content.
    m_close->setGeometry(294, 73 - (ContentHeight - StripHeight), 100, 20);
    QFont closeFont = m_close->font();
    closeFont.setPixelSize(10);
    m_close->setFont(closeFont);
    connect(m_close, &QPushButton::clicked, this, &WLocalNotificationPopUp::BBClose_Action);

    m_initialShowPanels = new QTimer(this);
    m_initialShowPanels->setObjectName(u"TimerInitialShowPanels"_s);
    m_initialShowPanels->setInterval(3000);
    m_initialShowPanels->setSingleShot(true);
    connect(m_initialShowPanels, &QTimer::timeout, this,
            &WLocalNotificationPopUp::TimerInitialShowPanels_Action);

    // The pointer over any control counts as over the window.
    for (QWidget* child : m_content->findChildren<QWidget*>()) {
        // Tracking and filters are set widget by widget, so this loop has to come after the last
        // control is made.
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }

    // Marked before apply(), which looks at the mark when it decides whether a reading made
    // earlier must be replaced.
    AccessibleNames::readAsNotification(this);
    AccessibleNames::apply(this);
    MenuBarMain::instance()->install(this);
    // Placed before show(), so that the window does not appear elsewhere first and jump.
    Event_Open();
    show();
    m_autoClose->start();
    m_initialShowPanels->start();
}

// Each offset is 0 to 20, so the content ends 20 to 40 px from the right and bottom edges of the
// available area. With an area 1920 wide starting at 0, x lies between 1920 - 400 - 40 = 1480 and
// 1500.
void WLocalNotificationPopUp::Event_Open()
{
    // Gives the window the size of its fixed content now, since width() and height() are used
    // below, before the first show.
    adjustSize();
    // The room a panel leaves free, so that the gap to the screen's edges holds beside it too.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRandomGenerator random(QRandomGenerator::system()->generate());
    const int dy = random.bounded(21);
    const int dx = random.bounded(21);
    // The position is the client area's, as its size is; the frame lies around it.
    setGeometry(screen.x() + screen.width() - width() - 40 + dx,
                screen.y() + screen.height() - height() - 40 + dy, width(), height());
}

void WLocalNotificationPopUp::setBackground(const QColor& colour)
{
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Window, colour);
    m_content->setPalette(palette);
}

QColor WLocalNotificationPopUp::background() const
{
    return m_content->palette().color(QPalette::Window);
}

// The display time is cut to whole seconds: 7900 ms gives 7, and anything under 1000 ms gives 0.
// An unknown kind sets no texts, so the headline stays empty and nothing is announced.
void WLocalNotificationPopUp::ShowMe(const QString& headline, int displayMs, int kind)
{
    MyLabel = headline;
    MyTimeout = displayMs / 1000;
    if (kind == 1) {
        setBackground(kFailure);
        m_headline->setText(MyLabel);
        m_notification->setText(WLocalNotificationPopUpTexts::SayNotWorkingAsExpected());
        m_smiley->setPicture(&ProjectResources::SadFace);
    } else if (kind == 2) {
        // Relative to the present position, so a second call with kind 2 would move the window up
        // by another 126 px.
        move(x(), y() - 126);
        setBackground(kRecovery);
        m_headline->setText(MyLabel);
        m_notification->setText(WLocalNotificationPopUpTexts::SayWorkingAgain());
        m_smiley->setPicture(&ProjectResources::HappyFace);
    }
    // Shown without the keyboard, the window is told to a screen reader as it tells the
    // desktop's notifications.
    if (!m_headline->text().isEmpty())
        AccessibleNames::announce(this, m_headline->text() + u": "_s + m_notification->text());
}

// The display time counts from the first tick, about one second after opening: with MyTimeout 5
// the closing moment is about 6 s after opening, and the first tick later than that closes the
// window. Once set, CounterStop is not recomputed, so a later change of MyTimeout has no effect.
void WLocalNotificationPopUp::TimerWindowAutoClose_Action()
{
    if (CounterStop == 0)
        CounterStop = static_cast<double>(Clock::microseconds()) + MyTimeout * 1'000'000.0;
    if (CounterStop > 0 && CounterStop < static_cast<double>(Clock::microseconds())) {
        // Deletion after close() waits for the event loop; the stopped timer cannot tick again in
        // between.
        m_autoClose->stop();
        close();
    }
}

void WLocalNotificationPopUp::TimerInitialShowPanels_Action()
{
    // Hidden even if the pointer rests on it; the next move over that area shows it again.
    m_controlPanel->setVisible(false);
    // The single-shot timer has already stopped when it fires; this matters when the method is
    // called directly, as it ends the initial period and lets the pointer handlers work.
    m_initialShowPanels->stop();
}

void WLocalNotificationPopUp::BBClose_Action()
{
    close();
}

void WLocalNotificationPopUp::Event_MouseMove(int x, int y)
{
    Q_UNUSED(x)
    if (m_initialShowPanels->isActive())
        return;
    // True from y = 66 downwards.
    const bool overStrip = y >= ContentHeight - StripHeight;
    m_controlPanel->setEnabled(overStrip);
    m_controlPanel->setVisible(overStrip);
}

void WLocalNotificationPopUp::Event_MouseExit()
{
    if (m_initialShowPanels->isActive())
        return;
    m_controlPanel->setEnabled(false);
    m_controlPanel->setVisible(false);
}

// Only watches: the result comes from the base class, so the controls still get their events and
// Close can be clicked.
bool WLocalNotificationPopUp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        // The event's own position is relative to whichever control received it; going through
        // global coordinates gives one measure for them all.
        const QPoint at = m_content->mapFromGlobal(move->globalPosition().toPoint());
        Event_MouseMove(at.x(), at.y());
    } else if (event->type() == QEvent::Leave && watched == m_content) {
        // Leaving the content for one of its controls is no leaving the window.
        if (!m_content->rect().contains(m_content->mapFromGlobal(QCursor::pos())))
            Event_MouseExit();
    }
    return QWidget::eventFilter(watched, event);
}
