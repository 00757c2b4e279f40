#pragma once

#include "rules/StatisticsReport.h"
#include "texts/Texts.h"

#include <QHash>
#include <QMainWindow>
#include <QString>

class BevelButton;
class QGroupBox;
class QLabel;
class StatisticsTable;
namespace MyStaticBasisTools {
class MyLine;
}

// Every check recorded for one resource on one day, as it was when the window was filled; the
// list can be sorted by a heading, saved as a text file with fixed columns and printed. A new
// window is made for every use; closing it destroys it.
class WStatisticsDailyChecks : public QMainWindow, public WStatisticsDailyChecksTexts
{
    Q_OBJECT

public:
    // Visible at once, with its headings and an empty list.
    WStatisticsDailyChecks();

    // True: the window lists the day's checks. False: the day has no statistics; the window
    // has closed itself.
    bool ShowStatisticsDaily(const QString& IDTag, const QString& LogDate);

    QGroupBox* GB1() const;
    QLabel* LHeadline1() const;
    StatisticsTable* LBStatistics() const;
    BevelButton* BBSave() const;
    BevelButton* BBPrint() const;
    BevelButton* BBClose() const;
    MyStaticBasisTools::MyLine* MyLine1() const;
    MyStaticBasisTools::MyLine* MyLine2() const;

    // The window's own values: "KeyField", "LogDate", "Label", "Address", "SaveHeadline".
    const QHash<QString, QString>& DataExchange() const { return m_dataExchange; }

    void BBSave_Action();
    void BBPrint_Action();
    void BBClose_Action();

    // The report lines as saved: headline, heading and one line per row in the list's order.
    QStringList reportLines() const;

    static constexpr QSize kDesignSize{460, 510};

private:
    void CreateControls();
    void LBStatistics_Open();
    void LBStatistics_CellBackgroundPaint(QPainter* painter, const QRect& cell, int row,
                                          int column) const;
    void Event_Open();

    QHash<QString, QString> m_dataExchange;
    // The listed checks, row by row.
    QList<StatisticsReport::Check> m_checks;
};
