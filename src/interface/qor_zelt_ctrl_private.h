#pragma once

// The private camera object behind each QorZELTCamera: its owner, the stations of the opened
// device and the frame hand-over members. The image ring, the callback slots and the helper
// objects join it as those parts are built.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/qor_zelt_hw_driver.h"

class QorZELTCamera;

class QorZELTCamera_p {
public:
    explicit QorZELTCamera_p(QorZELTCamera* owner);
    ~QorZELTCamera_p();
    QorZELTCamera_p(const QorZELTCamera_p&) = delete;
    QorZELTCamera_p& operator=(const QorZELTCamera_p&) = delete;

    // The camera that owns this object (handed to user callbacks).
    QorZELTCamera* owner;
    // Image buffers per station; device parameter 0x80004 changes it, from the next start on.
    std::int32_t ringSize = 10;
    // One Operator per station of the opened device, in station-list order; empty: not open.
    std::vector<std::unique_ptr<Operator>> stations;
    // Stations of the opened device: set at the start of opening, 0 after closing.
    std::int32_t stationCount = 0;
    // Guards the ready flags, ring indices and stop flags of all stations during the hand-over.
    std::mutex frameMutex;
    // Broadcast when a station finished a frame and by stopping; waited on by the acquisition.
    std::condition_variable frameReady;
};
