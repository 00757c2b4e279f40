#pragma once

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <optional>

class BevelButton;
class QGroupBox;
class QLabel;
class QMenu;
class StatisticsTable;
namespace MyStaticBasisTools {
class MyLine;
}

// The recorded statistics of one resource: a row per recorded day, the hourly breakdown of
// the selected day, and the reports of the whole history or of one day as text files or
// printouts. A new window is made for each use and lives until the user closes it.
class WStatisticsMain : public QMainWindow
{
    Q_OBJECT

public:
    // Visible at once, empty, with the detail button disabled.
    WStatisticsMain();

    // Fills the window on the first call, refreshes the newest days on later ones. False when
    // the resource has no statistics: the window has then closed itself.
    bool ShowStatisticsMain(const QString& IDTag);

    QGroupBox* GB1() const;
    BevelButton* BBShowDetailedChecks() const;
    QLabel* LHeadline1() const;
    StatisticsTable* LBStatistics() const;
    StatisticsTable* LBHourlyActivity() const;
    BevelButton* BBSave() const;
    BevelButton* BBPrint() const;
    BevelButton* BBClose() const;
    QLabel* LInfoMessages() const;
    MyStaticBasisTools::MyLine* MyLine1() const;
    MyStaticBasisTools::MyLine* MyLine2() const;

    void BBShowDetailedChecks_Action();
    void LBStatistics_Change();
    void LBStatistics_DoubleClick();
    // Appends the day's entries when a row is selected; returns false.
    bool LBStatistics_ConstructContextualMenu(QMenu* menu);
    bool LBStatistics_ContextualMenuAction(const QString& chosen);
    // Menu items by index: 0 the statistics, 1 the raw log; anything else does nothing.
    void BBSave_Action(int index);
    void BBPrint_Action(int index);
    void BBClose_Action();

    // The window's own values ("KeyField", "Label", "Address"); none before the first fill.
    std::optional<QHash<QString, QString>> DataExchange() const { return m_dataExchange; }

    // The report texts, as saved (lines) and printed (entries).
    QStringList statisticsLines() const;
    QStringList statisticsEntries() const;
    QStringList dailyStatisticsLines() const;
    QStringList dailyStatisticsEntries() const;

    static constexpr QSize kDesignSize{910, 550};

#define VLM_SAY_DECLARE(name) static QString name(const QString& language = QString());
    VLM_SAY_DECLARE(SayTitle)
    VLM_SAY_DECLARE(SayHeadline1Part1)
    VLM_SAY_DECLARE(SayHeadline1Part2)
    VLM_SAY_DECLARE(SayBBShowDetailedChecks)
    VLM_SAY_DECLARE(SayBBSave)
    VLM_SAY_DECLARE(SayBBPrint)
    VLM_SAY_DECLARE(SayLBStatistics0)
    VLM_SAY_DECLARE(SayLBStatistics1)
    VLM_SAY_DECLARE(SayLBStatistics2)
    VLM_SAY_DECLARE(SayLBStatistics3)
    VLM_SAY_DECLARE(SayLBStatistics4)
    VLM_SAY_DECLARE(SayFailures)
    VLM_SAY_DECLARE(SayMilliseconds)
    VLM_SAY_DECLARE(SayInfoLBStatistics)
    VLM_SAY_DECLARE(SayLBHoursActivity1)
    VLM_SAY_DECLARE(SayLBHoursActivity2)
    VLM_SAY_DECLARE(SayLBHoursActivity3)
    VLM_SAY_DECLARE(SayLBHoursActivity4)
    VLM_SAY_DECLARE(SayLBHoursActivity5)
    VLM_SAY_DECLARE(SayLBHoursActivity6)
    VLM_SAY_DECLARE(SayInfoLBHourlyActivity)
    VLM_SAY_DECLARE(SayBBSaveAction1)
    VLM_SAY_DECLARE(SayBBSaveAction2)
    VLM_SAY_DECLARE(SayBBPrintAction1)
    VLM_SAY_DECLARE(SayBBPrintAction2)
    VLM_SAY_DECLARE(SayDailyStatsMenu1)
    VLM_SAY_DECLARE(SayDailyStatsMenu2)
    VLM_SAY_DECLARE(SayDailyStatsMenu3)
    VLM_SAY_DECLARE(SayDailyStatistics)
    VLM_SAY_DECLARE(SayOClock)
    VLM_SAY_DECLARE(SayStatsTotalChecks)
    VLM_SAY_DECLARE(SayStatsSuccesses)
    VLM_SAY_DECLARE(SayStatsErrors)
    VLM_SAY_DECLARE(SayStatsDuration)
#undef VLM_SAY_DECLARE

private:
    void CreateControls();
    void LBStatistics_Open();
    void LBHourlyActivity_Open();
    void BBSave_Open();
    void BBPrint_Open();
    void Event_Open();
    void LBStatistics_CellBackgroundPaint(QPainter* painter, const QRect& cell, int row,
                                          int column) const;
    void LBHourlyActivity_CellBackgroundPaint(QPainter* painter, const QRect& cell, int row,
                                              int column) const;
    bool CreateHourlyStatistics(const QString& LogDate);
    bool ClearHourlyStatistics();

    void writeDayRow(int row, const QStringList& record, const QStringList& columns);
    void openDailyChecks();
    int selectedRow() const;
    QString selectedDay() const;
    QString cellText(const StatisticsTable* list, int row, int column) const;
    QString saveName(const QString& suffix) const;

    void saveStatistics();
    void saveRawLog();
    void printStatistics();
    void printRawLog();
    void saveDayRawLog();
    void printDayRawLog();
    void saveDailyStatistics();
    void printDailyStatistics();

    std::optional<QHash<QString, QString>> m_dataExchange;
};
