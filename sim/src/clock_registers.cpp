// The free-running clock of each simulated station, behind two read-only registers, and the
// probe register's write mode.
#include "qorzelt_sim/clock_registers.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {
namespace {

constexpr std::int64_t kNanosecondsPerTick = 5;

std::int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One station's clock: `base` ticks at the monotonic instant `originNs`, counting on from there
// while it runs. Read from whatever thread reads the registers (a test, the serial peer).
class StationClock {
public:
    StationClock() : originNs_(monotonicNs()), base_(kPoweredOnTicks) {}

    std::uint64_t ticks() const {
        std::lock_guard lock(mutex_);
        return ticksLocked(monotonicNs());
    }
    void set(std::uint64_t ticks, bool running) {
        std::lock_guard lock(mutex_);
        originNs_ = monotonicNs();
        base_ = ticks;
        running_ = running;
    }

private:
    std::uint64_t ticksLocked(std::int64_t nowNs) const {
        if (!running_ || nowNs <= originNs_) return base_;
        return base_ + static_cast<std::uint64_t>((nowNs - originNs_) / kNanosecondsPerTick);
    }

    mutable std::mutex mutex_;  // leaf
    std::int64_t originNs_;
    std::uint64_t base_;
    bool running_ = true;
};

// The clock of each station, for the test settings. The register hooks own the clocks, so a
// clock lives as long as its station; an entry of a station that is gone has expired.
struct ClockTable {
    std::mutex mutex;  // leaf
    std::unordered_map<const Station*, std::weak_ptr<StationClock>> clocks;
};

// Lives until process exit on purpose: stations destroyed at exit never look it up, but a test
// setting may run late.
ClockTable& clockTable() {
    static ClockTable* const table = new ClockTable;
    return *table;
}

RegisterHook clockWordHook(std::shared_ptr<StationClock> clock, unsigned shift) {
    RegisterHook hook = computedHook([clock, shift](std::uint32_t, std::uint32_t) {
        return static_cast<std::uint32_t>(clock->ticks() >> shift);
    });
    hook.writeMode = RegisterHook::WriteMode::Refuse;
    return hook;
}

std::shared_ptr<StationClock> install(Station& station) {
    auto clock = std::make_shared<StationClock>();
    station.registers().setHook(kClockLowRegister, clockWordHook(clock, 0));
    station.registers().setHook(kClockHighRegister, clockWordHook(clock, 32));

    ClockTable& table = clockTable();
    std::lock_guard lock(table.mutex);
    std::erase_if(table.clocks, [](const auto& entry) { return entry.second.expired(); });
    table.clocks[&station] = clock;
    return clock;
}

std::shared_ptr<StationClock> clockOf(Station& station) {
    {
        ClockTable& table = clockTable();
        std::lock_guard lock(table.mutex);
        if (auto it = table.clocks.find(&station); it != table.clocks.end()) {
            if (auto clock = it->second.lock()) return clock;
        }
    }
    return install(station);
}

}  // namespace

void installClockRegisters(Station& station) {
    install(station);
}

void setClockTicks(Station& station, std::uint64_t ticks) {
    clockOf(station)->set(ticks, true);
}

void holdClock(Station& station, std::uint64_t ticks) {
    clockOf(station)->set(ticks, false);
}

std::uint64_t clockTicks(Station& station) {
    return clockOf(station)->ticks();
}

void setFeatureProbeWritable(Station& station, bool writable) {
    if (writable) {
        station.registers().clearHook(kFeatureProbeRegister);
    } else {
        station.registers().setHook(kFeatureProbeRegister, readOnlyHook());
    }
}

}  // namespace qorzelt_sim
