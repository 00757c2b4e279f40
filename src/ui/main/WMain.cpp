#include "ui/main/WMain.h"

#include "core/QuitRequest.h"
#include "monitor/MonitoringEngine.h"
#include "platform/Guard.h"
#include "ui/dialogs/WAppQuitConfirmation.h"
#include "ui/main/ResourceCommands.h"
#include "ui/menu/MenuBarMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

WMain::WMain()
{
    setObjectName(u"WMain"_s);
    setWindowTitle(u"Velmoran"_s);
    resize(900, 600);
    MenuBarMain::instance()->install(this);
    MenuBarMain::instance()->setMenuUpdateHandler(this, [this] { Event_EnableMenuItems(); });

    auto* central = new QWidget(this);
    central->setObjectName(u"CentralArea"_s);
    auto* layout = new QVBoxLayout(central);
    TAOverallStats = new QTextEdit(central);
    TAOverallStats->setObjectName(u"TAOverallStats"_s);
    TAOverallStats->setReadOnly(true);
    // Ask for fixed pitch by name as well: the system's "monospace" can resolve to a font that
    // does not declare itself fixed-pitch, and the activity columns must line up.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setFamilies({u"DejaVu Sans Mono"_s, u"Liberation Mono"_s, fixed.family()});
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    TAOverallStats->setFont(fixed);
    layout->addWidget(TAOverallStats);
    setCentralWidget(central);
    showActivityBackground(activityBackground());

    TimerThreadPerformChecks = new QTimer(this);
    TimerThreadPerformChecks->setObjectName(u"TimerThreadPerformChecks"_s);
    TimerAutoRefreshUserInterface = new QTimer(this);
    TimerAutoRefreshUserInterface->setObjectName(u"TimerAutoRefreshUserInterface"_s);
    m_engine = new MonitoringEngine(*this, this);
    m_engine->attachTimers(TimerThreadPerformChecks, TimerAutoRefreshUserInterface);
}

void WMain::Event_EnableMenuItems()
{
    MenuBarMain::instance()->applySelectionRule(
        static_cast<int>(GlobalFunctions::SelectedResourceTags().size()));
}

void WMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Opening, not every show: a window restored from the task bar is still open.
    if (m_opened)
        return;
    m_opened = true;
    Guard::run([this] { m_engine->windowOpened(); });
}

void WMain::showActivityText(const QString& text)
{
    TAOverallStats->setPlainText(text);
}

void WMain::showActivityBackground(quint32 rgb)
{
    QPalette palette = TAOverallStats->palette();
    palette.setColor(QPalette::Base, QColor::fromRgb(rgb));
    TAOverallStats->setPalette(palette);
}

WMain* WMain::Instance()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<WMain*>(window))
            return main;
    }
    return new WMain();
}

void WMain::closeEvent(QCloseEvent* event)
{
    // A confirmed quit closes this window too: it must not ask a second time.
    if (QuitRequest::isQuitting()) {
        m_engine->windowClosed();
        m_opened = false;
        event->accept();
        return;
    }
    event->ignore();
    if (WAppQuitConfirmation::Instance()->ShowMe(QString(), QString(), QString()).toInt() != 0)
        QuitRequest::request();
}
