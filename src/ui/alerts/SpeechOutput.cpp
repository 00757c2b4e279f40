#include "ui/alerts/SpeechOutput.h"

#include "settings/MyLog.h"

#include <QCoreApplication>
#include <QTextToSpeech>

using namespace Qt::StringLiterals;

namespace {

// Owns the engine on the speech thread.
class Speaker : public QObject
{
public:
    explicit Speaker(SpeechOutput* output) : m_output(output) {}

    void say(const QString& sentence)
    {
        if (!m_engine) {
            m_engine = new QTextToSpeech(u"speechd"_s, this);
            QObject::connect(
                m_engine, &QTextToSpeech::stateChanged, m_output,
                [output = m_output](QTextToSpeech::State state) {
                    emit output->stateChanged(static_cast<int>(state));
                },
                Qt::QueuedConnection);
        }
        if (m_engine->state() == QTextToSpeech::Error) {
            warnOnce(m_engine->errorString());
            return;
        }
        m_engine->say(sentence);
    }

private:
    void warnOnce(const QString& why)
    {
        if (m_warned)
            return;
        m_warned = true;
        // The log belongs to the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [why] {
                MyLog::Write(MyLog::Warning,
                             u"Notifications.Speak: no speech output available ("_s + why + u")"_s);
            },
            Qt::QueuedConnection);
    }

    SpeechOutput* m_output;
    QTextToSpeech* m_engine = nullptr;
    bool m_warned = false;
};

} // namespace

SpeechOutput::SpeechOutput()
{
    auto* speaker = new Speaker(this);
    speaker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, speaker, &QObject::deleteLater);
    m_speaker = speaker;
    m_thread.setObjectName(u"Speech"_s);
    m_thread.start();
}

SpeechOutput::~SpeechOutput()
{
    m_thread.quit();
    m_thread.wait();
}

void SpeechOutput::say(const QString& sentence)
{
    auto* speaker = static_cast<Speaker*>(m_speaker);
    QMetaObject::invokeMethod(
        speaker, [speaker, sentence] { speaker->say(sentence); }, Qt::QueuedConnection);
}
