/*
 * Runs a Python mail server script and collects what it reports. start() turns the options into
 * command line arguments; the script answers with one JSON object per line on its standard output.
 * readOutput() cuts that stream into records, which stay in m_events, and events() picks those of
 * one kind. messageData() then gives the raw message that header() and body() take.
 */
#include "support/SmtpTestServer.h"

#include "support/LoopbackServer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

QString script()
{
    return QString::fromUtf8(VLM_TEST_SUPPORT_DIR) + u"/smtp_test_server.py"_s;
}

} // namespace

SmtpTestServer::SmtpTestServer()
{
    QObject::connect(&m_server.process(), &QProcess::readyReadStandardOutput,
                     [this] { readOutput(); });
}

bool SmtpTestServer::start(const Options& options)
{
    if (!QFileInfo::exists(QString::fromLatin1(Interpreter))) {
        m_error = u"%1 is missing"_s.arg(QString::fromLatin1(Interpreter));
        return false;
    }
    m_port = LoopbackServer::closedPort();
    // Indexed by the value of Mode, so the order has to follow the enum: StartTls is 1 and gives
    // "starttls".
    static const char* const kModes[] = {"plain", "starttls", "implicit"};
    QStringList arguments{script(), u"--port"_s, QString::number(m_port), u"--mode"_s,
                          QString::fromLatin1(kModes[int(options.mode)])};
    if (options.mode != Mode::Plain)
        arguments << u"--cert"_s << options.certificateFile << u"--key"_s << options.keyFile;
    if (!options.minimumTls.isEmpty())
        arguments << u"--min-tls"_s << options.minimumTls;
    if (!options.maximumTls.isEmpty())
        arguments << u"--max-tls"_s << options.maximumTls;
    // Lists are passed by repeating the option, once for each entry.
    for (const QString& user : options.users)
        arguments << u"--user"_s << user;
    for (const QString& mechanism : options.authMechanisms)
        arguments << u"--auth-mechanism"_s << mechanism;
    for (const QString& recipient : options.refusedRecipients)
        arguments << u"--refuse"_s << recipient;
    for (const auto& [recipient, reply] : options.refusedWith)
        arguments << u"--refuse-with"_s << recipient << reply;
    if (options.strict)
        arguments << u"--strict"_s;
    if (options.smtpUtf8)
        arguments << u"--smtputf8"_s;
    // This option is on by default, so the argument is the one that turns it off.
    if (!options.eightBitMime)
        arguments << u"--no-8bitmime"_s;
    if (options.refuseSmtpUtf8)
        arguments << u"--refuse-smtputf8"_s;
    if (options.maxRecipients > 0)
        arguments << u"--max-recipients"_s << QString::number(options.maxRecipients);
    if (!m_server.launch(QString::fromLatin1(Interpreter), arguments, m_port)) {
        m_error = u"The SMTP test server did not come up (is python3-aiosmtpd installed?)"_s;
        return false;
    }
    return true;
}

void SmtpTestServer::readOutput()
{
    // Output comes in pieces of any size. After {"event":"auth"}, a line end and {"ev, one record
    // is taken and {"ev stays in m_pending for the next call.
    m_pending += m_server.process().readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QJsonObject record = QJsonDocument::fromJson(m_pending.left(end)).object();
        m_pending.remove(0, end + 1);
        // A line that is not a JSON object parses to an empty one and is dropped here.
        if (record.contains(u"event"_s))
            m_events.append(record);
    }
}

QList<QJsonObject> SmtpTestServer::events(const QString& kind)
{
    // Takes in what QProcess has already buffered. The buffer fills from the event loop, so a test
    // waiting for a record has to let the loop run between calls.
    readOutput();
    QList<QJsonObject> found;
    for (const QJsonObject& record : m_events) {
        if (record.value(u"event"_s).toString() == kind)
            found.append(record);
    }
    return found;
}

QByteArray SmtpTestServer::messageData(const QJsonObject& mail)
{
    // Base64 carries the message through JSON byte for byte, including NULs and bytes that are not
    // valid UTF-8.
    return QByteArray::fromBase64(mail.value(u"data"_s).toString().toLatin1());
}

QString SmtpTestServer::header(const QByteArray& data, const QString& name)
{
    const QString text = QString::fromUtf8(data);
    for (const QString& line : text.split(u"\r\n"_s)) {
        // The first empty line ends the head, so a body line that looks like a header is not
        // found.
        if (line.isEmpty())
            break;
        // With the name "Subject", the line "subject: Hi" matches and mid(9) gives "Hi". The first
        // match wins, and of a folded header only its first line is returned.
        if (line.startsWith(name + u": "_s, Qt::CaseInsensitive))
            return line.mid(name.size() + 2);
    }
    return {};
}

QString SmtpTestServer::body(const QByteArray& data)
{
    const QString text = QString::fromUtf8(data);
    return text.mid(text.indexOf(u"\r\n\r\n"_s) + 4);
}
