/*
 * Searches for a newer release, downloads it on request and shows each stage. Work and display are
 * kept apart: the handlers of the search and the download record the stage in m_workflowStatus,
 * and a timer reads it every 100 ms and passes the matching texts, bar maximum and button states
 * to apply. The stages that end a step stop the timer, so starting a download has to start it
 * again. The caption of the action button, set by the stage shown last, decides what a click on it
 * does.
 */
#include "ui/maintenance/WUpdatesCheck.h"

#include "platform/MakerSite.h"
#include "rules/Palette.h"
#include "settings/MyLog.h"
#include "settings/PackageDownload.h"
#include "settings/UpdateSearch.h"
#include "texts/Texts.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MyLine.h"
#include "ui/controls/MyProgressBar.h"
#include "ui/controls/PictureCanvas.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/TextColour.h"
#include "ui/controls/WindowSingleton.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/maintenance/MaintenanceControls.h"
#include "ui/maintenance/WindowPlacement.h"
#include "ui/resources/ProjectResources.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTimerPeriodMs = 100;
constexpr int kCaptionInset = 35;
constexpr quint32 kOpenBarBackground = 0xC8C8C8;
const QColor kBlue = Palette::blue;

using Text = QString (*)(const QString&);

QLabel* makeLabel(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* label = named(plainLabel(parent), name, geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

BevelButton* makeButton(QWidget* parent, const QString& name, const QString& caption,
                        BevelButton::Picture face, const QRect& geometry)
{
    return named(new BevelButton(caption, face, kCaptionInset, parent), name, geometry);
}

} // namespace

// What the window shows at one stage; a null text, a negative maximum or a null picture
// leaves that part as it is.
struct WUpdatesCheck::Row
{
    QColor headlineColour;
    // Headline and message are called without a test for null, so each stage must give both.
    Text headline;
    Text message;
    int barMaximum;
    Text cancelCaption;
    Text actionCaption;
    BevelButton::Picture actionFace;
    bool actionEnabled;
};

// Turns the carriage returns that the texts use as line breaks into the newlines that a label
// shows.
QString WUpdatesCheck::shown(const QString& text)
{
    QString lines = text;
    return lines.replace(u"\r"_s, u"\n"_s);
}

QString WUpdatesCheck::megabytes(double value)
{
    // The pattern "#.0": half a megabyte reads ".5".
    QString text = QString::number(value, 'f', 1);
    // The number is rounded before this test: 0.04 becomes "0.0" and then ".0", while 0.96 becomes
    // "1.0" and keeps its first digit.
    if (text.startsWith(u"0."_s))
        text.remove(0, 1);
    return text;
}

WUpdatesCheck::WUpdatesCheck()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    frameMaintenanceWindow(this, u"WUpdatesCheck"_s, SayWindowHeadline());
    setFixedSize(480, 230);
    CreateControls();
    Event_Open();
}

void WUpdatesCheck::CreateControls()
{
    // Made first so that it lies behind the labels, which overlap it: later children of a window
    // are stacked above earlier ones.
    named(new PictureCanvas(&ProjectResources::BolwenGlobe_PalvineMedium_339x252, this),
          u"CBackground"_s, QRect(233, 8, 237, 176));

    m_headline = makeLabel(this, u"LHeadline"_s, QRect(20, 13, 442, 20));
    m_headline->setText(SayHeadlineWait());
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);
    setTextColour(m_headline, Qt::black);

    m_cancel = makeButton(this, u"BBCancel"_s, Say1::Cancel(),
                          &ProjectResources::Button_Cancel_138x20, QRect(322, 188, 140, 22));
    connect(m_cancel, &QPushButton::clicked, this, &WUpdatesCheck::BBCancel_Action);

    m_action = makeButton(this, u"BBAction"_s, SayButtonStartDownload(),
                          &ProjectResources::Button_Globe_288x20, QRect(20, 188, 290, 22));
    m_action->setEnabled(false);
    connect(m_action, &QPushButton::clicked, this, &WUpdatesCheck::BBAction_Action);

    m_message = makeLabel(this, u"LMessage"_s, QRect(20, 46, 442, 98));
    m_message->setText(shown(SayTextSearching()));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColour(m_message, Qt::black);

    m_timer = new QTimer(this);
    m_timer->setObjectName(u"TimerThreadWorkflow"_s);
    m_timer->setInterval(kTimerPeriodMs);
    connect(m_timer, &QTimer::timeout, this, &WUpdatesCheck::TimerThreadWorkflow_Action);

    m_downloadStatus = makeLabel(this, u"LDownloadStatus"_s, QRect(19, 134, 442, 20));
    m_downloadStatus->setFont(QFont(u"Courier"_s));
    setTextColour(m_downloadStatus, Palette::dimText);

    named(new MyStaticBasisTools::MyLine(this), u"MyLine1"_s, QRect(20, 34, 440, 1));
    m_bar = named(new MyStaticBasisTools::MyProgressBar(this), u"PBDownloadStatus"_s,
                  QRect(18, 159, 444, 14));
    // The bar has no caption of its own: it is read by the headline that tells what runs.
    m_bar->setAccessibleName(m_headline->text());

    setTabOrder(m_cancel, m_action);
}

