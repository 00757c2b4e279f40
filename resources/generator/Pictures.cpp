/*
 * Paints toolbar icons, window pictures and button faces with QPainter and stores them as PNG
 * files. Three builder functions return lists of Picture records, each with a file name, a pixel
 * size and a draw function; writePictures joins the lists and hands each record to save, which
 * paints it on an image of its own. Button faces are composed: a symbol function draws into a
 * square box in a given colour, and face or centredFace wraps it into a draw function with a
 * background. Symbols change pen and brush without restoring them, so code that draws after one
 * sets its own.
 */
#include "Pictures.h"

#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The house colours: "palvine" is Velmoran's violet-blue.
const QColor kPalvine(94, 84, 176);
// The window pictures repeat some of these values as literals where they need an alpha, so a new
// shade here does not reach those places.
const QColor kPalvineLight(156, 148, 224);
const QColor kPalvineDark(58, 51, 128);
const QColor kAmber(255, 178, 56);
const QColor kGreen(59, 178, 115);
const QColor kRed(224, 71, 76);
const QColor kBlue(52, 120, 200);
const QColor kGrey(128, 128, 140);
const QColor kInk(60, 60, 70);

using Draw = std::function<void(QPainter&, const QRectF&)>;

// One file to produce. The draw function is only stored here and runs later in save, with a
// rectangle from (0, 0) to size. Many draw functions ignore that rectangle and use fixed pixel
// positions, so a larger size would leave a margin and a smaller one would crop the drawing.
struct Picture
{
    QString file;
    QSize size;
    Draw draw;
    // False starts from a fully transparent image, so whatever the draw function leaves unpainted
    // stays see-through.
    bool whiteBackground = false;
};

// Round caps reach half the pen width past each end point. The symbols therefore end their strokes
// well inside the box.
QPen roundPen(const QColor& colour, double width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// ---------- symbols, drawn into a square box ----------

void chevron(QPainter& p, const QRectF& b, const QColor& c, bool left = false)
{
    // All measures are fractions of the box, so one symbol fits each button height. In a box 14
    // wide the pen is 2.24 wide, and a right-pointing chevron opens at x 5.32 and has its tip at
    // 9.24.
    p.setPen(roundPen(c, b.width() * 0.16));
    // The two cases mirror each other about the middle: 0.38 of the width becomes 0.62 for the
    // opening, and 0.66 becomes 0.34 for the tip.
    const double x0 = left ? b.right() - b.width() * 0.38 : b.left() + b.width() * 0.38;
    const double x1 = left ? b.left() + b.width() * 0.34 : b.right() - b.width() * 0.34;
    p.drawPolyline(QPolygonF({QPointF(x0, b.top() + b.height() * 0.25), QPointF(x1, b.center().y()),
                              QPointF(x0, b.bottom() - b.height() * 0.25)}));
}

// The width is a fraction of the box, not pixels. The strokes fill the middle 40 percent: in a box
// of 14 they run from 4.2 to 9.8 with a pen of 2.1.
void cross(QPainter& p, const QRectF& b, const QColor& c, double width = 0.15)
{
    p.setPen(roundPen(c, b.width() * width));
    const QRectF in =
        b.adjusted(b.width() * 0.3, b.height() * 0.3, -b.width() * 0.3, -b.height() * 0.3);
    p.drawLine(in.topLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomLeft());
}

// The middle point is the lowest, at 0.7 of the height, as y grows downwards; the short stroke
// falls to it and the long one rises from it. A polyline is not filled, so a brush left over from
// the badge does no harm.
void check(QPainter& p, const QRectF& b, const QColor& c)
{
    p.setPen(roundPen(c, b.width() * 0.16));
    p.drawPolyline(QPolygonF({QPointF(b.left() + b.width() * 0.26, b.top() + b.height() * 0.52),
                              QPointF(b.left() + b.width() * 0.43, b.top() + b.height() * 0.7),
                              QPointF(b.left() + b.width() * 0.75, b.top() + b.height() * 0.32)}));
}

// A ring that is open at the top, with a vertical bar standing in the gap.
void power(QPainter& p, const QRectF& b, const QColor& c)
{
    p.setPen(roundPen(c, b.width() * 0.13));
    const QRectF ring =
        b.adjusted(b.width() * 0.25, b.height() * 0.28, -b.width() * 0.25, -b.height() * 0.22);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at 120 and sweeping 300 degrees ends at 420, which is 60, so the gap from 60 to 120
    // is centred on the top.
    p.drawArc(ring, 120 * 16, 300 * 16);
    p.drawLine(QPointF(b.center().x(), b.top() + b.height() * 0.2),
               QPointF(b.center().x(), b.center().y()));
}

// Without the vertical stroke the same code gives the minus sign, so both signs share length and
// thickness.
void plus(QPainter& p, const QRectF& b, const QColor& c, bool vertical = true)
{
    p.setPen(roundPen(c, b.width() * 0.16));
    const double m = b.width() * 0.28;
    p.drawLine(QPointF(b.left() + m, b.center().y()), QPointF(b.right() - m, b.center().y()));
    if (vertical)
        p.drawLine(QPointF(b.center().x(), b.top() + m), QPointF(b.center().x(), b.bottom() - m));
}

void dot(QPainter& p, const QRectF& b, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(b.center(), b.width() * 0.16, b.height() * 0.16);
}

// Radius and spacing both come from the height, which keeps the dots round and evenly spaced
// whatever the width. At a height of 20 the centres are 5.2 apart and the radius is 1.8, which
// leaves gaps of 1.6.
void threeDots(QPainter& p, const QRectF& b, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double r = b.height() * 0.09;
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QPointF(b.center().x() + i * b.height() * 0.26, b.center().y()), r, r);
}

