#include "ui/alerts/SpeechOutput.h"

#include "settings/MyLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QQueue>
#include <QThread>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// How long a command waits for the speech server's answer.
constexpr int kAnswerWaitMs = 10000;

// Where the desktop's speech server listens: SPEECHD_ADDRESS ("unix_socket:<path>"), else the
// user's own socket, which may yet have to be started.
struct ServerAddress
{
    QString socket;
    bool userDefault = false;
};

ServerAddress serverAddress()
{
    const QString given = qEnvironmentVariable("SPEECHD_ADDRESS");
    if (given.startsWith(u"unix_socket:"_s))
        return {given.mid(12), false};
    if (!given.isEmpty())
        return {};
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QDir::homePath() + u"/.cache"_s;
    return {runtime + u"/speech-dispatcher/speechd.sock"_s, true};
}

// Why the speech server could not be reached at its socket, which it names with where it was
// named: the socket's own words ("Invalid name" for one that does not exist) name neither.
QString unreachable(const ServerAddress& address, const QLocalSocket& server)
{
    const QString socket = u"the speech server's socket "_s + address.socket +
                           (address.userDefault ? QString() : u", named by SPEECHD_ADDRESS,"_s);
    switch (server.error()) {
    case QLocalSocket::ServerNotFoundError:
        return socket + u" does not exist"_s;
    case QLocalSocket::ConnectionRefusedError:
        return socket + u" refuses the connection"_s;
    case QLocalSocket::SocketAccessError:
        return socket + u" may not be used by this user"_s;
    case QLocalSocket::SocketTimeoutError:
        return socket + u" did not answer within %1 s"_s.arg(kAnswerWaitMs / 1000);
    default:
        return socket + u": "_s + server.errorString();
    }
}

// Talks to the speech server on the speech thread, in its own words (SSIP): each sentence is
// spoken as a message of this program's, and the server tells of its begin and end on the same
// connection. It knows nothing of the speech output, which may be gone while the thread still
// waits on the server; it only signals.
class Speaker : public QObject
{
    Q_OBJECT

public:
    explicit Speaker(int longestSentenceMs)
    {
        m_longest.setSingleShot(true);
        m_longest.setInterval(longestSentenceMs);
        connect(&m_longest, &QTimer::timeout, this, &Speaker::tooLong);
        connect(&m_server, &QLocalSocket::readyRead, this, &Speaker::read);
        // A server that goes while a sentence is being spoken ends it; queued, so that a
        // command waiting for its answer is not overtaken, and passed over once a new
        // connection stands.
        connect(
            &m_server, &QLocalSocket::disconnected, this,
            [this] {
                if (m_speaking && !isConnected()) {
                    emit stateChanged(SpeechOutput::Ready);
                    sentenceEnded();
                }
            },
            Qt::QueuedConnection);
    }

    // The sentences asked for in one turn of the main thread's event loop: spoken, waiting or
    // dropped, the drops told at once, as one number.
    void sayAll(const QStringList& sentences)
    {
        int dropped = 0;
        for (const QString& sentence : sentences) {
            if (!m_speaking)
                speak(sentence);
            else if (m_waiting.size() < SpeechOutput::kMostWaiting)
                m_waiting.enqueue(sentence);
            else
                ++dropped;
        }
        if (dropped > 0)
            emit this->dropped(dropped);
    }

    // Nothing of this program's is spoken after this; what other clients of the server say
    // goes on.
    void stop()
    {
        m_waiting.clear();
        m_longest.stop();
        const bool speaking = std::exchange(m_speaking, false);
        if (speaking && isConnected())
            command("CANCEL SELF");
        if (isConnected()) {
            m_server.write("QUIT\r\n");
            m_server.flush();
        }
        m_server.abort();
    }

signals:
    void stateChanged(int state);
    void unavailable(const QString& why);
    void dropped(int count);
    void notBegun();

private:
    bool isConnected() const { return m_server.state() == QLocalSocket::ConnectedState; }

    bool connectServer()
    {
        if (isConnected())
            return true;
        m_server.abort();
        m_pending.clear();
        m_answers.clear();
        const ServerAddress address = serverAddress();
        if (address.socket.isEmpty())
            return failed(u"SPEECHD_ADDRESS names no local socket"_s);
        m_server.connectToServer(address.socket);
        if (!m_server.waitForConnected(kAnswerWaitMs) && address.userDefault) {
            // The user's server starts when first asked for, as the desktop's clients start it.
            QProcess::execute(u"speech-dispatcher"_s, {u"--spawn"_s});
            m_server.connectToServer(address.socket);
            m_server.waitForConnected(kAnswerWaitMs);
        }
        if (!isConnected())
            return failed(unreachable(address, m_server));
        const QByteArray user = qgetenv("USER").isEmpty() ? QByteArray("user") : qgetenv("USER");
        if (!command("SET SELF CLIENT_NAME " + user + ":velmoran:alerts") ||
            !command("SET SELF NOTIFICATION BEGIN on") ||
            !command("SET SELF NOTIFICATION END on") ||
            !command("SET SELF NOTIFICATION CANCEL on") || !command("SET SELF PRIORITY message")) {
            m_server.abort();
            return failed(u"the speech server does not answer as expected"_s);
        }
        return true;
    }

    bool failed(const QString& why)
    {
        emit stateChanged(SpeechOutput::Error);
        emit unavailable(why);
        return false;
    }

