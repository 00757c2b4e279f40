#pragma once

#include <QWidget>

// A 40 x 20 sign beside a setting of the preferences window: green for a complete value, red
// for a missing or invalid one. The window judges the value whenever it changes and hands the
// verdict over; painting only shows it.
class ValiditySign : public QWidget
{
    Q_OBJECT

public:
    explicit ValiditySign(QWidget* parent = nullptr);

    bool isRed() const { return m_red; }
    void setRed(bool red);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_red = false;
};
