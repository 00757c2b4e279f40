#pragma once

#include <QWidget>

class QTimer;

// A small busy indicator: spokes whose brightest one goes round while the wheel is shown. It
// tells only that work goes on, not how far it has come.
class ProgressWheel : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressWheel(QWidget* parent = nullptr);

    int step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_turn;
    int m_step = 0;
};
