#include "settings/PackageDownload.h"

#include "platform/HttpsClient.h"
#include "platform/MakerSite.h"
#include "platform/Paths.h"
#include "platform/TcpSocket.h"
#include "platform/TlsSocket.h"
#include "settings/MyLog.h"
#include "texts/Texts.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSuccess = 200;
int g_silenceLimitMs = PackageDownload::SilenceLimitMs;
qint64 g_sizeCeiling = PackageDownload::SizeCeiling;

constexpr double kMiB = 1024.0 * 1024.0;

void logUnwritable(const QSaveFile& file)
{
    MyLog::Write(MyLog::Warning, u"Cannot write the software package \"%1\": %2"_s.arg(
                                     file.fileName(), file.errorString()));
}

} // namespace

PackageDownload::PackageDownload(QObject* parent) : QObject(parent), m_silence(new QTimer(this))
{
    // Each span of the silence limit must bring some progress: a server that sends a byte
    // now and then would otherwise hold the download for ever.
    connect(m_silence, &QTimer::timeout, this, [this] {
        if (m_received - m_spanStart >= LeastProgressBytes) {
            m_spanStart = m_received;
            return;
        }
        failBecause(
            TcpSocket::TimedOut,
            SayMe::DownloadStalled().arg(LeastProgressBytes).arg(g_silenceLimitMs / 1000.0));
    });
}

void PackageDownload::setSilenceLimit(int milliseconds)
{
    g_silenceLimitMs = milliseconds > 0 ? milliseconds : SilenceLimitMs;
}

void PackageDownload::setSizeCeiling(qint64 bytes)
{
    g_sizeCeiling = bytes > 0 ? bytes : SizeCeiling;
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
    m_spanStart = 0;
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
    // An answer that its connection cut short, or one that cannot be read, has ended the
    // connection: without this the download would wait for ever.
    connect(m_client, &HttpClient::responseFailed, this, [this] {
        if (m_client->lastErrorCode() == TcpSocket::UnreadableAnswer)
            failBecause(Unreadable, SayMe::DownloadUnreadable().arg(m_client->errorString()));
        else
            failBecause(CutShort, SayMe::DownloadCutShort());
    });
    connect(m_client, &HttpClient::headersReceived, this,
            [this](const HttpHeaders&, int statusCode) { onHeaders(statusCode); });
    connect(m_client, &HttpClient::receiveProgress, this, &PackageDownload::onPiece);
    connect(m_client, &HttpClient::pageReceived, this,
            [this](const QString&, int statusCode, const HttpHeaders&, const QByteArray&) {
                onPage(statusCode);
            });
    // A download may take long, but a server that stays silent must not keep it for ever;
    // the connection and the head each begin a new span.
    startSpan();
    connect(m_client, &HttpClient::connected, this, &PackageDownload::startSpan);
    connect(m_client, &HttpClient::headersReceived, this, &PackageDownload::startSpan);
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

void PackageDownload::startSpan()
{
    // The head may have failed the download already.
    if (!m_file)
        return;
    m_spanStart = m_received;
    m_silence->start(g_silenceLimitMs);
}

void PackageDownload::onHeaders(int statusCode)
{
    // An error page is no package, whatever it holds.
    if (statusCode != kSuccess)
        fail(statusCode);
    else if (m_client->contentLength() > g_sizeCeiling)
        failTooLarge();
}

void PackageDownload::onPiece(qint64 received, qint64 total, const QByteArray& piece)
{
    if (!m_file)
        return;
    if (received > g_sizeCeiling) {
        failTooLarge();
        return;
    }
    if (m_file->write(piece) != piece.size()) {
        logUnwritable(*m_file);
        fail(NotWritten);
        return;
    }
    m_received = received;
    emit progress(received, total);
}

void PackageDownload::onPage(int statusCode)
{
    if (!m_file)
        return;
    // The client delivers only a body that ended as HTTP says it ends, or the page without
    // a status of a connection that ended before any answer.
    if (statusCode == 0) {
        failBecause(CutShort, SayMe::DownloadCutShort());
        return;
    }
    if (statusCode != kSuccess) {
        fail(statusCode);
        return;
    }
    // A package without a byte is none, whatever the server says.
    if (m_received == 0) {
        failBecause(Empty, SayMe::DownloadEmpty());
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

void PackageDownload::failTooLarge()
{
    failBecause(TooLarge, SayMe::DownloadTooLarge().arg(g_sizeCeiling / kMiB));
}

void PackageDownload::failBecause(int code, const QString& cause)
{
    if (!m_file)
        return;
    MyLog::Write(MyLog::Warning, cause);
    fail(code);
}

void PackageDownload::fail(int code)
{
    if (!m_file)
        return;
    stop();
    emit failed(code);
}
