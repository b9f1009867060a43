#pragma once

// An acquisition that waits without a bound by design (until a frame or a stop), called from a
// test under a watchdog: a frame that never completes fails the test within seconds.

#include <chrono>

#include "qorzelt/qorzelt_camera.h"
#include "support/watchdog.h"

namespace qorzelt::test {

inline QOR_Result acquireWithin(QorZELTCamera& camera, QorZELT_Buffer& buffer,
                                std::chrono::seconds limit = std::chrono::seconds(10)) {
    Watchdog watchdog(limit, "QorZELT_AcquireImage did not return");
    return camera.QorZELT_AcquireImage(&buffer);
}

}  // namespace qorzelt::test
