#pragma once

class QColor;
class QWidget;

// The colour of a control's text: a label's, and that of an input field or text area.
void setTextColour(QWidget* control, const QColor& colour);
