#include "monitor/MonitorWindow.h"

#include "core/ActivityLog.h"
#include "platform/DisplayText.h"
#include "platform/SqlDate.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

MonitorWindow* g_current = nullptr;

} // namespace

MonitorWindow::MonitorWindow() : m_previous(g_current)
{
    // The senders' lines go to whichever window is newest when they are written; none
    // drops them rather than building a window.
    ActivityLog::setWriter([](const QString& text, const QDateTime& when) {
        if (MonitorWindow* window = MonitorWindow::current())
            window->appendActivity(text, when);
    });
    g_current = this;
}

MonitorWindow::~MonitorWindow()
{
    // Windows may close in any order: unlink this one wherever it sits.
    if (g_current == this) {
        g_current = m_previous;
        return;
    }
    for (MonitorWindow* later = g_current; later; later = later->m_previous) {
        if (later->m_previous == this) {
            later->m_previous = m_previous;
            return;
        }
    }
}

MonitorWindow* MonitorWindow::current()
{
    return g_current;
}

void MonitorWindow::appendActivity(const QString& text, const QDateTime& when)
{
    // The view shows the line, its secrets masked, as one line whatever a label or a message
    // holds; the full text stays in the resource's row and the log.
    appendActivityLine(SqlDate::dateTime(when) + u"... "_s +
                       DisplayText::withoutControls(DisplayText::shortened(text)));
}

void MonitorWindow::appendActivityLine(const QString& line)
{
    m_pending.append(line);
}

QStringList MonitorWindow::takePendingActivity()
{
    return std::exchange(m_pending, {});
}

void MonitorWindow::setActivityText(const QString& text)
{
    m_activityText = text;
    showActivityText(text);
}

void MonitorWindow::prependActivityText(const QString& lines, qsizetype keep)
{
    keep = std::clamp<qsizetype>(keep, 0, m_activityText.size());
    m_activityText.truncate(keep);
    m_activityText.prepend(lines);
    showActivityPrepended(lines, keep);
}

void MonitorWindow::setActivityBackground(quint32 rgb)
{
    m_activityBackground = rgb;
    showActivityBackground(rgb);
}

void MonitorWindow::RefreshWMainAllResources()
{
    setResourcesChanged(false);
}

void MonitorWindow::RefreshWMainCheckStarted(const QString& idTag)
{
    Q_UNUSED(idTag)
}
