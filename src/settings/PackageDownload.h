#pragma once

#include <QObject>
#include <QString>

#include <memory>

class HttpsClient;
class QSaveFile;
class QTimer;

// The download of a release package from the maker's download folder onto the desktop. The
// package is written under a temporary name beside its place and takes the package's name
// only once the server has answered 200 with a body that ended as HTTP says it ends (at the
// announced length, at the last chunk, or with neither at the server's orderly close) and
// holds at least one byte; the file holds the body the server sent, a chunked one without its
// framing. A download that fails, is cancelled or loses its owner leaves no file, and an older
// package of that name stays as it was. A failure other than an error page or a socket error
// is logged in words.
class PackageDownload : public QObject
{
    Q_OBJECT

public:
    // The code of a download whose connection ended before the body was whole (before the
    // announced length or the last chunk, or when neither was announced with a reset or
    // inside a TLS record).
    static constexpr int CutShort = 102;
    // The code of an answer that could not be read (TcpSocket::UnreadableAnswer).
    static constexpr int Unreadable = 111;
    // The code of an answer of 200 without a byte of package.
    static constexpr int Empty = 113;
    // The code of a package that could not be written on the desktop.
    static constexpr int NotWritten = 100;
    // The code of a package larger than the ceiling below.
    static constexpr int TooLarge = 112;
    // A server that sends less than LeastProgressBytes in this long has failed the download
    // (TcpSocket::TimedOut): a drip of a few bytes must not hold it for ever.
    static constexpr int SilenceLimitMs = 45000;
    static constexpr qint64 LeastProgressBytes = 1024;
    // Tests shorten the limit; non-positive restores it.
    static void setSilenceLimit(int milliseconds);
    // Far above any release package: a server that sends more is not sending one.
    static constexpr qint64 SizeCeiling = qint64(1024) * 1024 * 1024;
    // Tests lower the ceiling; non-positive restores it.
    static void setSizeCeiling(qint64 bytes);

    explicit PackageDownload(QObject* parent = nullptr);
    ~PackageDownload() override;

    // Starts the download of the named package over TLS 1.2. The outcome arrives as
    // completed() or failed(), never before start() has returned.
    void start(const QString& fileName);
    // Ends a running download and removes what it wrote; no signal follows.
    void cancel();
    bool isRunning() const { return m_file != nullptr; }
    // Where the package goes: the file of that name in the desktop folder.
    static QString targetFor(const QString& fileName);

signals:
    // `total` is the announced length of the package, -1 when none was announced.
    void progress(qint64 received, qint64 total);
    void completed();
    // A socket error code, the HTTP status of an answer other than 200, or one of the codes
    // above.
    void failed(int code);

private:
    void startSpan();
    void onHeaders(int statusCode);
    void onPiece(qint64 received, qint64 total, const QByteArray& piece);
    void onPage(int statusCode);
    void failTooLarge();
    // Logs the cause, then fails with the code.
    void failBecause(int code, const QString& cause);
    void fail(int code);
    void stop();

    HttpsClient* m_client = nullptr;
    QTimer* m_silence = nullptr;
    std::unique_ptr<QSaveFile> m_file;
    qint64 m_received = 0;
    // What had arrived when the current span of the silence limit began.
    qint64 m_spanStart = 0;
};