// The bars are 0.2 of the height apart and 0.12 thick. In a box of 14 that is 2.8 and 1.68, so
// about one pixel stays free between them.
void hamburger(QPainter& p, const QRectF& b, const QColor& c)
{
    p.setPen(roundPen(c, b.height() * 0.12));
    const double m = b.width() * 0.28;
    for (int i = -1; i <= 1; ++i) {
        const double y = b.center().y() + i * b.height() * 0.2;
        p.drawLine(QPointF(b.left() + m, y), QPointF(b.right() - m, y));
    }
}

// Here the width is in pixels, unlike the fraction that cross takes; the caller scales it to the
// box.
void globe(QPainter& p, const QRectF& b, const QColor& c, double width)
{
    p.setPen(roundPen(c, width));
    // Without this the ellipses would be filled with the brush in use, which on a button face is
    // the badge colour.
    p.setBrush(Qt::NoBrush);
    const QRectF g =
        b.adjusted(b.width() * 0.2, b.height() * 0.2, -b.width() * 0.2, -b.height() * 0.2);
    p.drawEllipse(g);
    // Cutting 30 percent off each side leaves an ellipse 40 percent as wide as the circle, which
    // reads as a meridian seen at an angle.
    p.drawEllipse(g.adjusted(g.width() * 0.3, 0, -g.width() * 0.3, 0));
    p.drawLine(QPointF(g.left(), g.center().y()), QPointF(g.right(), g.center().y()));
    p.drawLine(QPointF(g.center().x(), g.top()), QPointF(g.center().x(), g.bottom()));
}

void questionExclamation(QPainter& p, const QRectF& b, const QColor& c)
{
    QFont font(u"DejaVu Sans"_s);
    font.setBold(true);
    // A pixel size keeps the text independent of the screen's resolution. The cast rounds down: a
    // box of 14 gives 8.68 and so a font of 8 pixels.
    font.setPixelSize(static_cast<int>(b.height() * 0.62));
    p.setFont(font);
    p.setPen(c);
    p.drawText(b, Qt::AlignCenter, u"?!"_s);
}

// Heights are fractions of the width too, so the box has to be square. The body is solid, while
// the sheets above and below it are outlines, which is why the brush is switched off in between.
void printer(QPainter& p, const QRectF& b, const QColor& c)
{
    const double w = b.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(b.left() + w * 0.2, b.top() + w * 0.4, w * 0.6, w * 0.28), w * 0.05,
                      w * 0.05);
    p.setPen(roundPen(c, w * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(b.left() + w * 0.32, b.top() + w * 0.22, w * 0.36, w * 0.16));
    p.drawRect(QRectF(b.left() + w * 0.32, b.top() + w * 0.62, w * 0.36, w * 0.16));
}

// The ring's centre at 0.35 plus its radius of 0.13 gives 0.48, exactly where the shaft starts;
// change these together or the two come apart. The short stroke near the right end is the tooth.
void key(QPainter& p, const QRectF& b, const QColor& c)
{
    const double w = b.width();
    p.setPen(roundPen(c, w * 0.11));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(b.left() + w * 0.35, b.center().y()), w * 0.13, w * 0.13);
    p.drawLine(QPointF(b.left() + w * 0.48, b.center().y()),
               QPointF(b.right() - w * 0.2, b.center().y()));
    p.drawLine(QPointF(b.right() - w * 0.26, b.center().y()),
               QPointF(b.right() - w * 0.26, b.center().y() + w * 0.14));
}

void arrow(QPainter& p, const QRectF& b, const QColor& c, bool left)
{
    p.setPen(roundPen(c, b.width() * 0.13));
    const double m = b.width() * 0.26;
    p.drawLine(QPointF(b.left() + m, b.center().y()), QPointF(b.right() - m, b.center().y()));
    // The head is a chevron in a box moved by 12 percent in the direction of the arrow. Pointing
    // right, its tip lands at 0.78 of the width, just past the shaft's end at 0.74. Both edges
    // move equally, so the head keeps its size.
    chevron(p,
            b.adjusted(left ? -b.width() * 0.12 : b.width() * 0.12, 0,
                       left ? -b.width() * 0.12 : b.width() * 0.12, 0),
            c, left);
}

