#pragma once

// What an alert announces. The numbers are the ones the log lines and the senders show.
enum class AlertKind { Failure = 1, Recovery = 2 };

inline int alertKindNumber(AlertKind kind)
{
    return static_cast<int>(kind);
}
