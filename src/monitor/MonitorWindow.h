#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// What the monitoring engine needs of the main window: the change flag, the pending activity
// lines and the activity view's text and colour. The main window derives from it and shows
// the view; tests use it bare, without widgets.
class MonitorWindow
{
public:
    // Background colours of the activity view (RGB).
    static constexpr quint32 kReadyColour = 0xB2F3E2;
    static constexpr quint32 kOutageColour = 0xFFFA8A;

    MonitorWindow();
    virtual ~MonitorWindow();
    MonitorWindow(const MonitorWindow&) = delete;
    MonitorWindow& operator=(const MonitorWindow&) = delete;

    // The newest window that still exists, or none.
    static MonitorWindow* current();

    // "ResourcesChangedFlag": the resource list must be rebuilt.
    bool resourcesChanged() const { return m_resourcesChanged; }
    void setResourcesChanged(bool changed) { m_resourcesChanged = changed; }

    // Appends "yyyy-MM-dd HH:mm:ss... " + text to the pending lines, the text cut to a
    // view's line length and without the credentials of URLs.
    void appendActivity(const QString& text, const QDateTime& when);
    // Appends a line as it stands.
    void appendActivityLine(const QString& line);
    // Activity lines not shown yet, oldest first.
    const QStringList& pendingActivity() const { return m_pending; }
    // The pending lines, which are then no longer pending.
    QStringList takePendingActivity();

    QString activityText() const { return m_activityText; }
    void setActivityText(const QString& text);
    // Puts lines in front of the first `keep` characters of the text; the rest is cut off.
    void prependActivityText(const QString& lines, qsizetype keep);
    quint32 activityBackground() const { return m_activityBackground; }
    void setActivityBackground(quint32 rgb);

    // Rebuilds the resource list and clears the change flag.
    virtual void RefreshWMainAllResources();
    // The same at the interface tick, where a list with many changed rows may catch up over
    // several ticks (the flag then stays set) rather than hold the window.
    virtual void refreshResourcesInStep() { RefreshWMainAllResources(); }
    // Shows that the resource's check is under way; an unknown key changes nothing.
    virtual void RefreshWMainCheckStarted(const QString& idTag);

protected:
    virtual void showActivityText(const QString& text) { Q_UNUSED(text) }
    // The view shows `lines` above what it showed, cut after `keep` characters of the old text.
    virtual void showActivityPrepended(const QString& lines, qsizetype keep)
    {
        Q_UNUSED(lines)
        Q_UNUSED(keep)
    }
    virtual void showActivityBackground(quint32 rgb) { Q_UNUSED(rgb) }

private:
    bool m_resourcesChanged = false;
    QStringList m_pending;
    QString m_activityText;
    quint32 m_activityBackground = kReadyColour;
    MonitorWindow* m_previous = nullptr;
};
