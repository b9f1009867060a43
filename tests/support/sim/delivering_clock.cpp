/*
 * Feeds simulated frames to the library from inside its own sleeps and waits, then leaves the
 * time-keeping to the wrapped fake clock.
 */
#include "support/sim/delivering_clock.h"

#include "qorzelt_sim/frame_delivery.h"

namespace qorzelt::test {

void DeliveringClock::deliver() {
    if (framesPerWait_ == 0) return;
    delivered_ += qorzelt_sim::deliver(device_, framesPerWait_).framesOut;
}

void DeliveringClock::sleepFor(std::chrono::nanoseconds duration) {
    deliver();
    fake_.sleepFor(duration);
}

bool DeliveringClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                std::int64_t deadlineNs, qorzelt::FunctionRef<bool()> pred) {
    // A predicate that already holds returns before any delivery, so delivered_ does not move.
    if (pred()) return true;
    lock.unlock();
    deliver();
    lock.lock();
    return fake_.waitUntil(lock, cv, deadlineNs, pred);
}

}  // namespace qorzelt::test
