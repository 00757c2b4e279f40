#pragma once

#include "texts/Texts.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTextEdit;

// The health report: the application log and its older generations, with their levels
// coloured and counted, and a report of system data for customer service; both can be
// printed and saved, the report also copied. At most one is open.
class WSoftwareHealthReport : public QWidget, public WSoftwareHealthReportTexts
{
    Q_OBJECT

public:
    static WSoftwareHealthReport* Instance();

    // Reads the generation chosen in the log list into the viewer and counts its lines.
    bool ReadLog();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Closed and waiting for its deletion: the next request makes a new window.
    bool m_closed = false;
    WSoftwareHealthReport();
    void CreateControls();
    void Event_Open();
    QPushButton* makeTasksButton(QWidget* page, const QString& name, const QStringList& rows,
                                 void (WSoftwareHealthReport::*action)(int row));
    void Tab0BBTasks_Action(int row);
    void Tab1BBTasks_Action(int row);
    void Tab1TASystemData_Open();
    void PrintLog();
    void SaveShownText(QTextEdit* area, const QString& title, const QString& fileName);

    QComboBox* m_logs = nullptr;
    QTextEdit* m_viewer = nullptr;
    QLabel* m_summary = nullptr;
    QTextEdit* m_systemData = nullptr;
    QPushButton* m_dataTasks = nullptr;
    QLabel* m_infoMessages = nullptr;

    // Controls that follow the window's right or bottom edge, from their place at the
    // window's first size.
    struct Anchored
    {
        QWidget* widget;
        QRect base;
        bool moveX, moveY, growX, growY;
    };
    QList<Anchored> m_anchored;
    QSize m_baseSize;
};
