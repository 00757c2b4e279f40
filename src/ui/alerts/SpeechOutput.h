#pragma once

#include <QObject>
#include <QString>
#include <QThread>

class QTextToSpeech;

// Speaks sentences on a thread of its own: creating the speech engine blocks for seconds, so
// the engine is made there at the first sentence, never on the main thread. Sentences are
// spoken in the order they were given. Without a working engine, one Warning per run.
class SpeechOutput : public QObject
{
    Q_OBJECT

public:
    SpeechOutput();
    ~SpeechOutput() override;

    // Returns at once.
    void say(const QString& sentence);

signals:
    // The engine's state (QTextToSpeech::State), on the main thread.
    void stateChanged(int state);

private:
    QThread m_thread;
    QObject* m_speaker = nullptr; // lives in m_thread
};
