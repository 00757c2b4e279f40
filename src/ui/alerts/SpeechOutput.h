#pragma once

#include <QObject>
#include <QString>

class QThread;

// Speaks sentences on a thread of its own: creating the speech engine blocks for seconds, so
// the engine is made there at the first sentence, never on the main thread. Sentences are
// spoken in the order they were given. Without a working engine, one Warning per run.
class SpeechOutput : public QObject
{
    Q_OBJECT

public:
    // How long the end waits for the speech thread.
    static constexpr int kEndWaitMs = 2000;

    SpeechOutput();
    // Stops what is being spoken and ends the speech thread. A thread that still waits on the
    // speech server after kEndWaitMs is left behind: the end of the program never waits for
    // the server.
    ~SpeechOutput() override;

    // Returns at once.
    void say(const QString& sentence);

signals:
    // The engine's state (QTextToSpeech::State), on the main thread.
    void stateChanged(int state);

private:
    void warnUnavailable(const QString& why);

    QThread* m_thread = nullptr;
    QObject* m_speaker = nullptr; // lives in m_thread
    bool m_warned = false;
};
