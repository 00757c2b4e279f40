#include "platform/PingCommand.h"

#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace PingCommand {

QString program()
{
    return u"ping"_s;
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
    return {u"-n"_s, u"-c"_s, u"1"_s, u"-W"_s, limit, u"-w"_s, limit, address};
}

} // namespace PingCommand
