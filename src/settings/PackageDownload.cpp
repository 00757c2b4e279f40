#include "settings/PackageDownload.h"

#include "platform/HttpsClient.h"
#include "platform/MakerSite.h"
#include "platform/Paths.h"
#include "platform/TcpSocket.h"
#include "platform/TlsSocket.h"
#include "settings/MyLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSuccess = 200;
int g_silenceLimitMs = PackageDownload::SilenceLimitMs;

void logUnwritable(const QSaveFile& file)
{
    MyLog::Write(MyLog::Warning, u"Cannot write the software package \"%1\": %2"_s.arg(
                                     file.fileName(), file.errorString()));
}

} // namespace

PackageDownload::PackageDownload(QObject* parent) : QObject(parent), m_silence(new QTimer(this))
{
    m_silence->setSingleShot(true);
    connect(m_silence, &QTimer::timeout, this, [this] {
        MyLog::Write(MyLog::Warning,
                     u"The download server sent nothing for %1 s; the download "
                     "of the software package has stopped."_s.arg(g_silenceLimitMs / 1000.0));
        fail(TcpSocket::TimedOut);
    });
}

void PackageDownload::setSilenceLimit(int milliseconds)
{
    g_silenceLimitMs = milliseconds > 0 ? milliseconds : SilenceLimitMs;
}

PackageDownload::~PackageDownload()
{
    stop();
}

QString PackageDownload::targetFor(const QString& fileName)
{
    // Only a name: whatever the text holds, the package lands in the desktop folder itself.
    return QDir(Paths::desktopDir()).filePath(QFileInfo(fileName).fileName());
}

void PackageDownload::start(const QString& fileName)
{
    stop();
    m_received = 0;
    m_total = -1;
    const QString target = targetFor(fileName);
    QDir().mkpath(QFileInfo(target).absolutePath());
    m_file = std::make_unique<QSaveFile>(target);
    if (!m_file->open(QIODevice::WriteOnly)) {
        logUnwritable(*m_file);
        m_file.reset();
        QTimer::singleShot(0, this, [this] { emit failed(NotWritten); });
        return;
    }

    m_client = new HttpsClient(this);
    m_client->setConnectionType(TlsSocket::TlsV1_2);
    // The pieces go to the file as they come; the page event needs to carry none of them.
    m_client->setKeptContentLimit(0);
    connect(m_client, &HttpClient::error, this, &PackageDownload::fail);
    // An answer that cannot be read has ended the connection: without this the download
    // would wait for ever.
    connect(m_client, &HttpClient::responseFailed, this, [this] { fail(CutShort); });
    connect(m_client, &HttpClient::headersReceived, this,
            [this](const HttpHeaders&, int statusCode) { onHeaders(statusCode); });
    connect(m_client, &HttpClient::receiveProgress, this, &PackageDownload::onPiece);
    connect(m_client, &HttpClient::pageReceived, this,
            [this](const QString&, int statusCode, const HttpHeaders&, const QByteArray&) {
                onPage(statusCode);
            });
    // A download may take long, but a server that stays silent must not keep it for ever.
    m_silence->start(g_silenceLimitMs);
    connect(m_client, &HttpClient::connected, m_silence, qOverload<>(&QTimer::start));
    connect(m_client, &HttpClient::headersReceived, m_silence, qOverload<>(&QTimer::start));
    connect(m_client, &HttpClient::receiveProgress, m_silence, qOverload<>(&QTimer::start));
    m_client->get(MakerSite::downloadFolder().toString() +
                  QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(target).fileName())));
}

void PackageDownload::cancel()
{
    stop();
}

void PackageDownload::stop()
{
    m_silence->stop();
    if (m_client) {
        m_client->close();
        m_client->deleteLater();
        m_client = nullptr;
    }
    // Without a commit the temporary file goes, and the package's name is left untouched.
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
}

void PackageDownload::onHeaders(int statusCode)
{
    // An error page is no package, whatever it holds.
    if (statusCode != kSuccess)
        fail(statusCode);
}

void PackageDownload::onPiece(qint64 received, qint64 total, const QByteArray& piece)
{
    if (!m_file)
        return;
    if (m_file->write(piece) != piece.size()) {
        logUnwritable(*m_file);
        fail(NotWritten);
        return;
    }
    m_received = received;
    m_total = total;
    emit progress(received, total);
}

void PackageDownload::onPage(int statusCode)
{
    if (!m_file)
        return;
    // A connection that ends early delivers what arrived: only the announced length is whole.
    if (statusCode == 0 || (m_total >= 0 && m_received != m_total)) {
        fail(CutShort);
        return;
    }
    if (statusCode != kSuccess) {
        fail(statusCode);
        return;
    }
    std::unique_ptr<QSaveFile> file = std::move(m_file);
    stop();
    if (!file->commit()) {
        logUnwritable(*file);
        emit failed(NotWritten);
        return;
    }
    emit completed();
}

void PackageDownload::fail(int code)
{
    if (!m_file)
        return;
    stop();
    emit failed(code);
}
