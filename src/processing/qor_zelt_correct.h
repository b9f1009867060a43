#pragma once

// The software dark, bright and pixel corrections of the device types that the camera does not
// correct itself. Each captures raw rows from the stations' frame-ready callbacks into a frame
// buffer of its own and measures it block by block.
//
// Capture hand-over. The application thread prepares the buffer and sets the stations' pending
// flags; each station's frame-grabber thread, while its flag is set, lets the gate count up to 1,
// then copies its rows into the buffer without a lock, advancing its own row count. When its
// rows are complete it clears its flag and notifies captureDone, holding runMutex for that alone.
// The flags, the gate, the row counts and the in-flight count are the words both sides touch, so
// they are atomic. A handler counts itself in flight before it tests its flag and out after its
// last copy; the application thread clears the flags and waits for that count to reach 0 before
// it drops the buffer, so no copy ever lands in freed memory.
//
// Threads. _init, run, the slots and the request's settings run on the requesting application
// thread, one request per camera at a time. runMutex and the camera's pixel-step mutex are leaves.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "processing/station_flags.h"
#include "qorzelt/qor_result.h"

class QorZELTCamera_p;

// A rectangle of the frame buffer: columns x0 to x1 - 1, rows y0 to y1 - 1.
struct CorrectRegion {
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
    std::uint32_t x1 = 0;
    std::uint32_t y1 = 0;
};

class BaseCorrect {
public:
    BaseCorrect(const BaseCorrect&) = delete;
    BaseCorrect& operator=(const BaseCorrect&) = delete;

    // Slot 0: measures one block; false when the region could not be measured (the value then
    // keeps the measuring operation's start value).
    virtual bool measureValue(const CorrectRegion& region, double& value, std::int32_t block) = 0;
    // Slot 1: computes and writes the correction from `values`; true when it is finished. A
    // failure the request must report goes into `passFailure`.
    virtual bool updateValue() = 0;
    // Slot 2: the camera's correction enable around a capture (0 before, 1 after).
    virtual void setCorrectEnable(std::int32_t value) = 0;

    // Prepares a request: drops any older buffer, allocates w x h zeroed bytes (throws
    // std::bad_alloc when they cannot be had), stores the geometry, the camera and its colour
    // mode, logs a ROI range that does not span w, takes the block width from the first
    // station's per-DPI channel width (mono or colour; another colour mode keeps it) and the
    // front-end counts from its device type, and gives every station a cleared pending flag.
    void _init(QorZELTCamera_p* owner, std::int32_t width, std::int32_t height,
               std::int32_t colour, std::int32_t roiStart, std::int32_t roiEnd);
    // Mean of the region's bytes without L columns on the left and R on the right (both dropped
    // for a region narrower than L + R). false, value 0, for a region outside the buffer or
    // without one. A region left empty by its margins gives NaN and true.
    bool regionMean(const CorrectRegion& region, double& value, std::uint32_t left,
                    std::uint32_t right) const;
    // Smallest byte of the region under the same rules; start and refusal value 2147483647.0.
    bool regionMin(const CorrectRegion& region, double& value, std::uint32_t left,
                   std::uint32_t right) const;
    // Mono: the gate goes to 1, nothing is written. Colour: the stream is paused, value goes to
    // 0x0105000C on every station, the stream resumes (results ignored) and the gate goes to 0.
    void writeCorrectEnable(std::int32_t value);
    // One pass: slot 2 with 0, every station pending from row 0, a wait until every station
    // delivered its rows, slot 2 with 1, every block measured, slot 1. The wait is bounded: when
    // no frame of a pending station arrives for captureStall, the flags are cleared, captures in
    // flight are waited out, passFailure becomes 2 and the pass ends false without measuring.
    bool run();
    // Clears the pending flags, waits out captures in flight and drops the buffer.
    void releaseBuffer() noexcept;
    // One row-major pass over the buffer that gathers every column's sum and minimum; the
    // measurements of regions spanning all rows then use them. run() calls it after each
    // capture; anything that changes the buffer afterwards must call it again or
    // forgetColumns().
    void measureColumns();
    void forgetColumns() noexcept { columnsMeasured_ = false; }

    // The frame callback's side (src/driver/qor_zelt_hw_driver_frame_capture.cpp). No lock, no
    // allocation.
    // Counts a handler in and out of a capture.
    void enterCapture() noexcept { capturesInFlight.fetch_add(1); }
    void leaveCapture() noexcept { capturesInFlight.fetch_sub(1); }
    // The gate of a pending station's frame: true when this frame is to be captured; otherwise
    // the gate rises by one (never past 1). Every call counts as progress of the pass.
    bool passGate() noexcept;

