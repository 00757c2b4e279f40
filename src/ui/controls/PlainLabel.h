#pragma once

#include <QString>

class QLabel;
class QWidget;

// Every label of the program is made here: it shows its text as the letters it holds. Qt
// would read a text that looks like markup as rich text, and a label, a server's words or a
// file name shown there could turn into a style or a link, or load a picture from wherever it
// names.
QLabel* plainLabel(QWidget* parent, const QString& text = {});