// A flat line at 0.55 of the height with one peak at 0.25 and one dip at 0.78. Both ends lie on
// the same level.
void pulse(QPainter& p, const QRectF& b, const QColor& c)
{
    p.setPen(roundPen(c, b.width() * 0.1));
    const double w = b.width(), h = b.height();
    p.drawPolyline(QPolygonF({QPointF(b.left() + w * 0.15, b.top() + h * 0.55),
                              QPointF(b.left() + w * 0.38, b.top() + h * 0.55),
                              QPointF(b.left() + w * 0.48, b.top() + h * 0.25),
                              QPointF(b.left() + w * 0.58, b.top() + h * 0.78),
                              QPointF(b.left() + w * 0.66, b.top() + h * 0.55),
                              QPointF(b.left() + w * 0.85, b.top() + h * 0.55)}));
}

// Bolwen, Velmoran's owl, fitted into a box about as wide as high.
void bolwen(QPainter& p, const QRectF& box)
{
    // The transform below would otherwise shift and scale whatever the caller draws next.
    p.save();
    p.translate(box.topLeft());
    // From here on the owl is drawn on a grid of 100 by 100 units, pen widths included. A box of
    // 143 by 144 scales it by 1.43 and 1.44. Later shapes cover earlier ones, so the order of the
    // parts matters: the body hides the feet of the ear tufts.
    p.scale(box.width() / 100.0, box.height() / 100.0);
    p.setPen(Qt::NoPen);
    // ear tufts
    p.setBrush(kPalvineDark);
    p.drawPolygon(QPolygonF({QPointF(18, 30), QPointF(22, 4), QPointF(40, 22)}));
    p.drawPolygon(QPolygonF({QPointF(82, 30), QPointF(78, 4), QPointF(60, 22)}));
    // body
    QLinearGradient body(0, 10, 0, 96);
    body.setColorAt(0, kPalvineLight);
    body.setColorAt(1, kPalvine);
    p.setBrush(body);
    p.drawEllipse(QRectF(12, 12, 76, 84));
    // wings
    p.setBrush(kPalvineDark);
    p.drawEllipse(QRectF(6, 44, 18, 38));
    p.drawEllipse(QRectF(76, 44, 18, 38));
    // belly
    p.setBrush(QColor(226, 222, 248));
    p.drawEllipse(QRectF(30, 52, 40, 40));
    p.setPen(roundPen(QColor(190, 184, 232), 2));
    // Nine units separate the arcs of a row, and odd rows move by half of that. Rows 0 and 2 have
    // arcs at x 37, 46 and 55, row 1 has two at 41.5 and 50.5, so they interlock like feathers.
    // Each arc runs from 200 to 340 degrees, the lower side of its ellipse.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3 - row % 2; ++col)
            p.drawArc(QRectF(37 + col * 9 + (row % 2) * 4.5, 60 + row * 8, 8, 6), 200 * 16,
                      140 * 16);
    // Back to no outline, or the feather pen would also trace the eyes, beak and feet.
    p.setPen(Qt::NoPen);
    // eyes
    p.setBrush(QColor(250, 250, 252));
    p.drawEllipse(QPointF(36, 38), 15, 15);
    p.drawEllipse(QPointF(64, 38), 15, 15);
    p.setBrush(kAmber);
    p.drawEllipse(QPointF(37, 39), 8.5, 8.5);
    p.drawEllipse(QPointF(63, 39), 8.5, 8.5);
    p.setBrush(QColor(30, 28, 50));
    p.drawEllipse(QPointF(37, 39), 5, 5);
    p.drawEllipse(QPointF(63, 39), 5, 5);
    p.setBrush(QColor(250, 250, 252));
    // Both highlights sit 2 units right of and above their pupil's centre, not mirrored, so that
    // the light seems to come from one side.
    p.drawEllipse(QPointF(39, 37), 1.8, 1.8);
    p.drawEllipse(QPointF(65, 37), 1.8, 1.8);
    // beak and feet
    p.setBrush(kAmber);
    p.drawPolygon(QPolygonF({QPointF(45, 47), QPointF(55, 47), QPointF(50, 58)}));
    p.drawEllipse(QRectF(34, 92, 12, 7));
    p.drawEllipse(QRectF(54, 92, 12, 7));
    p.restore();
}

