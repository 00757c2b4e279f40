#include "ui/alerts/SpeechOutput.h"

#include "settings/MyLog.h"

#include <QDeadlineTimer>
#include <QTextToSpeech>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// Owns the engine on the speech thread. It knows nothing of the speech output, which may be
// gone while the thread still waits on the server; it only signals.
class Speaker : public QObject
{
    Q_OBJECT

public:
    void say(const QString& sentence)
    {
        if (!m_engine) {
            m_engine = new QTextToSpeech(u"speechd"_s, this);
            connect(m_engine, &QTextToSpeech::stateChanged, this,
                    [this](QTextToSpeech::State state) { emit stateChanged(int(state)); });
        }
        if (m_engine->state() == QTextToSpeech::Error) {
            emit unavailable(m_engine->errorString());
            return;
        }
        m_engine->say(sentence);
    }

    // Nothing queued at the server is spoken after this.
    void stop()
    {
        if (m_engine && m_engine->state() != QTextToSpeech::Error)
            m_engine->stop();
    }

signals:
    void stateChanged(int state);
    void unavailable(const QString& why);

private:
    QTextToSpeech* m_engine = nullptr;
};

} // namespace

SpeechOutput::SpeechOutput() : m_thread(new QThread)
{
    auto* speaker = new Speaker;
    speaker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, speaker, &QObject::deleteLater);
    // Queued to this thread; a speech output that has gone receives nothing.
    connect(speaker, &Speaker::stateChanged, this, &SpeechOutput::stateChanged,
            Qt::QueuedConnection);
    connect(speaker, &Speaker::unavailable, this, &SpeechOutput::warnUnavailable,
            Qt::QueuedConnection);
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

#include "SpeechOutput.moc"
