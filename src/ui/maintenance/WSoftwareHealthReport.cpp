#include "ui/maintenance/WSoftwareHealthReport.h"

#include "platform/LocalisedText.h"
#include "settings/MyLog.h"
#include "texts/Texts.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MyLine.h"
#include "ui/maintenance/WindowPlacement.h"
#include "ui/resources/ProjectResources.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

QPointer<WSoftwareHealthReport> g_open;

// The level word of a log line starts after the date-time and " | ".
constexpr int kLevelColumn = 22;

struct Marker
{
    QString text;
    int length;
    QColor colour;
};

const Marker kMarkers[] = {
    {u"| Info"_s, 4, QColor(0, 153, 114)},
    {u"| Warning"_s, 7, QColor(255, 112, 112)},
    {u"| Error"_s, 5, QColor(255, 0, 0)},
};

const QColor kPlain(96, 96, 96);

int countMatches(const QString& text, const QString& pattern)
{
    const QRegularExpression expression(pattern, QRegularExpression::MultilineOption |
                                                     QRegularExpression::InvertedGreedinessOption);
    int count = 0;
    for (auto it = expression.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

QTextEdit* makeViewer(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* viewer = new QTextEdit(parent);
    viewer->setObjectName(name);
    viewer->setAccessibleName(name);
    viewer->setGeometry(geometry);
    viewer->setReadOnly(true);
    viewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewer->setFont(QFont(u"Courier"_s, 10));
    return viewer;
}

} // namespace

#define VLM_HEALTH_TEXT(name, english)                                                             \
    QString WSoftwareHealthReport::name()                                                          \
    {                                                                                              \
        return LocalisedText::lookup("WSoftwareHealthReport." #name, english);                     \
    }

VLM_HEALTH_TEXT(SayWindowHeadline, "Software Health Report")
VLM_HEALTH_TEXT(SayTab0, "Software Logfiles")
VLM_HEALTH_TEXT(SayTab1, "System Data")
VLM_HEALTH_TEXT(SayCurrentLog, "Active standard logfile")
VLM_HEALTH_TEXT(SayLog1, "Log - Backup 1")
VLM_HEALTH_TEXT(SayLog2, "Log - Backup 2")
VLM_HEALTH_TEXT(SayLog3, "Log - Backup 3 (oldest)")
VLM_HEALTH_TEXT(SayRefreshView, "Refresh...")
VLM_HEALTH_TEXT(SayLSummary1, "Total entries: ")
VLM_HEALTH_TEXT(SayLSummary2, "Warnings: ")
VLM_HEALTH_TEXT(SayLSummary3, "Errors: ")
VLM_HEALTH_TEXT(SayTab1Headline, "System Data (For Customer Service Use)")

#undef VLM_HEALTH_TEXT

WSoftwareHealthReport::WSoftwareHealthReport() : QWidget(nullptr, Qt::Window)
{
    setObjectName(u"WSoftwareHealthReport"_s);
    setAccessibleName(u"WSoftwareHealthReport"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(700, 500);
    setMinimumSize(600, 400);
    setMaximumSize(32000, 32000);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(232, 232, 232));
    setPalette(background);
    setWindowTitle(SayWindowHeadline());
    CreateControls();
    Event_Open();
}

void WSoftwareHealthReport::CreateControls()
{
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(u"TabPanel1"_s);
    tabs->setAccessibleName(u"TabPanel1"_s);
    tabs->setGeometry(20, 14, 660, 432);
    auto* logPage = new QWidget;
    auto* dataPage = new QWidget;
    tabs->addTab(logPage, SayTab0());
    tabs->addTab(dataPage, SayTab1());

    // The pages lie inside the panel; their controls are placed in window coordinates.
    const QPoint origin(20 + 2, 14 + tabs->tabBar()->sizeHint().height() + 2);
    const auto at = [origin](int left, int top, int width, int height) {
        return QRect(QPoint(left, top) - origin, QSize(width, height));
    };

    m_summary = new QLabel(SayLSummary1(), logPage);
    m_summary->setObjectName(u"Tab0LSummary"_s);
    m_summary->setAccessibleName(u"Tab0LSummary"_s);
    m_summary->setGeometry(at(243, 53, 317, 20));
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_logs = new QComboBox(logPage);
    m_logs->setObjectName(u"Tab0PMAvailableLogs"_s);
    m_logs->setAccessibleName(u"Tab0PMAvailableLogs"_s);
    m_logs->setGeometry(at(31, 52, 200, 20));

    auto* refresh =
        new BevelButton(SayRefreshView(), &ProjectResources::Button_Choice_98x18, 20, logPage);
    refresh->setObjectName(u"Tab0BBRefreshView"_s);
    refresh->setAccessibleName(u"Tab0BBRefreshView"_s);
    refresh->setGeometry(at(572, 55, 100, 18));
    QFont small = refresh->font();
    small.setPointSize(10);
    refresh->setFont(small);
    connect(refresh, &QPushButton::clicked, this, &WSoftwareHealthReport::ReadLog);

    m_viewer = makeViewer(logPage, u"Tab0TALogContents"_s, at(31, 97, 638, 303));
    QTextEdit* data = makeViewer(dataPage, u"Tab1TASystemData"_s, at(31, 84, 638, 316));

    auto* headline = new QLabel(SayTab1Headline(), dataPage);
    headline->setObjectName(u"LTab1Headline"_s);
    headline->setAccessibleName(u"LTab1Headline"_s);
    headline->setGeometry(at(31, 52, 638, 20));
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);

    for (const auto& [name, page, top] :
         {std::tuple{u"Tab0MyLine1"_s, logPage, 85}, std::tuple{u"Tab1MyLine1"_s, dataPage, 73}}) {
        auto* line = new MyStaticBasisTools::MyLine(page);
        line->setObjectName(name);
        line->setAccessibleName(name);
        line->setGeometry(at(31, top, 638, 1));
    }

    auto* close = new BevelButton(Say1::Close(), &ProjectResources::Button_Cancel_138x20, 35, this);
    close->setObjectName(u"BBClose"_s);
    close->setAccessibleName(u"BBClose"_s);
    close->setGeometry(540, 458, 140, 22);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    setTabOrder(m_logs, refresh);
    setTabOrder(refresh, m_viewer);
    setTabOrder(data, close);

    m_logs->addItem(SayCurrentLog());
    m_logs->insertSeparator(1);
    m_logs->addItems({SayLog1(), SayLog2(), SayLog3()});
    connect(m_logs, &QComboBox::currentIndexChanged, this, &WSoftwareHealthReport::ReadLog);
    m_logs->setCurrentIndex(0);
    ReadLog();
}

void WSoftwareHealthReport::Event_Open()
{
    placeMaintenanceWindow(this);

    const auto anchor = [this](const QString& name, bool moveX, bool moveY, bool growX,
                               bool growY) {
        auto* widget = findChild<QWidget*>(name);
        m_anchored.append({widget, widget->geometry(), moveX, moveY, growX, growY});
    };
    anchor(u"TabPanel1"_s, false, false, true, true);
    anchor(u"Tab0LSummary"_s, false, false, true, false);
    anchor(u"Tab0BBRefreshView"_s, true, false, false, false);
    anchor(u"Tab0TALogContents"_s, false, false, true, true);
    anchor(u"Tab1TASystemData"_s, false, false, true, true);
    anchor(u"Tab0MyLine1"_s, false, false, true, false);
    anchor(u"Tab1MyLine1"_s, false, false, true, false);
    anchor(u"BBClose"_s, true, true, false, false);
    m_baseSize = size();
}

void WSoftwareHealthReport::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_baseSize.isEmpty())
        return;
    const int dx = width() - m_baseSize.width();
    const int dy = height() - m_baseSize.height();
    for (const Anchored& control : m_anchored) {
        QRect place = control.base;
        place.translate(control.moveX ? dx : 0, control.moveY ? dy : 0);
        place.setWidth(place.width() + (control.growX ? dx : 0));
        place.setHeight(place.height() + (control.growY ? dy : 0));
        control.widget->setGeometry(place);
    }
}