// Draws a globe in g in three layers: the shaded sea, the land cut to the disc, and a translucent
// grid on top.
void earth(QPainter& p, const QRectF& g)
{
    p.save();
    // The bright centre lies up and to the left of the middle, which makes the flat disc look like
    // a ball.
    QRadialGradient sea(g.center() - QPointF(g.width() * 0.15, g.height() * 0.15), g.width() * 0.7);
    sea.setColorAt(0, QColor(120, 180, 240));
    sea.setColorAt(1, kBlue);
    p.setPen(roundPen(QColor(30, 80, 150), 2));
    p.setBrush(sea);
    p.drawEllipse(g);
    QPainterPath clip;
    clip.addEllipse(g);
    // The land is made of plain ellipses, and some reach beyond the disc; the clip trims them to
    // its edge.
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    const double w = g.width(), h = g.height();
    p.drawEllipse(QRectF(g.left() + w * 0.12, g.top() + h * 0.18, w * 0.32, h * 0.26));
    p.drawEllipse(QRectF(g.left() + w * 0.26, g.top() + h * 0.4, w * 0.16, h * 0.34));
    p.drawEllipse(QRectF(g.left() + w * 0.55, g.top() + h * 0.22, w * 0.3, h * 0.2));
    p.drawEllipse(QRectF(g.left() + w * 0.6, g.top() + h * 0.45, w * 0.22, h * 0.3));
    // Ends the trimming before the grid is drawn, so its lines keep their full width at the edge
    // of the disc.
    p.setClipping(false);
    p.setPen(roundPen(QColor(255, 255, 255, 90), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(g.adjusted(w * 0.3, 0, -w * 0.3, 0));
    p.drawLine(QPointF(g.left(), g.center().y()), QPointF(g.right(), g.center().y()));
    p.restore();
}

// ---------- button faces ----------

using Symbol = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// A light, rounded face; the symbol sits in a coloured badge at the left, where the button's
// caption leaves room (captions start 25 to 35 pixels in).
Draw face(const QColor& badge, Symbol symbol)
{
    // Badge and symbol are captured by value because the lambda runs long after face has returned,
    // when save paints the picture.
    return [badge, symbol](QPainter& p, const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(253, 253, 254));
        g.setColorAt(1, QColor(216, 216, 224));
        p.setPen(QPen(QColor(150, 150, 164), 1));
        p.setBrush(g);
        // Half a pixel of inset puts the one-pixel outline on pixel centres: it stays sharp and is
        // not cut off at the image border.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        // centredFace passes no symbol to get the bare background. Calling an empty std::function
        // would throw, so this test has to come first.
        if (!symbol)
            return;
        // A face 20 high gives a badge of 14, from x 5 to 19 and y 3 to 17, and one 18 high gives
        // 12. Both end before the captions start at 25.
        const double size = r.height() - 6;
        const QRectF box(r.left() + 5, r.top() + 3, size, size);
        p.setPen(Qt::NoPen);
        p.setBrush(badge);
        p.drawEllipse(box);
        symbol(p, box, QColor(255, 255, 255));
    };
}

// A small square face with the symbol in its middle.
Draw centredFace(const QColor& colour, Symbol symbol)
{
    // The symbol is drawn in the colour itself and not in white, as there is no badge behind it.
    // The colour handed to face has no effect there, because face returns before it uses it.
    return [colour, symbol](QPainter& p, const QRectF& r) {
        face(colour, nullptr)(p, r);
        // The box takes the full height and is centred across. In a face of 28 by 20 it spans x 4
        // to 24, in one of 18 by 18 the whole face.
        const double size = r.height();
        symbol(p, QRectF(r.center().x() - size / 2, r.top(), size, size), colour);
    };
}

// ---------- toolbar icons ----------

void server(QPainter& p, const QRectF& r)
{
    // Drawn both as a small icon and in the cloud picture. The slots follow the height, but
    // margins, lines and lamps are fixed in pixels and do not grow with it.
    p.setPen(QPen(kInk, 1.2));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(236, 236, 242));
    g.setColorAt(1, QColor(190, 190, 204));
    p.setBrush(g);
    p.drawRoundedRect(r, 2.5, 2.5);
    const double slot = r.height() / 3;
    for (int i = 0; i < 3; ++i) {
        // Each line runs through the middle of its third: at a height of 18 the offsets are 3, 9
        // and 15. It stops 9 pixels from the right to leave room for the lamp centred at 5.
        const double y = r.top() + slot * i + slot / 2;
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 9, y));
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(r.right() - 5, y), 1.6, 1.6);
    }
}

// The white rim sets the disc off from whatever it overlaps.
void badge(QPainter& p, const QPointF& centre, double radius, const QColor& colour)
{
    p.setPen(QPen(QColor(255, 255, 255), 1.5));
    p.setBrush(colour);
    p.drawEllipse(centre, radius, radius);
}

void document(QPainter& p, const QRectF& r, const QColor& fill)
{
    p.setPen(QPen(kPalvineDark, 1.4));
    p.setBrush(fill);
    p.drawRoundedRect(r, 2, 2);
    p.setPen(QPen(kPalvineLight, 1.2));
    // Dividing by 4.5 keeps the text lines in the upper part of the sheet. On one 21 high they lie
    // at about 4.7, 9.3 and 14, which leaves 7 free below.
    for (int i = 1; i <= 3; ++i)
        p.drawLine(QPointF(r.left() + 3, r.top() + i * r.height() / 4.5),
                   QPointF(r.right() - 3, r.top() + i * r.height() / 4.5));
}

