#pragma once

#include "platform/HttpClient.h"

// The HTTP client over TLS: port 443 unless told otherwise, the certificate verified, and
// the protocol version chosen by a TlsSocket connection type.
class HttpsClient : public HttpClient
{
    Q_OBJECT

public:
    explicit HttpsClient(QObject* parent = nullptr);

    // A TlsSocket connection type (1, 3, 4 or 5); other codes leave it as it is.
    void setConnectionType(int connectionType);
    int connectionType() const { return m_connectionType; }

    int standardPort() const override { return 443; }

protected:
    TcpSocket* createSocket() override;

private:
    int m_connectionType;
};