WSoftwareHealthReport* WSoftwareHealthReport::Instance()
{
    if (!g_open)
        g_open = new WSoftwareHealthReport();
    return g_open;
}

void WSoftwareHealthReport::closeEvent(QCloseEvent* event)
{
    if (g_open == this)
        g_open = nullptr;
    QWidget::closeEvent(event);
}

bool WSoftwareHealthReport::ReadLog()
{
    const QString chosen = m_logs->currentText();
    const QStringList names{SayCurrentLog(), SayLog1(), SayLog2(), SayLog3()};
    const int generation = std::max(0, static_cast<int>(names.indexOf(chosen)));

    m_viewer->clear();
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Normal);
    plain.setForeground(kPlain);
    QTextCursor cursor(m_viewer->document());
    std::unique_ptr<QFile> file = MyLog::OpenLogFile(generation);
    while (!file->atEnd()) {
        const QString line = QString::fromUtf8(file->readLine()).remove(u'\n').remove(u'\r');
        // The first marker found styles the line; a message naming another level does not
        // show the line twice.
        for (const Marker& marker : kMarkers) {
            if (!line.contains(marker.text))
                continue;
            cursor.movePosition(QTextCursor::End);
            const int start = cursor.position();
            cursor.insertText(line + u"\n"_s, plain);
            QTextCursor level(m_viewer->document());
            const int end = std::min(start + kLevelColumn + marker.length,
                                     start + static_cast<int>(line.size()));
            if (end > start + kLevelColumn) {
                level.setPosition(start + kLevelColumn);
                level.setPosition(end, QTextCursor::KeepAnchor);
                QTextCharFormat styled;
                styled.setFontWeight(QFont::Bold);
                styled.setForeground(marker.colour);
                level.mergeCharFormat(styled);
            }
            break;
        }
    }
    cursor.movePosition(QTextCursor::End);
    m_viewer->setTextCursor(cursor);

    const QString shown = m_viewer->toPlainText();
    m_summary->setText(
        SayLSummary1() + u" "_s + QString::number(countMatches(shown, u"^.+$"_s)) + u" | "_s +
        SayLSummary2() + u" "_s + QString::number(countMatches(shown, u"Warning \\|"_s)) +
        u" | "_s + SayLSummary3() + u" "_s + QString::number(countMatches(shown, u"Error \\|"_s)));
    return true;
}
