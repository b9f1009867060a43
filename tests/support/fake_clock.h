#pragma once

// A clock for tests: time stands still until a sleep or a bounded wait moves it, so waits of
// seconds cost nothing. Install it before any library thread starts (ScopedFakeClock does both:
// it installs the clock and restores the previous one at the end of the scope).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/qor_zelt_clock.h"

namespace qorzelt::test {

class FakeClock final : public qorzelt::Clock {
public:
    // Fake time starts at startNs (well away from 0, so "now - x" stays positive).
    explicit FakeClock(std::int64_t startNs = kDefaultStartNs);

    std::int64_t nowNs() override;
    // Advances fake time by the duration at once and records the duration (also 0 or negative
    // ones, as given; only a positive duration moves the time).
    void sleepFor(std::chrono::nanoseconds duration) override;
    // Returns true at once when pred() holds. Otherwise waits on cv for at most the real grace
    // (so a notification from another thread still ends the wait); if pred() is still false the
    // fake time is moved to the deadline (never backwards) and false is returned.
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::int64_t deadlineNs, qorzelt::FunctionRef<bool()> pred) override;

    // Moves fake time forward by hand.
    void advance(std::chrono::nanoseconds duration);

    // The durations given to sleepFor, in call order.
    std::vector<std::chrono::nanoseconds> sleeps() const;
    // Sum of the positive recorded sleeps.
    std::chrono::nanoseconds totalSlept() const;
    void clearSleeps();
    // Number of bounded waits that ran into their deadline.
    int expiredWaits() const;

    // Real time a bounded wait with a false predicate lingers before it gives up (default 20 ms).
    void setGrace(std::chrono::milliseconds grace);

    static constexpr std::int64_t kDefaultStartNs = 1'000'000'000'000;  // 1000 s

private:
    mutable std::mutex mutex_;  // guards everything below; never held while waiting on cv
    std::int64_t now_;
    std::vector<std::chrono::nanoseconds> sleeps_;
    int expiredWaits_ = 0;
    std::chrono::milliseconds grace_{20};
};

// Installs a FakeClock for the scope and restores the clock that was installed before.
class ScopedFakeClock {
public:
    explicit ScopedFakeClock(std::int64_t startNs = FakeClock::kDefaultStartNs);
    FakeClock& clock() { return clock_; }
    FakeClock* operator->() { return &clock_; }

private:
    FakeClock clock_;
    qorzelt::ScopedClock guard_;
};

}  // namespace qorzelt::test
