#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QTextEdit;

// The health report: the application log and its older generations, with their levels
// coloured and counted. At most one is open.
class WSoftwareHealthReport : public QWidget
{
    Q_OBJECT

public:
    static WSoftwareHealthReport* Instance();

    static QString SayWindowHeadline();
    static QString SayTab0();
    static QString SayTab1();
    static QString SayCurrentLog();
    static QString SayLog1();
    static QString SayLog2();
    static QString SayLog3();
    static QString SayRefreshView();
    static QString SayLSummary1();
    static QString SayLSummary2();
    static QString SayLSummary3();
    static QString SayTab1Headline();

    // Reads the generation chosen in the log list into the viewer and counts its lines.
    bool ReadLog();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    WSoftwareHealthReport();
    void CreateControls();
    void Event_Open();

    QComboBox* m_logs = nullptr;
    QTextEdit* m_viewer = nullptr;
    QLabel* m_summary = nullptr;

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
