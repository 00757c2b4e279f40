/*
 * Renders small controls into pictures and compares sizes, single pixels and accessible values
 * with numbers worked out for fixed control sizes. Most tests build a fresh control, set its size
 * and properties and hand it to paint(), which returns one rendering. Painting can change the
 * control itself, such as the line's colour or the place of the running block, so the number and
 * order of paint() calls matter. The paste test works through the clipboard instead, and the
 * scroll bar test shows a real window and counts its paints.
 */
#include "WindowProbe.h"

#include "ui/controls/AccessibleNames.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/MyLine.h"
#include "ui/controls/MyProgressBar.h"
#include "ui/controls/MyTextArea.h"
#include "ui/controls/SteadyScrollBar.h"
#include "ui/editor/EditorSign.h"

#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <QtTest>

using namespace Qt::StringLiterals;

using MyStaticBasisTools::MyLine;
using MyStaticBasisTools::MyProgressBar;

namespace {

// One paint of the control, onto a transparent picture of its current size.
QImage paint(QWidget& control)
{
    // The picture keeps the size the control had before this render, even if painting resizes the
    // control.
    QImage image(control.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground, pixels the control does not paint itself stay 0. The line test
    // relies on that to tell where nothing was drawn.
    control.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QRgb rgb(quint32 colour)
{
    // QImage::pixel returns the alpha as well, so 0xA0A0A0 has to become 0xFFA0A0A0 to equal an
    // opaque pixel.
    return 0xFF000000u | colour;
}

// A 20 x 10 button face: grey, with a red symbol column at x 2 and a blue right edge.
const QPixmap* narrowFace()
{
    // Built on the first call, because a QPixmap needs a running GUI application and a
    // namespace-level one would be constructed before main. Being static, it also keeps the
    // returned pointer valid between calls.
    static const QPixmap face = [] {
        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(QColor(200, 200, 200));
        for (int y = 0; y < 10; ++y) {
            image.setPixelColor(2, y, Qt::red);
            image.setPixelColor(19, y, Qt::blue);
        }
        return QPixmap::fromImage(image);
    }();
    return &face;
}

} // namespace

class Test_controls : public QObject
{
    Q_OBJECT

private slots:
    void lineDrawsItsBand_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<int>("thickness");
        QTest::addColumn<QSize>("laidOut");
        QTest::addColumn<QSize>("painted");
        QTest::addColumn<QRect>("band");
        QTest::newRow("horizontal")
            << u"Horizontal"_s << 1 << QSize(408, 1) << QSize(408, 1) << QRect(0, 0, 408, 1);
        // The height shrinks from 10 to the thickness of 3, while the width of 200 stays.
        QTest::newRow("horizontal, thicker than laid out")
            << u"Horizontal"_s << 3 << QSize(200, 10) << QSize(200, 3) << QRect(0, 0, 200, 3);
        // The widget stays 1 wide although the thickness is 2, so only column 0 of this band lies
        // within the picture.
        QTest::newRow("vertical keeps its size")
            << u"Vertical"_s << 2 << QSize(1, 346) << QSize(1, 346) << QRect(0, 0, 2, 346);
        // The height still follows the thickness, from 10 to 2. The null band contains no point,
        // so the whole picture must stay transparent.
        QTest::newRow("other direction draws nothing")
            << u"Diagonal"_s << 2 << QSize(50, 10) << QSize(50, 2) << QRect();
    }

    void lineDrawsItsBand()
    {
        QFETCH(QString, direction);
        QFETCH(int, thickness);
        QFETCH(QSize, laidOut);
        QFETCH(QSize, painted);
        QFETCH(QRect, band);
        MyLine line;
        line.resize(laidOut);
        line.setThickness(thickness);
        line.setDirection(direction);
        const QImage image = paint(line);
        // Read after the paint, so a resize counts whether a setter or the painting made it.
        QCOMPARE(line.size(), painted);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb expected = band.contains(x, y) ? rgb(0xA0A0A0) : 0u;
                if (image.pixel(x, y) != expected)
                    QFAIL(qPrintable(u"pixel %1,%2"_s.arg(x).arg(y)));
            }
        }
    }

    // 0 means "no colour chosen": the first paint fixes the grey in the property itself, so
    // black can never be a line colour.
    void lineColourZeroBecomesGrey()
    {
        MyLine line;
        line.resize(20, 1);
        QCOMPARE(line.colour(), 0u);
        paint(line);
        // The property holds the grey without alpha; only painted pixels carry 0xFF in front.
        QCOMPARE(line.colour(), 0xA0A0A0u);

        MyLine red;
        red.resize(20, 1);
        red.setColour(0xFF0000);
        QCOMPARE(paint(red).pixel(10, 0), rgb(0xFF0000));
        QVERIFY(red.focusPolicy() == Qt::NoFocus);
    }

    void barFillsInProportion_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("filled");
        QTest::newRow("nothing") << 0 << 0;
        // The bar is 444 pixels wide and keeps its default maximum. A value of 1 gives 444 / 100 =
        // 4.44, which becomes 5, while 50 gives exactly 222.
        QTest::newRow("one per cent rounds up") << 1 << 5;
        QTest::newRow("half") << 50 << 222;
        QTest::newRow("full") << 100 << 444;
        // In proportion, 101 would give 448.44, so the bar's own width is the limit.
        QTest::newRow("above the maximum is capped") << 101 << 444;
        QTest::newRow("negative fills nothing") << -7 << 0;
    }

    void barFillsInProportion()
    {
        QFETCH(int, value);
        QFETCH(int, filled);
        MyProgressBar bar;
        bar.resize(444, 14);
        bar.setValue(value);
        const QImage image = paint(bar);
        QCOMPARE(bar.barCurrentPosition(), filled);
        // The last filled pixel is at filled - 1 and the first empty one at filled: for 5, x 4 is
        // yellow and x 5 grey. The two conditions skip the side that would lie outside the picture
        // at 0 and at 444.
        if (filled > 0)
            QCOMPARE(image.pixel(filled - 1, 7), rgb(0xFFD858));
        if (filled < 444)
            QCOMPARE(image.pixel(filled, 7), rgb(0xE8E8E8));
    }

    // A screen reader reads the bar as a progress bar with its value out of its maximum, and
    // its share as text; a running bar is busy and has no share. A new value is told at once.
    void barIsReadWithItsValue_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("share");
        QTest::addColumn<bool>("busy");
        QTest::newRow("nothing yet") << 100 << 0 << u"0%"_s << false;
        QTest::newRow("part") << 100 << 40 << u"40%"_s << false;
        QTest::newRow("other maximum") << 200 << 50 << u"25%"_s << false;
        // Only the share is capped: the current value is still read as 130.
        QTest::newRow("above the maximum is all") << 100 << 130 << u"100%"_s << false;
        // A maximum of 0 is what makes the bar a running one.
        QTest::newRow("running") << 0 << 0 << QString() << true;
    }
    void barIsReadWithItsValue()
    {
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QString, share);
        QFETCH(bool, busy);
        MyProgressBar bar;
        bar.setAccessibleName(u"Download in progress..."_s);
        AccessibleNames::apply(&bar);
        // Must exist before the setters run, since it is their announcements that are searched
        // below.
        WindowProbe::AnnouncementLog log;
        bar.setMaximum(maximum);
        bar.setValue(value);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&bar);
        QCOMPARE(face->role(), QAccessible::ProgressBar);
        QCOMPARE(face->text(QAccessible::Name), u"Download in progress..."_s);
        // A widget that offers no value returns null here, and the next lines would dereference
        // it.
        QVERIFY(face->valueInterface());
        QCOMPARE(face->valueInterface()->currentValue().toInt(), value);
        QCOMPARE(face->valueInterface()->maximumValue().toInt(), maximum);
        QCOMPARE(face->valueInterface()->minimumValue().toInt(), 0);
        QCOMPARE(face->text(QAccessible::Value), share);
        QCOMPARE(bool(face->state().busy), busy);
        bool told = false;
        // One matching announcement is enough, and others may come with it. For a value of 0 none
        // may match, not even one caused by setting the maximum.
        for (const auto& announcement : log.take())
            told = told ||
                   (announcement.object == &bar && announcement.type == QAccessible::ValueChanged &&
                    announcement.value == QString::number(value));
        QCOMPARE(told, value != 0);
    }

    void runningBlockCrossesAndReenters()
    {
        MyProgressBar bar;
        bar.resize(100, 10);
        bar.setMaximum(0);
        QImage image = paint(bar);
        // After one paint the block stands at 1. It is 40 pixels wide, so it covers x 1 to 40 and
        // leaves 0 and 41 grey.
        QCOMPARE(bar.xRunningPosition(), 1);
        QCOMPARE(image.pixel(0, 5), rgb(0xE8E8E8));
        QCOMPARE(image.pixel(1, 5), rgb(0xFFD858));
        QCOMPARE(image.pixel(40, 5), rgb(0xFFD858));
        QCOMPARE(image.pixel(41, 5), rgb(0xE8E8E8));

        // Painting is what moves the block, so no timer is waited for. The loop would never end if
        // paint() stopped advancing the position.
        while (bar.xRunningPosition() < 100)
            paint(bar);
        // Past the right edge it starts again wholly outside the left edge.
        image = paint(bar);
        // From -40, a block of 40 pixels ends at x -1, so even pixel 0 is still grey.
        QCOMPARE(bar.xRunningPosition(), -40);
        QCOMPARE(image.pixel(0, 5), rgb(0xE8E8E8));

        // A determinate phase in between does not move the block.
        bar.setMaximum(100);
        paint(bar);
        bar.setMaximum(0);
        paint(bar);
        // One step on from -40: of the two paints since, only the one with a maximum of 0 counted.
        QCOMPARE(bar.xRunningPosition(), -39);
    }

    void textAreaPastesPlainTextOnly_data()
    {
        // A keyword for the test body, not the clipboard's content: "picture" and "styled" have
        // branches of their own, and other words put the plain text XY there.
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionEnd");
        QTest::addColumn<QString>("text");

        QTest::newRow("picture only") << u"picture"_s << 2 << 2 << u"abcdef"_s;
        QTest::newRow("styled text, no styles") << u"styled"_s << 3 << 3 << u"abcBolddef"_s;
        // Positions 1 to 4 select "bcd", so "a", the pasted "XY" and "ef" remain. Rows with equal
        // positions have only an insertion point.
        QTest::newRow("replaces the selection") << u"plain"_s << 1 << 4 << u"aXYef"_s;
        QTest::newRow("at the insertion point") << u"plain"_s << 6 << 6 << u"abcdefXY"_s;
    }

    void textAreaPastesPlainTextOnly()
    {
        QFETCH(QString, clipboard);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionEnd);
        QFETCH(QString, text);
        auto* data = new QMimeData;
        if (clipboard == u"picture"_s) {
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(Qt::red);
            data->setImageData(picture);
        } else if (clipboard == u"styled"_s) {
            // The same word is offered as HTML and as plain text, so its styles would come along
            // if the HTML were taken.
            data->setHtml(u"<b style='color:red'>Bold</b>"_s);
            data->setText(u"Bold"_s);
        } else {
            data->setText(u"XY"_s);
        }
        // The clipboard takes ownership of the data, so it is not deleted here.
        QApplication::clipboard()->setMimeData(data);

        MyTextArea area;
        area.setPlainText(u"abcdef"_s);
        QTextCursor cursor = area.textCursor();
        cursor.setPosition(selectionStart);
        // The first call moved the anchor along with the position. KeepAnchor leaves it there, and
        // the text in between becomes the selection.
        cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
        area.setTextCursor(cursor);
        // The menu bar's paste item reaches the focused field through its paste slot.
        QVERIFY(QMetaObject::invokeMethod(&area, "paste"));
        QCOMPARE(area.toPlainText(), text);
        QVERIFY(!area.toHtml().contains(u"font-weight:700"_s));
        QVERIFY(!area.toHtml().contains(u"#ff0000"_s));
        // Kept last, so that whatever it does to the text cannot affect the checks above.
        QVERIFY(area._EditPaste_Action());
    }

    // A face narrower than its button keeps its ends as drawn and widens its middle, so the
    // symbol on it is not stretched; a face made for the button fills it.
    void bevelButtonFace_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("red");
        QTest::addColumn<QList<int>>("grey");
        QTest::addColumn<int>("blue");
        // The face starts one pixel in, so its column 2 lands on x 3. A width of 62 leaves 60 for
        // the 20-pixel face, whose last column lands on x 60. Stretching it evenly by three would
        // put the red on x 7 to 9, which the grey expected at 8 rules out.
        QTest::newRow("three times as wide")
            << 62 << QList<int>{3} << QList<int>{4, 8, 30, 59} << 60;
        // A width of 22 leaves exactly the face's 20 pixels, so its column 19 lands on x 20
        // unwidened.
        QTest::newRow("made for the button") << 22 << QList<int>{3} << QList<int>{4, 10} << 20;
    }

    void bevelButtonFace()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, red);
        QFETCH(QList<int>, grey);
        QFETCH(int, blue);
        BevelButton button(QString(), &narrowFace, 20, nullptr);
        button.resize(width, 12);
        const QImage image = paint(button);
        for (const int x : red)
            QCOMPARE(image.pixelColor(x, 6), QColor(Qt::red));
        for (const int x : grey)
            QCOMPARE(image.pixelColor(x, 6), QColor(200, 200, 200));
        QCOMPARE(image.pixelColor(blue, 6), QColor(Qt::blue));
    }

    // The outline shows on the top and left edges only: the fill covers 39 x 19 from (1, 1).
    void editorSignFillsToItsRightAndBottomEdges_data()
    {
        QTest::addColumn<bool>("green");
        QTest::newRow("green") << true;
        QTest::newRow("red") << false;
    }

    void editorSignFillsToItsRightAndBottomEdges()
    {
        QFETCH(bool, green);
        EditorSign sign;
        sign.resize(40, 20);
        sign.setGreen(green);
        const QImage image = paint(sign);
        // The expected colours come from the class itself, so this test fixes where they appear,
        // not which they are.
        const QRgb fill = (green ? EditorSign::green() : EditorSign::red()).rgb();
        const QRgb outline = EditorSign::outline().rgb();
        QCOMPARE(image.pixel(0, 0), outline);
        // The top right and bottom left corners belong to the outlined edges; the bottom right
        // one, at (39, 19), belongs to the fill.
        QCOMPARE(image.pixel(39, 0), outline);
        QCOMPARE(image.pixel(0, 19), outline);
        QCOMPARE(image.pixel(1, 1), fill);
        QCOMPARE(image.pixel(39, 10), fill);
        QCOMPARE(image.pixel(20, 19), fill);
        QCOMPARE(image.pixel(39, 19), fill);
    }
    // From a range of 1,000 lines, 9 to a page, read from the top: the handle is at its
    // smallest. Only a change that shows is painted.
    void scrollBarPaintsWhatShows_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("pageStep");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("painted");
        QTest::newRow("one more line") << 1001 << 9 << 0 << false;
        QTest::newRow("one page step more") << 1000 << 10 << 0 << false;
        QTest::newRow("handle moves") << 1000 << 9 << 500 << true;
        QTest::newRow("end reached") << 1000 << 9 << 1000 << true;
        // With 20 lines to scroll, a page of 9 is a far larger share than with 1,000, so the
        // handle leaves its smallest size.
        QTest::newRow("handle grows") << 20 << 9 << 0 << true;
        QTest::newRow("nothing left to scroll") << 0 << 9 << 0 << true;
    }

    void scrollBarPaintsWhatShows()
    {
        QFETCH(int, maximum);
        QFETCH(int, pageStep);
        QFETCH(int, value);
        QFETCH(bool, painted);
        SteadyScrollBar bar(Qt::Vertical);
        // Attached before the window is shown, so the first paint is counted too.
        auto* paints = new WindowProbe::PaintCount(&bar);
        bar.resize(16, 140);
        bar.setRange(0, 1000);
        bar.setPageStep(9);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Qt gathers updates into a posted UpdateRequest. Sending it now finishes the painting
        // left from showing the window, which would otherwise be counted for the change below.
        QCoreApplication::sendPostedEvents(&bar, QEvent::UpdateRequest);
        // Proves that paints are counted at all, without which the rows expecting none would prove
        // nothing. Taking the count also starts it afresh.
        QVERIFY(paints->take() > 0);

        // All three are set in every row, but only those that differ from 1000, 9 and 0 change
        // something. No event is processed in between, so their updates are judged together.
        bar.setMaximum(maximum);
        bar.setPageStep(pageStep);
        bar.setValue(value);
        QCoreApplication::sendPostedEvents(&bar, QEvent::UpdateRequest);
        QCOMPARE(paints->take() > 0, painted);
    }
};

// Creates a full QApplication before the tests run, which the widgets, the pixmaps and the
// clipboard need.
QTEST_MAIN(Test_controls)
#include "tst_controls.moc"