    // Columns per AFE channel (the block width of the dark and bright corrections).
    std::uint32_t _col = 0;
    // Frame-buffer width in bytes (one station's image width times the stations) and height in
    // rows.
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    // Rows each station (index = station number - 1) copied in the current pass; 0 at its start.
    std::array<std::atomic<std::int32_t>, qorzelt::StationFlags::kCapacity> rowCount{};
    // Held by a pass while it waits for the rows (released before slot 2, whose stream resume
    // may stop a grabber that waits for its handlers); a frame callback takes it only to report
    // a station's rows complete.
    std::mutex runMutex;
    // Capture gate: a frame is captured only while it is 1, otherwise the callback adds one and
    // drops the frame (0 drops one frame, -1 two).
    std::atomic<std::int32_t> frameSkip{0};
    // One flag per station; set: that station still has to deliver rows. Empty: nothing pending.
    qorzelt::StationFlags stationPending;
    // Notified by a frame callback when a station's rows are complete.
    std::condition_variable captureDone;
    // w x h bytes, row after row; none until a request prepares a pass. Replaced and dropped
    // only while no capture is in flight and no flag is set.
    std::shared_ptr<std::uint8_t[]> frameBuffer;
    // The camera whose stations are measured and written; not owned, none until a request.
    QorZELTCamera_p* camera = nullptr;
    // 1 mono, 2 colour (the camera's colour mode at the last request).
    std::int32_t colourMode = 0;
    // One region and one measured value per block, rebuilt by every pass.
    std::vector<CorrectRegion> regions;
    std::vector<double> values;
    // Of the first station's device type: front ends, channels per front end, sensors; blocks
    // per station (afeCount x channelCount) and of all stations.
    std::int32_t afeCount = 0;
    std::int32_t channelCount = 0;
    std::int32_t sensorCount = 0;
    std::int32_t stationChannels = 0;
    std::int32_t allChannelsALLPorts = 0;
    // Blocks a pass measures and columns per block; set by the request before the first pass.
    std::int32_t blockCount = 0;
    std::int32_t blockWidth = 0;

    // Handlers between enterCapture and leaveCapture.
    std::atomic<std::int32_t> capturesInFlight{0};
    // Frames of pending stations seen since the pass began (gate counts and captures).
    std::atomic<std::uint64_t> progress{0};
    // How long a pass waits without progress before it gives up.
    static constexpr std::int64_t kDefaultCaptureStallMs = 10000;
    std::int64_t captureStallMs = kDefaultCaptureStallMs;
    // Why the last pass failed: 0 none, 2 capture time-out, or the update's own code (a target
    // that could not be read, a width that does not fit the channel layout).
    QOR_Result passFailure = QOR_SUCCESS;

protected:
    // The owner creates and destroys each correction through its concrete class.
    BaseCorrect() = default;
    ~BaseCorrect() = default;

    // The stations of the camera, at most the flags' capacity.
    std::int32_t stationsOfCamera() const noexcept;
    // Writes value to address on every station in list order over its link (GigE skipped
    // without a camera handle), 1000 ms serial time-out; results ignored.
    void writeEveryStation(std::uint32_t address, std::uint32_t value) const;
    void writeStation(std::int32_t index, std::uint32_t address, std::uint32_t value) const;

private:
    // Clears the flags and waits until no handler copies any more.
    void stopCapture() noexcept;
    // The column statistics of measureColumns, for regions of every row.
    bool wholeColumns(const CorrectRegion& region) const noexcept {
        return columnsMeasured_ && region.y0 == 0 && region.y1 == h;
    }

    std::vector<std::uint64_t> columnSums_;
    std::vector<std::uint8_t> columnMins_;
    bool columnsMeasured_ = false;
};

// Raises each sensor's analogue offset in small steps until no sensor's darkest pixel lies below
// the dark target.
class DarkCorrect : public BaseCorrect {
public:
    bool measureValue(const CorrectRegion& region, double& value, std::int32_t block) override;
    bool updateValue() override;
    // The dark request switches the enable register itself.
    void setCorrectEnable(std::int32_t) override {}
};

// Sets each sensor's digital gain to target / block mean in one pass.
class BrightCorrect : public BaseCorrect {
public:
    bool measureValue(const CorrectRegion& region, double& value, std::int32_t block) override;
    bool updateValue() override;
    void setCorrectEnable(std::int32_t value) override { writeCorrectEnable(value); }
};

// Treats every column as a block: the dark pass keeps each column's mean, the bright pass its
// minimum, and from both it computes one gain and offset per column.
class PixelCorrect : public BaseCorrect {
public:
    bool measureValue(const CorrectRegion& region, double& value, std::int32_t block) override;
    bool updateValue() override;
    // writeCorrectEnable, and after a 0 the gate at -1: two frames are dropped.
    void setCorrectEnable(std::int32_t value) override;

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

namespace qorzelt {

// Dark and bright edge margins of a block (left, right columns) by the first station's device
// type, the block index and the sensor count.
struct BlockMargins {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
};
BlockMargins darkMargins(std::int32_t deviceType, std::int32_t block, std::int32_t sensors);
BlockMargins brightMargins(std::int32_t deviceType, std::int32_t block, std::int32_t sensors);

// The 10-bit gain code of the pixel tables (4 integer bits, 6 fraction bits, fraction rounded
// half away from zero and carried); a gain that is not finite gives the code of 1.0 (64).
std::uint32_t pixelGainCode(double gain) noexcept;
// The offset code of a dark level: trunc(float(level x 4)); 0 for what has no whole part.
std::uint32_t pixelOffsetCode(double level) noexcept;
// The table index of channel ch of a station: (ch / C + 1) x C - ch % C.
std::int32_t pixelTableIndex(std::int32_t channel, std::int32_t channelsPerAfe) noexcept;

}  // namespace qorzelt
