#include "ui/dialogs/WDatabaseReading.h"

#include <QApplication>
#include <QLabel>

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
    showShare(0);
    show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                QEventLoop::ExcludeSocketNotifiers);
}

void WDatabaseReading::showShare(int percent)
{
    m_reading->setText(SayReading().arg(m_name).arg(percent));
    m_reading->setAccessibleName(m_reading->text());
    if (!isVisible())
        return;
    // The reading holds the thread: the window is painted now; no input, and no other work
    // that could reach the databases, meanwhile.
    m_reading->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                QEventLoop::ExcludeSocketNotifiers);
}
