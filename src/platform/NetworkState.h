#pragma once

#include <QString>

#include <optional>

// What the system says about its network link, and a single confirming ping.
namespace NetworkState {

// True when some interface other than loopback is up and running.
bool linkUp();
// The same answer through Qt's list of every interface with its addresses, several times the
// cost; linkUp() falls back to it where the interfaces cannot be asked by name.
bool linkUpByInterfaceList();
// Tests decide the link state; no value asks the system again.
void setLinkOverride(std::optional<bool> up);

// One echo request through the system's ping, at most timeoutMs; true on a reply.
bool pingOnce(const QString& address, int timeoutMs);

// The public address that confirms the link: a root name server. Tests point it at loopback.
QString reliableTarget();
void setReliableTarget(const QString& address);

} // namespace NetworkState
