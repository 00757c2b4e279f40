/*
 * Runs the openssl program to make a test CA, one server key and the certificates for it in a
 * temporary folder. The single instance does so in its constructor: make() goes through the steps
 * in order and stops at the first failure, whose text in m_error is also what makes isValid()
 * false. The methods that name files only build paths, so check isValid() before using what they
 * return. trustInProcess() then reads the CA back from its file and adds it to the TLS defaults of
 * the process.
 */
#include "support/TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kValidDays = "2";

const QString kOpenssl = u"openssl"_s;

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // The file is closed, and so flushed, when the function returns, before openssl opens it.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

const TestCertificates& TestCertificates::instance()
{
    // Made once even when several threads ask at the same time. It is destroyed when the process
    // exits, and the temporary folder goes with it.
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    // The general text is only for a failed make() that left no message of its own; without it
    // such a failure would pass for valid.
    if (!m_dir.isValid())
        m_error = u"No temporary folder: "_s + m_dir.errorString();
    else if (!make() && m_error.isEmpty())
        m_error = u"openssl failed"_s;
}

QString TestCertificates::caFile() const
{
    return m_dir.filePath(u"ca.pem"_s);
}

QString TestCertificates::keyFile() const
{
    return m_dir.filePath(u"server.key"_s);
}

QString TestCertificates::localhostFile() const
{
    return m_dir.filePath(u"localhost.pem"_s);
}

QString TestCertificates::otherNameFile() const
{
    return m_dir.filePath(u"othername.pem"_s);
}

QString TestCertificates::otherNameLocalhostCommonNameFile() const
{
    return m_dir.filePath(u"othername-cn-localhost.pem"_s);
}

QString TestCertificates::commonNameOnlyFile() const
{
    return m_dir.filePath(u"cn-only.pem"_s);
}

QString TestCertificates::selfSignedFile() const
{
    return m_dir.filePath(u"selfsigned.pem"_s);
}

QString TestCertificates::otherName()
{
    return u"other.invalid"_s;
}

QSslCertificate TestCertificates::caCertificate() const
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(caFile());
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

bool TestCertificates::trustInProcess()
{
    const TestCertificates& certificates = instance();
    const QSslCertificate ca = certificates.caCertificate();
    if (!certificates.isValid() || ca.isNull())
        return false;
    // This is a copy of the defaults, so the added CA has no effect until the copy is set again
    // below.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(ca);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

bool TestCertificates::openssl(const QStringList& arguments)
{
    QProcess process;
    // openssl explains its failures on standard error; merging the channels brings that text into
    // the readAll() below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(kOpenssl, arguments);
    // A program that could not be started ends up here as well, since waitForFinished() then
    // returns false.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = u"openssl %1: %2 %3"_s.arg(arguments.join(u' '), process.errorString(),
                                             QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

bool TestCertificates::make()
{
    // Readable for servers that run as another user.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::ExeOther);
    const QString days = QString::fromLatin1(kValidDays);
    const QString caKey = m_dir.filePath(u"ca.key"_s);
    const QString request = m_dir.filePath(u"server.csr"_s);
    // With -x509 the CA signs itself in one step, and -nodes leaves its key without a passphrase,
    // which the signing below could not enter. CA:TRUE and keyCertSign let a verifier accept it as
    // an issuer.
    if (!openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s,
                  caKey, u"-out"_s, caFile(), u"-days"_s, days, u"-subj"_s,
                  u"/CN=Velmoran Test CA"_s, u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s,
                  u"-addext"_s, u"keyUsage=critical,keyCertSign,cRLSign"_s}))
        return false;
    if (!openssl({u"genpkey"_s, u"-algorithm"_s, u"RSA"_s, u"-pkeyopt"_s, u"rsa_keygen_bits:2048"_s,
                  u"-out"_s, keyFile()}))
        return false;

    // The common name too: TLS clients may accept a host by it alone.
    struct Leaf
    {
        QString file;
        QString commonName;
        QByteArray names;
    };
    // The common name and the alternative names vary separately, so a test can tell which of them
    // a client goes by. A client that heeds subjectAltName must refuse the third certificate for
    // localhost, while one that accepts the common name takes it.
    const Leaf signedLeaves[] = {
        {localhostFile(), u"localhost"_s, "DNS:localhost,IP:127.0.0.1,IP:::1"},
        {otherNameFile(), otherName(), "DNS:" + otherName().toLatin1()},
        {otherNameLocalhostCommonNameFile(), u"localhost"_s, "DNS:" + otherName().toLatin1()},
        {commonNameOnlyFile(), u"localhost"_s, {}},
    };
    for (const Leaf& leaf : signedLeaves) {
        // The request carries just the name and the public key, and each round overwrites it. The
        // extensions are given at signing, from the file written next.
        if (!openssl({u"req"_s, u"-new"_s, u"-key"_s, keyFile(), u"-out"_s, request, u"-subj"_s,
                      u"/CN="_s + leaf.commonName}))
            return false;
        const QString extensions = leaf.file + u".ext"_s;
        // Without names the whole line is left out, so the certificate has no subjectAltName at
        // all.
        const QByteArray alternativeNames =
            leaf.names.isEmpty() ? QByteArray() : "subjectAltName=" + leaf.names + "\n";
        if (!writeText(extensions, alternativeNames + "basicConstraints=CA:FALSE\n"
                                                      "extendedKeyUsage=serverAuth\n")) {
            m_error = u"Cannot write "_s + extensions;
            return false;
        }
        // The serial number comes from the leaf's place in the array, 2 for the first up to 5 for
        // the last, because certificates of one issuer must differ in it. The loop variable has to
        // stay a reference: the address of a copy would not lie in the array.
        if (!openssl({u"x509"_s, u"-req"_s, u"-in"_s, request, u"-CA"_s, caFile(), u"-CAkey"_s,
                      caKey, u"-set_serial"_s,
                      QString::number(static_cast<int>(&leaf - signedLeaves) + 2), u"-days"_s, days,
                      u"-out"_s, leaf.file, u"-extfile"_s, extensions}))
            return false;
    }
    // Signed with the server's own key instead of the CA's, so trusting the test CA does not make
    // it valid.
    if (!openssl({u"req"_s, u"-x509"_s, u"-key"_s, keyFile(), u"-out"_s, selfSignedFile(),
                  u"-days"_s, days, u"-subj"_s, u"/CN=localhost"_s, u"-addext"_s,
                  u"subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1"_s}))
        return false;
    // The server key is opened to other users along with the certificates. The CA's key is not in
    // the list, as only the signing above uses it.
    for (const QString& file :
         {caFile(), keyFile(), localhostFile(), otherNameFile(), otherNameLocalhostCommonNameFile(),
          commonNameOnlyFile(), selfSignedFile()})
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther);
    return true;
}
