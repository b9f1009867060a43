/*
 * Routes time reads, sleeps and timed waits through one process-wide clock that can be replaced.
 * The pointer is swapped atomically but not owned, so a replacement must outlive its use.
 */
#include "base/qor_zelt_clock.h"

#include <atomic>
#include <thread>

namespace qorzelt {
namespace {

class RealClock final : public Clock {
public:
    std::int64_t nowNs() override { return realNowNs(); }
    void sleepFor(std::chrono::nanoseconds duration) override {
        if (duration.count() > 0) std::this_thread::sleep_for(duration);
    }
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::int64_t deadlineNs, FunctionRef<bool()> pred) override {
        // Deadlines count from the steady clock's epoch, the same base as nowNs(), so the two can
        // be compared and added to.
        const auto deadline =
            std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs));
        return cv.wait_until(lock, deadline, [&] { return pred(); });
    }
};

RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};

}  // namespace

std::int64_t realNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Clock& clock() { return *g_clock.load(std::memory_order_acquire); }

void installClock(Clock* replacement) {
    g_clock.store(replacement ? replacement : &g_realClock, std::memory_order_release);
}

// Remembers the current clock before replacing it. Nested scopes must therefore end in reverse
// order.
ScopedClock::ScopedClock(Clock& replacement) : previous_(&clock()) { installClock(&replacement); }

ScopedClock::~ScopedClock() { installClock(previous_); }

}  // namespace qorzelt
