/*
 * Sends a raw message to a Python script through its standard input and turns the JSON object that
 * the script prints into the fields of the result. A process that does not start, times out or
 * exits with an error ends the read early, with ok still false and the reason in error.
 */
#include "support/StandardMailReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace Qt::StringLiterals;

StandardMailReader StandardMailReader::read(const QByteArray& message)
{
    StandardMailReader result;
    QProcess reader;
    reader.start(QString::fromLatin1(Interpreter),
                 {QString::fromUtf8(VLM_TEST_SUPPORT_DIR) + u"/read_mail.py"_s});
    if (!reader.waitForStarted()) {
        result.error = reader.errorString();
        return result;
    }
    reader.write(message);
    // Closing the channel marks the end of the message; a script that reads its input to the end
    // would otherwise wait until the timeout.
    reader.closeWriteChannel();
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        result.error = QString::fromUtf8(reader.readAllStandardError());
        return result;
    }
    const QJsonObject read = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    // Output that is not a JSON object parses to an empty one: ok is then false, error stays empty
    // and the fields below get their defaults.
    result.ok = !read.isEmpty();
    result.subject = read.value(u"subject"_s).toString();
    result.body = read.value(u"body"_s).toString().replace(u"\r\n"_s, u"\n"_s);
    result.fromName = read.value(u"fromName"_s).toString();
    result.fromAddress = read.value(u"fromAddress"_s).toString();
    result.fromWords = read.value(u"fromWords"_s).toString();
    result.transferEncoding = read.value(u"transferEncoding"_s).toString();
    result.charset = read.value(u"charset"_s).toString();
    result.longestLine = read.value(u"longestLine"_s).toInteger();
    result.longestEncodedLine = read.value(u"longestEncodedLine"_s).toInteger();
    for (const QJsonValue& address : read.value(u"to"_s).toArray())
        result.to.append(address.toString());
    for (const QJsonValue& defect : read.value(u"defects"_s).toArray())
        result.defects.append(defect.toString());
    return result;
}
