/*
 * Tests by substring, so "SMS,email" names both the sms and email channels.
 */
#include "core/NotificationChannels.h"

namespace NotificationChannels {

bool names(const QString& storedList, QLatin1StringView channel)
{
    return storedList.contains(channel, Qt::CaseInsensitive);
}

} // namespace NotificationChannels
