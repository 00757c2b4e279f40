#pragma once

// The notice that the workstation's network link is back after an outage, by e-mail, SMS or
// both as the settings say.
namespace NetworkRecovery {

void ThreadNetworkRecoveryNotification_Run();

} // namespace NetworkRecovery
