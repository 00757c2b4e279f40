#pragma once

#include <QString>

namespace Notifications {

// Sends one notification mail through the configured gateway. Without a usable gateway it
// writes the one activity line that says why and sends nothing; otherwise the delivery
// writes the line of its outcome later.
void sendMailNow(const QString& recipients, const QString& subject, const QString& body);

} // namespace Notifications
