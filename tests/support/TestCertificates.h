#pragma once

#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

// Certificates made by openssl for this test run, so nothing that expires is kept in the
// repository: a test CA; a server certificate signed by it for localhost, 127.0.0.1 and ::1;
// one signed by it for another name; one whose common name is "localhost" while its
// subjectAltName names another host; one for localhost by its common name alone (no
// subjectAltName); and a self-signed one for localhost. All in PEM files
// in a temporary folder that other users may read (servers that drop privileges need them).
// The three server certificates share one key.
class TestCertificates
{
public:
    // Made once per test process, at first use.
    static const TestCertificates& instance();

    bool isValid() const { return m_error.isEmpty(); }
    // What openssl said when making the certificates failed.
    QString errorString() const { return m_error; }

    QString folder() const { return m_dir.path(); }
    QString caFile() const;
    QString keyFile() const;
    QString localhostFile() const;
    QString otherNameFile() const;
    // Common name "localhost", subjectAltName DNS:otherName() only.
    QString otherNameLocalhostCommonNameFile() const;
    // Common name "localhost" and no subjectAltName at all.
    QString commonNameOnlyFile() const;
    QString selfSignedFile() const;
    // The name otherNameFile() is made for.
    static QString otherName();

    QSslCertificate caCertificate() const;

    // Adds the test CA to the process's default TLS configuration. Call it before the first
    // TLS connection: the sockets keep the configuration they made first.
    static bool trustInProcess();

private:
    TestCertificates();
    bool make();
    bool openssl(const QStringList& arguments);

    QTemporaryDir m_dir;
    QString m_error;
};
