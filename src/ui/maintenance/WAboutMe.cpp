#include "ui/maintenance/WAboutMe.h"

#include "platform/MakerSite.h"
#include "rules/Palette.h"
#include "settings/MyLog.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MyLine.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/PushButton.h"
#include "ui/controls/TextColour.h"
#include "ui/controls/WindowSingleton.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/maintenance/MaintenanceControls.h"
#include "ui/maintenance/WindowPlacement.h"
#include "ui/resources/ProjectResources.h"
#include "ui/resources/Sound.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString kProduct = u"Velmoran"_s;
const QString kRelease = u"VLM1983"_s;
const QString kReleaseDate = u"14122015"_s;
const QString kSoftwareLine = u"Velmoran Software"_s;
const QString kMaker = u"VELMORAN SOFTWARE"_s;
constexpr double kWelcomeVolume = 0.2;
const QColor kLinkHover = Palette::blue;
const QColor kLinkIdle = Palette::greyText;
constexpr int kCaptionInset = 35;

// Draws the logo at its own size, centred; nothing when the picture cannot be read.
class LogoCanvas : public QWidget
{
public:
    explicit LogoCanvas(QWidget* parent) : QWidget(parent)
    {
        // Lets the group box show through around the picture.
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QPixmap* logo = ProjectResources::VLMLogo1();
        if (!logo || logo->isNull())
            return;
        QPainter painter(this);
        // A 200 by 100 picture on the 240 by 120 canvas starts at (20, 10). A picture 300 wide
        // starts at -30, so both sides are clipped equally.
        painter.drawPixmap(static_cast<int>((width() - logo->width()) / 2.0),
                           static_cast<int>((height() - logo->height()) / 2.0), *logo);
    }
};

QLabel* makeLabel(QWidget* parent, const QString& name, const QRect& geometry)
{
    return named(plainLabel(parent), name, geometry);
}

MyStaticBasisTools::MyLine* makeLine(QWidget* parent, const QString& name, const QRect& geometry)
{
    return named(new MyStaticBasisTools::MyLine(parent), name, geometry);
}

} // namespace

// Five fields separated by vertical bars, written to the log by the "i" key in Event_KeyDown
// together with addressesLine.
QString WAboutMe::identityLine()
{
    return kProduct + u"|VLM|"_s + kRelease + u"|"_s + SayMe::SoftwarePackage() + u"|"_s +
           kReleaseDate;
}

QString WAboutMe::addressesLine()
{
    return MakerSite::productPage().toString() + u"|"_s + MakerSite::softwareOverview().toString() +
           u"|"_s + MakerSite::downloadFolder().toString();
}

// CustomizeWindowHint drops the default title bar buttons, so only those listed here appear. There
// is no maximise button, which suits the fixed size.
WAboutMe::WAboutMe()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    frameMaintenanceWindow(this, u"WAboutMe"_s, SayWindowHeadline());
    // Return closes the window, whichever control has the focus.
    PushButton::claimReturnFor(this);
    setFixedSize(820, 400);
    // The order matters: Event_Open looks up labels by object name and writes to m_copyright, all
    // of which CreateControls makes.
    CreateControls();
    Event_Open();
}

// Lays out a left column of logo and buttons and a right column of texts. Apart from the box
// itself, all positions are relative to the box, which as parent also deletes the controls.
void WAboutMe::CreateControls()
{
    auto* box = new QGroupBox(this);
    nameAndPlace(box, u"GB1"_s, QRect(10, 10, 800, 380));

    m_logo = new LogoCanvas(box);
    nameAndPlace(m_logo, u"CLogo"_s, QRect(30, 28, 240, 120));
    // The canvas has no click handling of its own; the filter gives it the pointing hand and the
    // link.
    m_logo->installEventFilter(this);

    const auto makeButton = [box](const QString& name, const QString& caption,
                                  BevelButton::Picture face, const QRect& geometry,
                                  const QUrl& page) {
        auto* button = new BevelButton(caption, face, kCaptionInset, box);
        nameAndPlace(button, name, geometry);
        // An auto-default QPushButton takes Return as a click when it has the focus; here Return
        // is meant to close the window.
        button->setAutoDefault(false);
        // The page is captured by value, because the click comes long after this call has ended.
        // With an empty URL the button gets no action here, and the caller connects its own, as
        // for updates and close.
        if (!page.isEmpty())
            connect(button, &QPushButton::clicked, button,
                    [page] { SystemDialogs::openUrl(page); });
        return button;
    };

    QPushButton* website =
        makeButton(u"BBVisitWebsite"_s, SayButtonWebsite() + u" "_s + kSoftwareLine,
                   &ProjectResources::Button_Bolwen_238x20, QRect(30, 175, 240, 22),
                   MakerSite::softwareOverview());
    QPushButton* assistance = makeButton(u"BBVisitAssistance"_s, SayButtonAssistance(),
                                         &ProjectResources::Button_QuestionExclamationMark_238x20,
                                         QRect(30, 209, 240, 22), MakerSite::helpPage());
    QPushButton* updates =
        makeButton(u"BBUpdatesCheck"_s, SayButtonCheckUpdates(),
                   &ProjectResources::Button_Globe_238x20, QRect(30, 352, 240, 22), QUrl());
    connect(updates, &QPushButton::clicked, this, [] { WindowAccess::showUpdates(); });

    QLabel* headline = makeLabel(box, u"LHeadline1"_s, QRect(302, 28, 488, 20));
    headline->setText(SaySoftwareDetails());
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);

    // Stays empty until Event_Open finds it by this object name; the same holds for LText1 below.
    QLabel* software = makeLabel(box, u"LSoftware"_s, QRect(302, 61, 488, 21));
    software->setFont(bold);
    software->setAlignment(Qt::AlignCenter);
    software->setWordWrap(true);
    software->setTextInteractionFlags(Qt::TextSelectableByMouse);

    QLabel* release = makeLabel(box, u"LText1"_s, QRect(302, 94, 488, 44));
    release->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    release->setWordWrap(true);
    release->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColour(release, Palette::releaseText);

    QPushButton* close =
        makeButton(u"BBClose"_s, Say1::Close(), &ProjectResources::Button_Cancel_138x20,
                   QRect(650, 352, 140, 22), QUrl());
    close->setFont(bold);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    makeLine(box, u"MyLine1"_s, QRect(302, 49, 488, 1));
    makeLine(box, u"MyLine2"_s, QRect(302, 191, 488, 1));

    // Kept as a member because eventFilter recognises the label by its pointer and recolours it.
    m_copyright = makeLabel(box, u"LText2"_s, QRect(302, 138, 488, 20));
    QFont small = m_copyright->font();
    // Text sizes count in pixels, as the layout does.
    small.setPixelSize(12);
    m_copyright->setFont(small);
    m_copyright->setWordWrap(true);
    m_copyright->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColour(m_copyright, kLinkIdle);
    m_copyright->installEventFilter(this);

    // Separates the columns: the left one ends at 270 and the right one starts at 302.
    makeLine(box, u"MyLine3"_s, QRect(285, 28, 1, 346))->setDirection(u"Vertical"_s);

    QPushButton* faq = makeButton(u"BBVisitAssistance1"_s, SayButtonFAQs(),
                                  &ProjectResources::Button_QuestionExclamationMark_238x20,
                                  QRect(30, 235, 240, 22), MakerSite::faqPage());

    // The FAQ button is created last but sits between assistance and updates. Without an explicit
    // order, Tab would follow creation and reach it after the close button.
    setTabOrder(website, assistance);
    setTabOrder(assistance, faq);
    setTabOrder(faq, updates);
    setTabOrder(updates, close);
}

