#pragma once

#include <QWidget>

class QPixmap;

// A transparent canvas that paints a project picture scaled to its own bounds. The picture is
// asked for at every paint, so a picture that appears later is shown from then on.
class PictureCanvas : public QWidget
{
    Q_OBJECT

public:
    using Picture = const QPixmap* (*)();

    PictureCanvas(Picture shown, QWidget* parent);

    Picture picture() const { return m_picture; }
    void setPicture(Picture shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Picture m_picture;
};
