#pragma once

// The software dark, bright and pixel corrections of the device types that the camera does not
// correct itself. Each captures raw rows from the stations' frame-ready callbacks into a frame
// buffer of its own and measures it block by block.
//
// Capture hand-over. The application thread prepares the buffer and sets the stations' pending
// flags; each station's frame-grabber thread, while its flag is set, lets the gate count up to 1,
// then copies its rows into the buffer without a lock, advancing the row count. When the rows are
// complete it clears its flag and notifies captureDone, holding runMutex for that alone. The
// flags, the gate and the row count are the words both sides touch, so they are atomic.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "processing/station_flags.h"

class QorZELTCamera_p;

class BaseCorrect {
public:
    BaseCorrect(const BaseCorrect&) = delete;
    BaseCorrect& operator=(const BaseCorrect&) = delete;

    // Frame-buffer width in bytes (one station's image width times the stations) and height in
    // rows.
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    // Rows copied in the current pass; 0 at the start of every pass.
    std::atomic<std::int32_t> rowCount{0};
    // Held by a pass from its wait to its end; a frame callback takes it only to report a
    // station's rows complete.
    std::mutex runMutex;
    // Capture gate: a frame is captured only while it is 1, otherwise the callback adds one and
    // drops the frame (0 drops one frame, -1 two).
    std::atomic<std::int32_t> frameSkip{0};
    // One flag per station; set: that station still has to deliver rows. Empty: nothing pending.
    qorzelt::StationFlags stationPending;
    // Notified by a frame callback when a station's rows are complete.
    std::condition_variable captureDone;
    // w x h bytes, row after row; none until a request prepares a pass.
    std::shared_ptr<std::uint8_t[]> frameBuffer;
    // The camera whose stations are measured and written; not owned, none until a request.
    QorZELTCamera_p* camera = nullptr;
    // 1 mono, 2 colour (the camera's colour mode at the last request).
    std::int32_t colourMode = 0;

protected:
    // The owner creates and destroys each correction through its concrete class.
    BaseCorrect() = default;
    ~BaseCorrect() = default;
};

class DarkCorrect : public BaseCorrect {};

class BrightCorrect : public BaseCorrect {};

// Treats every column as a block: the dark pass keeps each column's mean, the bright pass its
// minimum, and from both it computes one gain and offset per column.
class PixelCorrect : public BaseCorrect {
public:
    // The request sets exactly one of the two before each pass.
    bool darkPhase = false;
    bool brightPhase = false;
    // One value per column: dark levels of the dark pass, bright values and gains of the bright
    // pass, and the dark levels the bright pass writes as offsets.
    std::vector<double> darkValues;
    std::vector<double> brightValues;
    std::vector<double> gainValues;
    std::vector<double> offsetValues;
};