void WUpdatesCheck::Event_Open()
{
    m_timer->start();
    // The search starts once the window is on the screen.
    QTimer::singleShot(0, this, &WUpdatesCheck::ThreadWorkflow_Run);
    placeMaintenanceWindow(this);
    m_bar->setBackgroundColour(kOpenBarBackground);
}

WUpdatesCheck* WUpdatesCheck::Instance()
{
    return WindowSingleton::openOrCreate<WUpdatesCheck>(
        [](const WUpdatesCheck& open) { return !open.m_closed; },
        [] { return new WUpdatesCheck(); });
}

void WUpdatesCheck::closeEvent(QCloseEvent* event)
{
    m_closed = true;
    m_timer->stop();
    // A download that has not ended leaves nothing behind.
    if (m_download)
        m_download->cancel();
    QWidget::closeEvent(event);
}

void WUpdatesCheck::ThreadWorkflow_Run()
{
    m_workflowStatus = Searching;
    // The search outlives a window closed meanwhile: it ends, logs and records on its own, and
    // tells the window only while the window is still there.
    auto* search = new UpdateSearch(QCoreApplication::instance());
    // The search itself is the context of the connection, so its end is handled even when the
    // window is gone; the pointer is then null. A window that is closed but not yet deleted still
    // gets the result, but its timer has stopped and nothing new is shown.
    const QPointer<WUpdatesCheck> window(this);
    connect(search, &UpdateSearch::finished, search, [window, search](const QVariantMap& result) {
        // Deleted later and not at once, since this runs inside the search's own signal and the
        // result may belong to it.
        search->deleteLater();
        if (window)
            window->SearchFinished(result);
    });
    search->start();
}

// Turns the result into a stage; the window changes at the next tick of the timer. The download
// file is kept for DownloadPackage.
void WUpdatesCheck::SearchFinished(const QVariantMap& result)
{
    const bool available = result.value(u"UpdateAvailable"_s).toBool();
    const QString error = result.value(u"Error"_s).toString();
    if (available && error == u"Success"_s) {
        m_workflowStatus = UpdateFound;
        m_downloadFile = result.value(u"DownloadFile"_s).toString();
        MyLog::Write(MyLog::Info,
                     u"A new release of the software is available and ready for download."_s);
    } else if (!available && error == u"Success"_s) {
        m_workflowStatus = LatestInstalled;
        MyLog::Write(MyLog::Info, u"The latest software release is already installed."_s);
    } else if (error == u"Network"_s) {
        m_workflowStatus = NetworkError;
    } else if (error == u"Contents"_s) {
        m_workflowStatus = NoInformation;
    }
}

void WUpdatesCheck::TimerThreadWorkflow_Action()
{
    static const auto close = [](const QString&) { return Say1::Close(); };
    static const QColor red = Palette::red;
    switch (m_workflowStatus) {
    case Searching:
        m_bar->setMaximum(0);
        return;
    case Downloading:
        // Applied again at every tick, since the timer goes on until the download ends. The
        // maximum of -1 leaves the bar to SocketDownload_ReceiveProgress, and the disabled button
        // keeps a second download from being started.
        apply({Qt::black, &SayHeadlineDownloading, &SayDownloadProgress, -1, nullptr, nullptr,
               nullptr, false});
        return;
    case UpdateFound:
    case Downloaded:
    case LatestInstalled:
    case NetworkError:
    case NoInformation:
        // Each of these is shown once.
        m_timer->stop();
        break;
    default:
        return;
    }
    switch (m_workflowStatus) {
    case UpdateFound:
        // The null caption keeps Cancel on the other button; the maximum of 100 ends the running
        // bar that the 0 of the search stage gave.
        apply({kBlue, &SayHeadlineFoundUpdate, &SayTextFound1, 100, nullptr,
               &SayButtonStartDownload, nullptr, true});
        break;
    case Downloaded:
        apply({kBlue, &SayHeadlineDownloadComplete, &SayDownloadComplete, -1, close,
               &SayButtonComplete, nullptr, true});
        break;
    case LatestInstalled:
        apply({Palette::darkGreen, &SayHeadlineLatestRelease, &SayTextLatestRelease, 100, close,
               nullptr, nullptr, false});
        break;
    case NetworkError:
        // Reached from a failed search and a failed download alike. With the action button
        // disabled, closing the window is all that is left.
        apply({red, &SayHeadlineError, &SayTextErrorNetwork, 100, close, nullptr, nullptr, false});
        break;
    case NoInformation:
        apply({red, &SayHeadlineError, &SayTextErrorContents, 100, close, &SayButtonVisitWebsite,
               &ProjectResources::Button_Bolwen_288x20, true});
        break;
    default:
        break;
    }
}

