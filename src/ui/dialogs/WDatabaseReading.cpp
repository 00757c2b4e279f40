/*
 * Shows how far the reading of a database file has come. The constructor puts the window up
 * itself, the caller then feeds percentages to showShare, and painted tells it once that the
 * window has appeared.
 */
#include "ui/dialogs/WDatabaseReading.h"

#include <QLabel>

#include <utility>

using namespace Qt::StringLiterals;

WDatabaseReading::WDatabaseReading(const QString& name)
    : DialogFrame(QSize(460, 80), SayWindowHeadline()), m_name(name)
{
    setObjectName(u"WDatabaseReading"_s);
    QLabel* headline = addLabel(u"LHeadline"_s, QRect(20, 13, 420, 20), true);
    headline->setText(SayHeadline());
    addSeparator(QRect(20, 34, 420, 1));
    m_reading = addLabel(u"LReading"_s, QRect(20, 46, 420, 20), false);
    openCentred(0.7);
    setAccessibleName(windowTitle());
    // Called before show, so the line has its text at the first paint and no repaint is forced
    // yet.
    showShare(0);
    show();
}

void WDatabaseReading::showShare(int percent)
{
    m_reading->setText(SayReading().arg(m_name).arg(percent));
    m_reading->setAccessibleName(m_reading->text());
    // Each share is painted as it comes, however fast the next one follows.
    if (isVisible())
        m_reading->repaint();
}

void WDatabaseReading::paintEvent(QPaintEvent* event)
{
    DialogFrame::paintEvent(event);
    // The flag is set before the signal goes out, so a slot that causes another paint does not
    // trigger a second one.
    if (!std::exchange(m_painted, true))
        emit painted();
}
