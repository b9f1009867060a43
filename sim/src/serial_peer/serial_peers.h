#pragma once

// Inside the serial side of the simulation: the process-wide set of running peers.

#include <cstdint>
#include <optional>
#include <string>

#include "qorzelt_sim/serial_peer.h"

namespace qorzelt_sim {

// The table's own entry for a port number, without starting a peer.
std::optional<std::string> mappedComPort(std::uint32_t number);
// The peer of the current network's CameraLink station with that port number, started if it was
// not running; null when there is no such station (or no pty).
SerialPeer* startPeerForPort(std::uint32_t number);

}  // namespace qorzelt_sim
