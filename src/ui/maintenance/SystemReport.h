#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

// The system-data report of the health report, for customer service: the program, screens,
// sound, network, settings, the end of the log and the environment, in sections under
// headings. The report is meant to be handed to others, so it never shows a password or a
// variable that looks like a secret.
namespace SystemReport {

// One append to the report: a section heading, or plain text with its line ends.
struct Piece
{
    QString text;
    bool heading = false;
};

// The whole report at that moment.
QList<Piece> build(const QDateTime& now);

// What a masked value shows.
inline const QString Masked = QStringLiteral("********");

// "key: value" lines of the settings in ascending key order; the value of a setting whose
// value SecretMask::masksValueOf masks by its name (the gateway password) masked, and the
// secrets of every link in any other value.
QString settingsLines(const QVariantMap& settings);
// The environment from `env -0` output, one "NAME=value" per entry, each ending with a line
// end; the value of a variable that SecretMask::masksValueOf masks by its name (MYSQL_PWD,
// PGPASSWORD) is masked, and the secrets of a link in any other value.
QString environmentLines(const QByteArray& entries);
// The line of the network test's answer; empty for an answer it does not know.
QString wanLine(int networkCheck);

} // namespace SystemReport
