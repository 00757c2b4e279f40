#include "support/ServerProcess.h"
#include "support/SoundServer.h"
#include "support/TestWorkspace.h"
#include "ui/alerts/SpeechOutput.h"

#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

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

// Passes everything between the speech output's client and a real speech server and notes what
// the two say of the sentences: "SPEAK <sentence>" when the client hands one over, "CANCEL
// <whose>" or "STOP <whose>" when it asks the server to stop speaking ("self", "all" or a
// client's number), and the server's reports "BEGIN" (being spoken), "END" (spoken whole) and
// "CANCELED" (cut off). It relays on a thread of its own, so
// that the client is answered also while the test's thread waits.
class ListeningPost
{
public:
    explicit ListeningPost(const QString& serverSocket) : m_serverSocket(serverSocket)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~ListeningPost()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { qDeleteAll(m_context.children()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool listen(const QString& path)
    {
        bool listening = false;
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                auto* listener = new QLocalServer(&m_context);
                QObject::connect(listener, &QLocalServer::newConnection, &m_context,
                                 [this, listener] { onConnection(listener); });
                listening = listener->listen(path);
            },
            Qt::BlockingQueuedConnection);
        return listening;
    }
    QStringList notes() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_notes;
    }
    void clear()
    {
        const QMutexLocker lock(&m_mutex);
        m_notes.clear();
    }
    // The notes of one kind, in order ("SPEAK" gives the sentences).
    QStringList notesOf(const QString& kind) const
    {
        QStringList found;
        for (const QString& note : notes()) {
            if (note == kind)
                found.append(note);
            else if (note.startsWith(kind + u' '))
                found.append(note.mid(kind.size() + 1));
        }
        return found;
    }

