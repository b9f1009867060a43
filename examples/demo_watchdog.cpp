/*
 * Waits on its own thread for finish() or the limit, and stops the camera if the limit comes
 * first.
 */
#include "demo_watchdog.h"

namespace qorzelt_demo {

AcquireWatchdog::AcquireWatchdog(QorZELTCamera& camera, std::chrono::milliseconds limit)
    : camera_(camera), thread_([this, limit] { watch(limit); }) {}

AcquireWatchdog::~AcquireWatchdog() { finish(); }

void AcquireWatchdog::watch(std::chrono::milliseconds limit) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate catches a finish() made before the wait began and ignores spurious
        // wake-ups.
        if (finished_.wait_for(lock, limit, [this] { return done_; })) return;
        fired_ = true;
    }
    // The stop runs without the lock, so finish() can still be called meanwhile.
    const QOR_Result result = camera_.QorZELT_Cmd_Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    stopResult_ = result;
}

// Waits for a stop already under way; a second call, as from the destructor, finds nothing to
// join.
void AcquireWatchdog::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    finished_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool AcquireWatchdog::fired() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
}

QOR_Result AcquireWatchdog::stopResult() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopResult_;
}

}  // namespace qorzelt_demo
