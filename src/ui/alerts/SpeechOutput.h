#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QThread;

// Speaks sentences through the desktop's speech server (speech-dispatcher), on a thread of its
// own: connecting may start the server and block for seconds, so it is done there at the first
// sentence, never on the main thread. Sentences are spoken whole, one after the other, in the
// order they were given: a sentence asked for while another is being spoken waits for its end.
// At most kMostWaiting wait; newer ones are dropped, and how many is logged at once, one line
// for the sentences asked for in one turn of the event loop (an alert burst). Only this
// program's own speech is ever stopped: what other programs (a screen reader) say is theirs.
// Without a speech server, one Warning per run.
class SpeechOutput : public QObject
{
    Q_OBJECT

public:
    // What stateChanged tells of this program's sentences.
    enum State { Ready, Speaking, Error };

    // How long the end waits for the speech thread.
    static constexpr int kEndWaitMs = 2000;
    // How many sentences may wait for the one being spoken.
    static constexpr int kMostWaiting = 5;
    // A sentence not ended this long after it began, or not begun this long after it was
    // handed over (the server busy with others' speech), is taken as ended: it is cancelled,
    // should it still be spoken or wait, and the next one is handed over; one never begun is
    // logged as not spoken. Without a sound server the speech server never ends a sentence,
    // and no alert takes a minute to say.
    static constexpr int kLongestSentenceMs = 60000;

    explicit SpeechOutput(int longestSentenceMs = kLongestSentenceMs);
    // Cancels this program's sentence being spoken, drops the sentences that wait and ends the
    // speech thread. A thread that still waits on the speech server after kEndWaitMs is left
    // behind: the end of the program never waits for the server.
    ~SpeechOutput() override;

    // Returns at once; the sentence is handed to the speech thread at the end of this turn of
    // the event loop, with the others asked for in it.
    void say(const QString& sentence);

signals:
    // A State of this program's sentences, on the main thread.
    void stateChanged(int state);

private:
    void handOver();
    void warnUnavailable(const QString& why);
    void reportDropped(int count);

    QThread* m_thread = nullptr;
    QObject* m_speaker = nullptr; // lives in m_thread
    // Asked for in this turn of the event loop, not yet handed over.
    QStringList m_asked;
    bool m_warned = false;
};