QList<Picture> toolbarIcons()
{
    // The icons use fixed coordinates made for 32 by 32, so this size cannot change without
    // redrawing them.
    const QSize size(32, 32);
    return {
        {u"ResourceAdd.png"_s, size,
         [](QPainter& p, const QRectF&) {
             server(p, QRectF(3, 4, 22, 18));
             // The disc reaches from 15.5 to 30.5 both ways, which is exactly the box given to
             // plus below. Move one and the other has to follow.
             badge(p, QPointF(23, 23), 7.5, kGreen);
             plus(p, QRectF(15.5, 15.5, 15, 15), QColor(255, 255, 255));
         }},
        {u"ResourceClone.png"_s, size,
         [](QPainter& p, const QRectF&) {
             // The back sheet comes first, as the second one is meant to cover most of it.
             document(p, QRectF(4, 3, 17, 21), QColor(236, 234, 250));
             document(p, QRectF(11, 9, 17, 21), QColor(250, 250, 254));
         }},
        {u"ResourceDelete.png"_s, size,
         [](QPainter& p, const QRectF&) {
             p.setPen(roundPen(QColor(150, 40, 45), 1.4));
             p.setBrush(kRed);
             p.drawRoundedRect(QRectF(8, 10, 16, 19), 2, 2);
             p.drawRoundedRect(QRectF(5, 6, 22, 4), 1.5, 1.5);
             p.drawLine(QPointF(13, 6), QPointF(14, 3));
             p.drawLine(QPointF(14, 3), QPointF(18, 3));
             p.drawLine(QPointF(18, 3), QPointF(19, 6));
             p.setPen(roundPen(QColor(255, 220, 220), 1.6));
             // The ribs lie 3.5 apart around x 16, the middle of the bin, which spans 8 to 24.
             for (double x : {12.5, 16.0, 19.5})
                 p.drawLine(QPointF(x, 13), QPointF(x, 26));
         }},
        {u"ResourceEdit.png"_s, size,
         [](QPainter& p, const QRectF&) {
             // The pencil is laid out flat around the origin with its tip at the left. Moving the
             // origin to the icon's middle before turning makes it rotate in place; minus 45
             // degrees turns it counter-clockwise, so the tip ends at the lower left.
             p.save();
             p.translate(16, 16);
             p.rotate(-45);
             p.setPen(QPen(kInk, 1.2));
             p.setBrush(kAmber);
             p.drawRect(QRectF(-9, -3.5, 16, 7));
             p.setBrush(kRed);
             p.drawRect(QRectF(7, -3.5, 4, 7));
             p.setBrush(QColor(240, 214, 170));
             p.drawPolygon(QPolygonF({QPointF(-9, -3.5), QPointF(-15, 0), QPointF(-9, 3.5)}));
             // The lead covers the last 2 of the cone's 6 units. The cone is about 1.2 high on
             // either side there, so the edges run on without a step.
             p.setBrush(kInk);
             p.drawPolygon(QPolygonF({QPointF(-13, -1.2), QPointF(-15, 0), QPointF(-13, 1.2)}));
             p.restore();
         }},
        {u"ResourceCheckNow.png"_s, size,
         [](QPainter& p, const QRectF&) {
             badge(p, QPointF(16, 16), 13, kPalvine);
             p.setPen(Qt::NoPen);
             p.setBrush(kAmber);
             p.drawPolygon(QPolygonF({QPointF(18, 5), QPointF(9, 18), QPointF(15, 18),
                                      QPointF(13, 27), QPointF(23, 13), QPointF(17, 13)}));
         }},
        {u"ResourceResume.png"_s, size,
         [](QPainter& p, const QRectF&) {
             p.setPen(Qt::NoPen);
             p.setBrush(kPalvine);
             // Both bars and the triangle share the span from y 7 to 25, so they read as one row.
             p.drawRoundedRect(QRectF(4, 7, 5, 18), 1.5, 1.5);
             p.drawRoundedRect(QRectF(11, 7, 5, 18), 1.5, 1.5);
             p.setBrush(kGreen);
             p.drawPolygon(QPolygonF({QPointF(19, 7), QPointF(29, 16), QPointF(19, 25)}));
         }},
        {u"ResourceReset.png"_s, size,
         [](QPainter& p, const QRectF&) {
             p.setPen(roundPen(kPalvine, 3.2));
             p.setBrush(Qt::NoBrush);
             // The arc runs from 60 round to 340 degrees and leaves the right side open. It starts
             // near (21, 7.3), which the arrowhead below covers; a new start angle means moving
             // the head too.
             p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 280 * 16);
             p.setPen(Qt::NoPen);
             p.setBrush(kPalvine);
             p.drawPolygon(QPolygonF({QPointF(17, 2), QPointF(25, 7.5), QPointF(17, 12)}));
         }},
        {u"ResourceStats.png"_s, size,
         [](QPainter& p, const QRectF&) {
             p.setPen(roundPen(kInk, 1.6));
             p.drawLine(QPointF(4, 4), QPointF(4, 28));
             p.drawLine(QPointF(4, 28), QPointF(29, 28));
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen);
             // Each bar ends at y 26, two above the axis, so top and height always have to add up
             // to 26: here 14 and 12, then 19 and 7, then 8 and 18.
             p.drawRect(QRectF(8, 14, 5, 12));
             p.setBrush(kAmber);
             p.drawRect(QRectF(15, 19, 5, 7));
             p.setBrush(kPalvine);
             p.drawRect(QRectF(22, 8, 5, 18));
         }},
    };
}

