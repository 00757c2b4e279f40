#pragma once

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
class WStatisticsDailyChecks : public QMainWindow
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

    static QString SayTitle(const QString& language = QString());
    static QString SayHeadline1(const QString& language = QString());
    static QString SayBBSave(const QString& language = QString());
    static QString SayBBPrint(const QString& language = QString());
    static QString SayLBStatistics0(const QString& language = QString());
    static QString SayLBStatistics1(const QString& language = QString());
    static QString SayLBStatistics2(const QString& language = QString());
    static QString SayLBStatistics3(const QString& language = QString());
    static QString SayMilliseconds(const QString& language = QString());
    static QString SayOClock(const QString& language = QString());
    static QString SayDailyChecks(const QString& language = QString());
    static QString SayBBSaveAction(const QString& language = QString());

    static constexpr QSize kDesignSize{460, 510};

private:
    void CreateControls();
    void LBStatistics_Open();
    void LBStatistics_CellBackgroundPaint(QPainter* painter, const QRect& cell, int row,
                                          int column) const;
    void Event_Open();

    QString headingLine() const;
    QString rowLine(int row) const;

    QHash<QString, QString> m_dataExchange;
};
