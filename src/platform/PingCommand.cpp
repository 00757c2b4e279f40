#include "platform/PingCommand.h"

#include <QtGlobal>

namespace PingCommand {

QString program()
{
    return QStringLiteral("ping");
}

bool acceptsAddress(const QString& address)
{
    return !address.startsWith(QLatin1Char('-'));
}

QStringList arguments(const QString& address, int seconds)
{
    // -W waits for the reply, -w bounds the whole run (-t would be the TTL on Linux); -n
    // spares a reverse lookup that would only lengthen the run.
    const QString limit = QString::number(qMax(1, seconds));
    return {QStringLiteral("-n"),
            QStringLiteral("-c"),
            QStringLiteral("1"),
            QStringLiteral("-W"),
            limit,
            QStringLiteral("-w"),
            limit,
            address};
}

} // namespace PingCommand
