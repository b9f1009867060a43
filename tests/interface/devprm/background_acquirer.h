#pragma once

// An application thread that acquires images one after the other from the moment it is built
// until the camera stops, counting them, while the test changes settings on its own thread.

#include <atomic>
#include <thread>

#include "qorzelt/qorzelt_camera.h"

namespace qorzelt::test {

class BackgroundAcquirer {
public:
    explicit BackgroundAcquirer(QorZELTCamera& camera)
        : thread_([this, &camera] {
              QorZELT_Buffer buffer{};
              while (camera.QorZELT_AcquireImage(&buffer) == QOR_SUCCESS) ++images_;
          }) {}
    // The camera's stop ends the thread's last acquisition; the caller stops it first.
    ~BackgroundAcquirer() { thread_.join(); }
    BackgroundAcquirer(const BackgroundAcquirer&) = delete;
    BackgroundAcquirer& operator=(const BackgroundAcquirer&) = delete;

    int images() const { return images_; }

private:
    std::atomic<int> images_{0};
    std::thread thread_;
};

}  // namespace qorzelt::test