void WUpdatesCheck::apply(const Row& row)
{
    setTextColour(m_headline, row.headlineColour);
    m_headline->setText(row.headline({}));
    m_bar->setAccessibleName(m_headline->text());
    m_message->setText(shown(row.message({})));
    if (row.barMaximum >= 0)
        m_bar->setMaximum(row.barMaximum);
    if (row.cancelCaption && m_cancel->text() != row.cancelCaption({}))
        m_cancel->setText(row.cancelCaption({}));
    // The face changes only together with the caption, so a row with a face must also bring a new
    // caption.
    if (row.actionCaption && m_action->text() != row.actionCaption({})) {
        m_action->setText(row.actionCaption({}));
        if (row.actionFace)
            m_action->setFace(row.actionFace);
    }
    m_action->setEnabled(row.actionEnabled);
}

void WUpdatesCheck::BBAction_Action()
{
    // The caption tells the stage, so the three captions must differ from each other.
    const QString caption = m_action->text();
    if (caption == SayButtonStartDownload()) {
        // The timer was stopped when the update was shown. DownloadPackage sets the new stage
        // before this handler returns to the event loop, so the next tick does not apply the old
        // one again.
        m_timer->start();
        DownloadPackage();
    } else if (caption == SayButtonVisitWebsite()) {
        SystemDialogs::openUrl(MakerSite::productPage());
        close();
    } else if (caption == SayButtonComplete()) {
        // Opens the folder that holds the package and not the package itself.
        SystemDialogs::openUrl(QUrl::fromLocalFile(QFileInfo(m_downloadItem).absolutePath()));
        close();
    }
}

void WUpdatesCheck::BBCancel_Action()
{
    if (m_cancel->text() == Say1::Cancel() && m_download)
        m_download->cancel();
    close();
}

void WUpdatesCheck::DownloadPackage()
{
    m_downloadItem = PackageDownload::targetFor(m_downloadFile);
    // Set before the start, so that a failure reported at once is not overwritten by this stage.
    m_workflowStatus = Downloading;
    // Made once and used again, so the signals are connected a single time; as a child of the
    // window it is deleted with it.
    if (!m_download) {
        m_download = new PackageDownload(this);
        connect(m_download, &PackageDownload::progress, this,
                &WUpdatesCheck::SocketDownload_ReceiveProgress);
        connect(m_download, &PackageDownload::failed, this, &WUpdatesCheck::SocketDownload_Error);
        connect(m_download, &PackageDownload::completed, this,
                &WUpdatesCheck::SocketDownload_DownloadComplete);
    }
    m_download->start(m_downloadFile);
}

void WUpdatesCheck::SocketDownload_ReceiveProgress(qint64 received, qint64 total)
{
    const double receivedMegabytes = received / 1024.0 / 1024.0;
    // This also keeps a total of 0 away from the division below.
    if (total <= 0) {
        // No size announced: the bar keeps running and the label tells what has arrived.
        m_bar->setMaximum(0);
        m_downloadStatus->setText(megabytes(receivedMegabytes) + u" MB"_s);
        return;
    }
    const double totalMegabytes = total / 1024.0 / 1024.0;
    // Set again each time, as an earlier call without a total leaves 0.
    m_bar->setMaximum(100);
    // With 5242880 of 20971520 bytes the bar gets 25 and the label reads "5.0 MB / 20.0 MB". The
    // share is cut and not rounded, so 99.9 percent shows as 99.
    m_bar->setValue(static_cast<int>(receivedMegabytes * 100 / totalMegabytes));
    m_downloadStatus->setText(megabytes(receivedMegabytes) + u" MB / "_s +
                              megabytes(totalMegabytes) + u" MB"_s);
}

void WUpdatesCheck::SocketDownload_Error(int code)
{
    // The timer is still running during a download and shows the error at its next tick.
    m_workflowStatus = NetworkError;
    MyLog::Write(MyLog::Warning, u"TCP network socket error #"_s + QString::number(code) + u"."_s);
}

void WUpdatesCheck::SocketDownload_DownloadComplete()
{
    // Clears the amounts here, since apply does not touch this label.
    m_downloadStatus->clear();
    m_workflowStatus = Downloaded;
    MyLog::Write(MyLog::Info, u"Download of the software package completed successfully."_s);
}