private:
    // What one side of a connection has said so far, up to its last whole line.
    struct Lines
    {
        QByteArray pending;
        bool inSentence = false;
        QStringList sentence;
    };

    void onConnection(QLocalServer* listener)
    {
        while (QLocalSocket* client = listener->nextPendingConnection()) {
            auto* server = new QLocalSocket(client);
            server->connectToServer(m_serverSocket);
            if (!server->waitForConnected(5000)) {
                delete client;
                continue;
            }
            auto fromClient = std::make_shared<Lines>();
            auto fromServer = std::make_shared<Lines>();
            QObject::connect(client, &QLocalSocket::readyRead, server, [=, this] {
                const QByteArray bytes = client->readAll();
                server->write(bytes);
                for (const QByteArray& line : wholeLines(*fromClient, bytes))
                    noteCommand(*fromClient, line);
            });
            QObject::connect(server, &QLocalSocket::readyRead, client, [=, this] {
                const QByteArray bytes = server->readAll();
                client->write(bytes);
                for (const QByteArray& line : wholeLines(*fromServer, bytes)) {
                    // An event ends with a line such as "702 END"; the lines before it
                    // ("702-…") carry its numbers.
                    if (line.size() > 4 && line.startsWith("70") && line.at(3) == ' ')
                        note(QString::fromUtf8(line.mid(4)));
                }
            });
            QObject::connect(client, &QLocalSocket::disconnected, server,
                             &QLocalSocket::disconnectFromServer);
            QObject::connect(server, &QLocalSocket::disconnected, client,
                             &QLocalSocket::disconnectFromServer);
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    static QList<QByteArray> wholeLines(Lines& lines, const QByteArray& bytes)
    {
        lines.pending += bytes;
        QList<QByteArray> whole;
        qsizetype end = 0;
        while ((end = lines.pending.indexOf("\r\n")) >= 0) {
            whole.append(lines.pending.left(end));
            lines.pending.remove(0, end + 2);
        }
        return whole;
    }

    void noteCommand(Lines& lines, const QByteArray& line)
    {
        if (lines.inSentence) {
            if (line == ".") {
                lines.inSentence = false;
                note(u"SPEAK "_s + lines.sentence.join(u'\n'));
                lines.sentence.clear();
            } else {
                // A line of the text that begins with a full stop has it doubled.
                lines.sentence.append(
                    QString::fromUtf8(line.startsWith("..") ? line.mid(1) : line));
            }
            return;
        }
        const QList<QByteArray> words = line.split(' ');
        const QByteArray command = words.first().toUpper();
        if (command == "SPEAK")
            lines.inSentence = true;
        else if (command == "CANCEL" || command == "STOP")
            note(QString::fromLatin1(command + ' ' + words.value(1).toLower()));
    }

    void note(const QString& text)
    {
        const QMutexLocker lock(&m_mutex);
        m_notes.append(text);
    }

    QString m_serverSocket;
    QThread m_thread;
    QObject m_context; // lives in m_thread, parent of the listener and the connections
    mutable QMutex m_mutex;
    QStringList m_notes;
};

// Another client of the speech server, as a screen reader is: speaks a text as a message (the
// server's priority that no other client's message cuts off) and notes the server's reports of
// it ("BEGIN", "END", "CANCELED"). The server answers on one thread and reports on another, so
// on a busy machine a report may come before the answer that numbers the sentence.
class OtherSpeechClient
{
public:
    explicit OtherSpeechClient(const QString& socket)
    {
        QObject::connect(&m_socket, &QLocalSocket::readyRead, &m_socket, [this] { read(); });
        m_socket.connectToServer(socket);
    }

    bool speak(const QString& text)
    {
        return m_socket.waitForConnected(5000) &&
               command("SET SELF CLIENT_NAME velmoran-test:reader:main") &&
               command("SET SELF NOTIFICATION ALL on") && command("SET SELF PRIORITY message") &&
               command("SPEAK") && command(text.toUtf8() + "\r\n.");
    }
    QStringList events() const { return m_events.value(m_message); }

private:
    // Sends a command and waits for the server's answer, which must say yes.
    bool command(const QByteArray& line)
    {
        const qsizetype before = m_replies.size();
        m_socket.write(line + "\r\n");
        return QTest::qWaitFor([&] { return m_replies.size() > before; }, 10000) &&
               m_replies.constLast().startsWith(u'2');
    }

    void read()
    {
        m_pending += m_socket.readAll();
        qsizetype end = 0;
        while ((end = m_pending.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 2);
            if (line.size() < 4)
                continue;
            // Only an answer's last line has a blank after its code; the lines before it carry
            // numbers, the first one that of the sentence.
            if (line.at(3) != ' ') {
                if (line.startsWith("225-"))
                    m_message = line.mid(4);
                else if (line.startsWith("70") && m_news.isEmpty())
                    m_news = line.mid(4);
                continue;
            }
            // Kept by the sentence's number: the server may still tell of a sentence of the
            // client that had this connection's place before.
            if (line.startsWith("70")) {
                m_events[std::exchange(m_news, {})].append(QString::fromUtf8(line.mid(4)));
            } else {
                m_replies.append(QString::fromUtf8(line));
            }
        }
    }

    QLocalSocket m_socket;
    QByteArray m_pending;
    QByteArray m_message;
    QByteArray m_news;
    QStringList m_replies;
    // The reports of each sentence, by its number.
    QHash<QByteArray, QStringList> m_events;
};

const QString kFailure = u"Important note: The resource Web does not work as specified."_s;
const QString kRecovery = u"Important note: The resource Web returned to normal operation."_s;
// What a screen reader might be reading meanwhile.
const QString kReading = u"Chapter one. It was a bright cold day in April, and the clocks were "
                         "striking thirteen."_s;

} // namespace

// Speech through the real engine into a sound server of the test's own.
// A speech server of a few lines, on the test's thread. It takes every setting and numbers the
// sentences handed over, over all its connections. How it tells of a sentence: Hasty tells that
// it began and ended before it answers that it queued it, as a busy server may; Held answers,
// tells that it began, and ends it when the test says; Silent answers and never tells of it.
// At the sentence numbered `goneAt` it ends the connection instead, as a server that crashes.
class ScriptedSpeechServer : public QObject
{
public:
    enum class Telling { Hasty, Held, Silent };

