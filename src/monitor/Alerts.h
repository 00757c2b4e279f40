#pragma once

#include "notify/AlertKind.h"

class RecordSet;

// The alert step of a result: decides whether a failure or recovery alert is due and fires
// the resource's chosen channels in their fixed order.
namespace Alerts {

struct Decision
{
    bool success = false;
    bool fatal = false;              // failure: threshold <= previous count + 1
    bool previouslyNotified = false; // failure: the notified flag before this result
    int previousCount = 0;           // success: consecutive failures before this result
    int threshold = 0;
};

// Whether the result makes an alert due, given the row's alert settings.
bool isDue(const Decision& decision, const RecordSet& resource, int row);

// Sends the alert through every chosen channel.
void dispatch(const RecordSet& resource, int row, AlertKind kind);

} // namespace Alerts
