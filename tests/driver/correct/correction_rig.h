#pragma once

// One station of a simulated device of a chosen model, at a chosen position, with an open
// Operator on it over GigE or the serial peer, the station's correction registers installed, and
// a fake clock on which every reading of the time costs a tick (as each register access of a
// real link takes time), so a command that polls without pausing still reaches its deadline.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/qor_zelt_hw_driver.h"
#include "driver/station/station_rig.h"
#include "base/qor_zelt_clock.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/station.h"
#include "support/fake_clock.h"
#include "support/sim/sim_network_fixture.h"

namespace qorzelt::test {

// A FakeClock whose every nowNs() first moves the time on by the tick.
class TickingClock final : public qorzelt::Clock {
public:
    explicit TickingClock(std::chrono::nanoseconds tick) : tick_(tick) {}

    std::int64_t nowNs() override {
        fake_.advance(tick_);
        return fake_.nowNs();
    }
    void sleepFor(std::chrono::nanoseconds duration) override { fake_.sleepFor(duration); }
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::int64_t deadlineNs, qorzelt::FunctionRef<bool()> pred) override {
        return fake_.waitUntil(lock, cv, deadlineNs, pred);
    }

    // The time without a charge (for the simulation's scripts and the test's own look).
    std::int64_t peekNs() { return fake_.nowNs(); }
    FakeClock& fake() { return fake_; }

private:
    const std::chrono::nanoseconds tick_;
    FakeClock fake_;
};

struct RigStation {
    std::string model{qorzelt_sim::kDefaultModel};
    int stations = 1;  // of the device
    int position = 1;  // the station the Operator drives
};

// One register access as the journal has it, without the bookkeeping.
struct Access {
    qorzelt_sim::Operation operation = qorzelt_sim::Operation::Read;
    std::uint32_t address = 0;
    std::uint32_t value = 0;
    bool failed = false;
    bool operator==(const Access&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Access& a);

inline Access writeAccess(std::uint32_t address, std::uint32_t value) {
    return {qorzelt_sim::Operation::Write, address, value, false};
}
inline Access readAccess(std::uint32_t address, std::uint32_t value) {
    return {qorzelt_sim::Operation::Read, address, value, false};
}

std::vector<Access> accessesOf(const std::vector<qorzelt_sim::JournalEntry>& journal);
// Only the writes.
std::vector<Access> writesOf(const std::vector<qorzelt_sim::JournalEntry>& journal);

class CorrectionRig {
public:
    static constexpr std::chrono::milliseconds kTick{1};

    CorrectionRig(RigLink link, const RigStation& where = {});
    ~CorrectionRig();
    CorrectionRig(const CorrectionRig&) = delete;
    CorrectionRig& operator=(const CorrectionRig&) = delete;

    Operator& op() { return *camera_.stations.front(); }
    qorzelt_sim::Station& station() { return *station_; }
    TickingClock& clock() { return clock_; }

    // Takes the station's link handle away (null camera, invalid port); the rig still closes it.
    void detachHandle();

    // The station's journalled accesses since construction or the last clearJournal().
    std::vector<qorzelt_sim::JournalEntry> journal() const;
    void clearJournal();

private:
    TickingClock clock_{kTick};
    qorzelt::ScopedClock clockGuard_{clock_};
    ScopedSimNetwork sim_;
    qorzelt_sim::Station* station_ = nullptr;
    CamHandle cameraHandle_ = nullptr;
    SerialHandle portHandle_ = SERIAL_INVALID_HANDLE;
    QorZELTCamera_p camera_{nullptr};  // destroyed before the network checks what is open
};

}  // namespace qorzelt::test
