/*
 * Puts a timing trampoline between a board and its frame-ready handler by standing in for the
 * registration call at link time. Each board owns one slot of a fixed table, which keeps the real
 * handler and context and gathers call count and run time. Registration fills a slot, the
 * trampoline adds to it on every delivery, and the benchmark reads or clears it. The same
 * trampoline can skip the handlers, or wake a waiter once a frame's last station is done.
 */
#include "frame_path_probe.h"

#include <array>
#include <chrono>

// The real registration, reached through the linker's --wrap.
extern "C" FgStatus __real_FgRegisterCallback(FgHandle board, std::int32_t event,
                                              FgEventHandler handler, void* context);
extern "C" FgStatus __wrap_FgRegisterCallback(FgHandle board, std::int32_t event,
                                              FgEventHandler handler, void* context);

namespace qorzelt_bench {
namespace {

std::array<HandlerProbe, kMaxProbes> g_probes;

std::atomic<std::condition_variable*> g_relayTarget{nullptr};
std::atomic<std::size_t> g_relayStations{0};
std::atomic<std::size_t> g_handedOver{0};
std::atomic<std::int64_t> g_relayedAt{0};
std::atomic<bool> g_skipHandlers{false};

// The probe of the board, claiming a free one for a board seen for the first time. Called from
// the application thread that starts acquisition, one registration at a time.
HandlerProbe* claimProbe(FgHandle board) {
    // Looking for the board's own slot first keeps a repeated registration from taking a second
    // one.
    for (auto& probe : g_probes) {
        if (probe.board.load() == board) return &probe;
    }
    for (auto& probe : g_probes) {
        // Set anew for each slot, because a failed exchange overwrites it with the board found
        // there.
        FgHandle expected = FG_INVALID_HANDLE;
        if (probe.board.compare_exchange_strong(expected, board)) return &probe;
    }
    return nullptr;
}

void timedFrameReady(FgHandle board, void* context) {
    auto& probe = *static_cast<HandlerProbe*>(context);
    // A skipped delivery adds no time or call and does not count as a hand-over.
    if (g_skipHandlers.load(std::memory_order_acquire)) return;
    const FgEventHandler handler = probe.handler.load(std::memory_order_acquire);
    const std::int64_t begin = nowNs();
    handler(board, probe.context.load(std::memory_order_relaxed));
    const std::int64_t end = nowNs();
    probe.totalNs.fetch_add(end - begin, std::memory_order_relaxed);
    // Released after the time is added, so an acquiring reader that sees the call also sees its
    // time.
    probe.calls.fetch_add(1, std::memory_order_release);
    if (std::condition_variable* target = g_relayTarget.load(std::memory_order_acquire)) {
        // With 3 stations the call that reads 2 is the last and notifies; later calls read 3 or
        // more and stay silent until armRelay.
        if (g_handedOver.fetch_add(1) + 1 == g_relayStations.load()) {
            g_relayedAt.store(nowNs());
            target->notify_all();
        }
    }
}

}  // namespace

HandlerProbe* probeOf(FgHandle board) {
    for (auto& probe : g_probes) {
        if (probe.board.load() == board && probe.handler.load() != nullptr) return &probe;
    }
    return nullptr;
}

Operator* stationOf(const HandlerProbe& probe) {
    return static_cast<Operator*>(probe.context.load());
}

std::vector<HandlerProbe*> activeProbes() {
    std::vector<HandlerProbe*> active;
    for (auto& probe : g_probes) {
        if (probe.board.load() != FG_INVALID_HANDLE && probe.handler.load() != nullptr) {
            active.push_back(&probe);
        }
    }
    return active;
}

void resetProbes() {
    for (auto& probe : g_probes) {
        probe.totalNs.store(0);
        probe.calls.store(0);
    }
}

void forgetProbes() {
    resetProbes();
    for (auto& probe : g_probes) {
        probe.handler.store(nullptr);
        probe.context.store(nullptr);
        // Cleared last, so a slot becomes claimable only once its old handler and context are
        // gone.
        probe.board.store(FG_INVALID_HANDLE);
    }
}

void relayWakeUps(std::condition_variable* target, std::size_t stations) {
    g_relayStations.store(stations);
    g_handedOver.store(0);
    // Published last: a trampoline that sees the target also sees its station count. A null target
    // turns the relay off.
    g_relayTarget.store(target, std::memory_order_release);
}

void armRelay() { g_handedOver.store(0); }

std::int64_t relayedWakeNs() { return g_relayedAt.load(); }

void skipHandlers(bool skip) { g_skipHandlers.store(skip, std::memory_order_release); }

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace qorzelt_bench

extern "C" FgStatus __wrap_FgRegisterCallback(FgHandle board, std::int32_t event,
                                              FgEventHandler handler, void* context) {
    using namespace qorzelt_bench;
    if (event != FG_EVENT_FRAME_READY || handler == nullptr) {
        return __real_FgRegisterCallback(board, event, handler, context);
    }
    HandlerProbe* probe = claimProbe(board);
    // With every slot taken by other boards, the handler is registered directly and runs untimed.
    if (probe == nullptr) return __real_FgRegisterCallback(board, event, handler, context);
    // Registration happens while the board does not grab, so no trampoline runs meanwhile.
    probe->context.store(context);
    probe->handler.store(handler, std::memory_order_release);
    return __real_FgRegisterCallback(board, event, &timedFrameReady, probe);
}
