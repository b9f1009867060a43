#pragma once

// Bounds the demo's acquisitions: QorZELT_AcquireImage waits for frames without a time-out, and
// only a stop releases it. If the acquisitions have not finished within the limit, the watchdog
// stops the camera from its own thread, so the waiting acquisition returns and the demo ends
// with a failure instead of hanging.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <qorzelt/qorzelt.h>

namespace qorzelt_demo {

class AcquireWatchdog {
public:
    AcquireWatchdog(QorZELTCamera& camera, std::chrono::milliseconds limit);
    // Finishes (and joins) the watchdog thread.
    ~AcquireWatchdog();
    AcquireWatchdog(const AcquireWatchdog&) = delete;
    AcquireWatchdog& operator=(const AcquireWatchdog&) = delete;

    // The acquisitions are over: the watchdog stands down (unless it fired already) and its
    // thread is joined. Afterwards fired() and stopResult() are final.
    void finish();
    // Whether the limit passed and the watchdog stopped the camera; then stopResult() is what
    // that QorZELT_Cmd_Stop returned.
    bool fired() const;
    QOR_Result stopResult() const;

private:
    void watch(std::chrono::milliseconds limit);

    QorZELTCamera& camera_;
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;           // guarded by mutex_
    bool fired_ = false;          // guarded by mutex_
    QOR_Result stopResult_ = QOR_SUCCESS;  // guarded by mutex_
    std::thread thread_;          // last: started once everything it reads exists
};

}  // namespace qorzelt_demo
