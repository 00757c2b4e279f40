#pragma once

class QComboBox;
class QFont;
class QString;

// Texts shown whole where their control is too narrow for them at its own text size.

// The font, no larger than the given one, in which the text fits the width; at least 6 pixels
// high.
QFont fittingFont(const QFont& font, const QString& text, int width);

// The pop-up menu shows its chosen row whole: a row wider than the menu's text field is drawn
// in a font just small enough for it. The rows of the open list keep the menu's own font.
void showChosenRowWhole(QComboBox* menu);
