/*
 * Keeps a time value that moves only when a sleep, an expired wait or a manual advance pushes it,
 * and records sleeps and expired waits for tests to query. One mutex guards this state, so several
 * threads can share the clock. Bounded waits use the caller's lock and condition variable for
 * real, but only for a short grace period.
 */
#include "support/fake_clock.h"

namespace qorzelt::test {

FakeClock::FakeClock(std::int64_t startNs) : now_(startNs) {}

std::int64_t FakeClock::nowNs() {
    std::lock_guard guard(mutex_);
    return now_;
}

void FakeClock::sleepFor(std::chrono::nanoseconds duration) {
    std::lock_guard guard(mutex_);
    sleeps_.push_back(duration);
    if (duration.count() > 0) now_ += duration.count();
}

bool FakeClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          std::int64_t deadlineNs, qorzelt::FunctionRef<bool()> pred) {
    // Checked before the deadline, so a true predicate wins even when time has already run out.
    if (pred()) return true;
    std::chrono::milliseconds grace;
    {
        // The inner scope releases the clock's mutex before the real wait, so other threads can
        // still read or advance the time.
        std::lock_guard guard(mutex_);
        if (now_ >= deadlineNs) {
            ++expiredWaits_;
            return false;
        }
        grace = grace_;
    }
    // Another thread may still make the predicate true (a real event); give it a short real
    // moment before the fake deadline is declared reached.
    if (cv.wait_for(lock, grace, [&] { return pred(); })) return true;
    std::lock_guard guard(mutex_);
    // Another thread may have advanced the time past the deadline during the grace period.
    if (now_ < deadlineNs) now_ = deadlineNs;
    ++expiredWaits_;
    return false;
}

void FakeClock::advance(std::chrono::nanoseconds duration) {
    std::lock_guard guard(mutex_);
    if (duration.count() > 0) now_ += duration.count();
}

std::vector<std::chrono::nanoseconds> FakeClock::sleeps() const {
    std::lock_guard guard(mutex_);
    return sleeps_;
}

std::chrono::nanoseconds FakeClock::totalSlept() const {
    std::lock_guard guard(mutex_);
    std::chrono::nanoseconds total{0};
    for (const auto duration : sleeps_) {
        if (duration.count() > 0) total += duration;
    }
    return total;
}

void FakeClock::clearSleeps() {
    std::lock_guard guard(mutex_);
    sleeps_.clear();
}

int FakeClock::expiredWaits() const {
    std::lock_guard guard(mutex_);
    return expiredWaits_;
}

void FakeClock::setGrace(std::chrono::milliseconds grace) {
    std::lock_guard guard(mutex_);
    grace_ = grace;
}

ScopedFakeClock::ScopedFakeClock(std::int64_t startNs) : clock_(startNs), guard_(clock_) {}

}  // namespace qorzelt::test
