/*
 * Keeps the bookkeeping of a running gateway test: a dictionary of settings and progress, a
 * polling timer, and two buttons of which one is enabled at a time once a test has begun. A
 * derived test calls begin(), lets its exchange write into the dictionary, reads it on each tick
 * and finishes with end(). Cancelling only sets a flag there, which the next tick has to look at.
 */
#include "ui/preferences/GatewayTest.h"

#include "platform/Clock.h"
#include "ui/preferences/WManageConfiguration.h"

#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

bool GatewayTest::timeLimitPassed(qint64 limitMs) const
{
    const double now = static_cast<double>(Clock::microseconds());
    // Without a start time the default is now, so the elapsed time is 0. Microseconds become
    // milliseconds: 45,000,000 gives 45000, which does not yet exceed a limit of 45000.
    const double start = m_communication.value(u"StartTime"_s, now).toDouble();
    return (now - start) / 1000.0 > static_cast<double>(limitMs);
}

GatewayTest::GatewayTest(QPushButton* testButton, QPushButton* cancelButton, QObject* parent)
    : QObject(parent), m_testButton(testButton), m_cancelButton(cancelButton)
{
}

QTimer* GatewayTest::createTimer(const QString& name)
{
    auto* timer = new QTimer(this);
    timer->setObjectName(name);
    timer->setInterval(TickMs);
    return timer;
}

bool GatewayTest::isRunning() const
{
    // Finds the timers made by createTimer(), which are direct children of this object.
    for (const QTimer* timer : findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (timer->isActive())
            return true;
    return false;
}

void GatewayTest::requestCancellation()
{
    m_communication.insert(u"UserCancellationRequest"_s, true);
}

void GatewayTest::begin(QTimer* timer, const QList<std::pair<QString, QVariant>>& settings)
{
    // Replacing the whole dictionary also drops the previous test's status, results and
    // cancellation request, which would otherwise end the new test at its first tick.
    m_communication = {{u"StartTime"_s, static_cast<double>(Clock::microseconds())}};
    timer->start();
    for (const auto& [key, value] : settings)
        m_communication.insert(key, value);
    handOver(m_testButton, m_cancelButton);
}

void GatewayTest::end(QTimer* timer, const QString& caption)
{
    timer->stop();
    m_testButton->setText(caption);
    handOver(m_cancelButton, m_testButton);
}

void GatewayTest::handOver(QPushButton* from, QPushButton* to)
{
    // The keyboard follows the test: the button that turns off hands its focus to the one
    // that turns on, instead of the focus chain passing it to some other control.
    to->setEnabled(true);
    if (from->window()->focusWidget() == from)
        to->setFocus(Qt::OtherFocusReason);
    from->setEnabled(false);
}

void GatewayTest::noteIfSlow()
{
    const double now = static_cast<double>(Clock::microseconds());
    const double start = m_communication.value(u"StartTime"_s, now).toDouble();
    const QString note = WManageConfiguration::SayTimeoutWarning();
    // The search for the note keeps repeated calls from appending it twice to the same caption.
    if (start + static_cast<double>(NoteAfterMicroseconds) < now &&
        !m_testButton->text().contains(note))
        m_testButton->setText(m_testButton->text() + u" ("_s + note + u")"_s);
}

int GatewayTest::status(const QString& key) const
{
    // A missing key reads as 0, which serves as "nothing reported yet".
    return m_communication.value(key, 0).toInt();
}

bool GatewayTest::cancellationRequested() const
{
    return m_communication.value(u"UserCancellationRequest"_s, false).toBool();
}
