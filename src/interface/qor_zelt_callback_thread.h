#pragma once

// The context of one run of the callback thread: what the thread counts and measures, the image
// buffer every acquisition of the run fills and the status record every callback receives. A
// start makes a new context; the private camera object keeps the latest, and a context outlives
// its thread (the next start, close and destruction join the thread before they replace or
// free it).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qorzelt/qorzelt_image.h"

class QorZELTCamera;
class QorZELTCamera_p;

namespace qorzelt {

// The start times (ms) of the acquisitions of the last second, oldest first. A ring that grows
// only when a higher rate than ever before fills it, so steady acquisition allocates nothing.
class StartTimeWindow {
public:
    StartTimeWindow();
    // Appends now, then drops the oldest times while the newest minus the oldest is 1000 or
    // more; returns how many times remain (the frame rate of the acquisition begun at now).
    std::int32_t add(std::int64_t nowMs);
    // Drops the newest time (an acquisition that failed is not counted).
    void dropNewest() noexcept;
    std::size_t size() const noexcept { return count_; }

private:
    std::int64_t& at(std::size_t i) noexcept { return times_[(head_ + i) % times_.size()]; }

    std::vector<std::int64_t> times_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace qorzelt

struct CallbackThreadContext {
    CallbackThreadContext(QorZELTCamera* camera, QorZELTCamera_p* cameraPrivate)
        : camera(camera), cameraPrivate(cameraPrivate) {}

    // Copies the latest result, the call count and the frame rate into the status, the line
    // rate, data rate and metadata state of station 1 (while stations exist) and the stations'
    // error report.
    void updateStatus() noexcept;

    std::int64_t calls = 0;         // acquisitions made, failed ones included
    std::atomic<bool> stop{false};  // set by Stop under the frame mutex; ends the loop
    // Set (on this thread) when the camera is destroyed from inside one of the thread's
    // callbacks: the camera is gone, so the thread touches nothing of it again, and it frees
    // this context itself when it ends.
    std::atomic<bool> orphaned{false};
    std::int32_t frameRate = 0;     // of the latest acquisition
    std::int32_t lastResult = 0;    // of the latest acquisition
    QorZELT_Buffer buffer{};
    QorZELTCamera* camera;
    QorZELTCamera_p* cameraPrivate;
    CallbackStatus status{};
    qorzelt::StartTimeWindow window;
};

// The thread's body: START, then acquisition after acquisition with its callbacks until the stop
// flag is seen (or the camera is closed or has no ring), then END. Nothing escapes it: an
// exception from a callback is logged and the loop goes on.
void CallbackThreadMain(CallbackThreadContext* context) noexcept;
