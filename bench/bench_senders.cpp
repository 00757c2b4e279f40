// Peak memory of every network path beside the checks under a flood: the SMS sender, the URL
// call with its size limit off, the mail sender, the two gateway tests of the preferences
// window, the update search and the package download. Loopback servers in a child process
// (so that their buffers do not count) answer each request with a body, or a line, that does
// not end, at full speed; the download gets a package of 512 MiB. A path that waits for its
// time limit is flooded for the given seconds and then let run into its limit (the clock is
// moved on), so each path ends as it would. Prints, per path, the peak resident memory over
// the idle process, the bytes the path read and the bytes it kept.
// Usage: bench_senders [seconds]

#include "BenchWorkspace.h"
#include "core/ActivityLog.h"
#include "core/AppState.h"
#include "notify/Mail.h"
#include "notify/Notifications.h"
#include "notify/NotifyClient.h"
#include "notify/Sms.h"
#include "notify/UrlCall.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/MakerSite.h"
#include "platform/NetworkState.h"
#include "settings/ConfigKeys.h"
#include "settings/PackageDownload.h"
#include "settings/UpdateSearch.h"
#include "support/TestCertificates.h"
#include "ui/preferences/SmsGatewayTest.h"
#include "ui/preferences/SmtpGatewayTest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kPackageBytes = 512LL * 1024 * 1024;

// ---- The servers (child process) ----

// Writes `head` and then filler (`total` bytes of it, or without end when negative), topping
// up only once most of what was written has left, so the server holds little itself.
void stream(QTcpSocket* client, const QByteArray& head, qint64 total)
{
    static const QByteArray filler(64 * 1024, 'x');
    auto* tls = qobject_cast<QSslSocket*>(client);
    auto left = std::make_shared<qint64>(total);
    const auto pending = [client, tls] {
        return tls ? tls->encryptedBytesToWrite() + tls->bytesToWrite() : client->bytesToWrite();
    };
    const auto topUp = [client, left, pending] {
        while (client->state() == QAbstractSocket::ConnectedState && pending() < filler.size() &&
               *left != 0) {
            const qint64 size = *left < 0 ? filler.size() : qMin<qint64>(*left, filler.size());
            client->write(filler.first(size));
            if (*left > 0)
                *left -= size;
        }
        if (*left == 0 && pending() == 0)
            client->disconnectFromHost();
    };
    if (tls)
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, client, topUp);
    else
        QObject::connect(client, &QTcpSocket::bytesWritten, client, topUp);
    client->write(head);
    topUp();
}

// Answers on loopback: an HTTP body without end after the request, or (for mail) a line without
// end at once; over TLS, a request for a ".zip" gets the package instead.
class FloodServer : public QTcpServer
{
public:
    enum class Kind { Http, Line, Tls };

    FloodServer(Kind kind, const QString& certificate = {}, const QString& key = {}) : m_kind(kind)
    {
        if (kind == Kind::Tls) {
            QFile keyFile(key);
            keyFile.open(QIODevice::ReadOnly);
            m_tls = QSslConfiguration::defaultConfiguration();
            m_tls.setPeerVerifyMode(QSslSocket::VerifyNone);
            m_tls.setLocalCertificateChain(QSslCertificate::fromPath(certificate));
            m_tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
        }
        listen(QHostAddress::LocalHost);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* client = m_kind == Kind::Tls ? new QSslSocket(this) : new QTcpSocket(this);
        client->setSocketDescriptor(descriptor);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        if (m_kind == Kind::Line) {
            stream(client, {}, -1);
            return;
        }
        auto* tls = qobject_cast<QSslSocket*>(client);
        auto answered = std::make_shared<bool>(false);
        connect(client, &QTcpSocket::readyRead, client, [client, answered] {
            const QByteArray request = client->readAll();
            if (std::exchange(*answered, true))
                return;
            if (request.contains(".zip"))
                stream(client,
                       "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(kPackageBytes) +
                           "\r\n\r\n",
                       kPackageBytes);
            else
                stream(client, "HTTP/1.0 200 OK\r\n\r\n", -1);
        });
        if (tls) {
            tls->setSslConfiguration(m_tls);
            tls->startServerEncryption();
        }
    }

private:
    Kind m_kind;
    QSslConfiguration m_tls;
};

