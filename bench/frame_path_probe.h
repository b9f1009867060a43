#pragma once

// Times the library's frame-ready handler where it runs, on each board's delivery thread.
//
// The benchmark links the library's static archive with the linker option
// --wrap=FgRegisterCallback, so every registration the library makes passes through this file
// first. A frame-ready handler is registered in its place as a timing trampoline that calls the
// library's handler with the library's context and records how long it ran. The context the
// library registers is the station's Operator, which is how the benchmark reaches its stations.
//
// One probe per board, in a fixed table; a board registering again reuses its probe. Nothing is
// allocated while frames flow.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fgboard/fgboard.h"

class Operator;

namespace qorzelt_bench {

struct HandlerProbe {
    std::atomic<FgHandle> board{FG_INVALID_HANDLE};
    std::atomic<FgEventHandler> handler{nullptr};  // the library's frame-ready handler
    std::atomic<void*> context{nullptr};           // its context: the station's Operator
    std::atomic<std::int64_t> totalNs{0};          // time spent inside the handler
    std::atomic<std::uint64_t> calls{0};
};

inline constexpr std::size_t kMaxProbes = 16;

// The probe of a board, or null when the board registered no frame-ready handler.
HandlerProbe* probeOf(FgHandle board);
// The station a probe's handler works for (the library's registration context).
Operator* stationOf(const HandlerProbe& probe);
// The probes whose board registered a frame-ready handler, in registration order.
std::vector<HandlerProbe*> activeProbes();
// Zeroes the time and call count of every probe.
void resetProbes();
// Forgets every board (before a new network: its boards get new handles). Only while no board
// grabs.
void forgetProbes();

// The wake-up relay of the latency benchmark. A station's handler notifies the camera's
// frame-ready condition right after its hand-over, with no point left to take a time between the
// two; so the benchmark points the stations' notify at a condition nobody waits on, and the
// trampoline of the station that hands over last in a frame notifies the camera's condition,
// taking the time just before, as the bare baseline does. `target` null ends the relay. Set only
// while no board grabs.
void relayWakeUps(std::condition_variable* target, std::size_t stations);
// Before each frame: no station has handed it over yet.
void armRelay();
// When the relay's last notify began (steady clock, nanoseconds).
std::int64_t relayedWakeNs();

// While on, the trampolines return without calling the library's handlers: a delivery then
// costs only what the simulated boards and the step delivery do per frame, the part of a
// frames-per-second figure that is not the library's. Set only while no board grabs or between
// deliveries.
void skipHandlers(bool skip);

// The steady clock in nanoseconds, as the probes record it.
std::int64_t nowNs();

}  // namespace qorzelt_bench