    ScriptedSpeechServer(const QString& path, Telling telling, int goneAt = 0)
        : m_telling(telling), m_goneAt(goneAt)
    {
        connect(&m_listener, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* client = m_listener.nextPendingConnection()) {
                client->setParent(this);
                m_pending.clear();
                m_receiving = false;
                connect(client, &QLocalSocket::readyRead, this, [this, client] { read(client); });
            }
        });
        m_listener.listen(path);
    }

    bool isListening() const { return m_listener.isListening(); }
    // The sentences taken, in order.
    const QStringList& sentences() const { return m_sentences; }
    // Held: the sentence being spoken ends.
    void endCurrent()
    {
        if (m_speakingTo)
            m_speakingTo->write(news("702", m_lastId, "END"));
    }
    // Every connection ends, as when the server stops.
    void goAway()
    {
        for (QLocalSocket* client : findChildren<QLocalSocket*>())
            client->abort();
        m_speakingTo = nullptr;
    }

private:
    static QByteArray news(const QByteArray& code, int id, const QByteArray& what)
    {
        return code + '-' + QByteArray::number(id) + "\r\n" + code + "-1\r\n" + code + ' ' + what +
               "\r\n";
    }

    void read(QLocalSocket* client)
    {
        m_pending += client->readAll();
        qsizetype end = 0;
        while ((end = m_pending.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 2);
            if (m_receiving && line != ".") {
                m_text += line;
                continue;
            }
            if (m_receiving) {
                m_receiving = false;
                const QString sentence = QString::fromUtf8(std::exchange(m_text, {}));
                if (++m_lastId == m_goneAt) {
                    client->abort();
                    return;
                }
                m_sentences.append(sentence);
                const QByteArray queued =
                    "225-" + QByteArray::number(m_lastId) + "\r\n225 OK MESSAGE QUEUED\r\n";
                if (m_telling == Telling::Hasty) {
                    client->write(news("701", m_lastId, "BEGIN") + news("702", m_lastId, "END") +
                                  queued);
                } else if (m_telling == Telling::Held) {
                    client->write(queued + news("701", m_lastId, "BEGIN"));
                    m_speakingTo = client;
                } else {
                    client->write(queued);
                }
            } else if (line == "SPEAK") {
                m_receiving = true;
                client->write("230 OK RECEIVING DATA\r\n");
            } else {
                client->write("208 OK\r\n");
            }
        }
    }

    Telling m_telling;
    int m_goneAt;
    QLocalServer m_listener;
    QByteArray m_pending;
    QByteArray m_text;
    bool m_receiving = false;
    int m_lastId = 0;
    QLocalSocket* m_speakingTo = nullptr;
    QStringList m_sentences;
};

// The speech output against a scripted server in a folder of the test's own.
struct Scripted
{
    QTemporaryDir folder;
    std::unique_ptr<ScriptedSpeechServer> server;
    explicit Scripted(ScriptedSpeechServer::Telling telling, int goneAt = 0)
    {
        const QString path = folder.filePath(u"speechd.sock"_s);
        server = std::make_unique<ScriptedSpeechServer>(path, telling, goneAt);
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + path.toLocal8Bit());
    }
};

class Test_speech : public QObject
{
    Q_OBJECT

private:
    // A speech server of the test's own with a listening post in front of it, through which
    // the speech output reaches it.
    struct SpeechServer
    {
        ServerProcess process;
        std::unique_ptr<ListeningPost> post;
        QString socket() const { return process.filePath(u"speechd.sock"_s); }
        // Speech output made after this speaks through this server.
        void use() const
        {
            qputenv("SPEECHD_ADDRESS",
                    "unix_socket:" + QFile::encodeName(process.filePath(u"post.sock"_s)));
        }
    };

    static void launch(SpeechServer& server, const QProcessEnvironment& environment)
    {
        server.process.process().setProcessEnvironment(environment);
        server.process.process().start(
            u"speech-dispatcher"_s,
            {u"--run-single"_s, u"--timeout"_s, u"0"_s, u"--communication-method"_s,
             u"unix_socket"_s, u"--socket-path"_s, server.socket(), u"--log-dir"_s,
             server.process.folder(), u"--pid-file"_s, server.process.filePath(u"pid"_s)});
    }

    static bool isListening(const SpeechServer& server)
    {
        return QFileInfo::exists(server.socket()) || !server.process.isRunning();
    }

