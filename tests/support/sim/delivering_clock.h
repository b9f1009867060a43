#pragma once

// A fake clock that lets frames of one simulated device reach the library while the library
// waits: every sleep and every bounded wait first delivers a few frames in step mode (the wait
// lets go of its lock meanwhile, so a handler that reports to the waiter is not blocked), then
// behaves as the FakeClock. A library that waits for frames therefore sees them, made from the
// registers as they stand after its last write; one that waits for nothing costs no real time.
// Install it with ScopedClock after the camera was opened and started.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/qor_zelt_clock.h"
#include "qorzelt_sim/device.h"
#include "support/fake_clock.h"

namespace qorzelt::test {

class DeliveringClock final : public qorzelt::Clock {
public:
    DeliveringClock(qorzelt_sim::Device& device, std::uint32_t framesPerWait)
        : device_(device), framesPerWait_(framesPerWait) {}

    std::int64_t nowNs() override { return fake_.nowNs(); }
    void sleepFor(std::chrono::nanoseconds duration) override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::int64_t deadlineNs, qorzelt::FunctionRef<bool()> pred) override;

    // Frames each station put out through this clock so far.
    std::uint64_t framesDelivered() const { return delivered_; }
    FakeClock& fake() { return fake_; }
    // 0 stops the deliveries (the clock then is a plain fake clock).
    void setFramesPerWait(std::uint32_t frames) { framesPerWait_ = frames; }

private:
    void deliver();

    qorzelt_sim::Device& device_;
    std::uint32_t framesPerWait_;
    std::uint64_t delivered_ = 0;
    FakeClock fake_;
};

}  // namespace qorzelt::test
