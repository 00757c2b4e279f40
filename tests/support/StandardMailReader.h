#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a standard mail reader makes of a message as it went over the wire: Debian's Python
// email package (its default policy), run as a process. A test compares that with what was
// sent instead of trusting our own encoder to judge itself.
struct StandardMailReader
{
    // Debian's interpreter: another python3 on PATH may lack Debian's modules.
    static constexpr const char* Interpreter = "/usr/bin/python3";

    bool ok = false;
    QString error;
    // The addresses of "To", its header lines read as UTF-8 (RFC 6532).
    QStringList to;
    QString subject;
    // Line ends as "\n".
    QString body;
    // Of the first mailbox of "From".
    QString fromName;
    QString fromAddress;
    // The whole "From" value as a reader that follows RFC 2047 to the letter shows it: the
    // blanks between two encoded words dropped, which the default policy keeps in a name.
    QString fromWords;
    QString transferEncoding;
    QString charset;
    qsizetype longestLine = 0;
    // Of the header lines that hold an encoded word; 0 when none does.
    qsizetype longestEncodedLine = 0;
    QStringList defects;

    // `message` is the text after DATA, with CR LF line ends and without the closing ".".
    static StandardMailReader read(const QByteArray& message);
};
