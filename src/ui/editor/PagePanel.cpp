/*
 * Builds the stack with its empty, frameless pages, each named "Page" and its number from 1.
 */
#include "ui/editor/PagePanel.h"

using namespace Qt::StringLiterals;

PagePanel::PagePanel(int pages, QWidget* parent) : QStackedWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
    for (int number = 1; number <= pages; ++number) {
        auto* page = new QWidget(this);
        page->setObjectName(u"Page%1"_s.arg(number));
        addWidget(page);
    }
}