    // Sends one command and waits for its answer, taking the server's news meanwhile: true
    // when the answer says yes. `answer` gets its last line.
    bool command(const QByteArray& line, QByteArray* answer = nullptr)
    {
        m_server.write(line + "\r\n");
        QDeadlineTimer deadline(kAnswerWaitMs);
        while (m_answers.isEmpty() && isConnected() && !deadline.hasExpired()) {
            if (m_server.bytesAvailable() == 0)
                m_server.waitForReadyRead(int(deadline.remainingTime()));
            read();
        }
        if (m_answers.isEmpty()) {
            // An answer that comes late would be taken for the next command's: the next
            // sentence connects anew.
            m_server.abort();
            return false;
        }
        const QByteArray got = m_answers.dequeue();
        if (answer)
            *answer = got;
        return got.startsWith('2');
    }

    // Whole lines from the server: answers to commands, and news of sentences ("701" begun,
    // "702" ended, "703" cancelled), each of several lines, the first naming the sentence.
    void read()
    {
        m_pending += m_server.readAll();
        qsizetype end = 0;
        while ((end = m_pending.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 2);
            if (line.size() < 4)
                continue;
            const bool last = line.at(3) == ' ';
            if (!line.startsWith("70")) {
                if (last)
                    m_answers.enqueue(line);
                else if (line.startsWith("225-")) // the number of a sentence just queued
                    m_queued = line.mid(4).toULongLong();
                continue;
            }
            if (!last) {
                if (m_news == 0)
                    m_news = line.mid(4).toULongLong();
                continue;
            }
            onNews(std::exchange(m_news, 0), line.left(3));
        }
    }

    void onNews(quint64 message, const QByteArray& code)
    {
        // The server may begin, and even end, a sentence before it has answered that it
        // queued it: such news waits for the answer that names the sentence.
        if (m_handingOver) {
            m_early.append({message, code});
            return;
        }
        if (!m_speaking || message != m_message)
            return;
        if (code == "701") {
            // The minute counts from here: a sentence may wait behind others' speech.
            m_begun = true;
            m_longest.start();
            emit stateChanged(SpeechOutput::Speaking);
        } else if (code == "702" || code == "703") {
            emit stateChanged(SpeechOutput::Ready);
            sentenceEnded();
        }
    }

    void speak(const QString& sentence)
    {
        if (!connectServer())
            return;
        QByteArray text;
        for (const QByteArray& line : sentence.toUtf8().replace("\r\n", "\n").split('\n'))
            // A line of the text that begins with a full stop has it doubled.
            text += (line.startsWith('.') ? "." + line : line) + "\r\n";
        m_queued = 0;
        m_early.clear();
        m_handingOver = true;
        const bool queued = command("SPEAK") && command(text + ".") && m_queued != 0;
        m_handingOver = false;
        if (!queued) {
            // The server has gone: the next sentence connects anew.
            m_early.clear();
            m_server.abort();
            failed(u"the speech server refused the sentence"_s);
            return;
        }
        m_speaking = true;
        m_begun = false;
        m_message = m_queued;
        m_longest.start();
        for (const auto& [message, code] : std::exchange(m_early, {}))
            onNews(message, code);
    }

    void tooLong()
    {
        if (!m_speaking)
            return;
        // Ended here, so that the server's news of the cancel ends nothing more.
        m_speaking = false;
        if (!m_begun)
            emit notBegun();
        // Only this program's sentence: others' speech is left alone.
        if (isConnected())
            command("CANCEL SELF");
        sentenceEnded();
    }

    void sentenceEnded()
    {
        m_speaking = false;
        m_longest.stop();
        // In order: a sentence the server does not take leaves its turn to the next.
        while (!m_speaking && !m_waiting.isEmpty())
            speak(m_waiting.dequeue());
    }

    QLocalSocket m_server{this};
    QByteArray m_pending;
    QQueue<QByteArray> m_answers;
    // The sentence the server queued last, and the one its news being read is of.
    quint64 m_queued = 0;
    quint64 m_news = 0;
    QTimer m_longest{this};
    // A sentence has been handed to the server and has not ended.
    bool m_speaking = false;
    bool m_begun = false;
    quint64 m_message = 0;
    // A sentence is being handed over, and the news that came meanwhile.
    bool m_handingOver = false;
    QList<std::pair<quint64, QByteArray>> m_early;
    QQueue<QString> m_waiting;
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
    connect(
        speaker, &Speaker::notBegun, this,
        [longestSentenceMs] {
            MyLog::Write(MyLog::Warning,
                         u"Notifications.Speak: 1 sentence not spoken: the speech server did not "
                         "begin it within %1 s"_s.arg(longestSentenceMs / 1000.0));
        },
        Qt::QueuedConnection);
    m_speaker = speaker;
    m_thread->setObjectName(u"Speech"_s);
    m_thread->start();
}

SpeechOutput::~SpeechOutput()
{
    // What was asked for last is handed over first, so that its drops are told.
    handOver();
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
        // The drops told on the way are logged before the end.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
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
    m_asked.append(sentence);
    if (m_asked.size() == 1)
        QMetaObject::invokeMethod(this, &SpeechOutput::handOver, Qt::QueuedConnection);
}

void SpeechOutput::handOver()
{
    if (m_asked.isEmpty())
        return;
    auto* speaker = static_cast<Speaker*>(m_speaker);
    QMetaObject::invokeMethod(
        speaker, [speaker, sentences = std::exchange(m_asked, {})] { speaker->sayAll(sentences); },
        Qt::QueuedConnection);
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
                 u"Notifications.Speak: %1 not spoken: more alerts came while one was being "
                 "spoken than can wait for it (%2)"_s
                     .arg(count == 1 ? u"1 sentence"_s : u"%1 sentences"_s.arg(count))
                     .arg(kMostWaiting));
}

#include "SpeechOutput.moc"
