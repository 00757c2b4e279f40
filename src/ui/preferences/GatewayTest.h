#pragma once

#include "platform/TcpSocket.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class QPushButton;
class QTimer;

// What the two gateway tests of the preferences window share: the status dictionary that a
// test's exchange fills and its 100 ms polling timer reads, the test and cancel buttons it
// drives, and the note on the caption once a test has run for 20 s. Everything runs on the
// main thread; the exchange is asynchronous and reports through the client's signals.
class GatewayTest : public QObject
{
    Q_OBJECT

public:
    static constexpr int TickMs = 100;
    static constexpr qint64 NoteAfterMicroseconds = 20'000'000;

    // The dictionary of the newest test; empty before the first one.
    const QVariantMap& communication() const { return m_communication; }
    // True once a timer of this test runs.
    bool isRunning() const;
    // The cancel button: the timer acts on the request at its next step.
    void requestCancellation();
    // The window is closing: no timer and no connection survives it.
    virtual void stop() = 0;

    // The code and text a test records when its server has not finished within its limit.
    static constexpr int TimedOutCode = TcpSocket::TimedOut;

protected:
    GatewayTest(QPushButton* testButton, QPushButton* cancelButton, QObject* parent);

    QTimer* createTimer(const QString& name);
    // A new dictionary with "StartTime", then the timer runs, then the settings follow in
    // their order and the buttons change to the running state.
    void begin(QTimer* timer, const QList<std::pair<QString, QVariant>>& settings);
    // The timer stops and the buttons are idle again, the test button with this caption.
    void end(QTimer* timer, const QString& caption);
    // Appends " (test takes longer than usual)" to the caption after 20 s, once.
    void noteIfSlow();
    // Whether the test has run longer than `limitMs`, by the microsecond clock.
    bool timeLimitPassed(qint64 limitMs) const;
    int status(const QString& key) const;
    // Turns `to` on and `from` off; the focus on `from` moves to `to`.
    static void handOver(QPushButton* from, QPushButton* to);
    bool cancellationRequested() const;

    QPushButton* m_testButton;
    QPushButton* m_cancelButton;
    QVariantMap m_communication;
};