// ---------- window pictures ----------

// A round face whose mouth is the arc of `mouth` from `start` over `span` degrees.
void smiley(QPainter& p, const QColor& fill, const QColor& outline, const QRectF& mouth, int start,
            int span)
{
    // The face, 58 across, fits a picture of 64 by 64. Angles come in whole degrees and are turned
    // into Qt's sixteenths when the mouth is drawn.
    p.setPen(QPen(outline, 2));
    p.setBrush(fill);
    p.drawEllipse(QRectF(3, 3, 58, 58));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPointF(23, 25), 4.5, 6);
    p.drawEllipse(QPointF(41, 25), 4.5, 6);
    p.setPen(roundPen(QColor(255, 255, 255), 4.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(mouth, start * 16, span * 16);
}

// Where a file name carries a size it repeats the QSize beside it, so both have to change
// together.
QList<Picture> windowPictures()
{
    return {
        {u"VLM Logo 1.png"_s, QSize(256, 256),
         [](QPainter& p, const QRectF& r) {
             // White is the logo's background and becomes transparent where it is shown.
             const QPointF c = r.center();
             p.setBrush(Qt::NoBrush);
             p.setPen(roundPen(kPalvineLight, 6));
             p.drawEllipse(c, 112, 112);
             p.setPen(roundPen(kPalvine, 14));
             p.drawEllipse(c, 94, 94);
             p.setPen(roundPen(kPalvineDark, 12));
             // The trace starts and ends 94 pixels from the centre at (128, 128), right on the
             // middle ring, and the amber dot marks its right end. Smaller y is higher, so 78 is a
             // peak and 186 the dip between the two.
             p.drawPolyline(
                 QPolygonF({QPointF(34, 128), QPointF(84, 128), QPointF(102, 78), QPointF(128, 186),
                            QPointF(154, 78), QPointF(172, 128), QPointF(222, 128)}));
             p.setPen(Qt::NoPen);
             p.setBrush(kAmber);
             p.drawEllipse(QPointF(222, 128), 10, 10);
         },
         true},
        {u"ServerCloud.png"_s, QSize(300, 220),
         [](QPainter& p, const QRectF&) {
             // The puffs are merged into one path before drawing; drawn one by one, their outlines
             // would cross the inside of the cloud.
             QPainterPath cloud;
             for (const QRectF& puff :
                  {QRectF(40, 40, 110, 90), QRectF(110, 10, 120, 110), QRectF(190, 50, 90, 75)}) {
                 QPainterPath part;
                 part.addEllipse(puff);
                 cloud = cloud.united(part);
             }
             QPainterPath base;
             // The corner radius is half the height of 50, which rounds the ends fully and gives
             // the cloud a flat underside.
             base.addRoundedRect(QRectF(60, 80, 200, 50), 25, 25);
             cloud = cloud.united(base);
             p.setPen(QPen(QColor(206, 202, 236), 2));
             p.setBrush(QColor(238, 236, 250));
             p.drawPath(cloud);
             p.setPen(roundPen(QColor(190, 186, 226), 2));
             // Each line meets the middle of a server below: servers start at x 70, 135 and 200
             // and are 50 wide, so their centres are 95, 160 and 225. The lines begin at 128,
             // inside the cloud that ends at 130, so no gap shows.
             for (double x : {95.0, 160.0, 225.0})
                 p.drawLine(QPointF(x, 128), QPointF(x, 160));
             for (double x : {70.0, 135.0, 200.0}) {
                 // The opacity applies to the server alone and is undone before the next one.
                 p.save();
                 p.setOpacity(0.55);
                 server(p, QRectF(x, 160, 50, 44));
                 p.restore();
             }
         }},
        {u"HappyFace.png"_s, QSize(64, 64),
         [](QPainter& p, const QRectF&) {
             // From 200 over 140 degrees is the lower side of the ellipse, which makes a smile.
             smiley(p, kGreen, QColor(30, 120, 75), QRectF(17, 22, 30, 26), 200, 140);
         }},
        {u"SadFace.png"_s, QSize(64, 64),
         [](QPainter& p, const QRectF&) {
             // From 30 to 150 degrees is the upper side, which turns the mouth down.
             smiley(p, kRed, QColor(150, 40, 45), QRectF(17, 40, 30, 22), 30, 120);
         }},
        {u"SemiTransparentBackground400x34.png"_s, QSize(400, 34),
         [](QPainter& p, const QRectF& r) {
             QLinearGradient g(r.topLeft(), r.bottomLeft());
             // Only the alpha differs between the two stops, so the strip darkens what lies behind
             // it more at the bottom than at the top.
             g.setColorAt(0, QColor(20, 18, 40, 100));
             g.setColorAt(1, QColor(20, 18, 40, 150));
             p.fillRect(r, g);
         }},
        {u"SingleBolwen_PalvineMedium_151x152.png"_s, QSize(151, 152),
         [](QPainter& p, const QRectF&) { bolwen(p, QRectF(4, 4, 143, 144)); }},
        {u"BolwenGlobe_PalvineMedium_339x252.png"_s, QSize(339, 252),
         [](QPainter& p, const QRectF&) {
             // Painted from back to front: the globe, the shadow on the ground, then the owl,
             // whose box overlaps the globe by 24 pixels.
             earth(p, QRectF(150, 30, 182, 182));
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0, 0, 0, 40));
             p.drawEllipse(QRectF(20, 226, 150, 18));
             bolwen(p, QRectF(14, 60, 160, 172));
         }},
        {u"ExclamationMark_PalvineMedium_96x174.png"_s, QSize(96, 174),
         [](QPainter& p, const QRectF&) {
             // The bar is symmetric about x 48, half the picture's width, and narrows from 64
             // pixels at the top to 32 at the bottom.
             QPainterPath bar;
             bar.moveTo(16, 22);
             bar.cubicTo(16, 2, 80, 2, 80, 22);
             bar.lineTo(64, 116);
             bar.cubicTo(62, 128, 34, 128, 32, 116);
             bar.closeSubpath();
             // The gradient covers the whole height of 174 and not just the bar, so the point
             // below continues the shading where the bar leaves off.
             QLinearGradient g(0, 0, 0, 174);
             g.setColorAt(0, kPalvineLight);
             g.setColorAt(1, kPalvine);
             p.setPen(QPen(kPalvineDark, 3));
             p.setBrush(g);
             p.drawPath(bar);
             p.drawEllipse(QPointF(48, 150), 19, 19);
             p.setPen(roundPen(QColor(255, 255, 255, 120), 5));
             p.drawLine(QPointF(30, 22), QPointF(40, 100));
         }},
        {u"XFrame_PalvineMedium_208x183.png"_s, QSize(208, 183),
         [](QPainter& p, const QRectF&) {
             // Subdued: the error window's message runs over it.
             p.setBrush(QColor(236, 234, 250, 120));
             p.setPen(roundPen(QColor(156, 148, 224, 170), 14));
             p.drawRoundedRect(QRectF(20, 10, 168, 163), 24, 24);
             p.setPen(roundPen(QColor(94, 84, 176, 120), 24));
             p.drawLine(QPointF(62, 50), QPointF(146, 134));
             p.drawLine(QPointF(146, 50), QPointF(62, 134));
         }},
    };
}

