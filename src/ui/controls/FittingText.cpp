#include "ui/controls/FittingText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>

QFont fittingFont(const QFont& font, const QString& text, int width)
{
    QFont fitting = font;
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    while (pixels > 6 && QFontMetrics(fitting).horizontalAdvance(text) > width)
        fitting.setPixelSize(--pixels);
    return fitting;
}

void showChosenRowWhole(QComboBox* menu)
{
    const QFont own = menu->font();
    // The list takes the menu's font whenever that changes, unless its size is its own.
    QFont list = own;
    list.setPixelSize(QFontInfo(own).pixelSize());
    menu->view()->setFont(list);
    const auto fit = [menu, own] {
        QStyleOptionComboBox option;
        option.initFrom(menu);
        option.currentText = menu->currentText();
        option.editable = menu->isEditable();
        option.frame = menu->hasFrame();
        // The style draws the chosen row in its text field, a pixel in from each side.
        const QRect field = menu->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, menu);
        menu->setFont(fittingFont(own, menu->currentText(), field.width() - 2));
    };
    QObject::connect(menu, &QComboBox::currentIndexChanged, menu, fit);
    fit();
}
