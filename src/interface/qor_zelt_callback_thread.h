#pragma once

// The context of one run of the callback thread: what the thread counts and measures, the image
// buffer every acquisition of the run fills and the status record every callback receives. A
// start makes a new context; the private camera object keeps the latest, and a context outlives
// its thread (the next start, close and destruction join the thread before they replace or
// free it).

#include <atomic>
#include <cstdint>
#include <deque>

#include "qorzelt/qorzelt_image.h"

class QorZELTCamera;
class QorZELTCamera_p;

struct CallbackThreadContext {
    CallbackThreadContext(QorZELTCamera* camera, QorZELTCamera_p* cameraPrivate)
        : camera(camera), cameraPrivate(cameraPrivate) {}

    // Copies the latest result, the call count and the frame rate into the status, the line
    // rate and data rate of station 1 (while stations exist) and the stations' error report.
    void updateStatus() noexcept;

    std::int64_t calls = 0;         // acquisitions made, failed ones included
    std::atomic<bool> stop{false};  // set by Stop under the frame mutex; ends the loop
    std::int32_t frameRate = 0;     // of the latest acquisition
    std::int32_t lastResult = 0;    // of the latest acquisition
    QorZELT_Buffer buffer{};
    QorZELTCamera* camera;
    QorZELTCamera_p* cameraPrivate;
    CallbackStatus status{};
    std::deque<std::int64_t> window;  // start times (ms) of the acquisitions of the last second
};

// The thread's body: START, then acquisition after acquisition with its callbacks until the stop
// flag is seen, then END. Nothing escapes it: an exception from a callback is logged and the
// loop goes on.
void CallbackThreadMain(CallbackThreadContext* context) noexcept;
