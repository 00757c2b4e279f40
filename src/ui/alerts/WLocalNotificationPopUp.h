#pragma once

#include <QWidget>

class BevelButton;
class PictureCanvas;
class QLabel;
class QTimer;

// The small window that announces one alert: red with a sad face for a failure (kind 1),
// green with a happy face and 126 px higher for a recovery (kind 2), grey and empty for any
// other kind. It floats above other applications' windows without taking the focus, sits
// near the bottom right corner of the primary screen and closes itself at the first tick of
// its one-second timer past its display time. The control strip with Close shows for the
// first 3 s, then only while the pointer is over it. Each alert opens a window of its own.
class WLocalNotificationPopUp : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ContentWidth = 400;
    static constexpr int ContentHeight = 100;
    static constexpr int StripHeight = 34;

    // Built, placed and visible before it returns.
    WLocalNotificationPopUp();

    void ShowMe(const QString& headline, int displayMs, int kind);

    // The microsecond-clock moment of closing; 0 until the first tick of the auto-close timer.
    double CounterStop = 0;
    // The display time in whole seconds.
    int MyTimeout = 0;
    QString MyLabel;

    QLabel* LNotification() const { return m_notification; }
    PictureCanvas* CSmiley() const { return m_smiley; }
    QLabel* LHeadline() const { return m_headline; }
    PictureCanvas* CControlPanel() const { return m_controlPanel; }
    BevelButton* BBClose() const { return m_close; }
    QTimer* TimerInitialShowPanels() const { return m_initialShowPanels; }
    QTimer* TimerWindowAutoClose() const { return m_autoClose; }
    QColor background() const;

    void TimerWindowAutoClose_Action();
    void TimerInitialShowPanels_Action();
    void BBClose_Action();
    // Pointer position relative to the content area.
    void Event_MouseMove(int x, int y);
    void Event_MouseExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Event_Open();
    void setBackground(const QColor& colour);

    QWidget* m_content = nullptr;
    QLabel* m_notification = nullptr;
    QTimer* m_autoClose = nullptr;
    PictureCanvas* m_smiley = nullptr;
    QLabel* m_headline = nullptr;
    PictureCanvas* m_controlPanel = nullptr;
    BevelButton* m_close = nullptr;
    QTimer* m_initialShowPanels = nullptr;
};
