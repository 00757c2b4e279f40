#pragma once

#include <QLatin1StringView>
#include <QString>

// The channel names a resource stores in `LocalNotifications` and `RemoteNotifications`,
// joined by ",". The store writes them in lower case; readers find a name anywhere in the
// list with letter case ignored, so order, separators and a hand-edited "SMS" do not matter.
namespace NotificationChannels {

inline constexpr QLatin1StringView Sound{"sound"};
inline constexpr QLatin1StringView Voice{"voice"};
inline constexpr QLatin1StringView PopUpWindow{"popupwindow"};
inline constexpr QLatin1StringView EMail{"email"};
inline constexpr QLatin1StringView Sms{"sms"};
inline constexpr QLatin1StringView Url{"url"};

// Whether a stored list names the channel.
bool names(const QString& storedList, QLatin1StringView channel);

} // namespace NotificationChannels