    static void listen(SpeechServer& server)
    {
        QVERIFY(server.process.isRunning());
        server.post = std::make_unique<ListeningPost>(server.socket());
        QVERIFY(server.post->listen(server.process.filePath(u"post.sock"_s)));
    }

    // Until the server has reported the end of `count` sentences, whole or cut off.
    static bool waitForEnds(const ListeningPost& post, int count)
    {
        return QTest::qWaitFor(
            [&] {
                return post.notesOf(u"END"_s).size() + post.notesOf(u"CANCELED"_s).size() >= count;
            },
            90000);
    }

    // Until the first sentence is being spoken, as both the server and the engine see it.
    static bool waitUntilSpeaking(const ListeningPost& post, const QSignalSpy& states)
    {
        return QTest::qWaitFor(
            [&] {
                return post.notes().contains(u"BEGIN"_s) &&
                       states.contains(QList<QVariant>{int(SpeechOutput::Speaking)});
            },
            60000);
    }

    SoundServer m_soundServer;
    // Speaks into the sound server.
    SpeechServer m_speaking;
    // Through m_speaking, shared by the tests: making the engine takes seconds.
    std::unique_ptr<SpeechOutput> m_speech;
    // Has no sound server: it never ends a sentence.
    SpeechServer m_mute;
    QByteArray m_speechAddress;

private slots:
    void initTestCase() { m_speechAddress = qgetenv("SPEECHD_ADDRESS"); }

    void cleanupTestCase()
    {
        m_speech.reset();
        if (m_speechAddress.isNull())
            qunsetenv("SPEECHD_ADDRESS");
        else
            qputenv("SPEECHD_ADDRESS", m_speechAddress);
    }

    void init()
    {
        for (SpeechServer* server : {&m_speaking, &m_mute}) {
            if (server->post)
                server->post->clear();
        }
    }

