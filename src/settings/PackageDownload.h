#pragma once

#include <QObject>
#include <QString>

#include <memory>

class HttpsClient;
class QSaveFile;
class QTimer;

// The download of a release package from the maker's download folder onto the desktop. The
// package is written under a temporary name beside its place and takes the package's name
// only once the server has answered 200 with the whole body it announced; a download that
// fails, is cancelled or loses its owner leaves no file, and an older package of that name
// stays as it was.
class PackageDownload : public QObject
{
    Q_OBJECT

public:
    // The code of a download whose connection ended before the announced body was whole, or
    // with an answer that could not be read.
    static constexpr int CutShort = 102;
    // The code of a package that could not be written on the desktop.
    static constexpr int NotWritten = 100;
    // A server that sends nothing for this long has failed the download (TcpSocket::TimedOut).
    static constexpr int SilenceLimitMs = 45000;
    // Tests shorten the limit; non-positive restores it.
    static void setSilenceLimit(int milliseconds);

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
    // A socket error code, the HTTP status of an answer other than 200, CutShort or NotWritten.
    void failed(int code);

private:
    void onHeaders(int statusCode);
    void onPiece(qint64 received, qint64 total, const QByteArray& piece);
    void onPage(int statusCode);
    void fail(int code);
    void stop();

    HttpsClient* m_client = nullptr;
    QTimer* m_silence = nullptr;
    std::unique_ptr<QSaveFile> m_file;
    qint64 m_received = 0;
    qint64 m_total = -1;
};