void WAboutMe::Event_Open()
{
    // The results of findChild are used unchecked, so the names here must match those given in
    // CreateControls.
    findChild<QLabel*>(u"LSoftware"_s)->setText(kProduct);
    findChild<QLabel*>(u"LText1"_s)->setText(SaySoftwareVersion() + u" "_s + kRelease);
    m_copyright->setText(u"© "_s + kMaker + u" · "_s + MakerSite::homePage().toString());

    placeMaintenanceWindow(this);

    // A missing sound or sound output only means a silent window.
    if (Sound* sound = ProjectResources::WelcomeSound()) {
        // The sound is shared, and the system report sets its volume to 0, so the volume has to be
        // set before every play.
        sound->setVolume(kWelcomeVolume);
        sound->play();
    }
}

WAboutMe* WAboutMe::Instance()
{
    // The first function accepts an existing window only while its closeEvent has not run; the
    // second builds a new one.
    return WindowSingleton::openOrCreate<WAboutMe>(
        [](const WAboutMe& open) { return !open.m_closed; }, [] { return new WAboutMe(); });
}

// The close button, the Return key and the title bar all end up here, so the flag is set whichever
// way the window closes.
void WAboutMe::closeEvent(QCloseEvent* event)
{
    // A closed window waits for its deletion; the next request makes a new one.
    m_closed = true;
    QWidget::closeEvent(event);
}

// Returns true when the key was used. The comparison is with the typed text, so "i" matches but a
// capital "I" does not.
bool WAboutMe::Event_KeyDown(const QString& key)
{
    if (key == u"i"_s) {
        MyLog::Write(MyLog::Info, identityLine());
        MyLog::Write(MyLog::Info, addressesLine());
        return true;
    }
    if (key == u"\r"_s) {
        close();
        return true;
    }
    return false;
}

void WAboutMe::keyPressEvent(QKeyEvent* event)
{
    // Return and the keypad's Enter are brought to one value, so Event_KeyDown needs a single case
    // for both.
    const QString key =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ? u"\r"_s : event->text();
    if (!Event_KeyDown(key))
        QWidget::keyPressEvent(event);
}

bool WAboutMe::eventFilter(QObject* watched, QEvent* event)
{
    const bool logo = watched == m_logo;
    if (!logo && watched != m_copyright)
        return QWidget::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    bool& pressed = logo ? m_logoPressed : m_copyrightPressed;
    switch (event->type()) {
    case QEvent::Enter:
        widget->setCursor(Qt::PointingHandCursor);
        if (!logo)
            setTextColour(m_copyright, kLinkHover);
        break;
    case QEvent::Leave:
        widget->setCursor(Qt::ArrowCursor);
        if (!logo)
            setTextColour(m_copyright, kLinkIdle);
        break;
    case QEvent::MouseButtonPress:
        // Returning true for press and release keeps both from the widget itself.
        pressed = true;
        return true;
    case QEvent::MouseButtonRelease:
        // The flag is cleared before the page opens, so one press opens one page. In a double
        // click the second press arrives as a different event type and sets no flag, so its
        // release opens nothing more.
        if (pressed) {
            pressed = false;
            SystemDialogs::openUrl(logo ? MakerSite::productPage() : MakerSite::homePage());
        }
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