QList<Picture> buttonFaces()
{
    // Appends the extension and makes the record. The size is given apart from the name, so a
    // renamed face needs its numbers adjusted as well.
    const auto sized = [](const QString& name, int w, int h, Draw draw) {
        return Picture{name + u".png"_s, QSize(w, h), std::move(draw)};
    };
    // cross and chevron have a fourth parameter with a default. A default is not part of the
    // function's type, so they need a lambda to fit Symbol, while power, check and dot fit as they
    // are.
    const Symbol cancel = [](QPainter& p, const QRectF& b, const QColor& c) { cross(p, b, c); };
    const Symbol choice = [](QPainter& p, const QRectF& b, const QColor& c) { chevron(p, b, c); };
    const Symbol quit = power;
    const Symbol action = check;
    const Symbol general = dot;
    // Ignores the colour, since the owl brings its own, and stays one pixel inside the badge.
    const Symbol owl = [](QPainter& p, const QRectF& b, const QColor&) {
        bolwen(p, b.adjusted(1, 1, -1, -1));
    };
    const Symbol world = [](QPainter& p, const QRectF& b, const QColor& c) {
        globe(p, b, c, b.width() * 0.07);
    };
    // Faces that differ only in width share one drawing: the background stretches, and the badge
    // keeps its place at the left. The 98 by 18 cancel face thus differs from the 138 by 20 one in
    // its smaller badge.
    return {
        sized(u"ButtonMinus"_s, 18, 18,
              centredFace(kPalvine, [](QPainter& p, const QRectF& b,
                                       const QColor& c) { plus(p, b, c, false); })),
        sized(u"ButtonPlus"_s, 18, 18,
              centredFace(kPalvine,
                          [](QPainter& p, const QRectF& b, const QColor& c) { plus(p, b, c); })),
        sized(u"ButtonGatewayCheck"_s, 138, 20, face(kPalvine, pulse)),
        sized(u"ButtonNextStep"_s, 138, 20,
              face(kPalvine,
                   [](QPainter& p, const QRectF& b, const QColor& c) { arrow(p, b, c, false); })),
        sized(u"ButtonPreviousStep"_s, 138, 20,
              face(kGrey,
                   [](QPainter& p, const QRectF& b, const QColor& c) { arrow(p, b, c, true); })),
        sized(u"Button_Action_198x20"_s, 198, 20, face(kGreen, action)),
        sized(u"Button_Action_138x20"_s, 138, 20, face(kGreen, action)),
        sized(u"Button_Cancel_138x20"_s, 138, 20, face(kGrey, cancel)),
        sized(u"Button_Cancel_131x20"_s, 131, 20, face(kGrey, cancel)),
        sized(u"Button_Cancel_118x20"_s, 118, 20, face(kGrey, cancel)),
        sized(u"Button_Cancel_98x18"_s, 98, 18, face(kGrey, cancel)),
        sized(u"Button_Bolwen_238x20"_s, 238, 20, face(QColor(236, 234, 250), owl)),
        sized(u"Button_Bolwen_288x20"_s, 288, 20, face(QColor(236, 234, 250), owl)),
        sized(u"Button_QuestionExclamationMark_238x20"_s, 238, 20,
              face(kAmber, questionExclamation)),
        sized(u"Button_Globe_238x20"_s, 238, 20, face(kBlue, world)),
        sized(u"Button_Globe_288x20"_s, 288, 20, face(kBlue, world)),
        sized(u"Button_Choice_410x20"_s, 410, 20, face(kPalvine, choice)),
        sized(u"Button_Choice1_265x20"_s, 265, 20, face(kPalvine, choice)),
        sized(u"Button_Choice2_131x20"_s, 131, 20, face(kGrey, choice)),
        sized(u"Button_Choice_265x20"_s, 265, 20, face(kPalvine, choice)),
        sized(u"Button_Choice_258x20"_s, 258, 20, face(kPalvine, choice)),
        sized(u"Button_Choice_98x18"_s, 98, 18, face(kPalvine, choice)),
        sized(u"Button_QuitApp_138x20"_s, 138, 20, face(kRed, quit)),
        sized(u"Button_QuitApp_258x20"_s, 258, 20, face(kRed, quit)),
        sized(u"Button_QuitApp_348x20"_s, 348, 20, face(kRed, quit)),
        sized(u"Button_Print_138x20"_s, 138, 20, face(kInk, printer)),
        sized(u"Button_ThreeDots_28x20"_s, 28, 20, centredFace(kInk, threeDots)),
        sized(u"Button_XWithinFrame_28x20"_s, 28, 20,
              centredFace(kInk,
                          [](QPainter& p, const QRectF& b, const QColor& c) {
                              // The frame runs from 4.5 to 15.5 in a box of 20. The thinner cross
                              // goes from 6 to 14 with a pen of 1.6, so it just reaches the
                              // frame's inner edge at 5.2 without crossing it.
                              p.setPen(QPen(c, 1.4));
                              p.setBrush(Qt::NoBrush);
                              p.drawRect(b.adjusted(4.5, 4.5, -4.5, -4.5));
                              cross(p, b, c, 0.08);
                          })),
        sized(u"Button_General_138x20"_s, 138, 20, face(kPalvine, general)),
        sized(u"Button_General_103x20"_s, 103, 20, face(kPalvine, general)),
        sized(u"Button_TasksMenu_138x20"_s, 138, 20, face(kPalvine, hamburger)),
        sized(u"Button_Login_258x20"_s, 258, 20, face(kAmber, key)),
    };
}

// Paints one picture and writes it to the folder, replacing a file of the same name. Only a
// failure sets error.
bool save(const Picture& picture, const QDir& out, QString& error)
{
    QImage image(picture.size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be filled before anything is drawn.
    image.fill(picture.whiteBackground ? Qt::white : Qt::transparent);
    {
        // The block ends the painter before the image is saved. A fresh painter per picture also
        // means that no pen, brush or clip carries over to the next.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        picture.draw(painter, QRectF(QPointF(0, 0), QSizeF(picture.size)));
    }
    const QString file = out.filePath(picture.file);
    if (!image.save(file, "PNG")) {
        error = file + u": cannot write the picture"_s;
        return false;
    }
    return true;
}

} // namespace

// Stops at the first picture that cannot be written; those saved before it remain in the folder.
bool writePictures(const QDir& out, QString& error)
{
    const QList<Picture> pictures = toolbarIcons() + windowPictures() + buttonFaces();
    for (const Picture& picture : pictures) {
        if (!save(picture, out, error))
            return false;
    }
    return true;
}