    // Whatever the speech server does, ending the speech output does not wait for it for long:
    // the thread that waits on the server is left behind.
    void endsWhileTheServerDoesNotAnswer()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        SilentSpeechServer server(folder.filePath(u"speechd.sock"_s));
        QVERIFY(server.isListening());
        qputenv("SPEECHD_ADDRESS",
                "unix_socket:" + folder.filePath(u"speechd.sock"_s).toLocal8Bit());
        auto speech = std::make_unique<SpeechOutput>();
        speech->say(kFailure);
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
        QVERIFY(endedFirst);
    }

    // A sentence whose begin and end the server tells before it answers that it has queued it
    // has ended all the same: the next one follows it at once, not a minute later.
    void newsBeforeTheAnswerIsKept()
    {
        Scripted scripted(ScriptedSpeechServer::Telling::Hasty);
        QVERIFY(scripted.server->isListening());
        auto speech = std::make_unique<SpeechOutput>();
        QSignalSpy states(speech.get(), &SpeechOutput::stateChanged);
        speech->say(u"One."_s);
        speech->say(u"Two."_s);

        QTRY_COMPARE(scripted.server->sentences(), (QStringList{u"One."_s, u"Two."_s}));
        QTRY_COMPARE(states.size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(states.at(i).first().toInt(),
                     int(i % 2 == 0 ? SpeechOutput::Speaking : SpeechOutput::Ready));
    }

    // A sentence the server fails to take leaves its turn to the next one waiting: what waits
    // is spoken in the order it was asked for, before anything asked for later.
    void sentencesKeepTheirOrderWhenTheServerGoes()
    {
        Scripted scripted(ScriptedSpeechServer::Telling::Held, 2);
        QVERIFY(scripted.server->isListening());
        TestWorkspace workspace;
        workspace.makeFolders();
        auto speech = std::make_unique<SpeechOutput>();
        speech->say(u"Web is down."_s);
        speech->say(u"Mail is down."_s);
        speech->say(u"Web is still down."_s);
        QTRY_COMPARE(scripted.server->sentences(), QStringList{u"Web is down."_s});

        scripted.server->endCurrent();
        QTRY_COMPARE(scripted.server->sentences(),
                     (QStringList{u"Web is down."_s, u"Web is still down."_s}));
        speech->say(u"Web is back."_s);
        scripted.server->endCurrent();
        QTRY_COMPARE(scripted.server->sentences(),
                     (QStringList{u"Web is down."_s, u"Web is still down."_s, u"Web is back."_s}));
        QCOMPARE(workspace.logMessages().filter(u"Notifications.Speak"_s).size(), 1);
        // The server answers on this thread, which the end of the speech output holds: it
        // goes first.
        scripted.server.reset();
    }

    // A server that goes while a sentence is being spoken has ended it: the next sentence does
    // not wait a minute for it.
    void aServerThatGoesEndsItsSentence()
    {
        Scripted scripted(ScriptedSpeechServer::Telling::Held);
        QVERIFY(scripted.server->isListening());
        auto speech = std::make_unique<SpeechOutput>();
        speech->say(u"Web is down."_s);
        speech->say(u"Mail is down."_s);
        QTRY_COMPARE(scripted.server->sentences(), QStringList{u"Web is down."_s});

        scripted.server->goAway();
        QTRY_COMPARE(scripted.server->sentences(),
                     (QStringList{u"Web is down."_s, u"Mail is down."_s}));
        scripted.server.reset();
    }

    // A sentence that waits at the server behind others' speech for the longest a sentence may
    // take is given up, and the log says it was not spoken.
    void aSentenceNeverBegunIsTold()
    {
        Scripted scripted(ScriptedSpeechServer::Telling::Silent);
        QVERIFY(scripted.server->isListening());
        TestWorkspace workspace;
        workspace.makeFolders();
        auto speech = std::make_unique<SpeechOutput>(200);
        speech->say(u"Web is down."_s);
        QTRY_COMPARE(workspace.logMessages().filter(u"Notifications.Speak"_s),
                     QStringList{u"Notifications.Speak: 1 sentence not spoken: the speech server "
                                 u"did not begin it within 0.2 s"_s});
    }

    void aMissingServerIsNamed_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("plainFile");
        QTest::addColumn<QString>("why");

        QTest::newRow("no socket") << u"speechd.sock"_s << false << u"does not exist"_s;
        QTest::newRow("no folder") << u"gone/speechd.sock"_s << false << u"does not exist"_s;
        QTest::newRow("a file nobody listens at")
            << u"speechd.sock"_s << true << u"refuses the connection"_s;
    }

    // Without a speech server at the socket that SPEECHD_ADDRESS names, the log says once which
    // socket it is and what is wrong with it.
    void aMissingServerIsNamed()
    {
        QFETCH(QString, place);
        QFETCH(bool, plainFile);
        QFETCH(QString, why);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString socket = folder.filePath(place);
        if (plainFile) {
            QFile file(socket);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(socket));
        TestWorkspace workspace;
        workspace.makeFolders();
        auto speech = std::make_unique<SpeechOutput>();
        speech->say(u"Web is down."_s);
        speech->say(u"Mail is down."_s);
        const QStringList expected{u"Notifications.Speak: no speech output available (the "
                                   "speech server's socket "_s +
                                   socket + u", named by SPEECHD_ADDRESS, "_s + why + u")"_s};
        QTRY_COMPARE(workspace.logMessages().filter(u"Notifications.Speak"_s), expected);
        speech.reset();
        QCOMPARE(workspace.logMessages().filter(u"Notifications.Speak"_s), expected);
    }

    void startServers()
    {
        if (!SoundServer::isInstalled())
            QSKIP("pulseaudio is not installed");
        if (QStandardPaths::findExecutable(u"speech-dispatcher"_s).isEmpty())
            QSKIP("speech-dispatcher is not installed");
        QVERIFY(m_soundServer.start());
        // The sound server has announced itself to this process, and so to the speaking one.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        launch(m_speaking, environment);
        environment.insert(u"PULSE_SERVER"_s, u"unix:/nonexistent/velmoran-test/pulse/native"_s);
        launch(m_mute, environment);
        QTRY_VERIFY_WITH_TIMEOUT(isListening(m_speaking) && isListening(m_mute), 30000);
        listen(m_speaking);
        listen(m_mute);
        m_speaking.use();
        m_speech = std::make_unique<SpeechOutput>();
    }

    void twoSentencesAreSpokenWhole_data()
    {
        QTest::addColumn<bool>("whileSpeaking");

        // As the editor's sample asks for them.
        QTest::newRow("one right after the other") << false;
        QTest::newRow("the second while the first is being spoken") << true;
    }

    // Two sentences are both spoken whole, one after the other: one asked for while another
    // is being spoken waits for its end, neither is cut off.
    void twoSentencesAreSpokenWhole()
    {
        QFETCH(bool, whileSpeaking);
        if (!m_speech)
            QSKIP("no speech server");
        const ListeningPost& post = *m_speaking.post;
        QSignalSpy states(m_speech.get(), &SpeechOutput::stateChanged);
        m_speech->say(kFailure);
        if (whileSpeaking)
            QVERIFY(waitUntilSpeaking(post, states));
        m_speech->say(kRecovery);
        QVERIFY(waitForEnds(post, 2));
        QCOMPARE(post.notesOf(u"SPEAK"_s), (QStringList{kFailure, kRecovery}));
        QCOMPARE(post.notesOf(u"END"_s).size(), 2);
        QVERIFY2(post.notesOf(u"CANCELED"_s).isEmpty() && post.notesOf(u"CANCEL"_s).isEmpty() &&
                     post.notesOf(u"STOP"_s).isEmpty(),
                 qPrintable(post.notes().join(u" | "_s)));
        // The engine, too, went from speaking to ready once for each.
        const auto readyAfterSpeaking = [&] {
            int done = 0;
            bool speaking = false;
            for (const QList<QVariant>& state : states) {
                const int value = state.first().toInt();
                if (value == SpeechOutput::Speaking) {
                    speaking = true;
                } else if (value == SpeechOutput::Ready && speaking) {
                    speaking = false;
                    ++done;
                }
            }
            return done;
        };
        QTRY_COMPARE(readyAfterSpeaking(), 2);
    }

    void waitingSentencesAreBounded_data()
    {
        QTest::addColumn<int>("asked"); // while the first is being spoken, in one turn
        QTest::addColumn<bool>("quit"); // the speech output ends right after
        QTest::addColumn<QString>("told");

        QTest::newRow("two dropped") << SpeechOutput::kMostWaiting + 2 << false
                                     << u"Notifications.Speak: 2 sentences not spoken"_s;
        QTest::newRow("one dropped, then the end")
            << SpeechOutput::kMostWaiting + 1 << true
            << u"Notifications.Speak: 1 sentence not spoken"_s;
    }

    // Beyond the sentences that may wait, the newest are dropped; the log counts them once, at
    // once, while the first is still being spoken, and an end right after does not lose it.
    void waitingSentencesAreBounded()
    {
        QFETCH(int, asked);
        QFETCH(bool, quit);
        QFETCH(QString, told);
        if (!m_speaking.post)
            QSKIP("no speech server");
        m_speaking.use();
        const ListeningPost& post = *m_speaking.post;
        TestWorkspace workspace;
        workspace.makeFolders();
        auto speech = std::make_unique<SpeechOutput>();
        QSignalSpy states(speech.get(), &SpeechOutput::stateChanged);
        speech->say(kFailure);
        QVERIFY(waitUntilSpeaking(post, states));
        const QStringList numbers = QStringList{u"One."_s,  u"Two."_s, u"Three."_s, u"Four."_s,
                                                u"Five."_s, u"Six."_s, u"Seven."_s}
                                        .first(asked);
        for (const QString& number : numbers)
            speech->say(number);
        const auto toldLines = [&workspace] {
            return workspace.logMessages().filter(u"Notifications.Speak"_s);
        };
        if (quit) {
            speech.reset();
        } else {
            QTRY_COMPARE(toldLines().size(), 1);
            // Told while the first sentence is still being spoken.
            QCOMPARE(post.notesOf(u"SPEAK"_s), QStringList{kFailure});
            QVERIFY(waitForEnds(post, SpeechOutput::kMostWaiting + 1));
            QCOMPARE(post.notesOf(u"SPEAK"_s),
                     QStringList{kFailure} + numbers.first(SpeechOutput::kMostWaiting));
            QCOMPARE(post.notesOf(u"CANCELED"_s), QStringList());
        }
        QCOMPARE(toldLines().size(), 1);
        QVERIFY2(toldLines().constLast().startsWith(told), qPrintable(toldLines().constLast()));
    }

    void othersSpeechOutlivesTheEnd_data()
    {
        QTest::addColumn<bool>("ownBeingSpoken"); // at the end, else spoken before

        QTest::newRow("own sentence spoken before") << false;
        QTest::newRow("own sentence being spoken") << true;
    }

    // The end cancels this program's own sentence only: what another client of the speech
    // server (a screen reader) says is spoken whole.
    void othersSpeechOutlivesTheEnd()
    {
        QFETCH(bool, ownBeingSpoken);
        if (!m_speaking.post)
            QSKIP("no speech server");
        m_speaking.use();
        const ListeningPost& post = *m_speaking.post;
        auto speech = std::make_unique<SpeechOutput>();
        QSignalSpy states(speech.get(), &SpeechOutput::stateChanged);
        OtherSpeechClient reader(m_speaking.socket());
        speech->say(kFailure);
        if (ownBeingSpoken) {
            QVERIFY(waitUntilSpeaking(post, states));
            // Waits for the alert, which the server speaks first.
            QVERIFY(reader.speak(kReading));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(states.contains(QList<QVariant>{int(SpeechOutput::Ready)}),
                                     60000);
            QVERIFY(reader.speak(kReading));
            QTRY_VERIFY_WITH_TIMEOUT(reader.events().contains(u"BEGIN"_s), 30000);
        }
        speech.reset();
        QTRY_VERIFY_WITH_TIMEOUT(
            reader.events().contains(u"END"_s) || reader.events().contains(u"CANCELED"_s), 90000);
        QCOMPARE(reader.events(), (QStringList{u"BEGIN"_s, u"END"_s}));
        QCOMPARE(post.notesOf(u"CANCEL"_s),
                 ownBeingSpoken ? QStringList{u"self"_s} : QStringList());
    }

    // An alert asked for while a screen reader speaks waits for its end: the reader's sentence
    // is spoken whole, and the alert after it.
    void aReadersSentenceIsNotInterrupted()
    {
        if (!m_speech)
            QSKIP("no speech server");
        m_speaking.use();
        const ListeningPost& post = *m_speaking.post;
        OtherSpeechClient reader(m_speaking.socket());
        QVERIFY(reader.speak(kReading));
        QTRY_VERIFY_WITH_TIMEOUT(reader.events().contains(u"BEGIN"_s), 30000);
        m_speech->say(kFailure);
        QVERIFY(waitForEnds(post, 1));
        QTRY_VERIFY_WITH_TIMEOUT(
            reader.events().contains(u"END"_s) || reader.events().contains(u"CANCELED"_s), 90000);
        QCOMPARE(reader.events(), (QStringList{u"BEGIN"_s, u"END"_s}));
        QCOMPARE(post.notesOf(u"END"_s).size(), 1);
        QCOMPARE(post.notesOf(u"CANCELED"_s), QStringList());
    }

    // A sentence that the server never ends holds those after it only so long: then it is
    // cancelled, and the next one is handed over.
    void sentenceThatNeverEndsHoldsTheOthersOnlySoLong()
    {
        if (!m_mute.post)
            QSKIP("no speech server");
        m_mute.use();
        const ListeningPost& post = *m_mute.post;
        SpeechOutput speech(2000);
        speech.say(kFailure);
        QTRY_VERIFY_WITH_TIMEOUT(post.notesOf(u"SPEAK"_s).size() == 1, 60000);
        speech.say(kRecovery);
        QTRY_COMPARE_WITH_TIMEOUT(post.notesOf(u"SPEAK"_s), (QStringList{kFailure, kRecovery}),
                                  30000);
        QCOMPARE(post.notesOf(u"END"_s), QStringList());
        // The sentence taken as ended is cancelled, and nothing else.
        QCOMPARE(post.notesOf(u"CANCEL"_s), QStringList{u"self"_s});
    }
};

QTEST_GUILESS_MAIN(Test_speech)
#include "tst_speech.moc"
