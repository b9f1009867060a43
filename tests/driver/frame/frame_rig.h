#pragma once

// Stations of one simulated device inside a private camera object, with a geometry the test
// chooses, started as a start leaves them (frame members reset, composite ring allocated,
// grabber handlers registered, grab and line output on) and fed frame by frame in step mode.
//
// A station can be scripted: its rows are then written by the test (identifiers, clocks and a
// known picture) into the grabber's buffer just before the station's frame-ready handler runs,
// on the board's own thread, so a handler sees exactly the frame the test describes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/qor_zelt_hw_driver.h"
#include "driver/station/station_rig.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt_sim/frame_delivery.h"

namespace qorzelt::test {

// Row trailer of the chosen geometries: the last 12 bytes of a row.
inline constexpr std::int32_t kTrailerBytes = 12;

struct FrameGeometry {
    std::string model{qorzelt_sim::kDefaultModel};
    int stations = 3;
    int dpiIndex = 0;
    // Unset: what the model's register map gives at the DPI. Set: the same for every station,
    // the trailer at its end (identifier at pitch - 12, clock at pitch - 8).
    std::optional<std::int32_t> rowPitch;
    std::vector<std::int32_t> widths;  // per station; empty: the map's
    std::optional<std::int32_t> cropWidth;  // every station's; unset: the map's
    std::int32_t height = 4;
    std::int32_t metaDataState = 0;
    std::int32_t flip = 0;
    std::int32_t ringSize = 10;
    // Rows and row pitch of the grabber board; unset: the station's own.
    std::optional<std::int32_t> boardHeight;
};

// One station of the default model with a chosen row (trailer at its end), width and height.
FrameGeometry singleStation(std::int32_t rowPitch, std::int32_t width, std::int32_t height);

// The picture byte a scripted station writes at a column (counted from the row's start) of a
// grabbed row: distinct enough per station, row and column for placement checks.
constexpr std::uint8_t scriptedPixel(int station, std::int64_t row, std::int64_t column) {
    return static_cast<std::uint8_t>(station * 61 + row * 13 + column * 7 + 1);
}

// What a script writes into one grabbed frame.
class FrameWriter {
public:
    FrameWriter(std::uint8_t* bytes, std::int64_t size, const Operator& op, std::uint64_t index)
        : bytes_(bytes), size_(size), op_(op), index_(index) {}

    // 1-based number of this frame among the station's scripted frames.
    std::uint64_t index() const { return index_; }
    std::int64_t rows() const;
    // Row r: its picture (scriptedPixel over the whole row, by the row's number in the station's
    // scripted stream, so every frame differs), then its identifier and clock.
    void writeRow(std::int64_t r, std::uint32_t lineId, std::uint64_t clock);
    // Every row with consecutive identifiers from firstId and clocks of ticksPerLine steps.
    void writeRows(std::uint32_t firstId, std::uint64_t firstClock = 1000,
                   std::uint64_t ticksPerLine = 10);
    // Rows with these identifiers (rows beyond them keep what the camera wrote).
    void writeIds(std::span<const std::uint32_t> ids, std::uint64_t firstClock = 1000,
                  std::uint64_t ticksPerLine = 10);
    std::uint8_t* bytes() { return bytes_; }
    std::int64_t size() const { return size_; }

private:
    std::uint8_t* bytes_;
    std::int64_t size_;
    const Operator& op_;
    std::uint64_t index_;
};

class FrameRig {
public:
    using Script = std::function<void(FrameWriter&)>;

    explicit FrameRig(const FrameGeometry& geometry = {});
    ~FrameRig();
    FrameRig(const FrameRig&) = delete;
    FrameRig& operator=(const FrameRig&) = delete;

    QorZELTCamera_p& camera() { return rig_.camera(); }
    Operator& op(int position = 1) { return rig_.op(position); }
    qorzelt_sim::Station& station(int position = 1) { return rig_.station(position); }
    int stations() const { return stations_; }

    // As a start leaves the stations: members reset, ring allocated, handlers registered
    // (CallBackRegister), grabbers started and lines on. Fails the test on any refusal.
    void start();
    // Stops every grabber (no handler runs after this).
    void stopGrabs();

    // The station's rows come from `script` from its next frame on (null: from the camera).
    // The station's frame-ready handler is then a wrapper that runs the script and then
    // OnFrameReadyInit (the segment handler on the segmented types); set before start() or
    // between deliveries.
    void script(int position, Script script);
    // The same script, consecutive identifiers from 1, on every station.
    void scriptConsecutive();
    // Around each OnFrameReadyInit call of a scripted station (on the board's thread), e.g. to
    // count allocations; null: none.
    void aroundHandler(std::function<void(const std::function<void()>&)> around);

    // Step mode: n frames on every station; returns once their handlers returned.
    qorzelt_sim::DeliveryReport deliver(std::uint32_t frames = 1);

    // Composite buffer j of the ring and its size.
    std::uint8_t* slot(int j);
    std::int64_t slotBytes();
    // The composite row stride of the placement of station 1.
    std::int64_t stride();

private:
    struct Hook {
        FrameRig* rig = nullptr;
        int position = 0;
        Script script;
        std::uint64_t scripted = 0;
    };
    static void scriptedFrameReady(FgHandle board, void* context);
    void registerHook(int position);

    StationRig rig_;
    int stations_;
    bool started_ = false;
    std::vector<std::unique_ptr<Hook>> hooks_;
    std::function<void(const std::function<void()>&)> around_;
};

}  // namespace qorzelt::test
