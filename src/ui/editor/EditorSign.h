#pragma once

#include "rules/Palette.h"

#include <QColor>
#include <QWidget>

// A validity sign of the resource editor: a 40 x 20 field, green while the value beside it holds
// its rule and red while it does not. The sign only shows a verdict; the window judges the rule
// and hands the verdict over, so painting never decides anything.
class EditorSign : public QWidget
{
    Q_OBJECT

public:
    explicit EditorSign(QWidget* parent = nullptr);

    bool isGreen() const { return m_green; }
    void setGreen(bool green);

    static QColor outline() { return Palette::greyText; }
    static QColor green() { return Palette::signGreen; }
    static QColor red() { return Palette::signRed; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_green = true;
};
