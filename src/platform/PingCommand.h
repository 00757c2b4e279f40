#pragma once

#include <QString>
#include <QStringList>

// The system's ping (iputils): one echo request with an overall time limit, started as a
// program with an argument list and never through a shell.
namespace PingCommand {

QString program();
// The address is one argument, so no shell text can reach a shell; one that begins with
// "-" would still be read as an option and is refused.
bool acceptsAddress(const QString& address);
// One echo request, ending after `seconds` at the latest (at least 1).
QStringList arguments(const QString& address, int seconds);

} // namespace PingCommand
