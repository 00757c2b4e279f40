#include "ui/alerts/SpeechOutput.h"

#include "settings/MyLog.h"

#include <QDeadlineTimer>
#include <QQueue>
#include <QTextToSpeech>
#include <QThread>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Owns the engine on the speech thread. It knows nothing of the speech output, which may be
// gone while the thread still waits on the server; it only signals.
class Speaker : public QObject
{
    Q_OBJECT

public:
    explicit Speaker(int longestSentenceMs)
    {
        m_longest.setSingleShot(true);
        m_longest.setInterval(longestSentenceMs);
        connect(&m_longest, &QTimer::timeout, this, &Speaker::sentenceEnded);
    }

    void say(const QString& sentence)
    {
        if (!m_engine) {
            m_engine = new QTextToSpeech(u"speechd"_s, this);
            connect(m_engine, &QTextToSpeech::stateChanged, this, &Speaker::onStateChanged);
        }
        if (m_engine->state() == QTextToSpeech::Error) {
            emit unavailable(m_engine->errorString());
            return;
        }
        if (!m_speaking)
            speak(sentence);
        else if (m_waiting.size() < SpeechOutput::kMostWaiting)
            m_waiting.enqueue(sentence);
        else
            ++m_dropped;
    }

    // Nothing queued at the server, and nothing that waits here, is spoken after this.
    void stop()
    {
        m_waiting.clear();
        m_longest.stop();
        m_speaking = false;
        if (m_engine && m_engine->state() != QTextToSpeech::Error)
            m_engine->stop();
    }

signals:
    void stateChanged(int state);
    void unavailable(const QString& why);
    void dropped(int count);

private:
    void speak(const QString& sentence)
    {
        m_speaking = true;
        m_begun = false;
        m_longest.start();
        m_engine->say(sentence);
    }

    void onStateChanged(QTextToSpeech::State state)
    {
        emit stateChanged(int(state));
        if (!m_speaking)
            return;
        // Ready also comes for a sentence cut off before this one began: only the Ready
        // after this sentence's own Speaking ends it.
        if (state == QTextToSpeech::Speaking) {
            m_begun = true;
        } else if (state == QTextToSpeech::Ready && m_begun) {
            sentenceEnded();
        } else if (state == QTextToSpeech::Error) {
            // The next sentence asked for reports the engine unavailable.
            m_speaking = false;
            m_longest.stop();
            m_waiting.clear();
            m_dropped = 0;
        }
    }

    void sentenceEnded()
    {
        m_speaking = false;
        m_longest.stop();
        if (!m_waiting.isEmpty()) {
            speak(m_waiting.dequeue());
            return;
        }
        if (m_dropped > 0)
            emit dropped(std::exchange(m_dropped, 0));
    }

    QTextToSpeech* m_engine = nullptr;
    QTimer m_longest{this};
    // A sentence has been handed to the engine and has not ended.
    bool m_speaking = false;
    bool m_begun = false;
    QQueue<QString> m_waiting;
    int m_dropped = 0;
};

} // namespace

SpeechOutput::SpeechOutput(int longestSentenceMs) : m_thread(new QThread)
{
    auto* speaker = new Speaker(longestSentenceMs);
    speaker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, speaker, &QObject::deleteLater);
    // Queued to this thread; a speech output that has gone receives nothing.
    connect(speaker, &Speaker::stateChanged, this, &SpeechOutput::stateChanged,
            Qt::QueuedConnection);
    connect(speaker, &Speaker::unavailable, this, &SpeechOutput::warnUnavailable,
            Qt::QueuedConnection);
    connect(speaker, &Speaker::dropped, this, &SpeechOutput::reportDropped, Qt::QueuedConnection);
    m_speaker = speaker;
    m_thread->setObjectName(u"Speech"_s);
    m_thread->start();
}

SpeechOutput::~SpeechOutput()
{
    auto* speaker = static_cast<Speaker*>(m_speaker);
    // After the sentence the thread is busy with, if any: stop speaking, then end the thread.
    QMetaObject::invokeMethod(
        speaker,
        [speaker] {
            speaker->stop();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (m_thread->wait(QDeadlineTimer(kEndWaitMs))) {
        delete m_thread;
        return;
    }
    // The thread waits on the speech server, perhaps for ever. Destroying a running thread
    // would abort the program, so it is left behind with its speaker; should it come back, it
    // ends by itself and the thread object goes with it.
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    if (m_thread->isFinished()) // came back just now, before the connection
        delete m_thread;
    m_thread = nullptr;
}

void SpeechOutput::say(const QString& sentence)
{
    auto* speaker = static_cast<Speaker*>(m_speaker);
    QMetaObject::invokeMethod(
        speaker, [speaker, sentence] { speaker->say(sentence); }, Qt::QueuedConnection);
}

void SpeechOutput::warnUnavailable(const QString& why)
{
    if (m_warned)
        return;
    m_warned = true;
    MyLog::Write(MyLog::Warning,
                 u"Notifications.Speak: no speech output available ("_s + why + u")"_s);
}

void SpeechOutput::reportDropped(int count)
{
    MyLog::Write(MyLog::Warning,
                 u"Notifications.Speak: %1 sentences not spoken: more alerts came while one was "
                 "being spoken than can wait for it (%2)"_s.arg(count)
                     .arg(kMostWaiting));
}

#include "SpeechOutput.moc"
