#pragma once

#include <QObject>
#include <QString>

class QThread;

// Speaks sentences on a thread of its own: creating the speech engine blocks for seconds, so
// the engine is made there at the first sentence, never on the main thread. Sentences are
// spoken whole, one after the other, in the order they were given: the engine cuts off what
// it is saying when it is handed the next sentence, so a sentence asked for meanwhile waits
// for the end of the one being spoken. At most kMostWaiting wait; newer ones are dropped, and
// how many is logged once, when those that waited have been handed over. Without a working
// engine, one Warning per run.
class SpeechOutput : public QObject
{
    Q_OBJECT

public:
    // How long the end waits for the speech thread.
    static constexpr int kEndWaitMs = 2000;
    // How many sentences may wait for the one being spoken.
    static constexpr int kMostWaiting = 5;
    // A sentence not ended after this long is taken as ended, and the next one is handed over
    // (cutting it off, should it still be spoken): without a sound server the engine never ends
    // a sentence, and no alert takes a minute to say.
    static constexpr int kLongestSentenceMs = 60000;

    explicit SpeechOutput(int longestSentenceMs = kLongestSentenceMs);
    // Stops what is being spoken, drops the sentences that wait and ends the speech thread. A
    // thread that still waits on the speech server after kEndWaitMs is left behind: the end of
    // the program never waits for the server.
    ~SpeechOutput() override;

    // Returns at once.
    void say(const QString& sentence);

signals:
    // The engine's state (QTextToSpeech::State), on the main thread.
    void stateChanged(int state);

private:
    void warnUnavailable(const QString& why);
    void reportDropped(int count);

    QThread* m_thread = nullptr;
    QObject* m_speaker = nullptr; // lives in m_thread
    bool m_warned = false;
};
