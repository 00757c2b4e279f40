#pragma once

#include <QString>
#include <QWidget>

namespace MyStaticBasisTools {

// The thin separator rule under dialogue headlines and between window sections. It never
// takes the keyboard focus and paints no background of its own.
class MyLine : public QWidget
{
    Q_OBJECT

public:
    explicit MyLine(QWidget* parent = nullptr);

    // 0xRRGGBB; 0 means no colour chosen and becomes 0xA0A0A0 at the first paint.
    quint32 colour() const { return m_colour; }
    void setColour(quint32 colour);
    // Pen width in pixels; for a line that is not vertical also the control's height.
    int thickness() const { return m_thickness; }
    void setThickness(int thickness);
    // "Horizontal" or "Vertical"; anything else draws nothing.
    QString direction() const { return m_direction; }
    void setDirection(const QString& direction);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quint32 m_colour = 0;
    int m_thickness = 1;
    QString m_direction = QStringLiteral("Horizontal");
};

} // namespace MyStaticBasisTools
