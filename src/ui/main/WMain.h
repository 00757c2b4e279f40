#pragma once

#include "texts/Texts.h"

#include "monitor/MonitorWindow.h"
#include "rules/ResourceListReader.h"
#include "ui/controls/CancelClose.h"

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSize>

class BevelButton;
class MonitoringEngine;
class QGroupBox;
class QLabel;
class QPushButton;
class QPlainTextEdit;
class QTimer;
class ResourceListModel;
class ResourceListView;
class ToolbarMain;

namespace MyStaticBasisTools {
class MyLine;
class MyProgressBar;
} // namespace MyStaticBasisTools

// The main window: the resource list, the hint line, the activity log, the preferences and
// quit buttons and the toolbar. It hosts the monitoring engine's timers. Closing it quits the
// application after the quit confirmation.
class WMain : public QMainWindow, public MonitorWindow, public WMainTexts, public CancelClose
{
    Q_OBJECT

public:
    // Size of the content area below the menu bar and toolbar, as designed and at least.
    static constexpr QSize kDesignSize{940, 550};
    static constexpr QSize kMinimumSize{500, 550};

    // The main window, built on first use. Once the application is quitting no new one is
    // built: the answer is then none.
    static WMain* Instance();

    // Where the window opens: centred by its content size on the screen, 40 pixels below the
    // middle, then moved inside the available area where the window fits into it.
    static QPoint openingPosition(QSize content, QSize window, QRect screen, QRect available);

    // The resource list as the commands and the printout read it.
    int rowCount() const;
    QString rowTag(int row) const;
    QString cellText(int row, int column) const;
    // IDTags of the selected rows, in list order.
    QStringList selectedResourceTags() const;
    int selectedRowCount() const;
    // The current row if it is selected, else the first selected row, else -1.
    int ListIndex() const;

    // Brings the list to the table's rows; the selection follows the resources.
    void RefreshWMainAllResources() override;
    void refreshResourcesInStep() override;
    void RefreshWMainCheckStarted(const QString& idTag) override;

    // Sets the resource items of the shared menu bar by the number of selected rows; runs
    // before the menus are used while this window is in front.
    void Event_EnableMenuItems();

    // A command that goes on in steps says on the hint line what it does and shows on the bar
    // beside it how far it has come, in per cent; meanwhile the window offers no command. An
    // empty text ends that.
    void showCommandProgress(const QString& text, int percent);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void showActivityText(const QString& text) override;
    void showActivityPrepended(const QString& lines, qsizetype keep) override;
    void showActivityBackground(quint32 rgb) override;

private:
    void refreshList(ResourceListReader::Catching catching);
    WMain();

    void _CreateControls0();
    void placeControls(QSize content);
    void Event_Open();
    void Event_Activate();
    // True keeps the window open.
    bool Event_CancelClose(bool quitting) override;

    void TimerSetWMainVisibility_Action();
    void LBRecords_KeyUp(int keyCharacter);
    void LBRecords_Change();
    void LBRecords_DoubleClick();
    void LBRecords_ConstructContextualMenu(const QPoint& at);
    void LBRecords_ContextualMenuAction(const QString& text);
    void LBRecords_MouseEnter();
    void BBQuit_Action();
    // The quit confirmation; on its yes the application quits.
    void askToQuit();
    void BBPreferences_Action();
    void TBWMain_Action(const QString& itemName);
    void showHint(const QString& text);

    QWidget* m_content = nullptr;
    QGroupBox* GB1 = nullptr;
    ResourceListView* LBRecords = nullptr;
    ResourceListModel* m_rows = nullptr;
    ResourceListReader m_reader;
    QLabel* LInfoMessages = nullptr;
    QPlainTextEdit* TAOverallStats = nullptr;
    MyStaticBasisTools::MyLine* MyLine1 = nullptr;
    MyStaticBasisTools::MyProgressBar* PBCommandStatus = nullptr;
    QPushButton* BBPreferences = nullptr;
    BevelButton* BBQuit = nullptr;
    ToolbarMain* TBWMain = nullptr;
    QTimer* TimerThreadPerformChecks = nullptr;
    QTimer* TimerAutoRefreshUserInterface = nullptr;
    QTimer* TimerSetWMainVisibility = nullptr;

    MonitoringEngine* m_engine = nullptr;
    bool m_opened = false;
    bool m_canAdd = true;
    // A run of failed list reads is reported once.
    bool m_refreshFailing = false;
    // What the command going on in steps does; empty while none does.
    QString m_commandText;
};
