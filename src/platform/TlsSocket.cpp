#include "platform/TlsSocket.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

struct ProtocolChoice
{
    int connectionType;
    const char* nameEnding;
};

constexpr ProtocolChoice kChoices[] = {
    {TlsSocket::SecureProtocols, "(SSL 2/3)"},
    {TlsSocket::TlsV1_0, "(TLS 1)"},
    {TlsSocket::TlsV1_1, "(TLS 1.1)"},
    {TlsSocket::TlsV1_2, "(TLS 1.2)"},
};

QSslConfiguration makeConfiguration(int connectionType)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // TLS 1.0 and 1.1 are deprecated, and OpenSSL refuses them at its default security
    // level; a user who chose one of them gets the lowered level for that connection only.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    switch (connectionType) {
    case TlsSocket::TlsV1_0:
        configuration.setProtocol(QSsl::TlsV1_0);
        configuration.setBackendConfigurationOption("CipherString", u"DEFAULT:@SECLEVEL=0"_s);
        break;
    case TlsSocket::TlsV1_1:
        configuration.setProtocol(QSsl::TlsV1_1);
        configuration.setBackendConfigurationOption("CipherString", u"DEFAULT:@SECLEVEL=0"_s);
        break;
    case TlsSocket::TlsV1_2:
        configuration.setProtocol(QSsl::TlsV1_2);
        break;
    default:
        configuration.setProtocol(QSsl::SecureProtocols);
        break;
    }
    QT_WARNING_POP
    return configuration;
}

// Made once per process: building a configuration must not cost every connection.
const QSslConfiguration& configurationFor(int connectionType)
{
    static const std::array<QSslConfiguration, 4> configurations = {
        makeConfiguration(TlsSocket::SecureProtocols), makeConfiguration(TlsSocket::TlsV1_0),
        makeConfiguration(TlsSocket::TlsV1_1), makeConfiguration(TlsSocket::TlsV1_2)};
    for (std::size_t i = 0; i < std::size(kChoices); ++i) {
        if (kChoices[i].connectionType == connectionType)
            return configurations[i];
    }
    return configurations[0];
}

// A DNS name in the form names are compared in: ASCII (IDNA), lower case, without the
// trailing dot of an absolute name.
QString comparableName(const QString& name)
{
    QString ascii = QString::fromLatin1(QUrl::toAce(name));
    if (ascii.isEmpty())
        ascii = name;
    ascii = ascii.toLower();
    if (ascii.endsWith(QLatin1Char('.')))
        ascii.chop(1);
    return ascii;
}

// RFC 6125 section 6.4: labels compared without regard to case; "*" only as the whole
// left-most label, standing for exactly one label, and never over fewer than two labels.
bool dnsNameMatches(const QString& presented, const QString& host)
{
    const QString pattern = comparableName(presented);
    if (pattern.isEmpty() || host.isEmpty())
        return false;
    if (!pattern.contains(QLatin1Char('*')))
        return pattern == host;
    if (!pattern.startsWith(u"*."_s) || pattern.indexOf(QLatin1Char('*'), 1) >= 0)
        return false;
    const QString suffix = pattern.mid(1);
    if (suffix.count(QLatin1Char('.')) < 2)
        return false;
    const qsizetype firstDot = host.indexOf(QLatin1Char('.'));
    return firstDot > 0 && host.mid(firstDot) == suffix;
}

} // namespace

bool TlsSocket::namesHost(const QSslCertificate& certificate, const QString& host)
{
    const QMultiMap<QSsl::AlternativeNameEntryType, QString> alternatives =
        certificate.subjectAlternativeNames();
    const QHostAddress address(host);
    const QString name = comparableName(host);
    const bool hasAlternatives =
        alternatives.contains(QSsl::DnsEntry) || alternatives.contains(QSsl::IpAddressEntry);
    if (hasAlternatives) {
        // An address is named only by an address entry, a name only by a DNS entry.
        if (!address.isNull()) {
            for (const QString& entry : alternatives.values(QSsl::IpAddressEntry))
                if (QHostAddress(entry).isEqual(address, QHostAddress::StrictConversion))
                    return true;
            return false;
        }
        for (const QString& entry : alternatives.values(QSsl::DnsEntry))
            if (dnsNameMatches(entry, name))
                return true;
        return false;
    }
    for (const QString& commonName : certificate.subjectInfo(QSslCertificate::CommonName)) {
        if (!address.isNull()
                ? QHostAddress(commonName).isEqual(address, QHostAddress::StrictConversion)
                : dnsNameMatches(commonName, name))
            return true;
    }
    return false;
}

