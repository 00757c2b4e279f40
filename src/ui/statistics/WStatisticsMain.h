#pragma once

#include "rules/StatisticsReport.h"
#include "texts/Texts.h"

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
class WStatisticsMain : public QMainWindow, public WStatisticsMainTexts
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

    void writeDayRow(int row, const StatisticsReport::Day& day);
    void openDailyChecks();
    // The row of the latest listed day.
    int newestRow() const;
    int selectedRow() const;
    QString selectedDay() const;
    // A value of the window's own, empty before the first fill.
    QString value(const QString& key) const;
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
    // The listed days, row by row.
    QList<StatisticsReport::Day> m_days;
};
