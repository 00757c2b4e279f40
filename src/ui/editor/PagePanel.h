#pragma once

#include <QStackedWidget>

// A panel of pages of which one is shown; its value (0 for the first page) selects it. The
// pages paint no background, so what lies behind the panel shows through.
class PagePanel : public QStackedWidget
{
    Q_OBJECT

public:
    PagePanel(int pages, QWidget* parent = nullptr);

    int value() const { return currentIndex(); }
    void setValue(int value) { setCurrentIndex(value); }
    // Page n of 1 to the number of pages.
    QWidget* page(int number) const { return widget(number - 1); }
};
