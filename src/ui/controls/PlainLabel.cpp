/*
 * Makes a label set to plain text before its text arrives.
 */
#include "ui/controls/PlainLabel.h"

#include <QLabel>

QLabel* plainLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}
