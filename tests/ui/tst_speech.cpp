#include "support/SoundServer.h"
#include "ui/alerts/SpeechOutput.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextToSpeech>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A speech server that takes connections and never answers: the client waits for its first
// reply until the socket goes.
class SilentSpeechServer
{
public:
    explicit SilentSpeechServer(const QString& path)
    {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        if (m_socket < 0 || name.size() >= qsizetype(sizeof address.sun_path))
            return;
        std::copy(name.cbegin(), name.cend(), address.sun_path);
        m_listening =
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_socket, 8) == 0;
    }
    ~SilentSpeechServer() { close(); }

    bool isListening() const { return m_listening; }
    // A client has connected (the connection waits, never accepted).
    bool hasCaller() const
    {
        pollfd waiting{m_socket, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1;
    }
    // Ends every waiting connection.
    void close()
    {
        if (m_socket >= 0)
            ::close(std::exchange(m_socket, -1));
    }

private:
    int m_socket = -1;
    bool m_listening = false;
};

} // namespace

// Speech through the real engine into a sound server of the test's own.
class Test_speech : public QObject
{
    Q_OBJECT

private:
    SoundServer m_soundServer;

private slots:
    // Whatever the speech server does, ending the speech output does not wait for it for long:
    // the thread that waits on the server is left behind.
    void endsWhileTheServerDoesNotAnswer()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        SilentSpeechServer server(folder.filePath(u"speechd.sock"_s));
        QVERIFY(server.isListening());
        const QByteArray before = qgetenv("SPEECHD_ADDRESS");
        qputenv("SPEECHD_ADDRESS",
                "unix_socket:" + folder.filePath(u"speechd.sock"_s).toLocal8Bit());
        auto speech = std::make_unique<SpeechOutput>();
        speech->say(u"Important note: The resource Web does not work as specified."_s);
        QTRY_VERIFY_WITH_TIMEOUT(server.hasCaller(), 30000);

        // The server goes after a minute at the latest, so a waiting end would end then.
        std::atomic<bool> ended = false;
        std::atomic<bool> serverGone = false;
        std::thread releaser([&] {
            for (int i = 0; i < 6000 && !ended; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            serverGone = !ended;
            server.close();
        });
        speech.reset();
        const bool endedFirst = !serverGone;
        ended = true;
        releaser.join();
        if (before.isNull())
            qunsetenv("SPEECHD_ADDRESS");
        else
            qputenv("SPEECHD_ADDRESS", before);
        QVERIFY(endedFirst);
    }

    void startSoundServer()
    {
        if (!SoundServer::isInstalled())
            QSKIP("pulseaudio is not installed");
        QVERIFY(m_soundServer.start());
    }

    // Two sentences in a row are both spoken, one after the other.
    void twoSentencesAreSpoken()
    {
        if (!SoundServer::isInstalled())
            QSKIP("pulseaudio is not installed");
        SpeechOutput speech;
        QSignalSpy states(&speech, &SpeechOutput::stateChanged);
        speech.say(u"Important note: The resource Web does not work as specified."_s);
        speech.say(u"Important note: The resource Web returned to normal operation."_s);
        const auto readyAfterSpeaking = [&] {
            int done = 0;
            bool speaking = false;
            for (const QList<QVariant>& state : states) {
                const int value = state.first().toInt();
                if (value == QTextToSpeech::Speaking)
                    speaking = true;
                else if (value == QTextToSpeech::Ready && speaking) {
                    speaking = false;
                    ++done;
                }
            }
            return done;
        };
        QTRY_VERIFY_WITH_TIMEOUT(readyAfterSpeaking() >= 2, 90000);
    }
};

QTEST_GUILESS_MAIN(Test_speech)
#include "tst_speech.moc"