TlsSocket::TlsSocket(QObject* parent) : TcpSocket(new QSslSocket, parent)
{
    QObject::connect(sslSocket(), &QSslSocket::encrypted, this, &TlsSocket::onEncrypted);
    QObject::connect(sslSocket(), &QSslSocket::sslErrors, this,
                     [this] { m_certificateRejected = true; });
    QObject::connect(sslSocket(), &QSslSocket::alertReceived, this,
                     [this](QSsl::AlertLevel, QSsl::AlertType type, const QString&) {
                         if (type == QSsl::AlertType::CloseNotify)
                             m_closeAnnounced = true;
                     });
}

void TlsSocket::setConnectionType(int connectionType)
{
    if (isConnectionType(connectionType))
        m_connectionType = connectionType;
}

bool TlsSocket::isConnectionType(int code)
{
    return std::any_of(
        std::begin(kChoices), std::end(kChoices),
        [code](const ProtocolChoice& choice) { return choice.connectionType == code; });
}

int TlsSocket::connectionTypeOf(const QString& connectionTypeText)
{
    const QString text = connectionTypeText.trimmed();
    for (const ProtocolChoice& choice : kChoices) {
        if (text.endsWith(QLatin1String(choice.nameEnding), Qt::CaseInsensitive))
            return choice.connectionType;
    }
    return 0;
}

int TlsSocket::connectionTypeOfChoice(int index, int otherwise)
{
    if (index < 0 || index >= int(std::size(kChoices)))
        return otherwise;
    return kChoices[index].connectionType;
}

QSslSocket* TlsSocket::sslSocket() const
{
    return static_cast<QSslSocket*>(socket());
}

void TlsSocket::openConnection(const QString& address, quint16 port)
{
    m_certificateRejected = false;
    m_closeAnnounced = false;
    m_tcpStands = false;
    m_handshaking = false;
    sslSocket()->setSslConfiguration(configurationFor(m_connectionType));
    // Set before the TCP connection stands: the handshake starts right after it.
    m_handshaking = !m_plainStart;
    sslSocket()->connectToHost(address, port);
}

void TlsSocket::transportConnected()
{
    m_tcpStands = true;
    if (m_plainStart)
        announceConnected();
    else
        beginHandshake();
}

void TlsSocket::startEncryption()
{
    if (isClosed() || !isConnected() || m_handshaking || sslSocket()->isEncrypted())
        return;
    m_handshaking = true;
    beginHandshake();
}

void TlsSocket::beginHandshake()
{
    // The session begins here, so that its records are followed from its first byte.
    m_records.follow([this] {
        // A session the TLS layer cannot make fails at once, with an error of the socket.
        bool failed = false;
        const QMetaObject::Connection watch =
            QObject::connect(sslSocket(), &QAbstractSocket::errorOccurred, sslSocket(),
                             [&failed] { failed = true; });
        sslSocket()->startClientEncryption();
        QObject::disconnect(watch);
        return !failed;
    });
}

void TlsSocket::onEncrypted()
{
    if (isClosed())
        return;
    // Qt's own check accepts a certificate whose common name fits even when its
    // subjectAltName names other hosts; RFC 6125 has the alternative names decide.
    if (!namesHost(sslSocket()->peerCertificate(), address())) {
        m_certificateRejected = true;
        m_handshaking = false;
        QObject::disconnect(sslSocket(), nullptr, this, nullptr);
        sslSocket()->abort();
        failWith(CertificateNotVerified);
        return;
    }
    m_handshaking = false;
    m_records.handshakeDone(address(), port());
    if (isConnected())
        emit encrypted();
    else
        announceConnected();
}

int TlsSocket::codeForSocketError(QAbstractSocket::SocketError error) const
{
    // Before the TCP connection stands, a failure is one of reaching the server.
    if (m_handshaking && (m_tcpStands || error == QAbstractSocket::SslHandshakeFailedError))
        return m_certificateRejected ? CertificateNotVerified : HandshakeFailed;
    return TcpSocket::codeForSocketError(error);
}

QString TlsSocket::endFaultOf(QAbstractSocket::SocketError error) const
{
    // The closing alert ends the connection in order, whatever the TCP connection does next.
    // Many servers end TLS with the TCP close alone, as curl and browsers accept, after the
    // last record they send; a reset without the alert does not end it in order, nor does a
    // close that leaves a record half received, whose part the TLS layer never hands out.
    if (m_closeAnnounced && error == QAbstractSocket::RemoteHostClosedError)
        return {};
    const QString fault = TcpSocket::endFaultOf(error);
    if (fault.isEmpty() && !m_records.atRecordEnd())
        return u"Connection closed inside a TLS record"_s;
    return fault;
}
