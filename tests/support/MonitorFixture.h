#pragma once

#include "monitor/MonitorWindow.h"
#include "monitor/Scheduler.h"
#include "notify/Notifications.h"
#include "support/StoreFixture.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <memory>

// A main window without widgets that records what the engine asks of the list.
class RecordingWindow : public MonitorWindow
{
public:
    // "refresh" for a list rebuild, "started:<IDTag>" for a check-started mark, each with the
    // number of pending activity lines at that moment.
    QStringList calls;

    void RefreshWMainAllResources() override;
    void RefreshWMainCheckStarted(const QString& idTag) override;
};

// Encrypted workspace databases in a temporary folder, a recording window, a fixed clock
// (Monday 2025-03-03 10:00:00), the link up, a notification recorder and a fake check that
// marks its row like a real one and posts the lines scripted for its resource.
class MonitorFixture
{
public:
    MonitorFixture();
    ~MonitorFixture();

    bool isReady() const { return m_store.isReady(); }
    StoreFixture& store() { return m_store; }
    AppState& app() { return m_store.app(); }

    // A monitored resource that is due now: whole week, no maintenance, period 5 minutes,
    // threshold 1, time-out 30000 ms, never checked. The given fields override these.
    bool addResource(const QString& idTag, const Record& fields = {});
    QString field(const QString& idTag, const QString& column);
    // The statistics row of the resource and day, once its pending results are folded in: the
    // columns after RecordID, LogDate and Resource; empty when there is none.
    QStringList statistics(const QString& idTag, const QString& day);

    static QDateTime at(const QString& sqlDateTime);

    RecordingWindow window;
    // Passes of their own, for tests that run them without an engine.
    Scheduler scheduler;
    // Checks started by passes: connection type and IDTag.
    QList<QPair<QString, QString>> started;
    // Result posted by the fake check: code and message (duration 153 ms). Without an entry
    // the check stays running.
    QHash<QString, QPair<int, QString>> results;
    // Every notification call: the sender's name, then its arguments as texts.
    QList<QStringList> sent;
    // What the SMS gateway answers.
    Notifications::SendSMSResult smsAnswer{{QStringLiteral("Status"), true}};

private:
    StoreFixture m_store;
};

// A test case class whose every case starts from a fresh fixture.
class MonitorTestCase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

protected:
    std::unique_ptr<MonitorFixture> m_monitor;
};