int serve(const QString& certificate, const QString& key)
{
    FloodServer http(FloodServer::Kind::Http);
    FloodServer line(FloodServer::Kind::Line);
    FloodServer tls(FloodServer::Kind::Tls, certificate, key);
    std::printf("ports %u %u %u\n", http.serverPort(), line.serverPort(), tls.serverPort());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// ---- The measured side (this process) ----

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runUntil(const std::function<bool()>& done, int ms)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// What the HTTP clients of the notification paths read and kept, from their counters.
struct Counters
{
    qint64 received = 0;
    qint64 kept = 0;
};

struct Path
{
    QString name;
    // Starts the path; returns the test of its end.
    std::function<std::function<bool()>(Counters&)> start;
    // Waits for its own time limit: flooded for the given seconds, then the clock moves on.
    qint64 limitMs = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--serve") {
        QCoreApplication application(argc, argv);
        return serve(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 10;
    QTextStream out(stdout);

    if (!TestCertificates::trustInProcess()) {
        std::fprintf(stderr, "no test certificates\n");
        return 1;
    }
    const TestCertificates& certificates = TestCertificates::instance();
    QProcess servers;
    servers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    servers.start(QCoreApplication::applicationFilePath(),
                  {u"--serve"_s, certificates.localhostFile(), certificates.keyFile()});
    if (!servers.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the servers did not start\n");
        return 1;
    }
    const QList<QByteArray> ports = servers.readLine().trimmed().split(' ');
    const QString httpPort = QString::fromLatin1(ports.value(1));
    const int linePort = ports.value(2).toInt();
    const QString tlsPort = QString::fromLatin1(ports.value(3));

    QTemporaryDir dir;
    qputenv("HOME", dir.path().toUtf8());
    AppState app;
    if (!openBenchWorkspace(app, dir.path()))
        return 1;
    NetworkState::setLinkOverride(true);
    MakerSite::setAddress(u"https://127.0.0.1:"_s + tlsPort);
    Config::set(ConfigKey::SMSGatewayAddress,
                u"http://127.0.0.1:%1/send?to=<.Recipients>&m=<.MessageContents>"_s.arg(httpPort));
    Config::set(ConfigKey::SMSGatewayStatus, true);
    Config::set(ConfigKey::SMSSuccessReturnValue, u"NEVER-THERE"_s);
    Config::set(ConfigKey::URLDownloadLimit, false);
    Config::set(ConfigKey::MailGatewayStatus, true);
    for (const QString& key :
         {ConfigKey::SMTPGatewayUserName, ConfigKey::SMTPGatewayPassword,
          ConfigKey::SMTPGatewaySender, ConfigKey::SMTPGatewayDefaultRecipient})
        Config::set(key, u"bench@b.test"_s);
    Config::set(ConfigKey::SMTPGatewayServerAddress, u"127.0.0.1"_s);
    Config::set(ConfigKey::SMTPGatewayPort, linePort);
    Config::set(ConfigKey::SMTPConnectionMethod, 0);

    Counters* counting = nullptr;
    NotifyClient::setCreationObserver([&counting](HttpClient* client) {
        QObject::connect(client, &HttpClient::receiveProgress, client, [&counting, client] {
            if (counting) {
                counting->received = client->bodyBytesReceived();
                counting->kept = qMax(counting->kept, client->bodyBytesKept());
            }
        });
    });

    QPushButton testButton;
    QPushButton cancelButton;
    SmsGatewayTest smsTest(&testButton, &cancelButton, nullptr);
    SmtpGatewayTest smtpTest(&testButton, &cancelButton, nullptr);
    HttpClient* smsClient = smsTest.SocketSendSMS();

    const QList<Path> paths = {
        {u"SMS sender (success value never sent)"_s,
         [](Counters&) {
             auto done = std::make_shared<bool>(false);
             Notifications::sendSMSNow(
                 u"1"_s, u"m"_s, [done](const Notifications::SendSMSResult&) { *done = true; });
             return [done] { return *done; };
         },
         20000},
        {u"URL call, size limit off"_s,
         [&httpPort](Counters&) {
             QPointer<CNotificationHTTPSocket> call = new CNotificationHTTPSocket(
                 u"http://127.0.0.1:%1/hook"_s.arg(httpPort), httpPort.toInt(), false, {}, {}, {});
             return [call] { return call.isNull(); };
         },
         CNotificationHTTPSocket::TimeoutMs},
        {u"Mail sender (a line without end)"_s,
         [](Counters&) {
             auto lines = std::make_shared<int>(0);
             ActivityLog::setWriter([lines](const QString&, const QDateTime&) { ++*lines; });
             Notifications::sendMailNow(u"a@b.test"_s, u"s"_s, u"b"_s);
             return [lines] { return *lines > 0; };
         },
         CNotificationMailSocket::TimeoutMs},
        {u"SMS gateway test"_s,
         [&smsTest, &httpPort, smsClient](Counters& counters) {
             QObject::connect(smsClient, &HttpClient::receiveProgress, smsClient,
                              [&counters, smsClient] {
                                  counters.received = smsClient->bodyBytesReceived();
                                  counters.kept = qMax(counters.kept, smsClient->bodyBytesKept());
                              });
             smsTest.start(
                 {u"http://127.0.0.1:%1/send?to=<.Recipients>&m=<.MessageContents>"_s.arg(httpPort),
                  0, u"UTF-8"_s, u"1"_s, u"NEVER-THERE"_s});
             return [&smsTest] { return !smsTest.isRunning(); };
         },
         SmsGatewayTest::TimeLimitMs},
        {u"SMTP gateway test (a line without end)"_s,
         [&smtpTest, linePort](Counters&) {
             smtpTest.start({u"127.0.0.1"_s, 0, QString::number(linePort), u"u"_s, u"p"_s,
                             u"a@b.test"_s, u"c@b.test"_s});
             return [&smtpTest] { return !smtpTest.isRunning(); };
         },
         CNotificationMailSocket::TimeoutMs},
        {u"Update search (a page without end)"_s,
         [](Counters&) {
             auto* search = new UpdateSearch(QCoreApplication::instance());
             auto done = std::make_shared<bool>(false);
             QObject::connect(search, &UpdateSearch::finished, search, [search, done] {
                 *done = true;
                 search->deleteLater();
             });
             search->start();
             return [done] { return *done; };
         },
         45000},
        {u"Package download (512 MiB)"_s,
         [](Counters& counters) {
             auto* download = new PackageDownload(QCoreApplication::instance());
             auto done = std::make_shared<bool>(false);
             QObject::connect(download, &PackageDownload::progress, download,
                              [&counters](qint64 received) { counters.received = received; });
             QObject::connect(download, &PackageDownload::completed, download,
                              [done] { *done = true; });
             QObject::connect(download, &PackageDownload::failed, download,
                              [done] { *done = true; });
             download->start(u"VLM_SoftwarePackage_AppIB.zip"_s);
             return [done] { return *done; };
         },
         0},
    };

    runFor(2000);
    BenchWorkspace::resetPeak();
    runFor(3000);
    const qint64 idle = BenchWorkspace::statusKiB("VmHWM");
    out << "Idle: peak " << idle / 1024 << " MiB; floods of " << seconds << " s each\n";
    out << "path | peak MiB | over idle MiB | body bytes read | bytes kept | seconds\n";
    out.flush();

    for (const Path& path : paths) {
        Clock::freezeMicroseconds();
        Counters counters;
        counting = &counters;
        BenchWorkspace::resetPeak();
        QElapsedTimer clock;
        clock.start();
        const std::function<bool()> done = path.start(counters);
        bool ended = runUntil(done, path.limitMs > 0 ? seconds * 1000 : 120000);
        if (!ended && path.limitMs > 0) {
            // The flood has run its seconds: the path's own limit ends it.
            Clock::advanceMicroseconds((path.limitMs + 1000) * 1000);
            ended = runUntil(done, 10000);
        }
        const qint64 peak = BenchWorkspace::statusKiB("VmHWM");
        counting = nullptr;
        Clock::useSystemClock();
        out << path.name << " | " << peak / 1024 << " | " << (peak - idle) / 1024 << " | "
            << counters.received << " | " << counters.kept << " | "
            << QString::number(clock.elapsed() / 1000.0, 'f', 1) << (ended ? "" : " (not ended)")
            << "\n";
        out.flush();
        runFor(500);
    }
    QFile::remove(PackageDownload::targetFor(u"VLM_SoftwarePackage_AppIB.zip"_s));
    servers.kill();
    servers.waitForFinished();
    return 0;
}
