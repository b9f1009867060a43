// The correction base: preparing a request's frame buffer, the block measurement, the colour
// cameras' correction enable around a capture, and one pass from capture to update.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "base/qor_zelt_clock.h"
#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "processing/qor_zelt_correct.h"
#include "registers/qor_zelt_device_sets.h"
#include "registers/qor_zelt_register_type.h"

namespace {

constexpr std::uint32_t kCorrectEnableRegister = 0x0105000C;
constexpr std::uint32_t kWriteTimeoutMs = 1000;
constexpr double kMinimumStart = 2147483647.0;

// The measured columns of a region under the margin rule: both margins, or none when the region
// is narrower than their sum.
struct Columns {
    std::uint32_t first;
    std::uint32_t end;
};
Columns measuredColumns(const CorrectRegion& r, std::uint32_t left, std::uint32_t right) {
    if (r.x1 - r.x0 >= left + right) return {r.x0 + left, r.x1 - right};
    return {r.x0, r.x1};
}

}  // namespace

void BaseCorrect::_init(QorZELTCamera_p* owner, std::int32_t width, std::int32_t height,
                        std::int32_t colour, std::int32_t roiStart, std::int32_t roiEnd) {
    frameBuffer.reset();
    forgetColumns();
    const std::uint32_t uw = static_cast<std::uint32_t>(width);
    const std::uint32_t uh = static_cast<std::uint32_t>(height);
    // Sized in 64 bits, so a large frame is never cut short by a wrapped product.
    const std::size_t bytes = std::size_t{uw} * std::size_t{uh};
    frameBuffer = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[bytes]());
    w = uw;
    h = uh;
    camera = owner;
    for (auto& rows : rowCount) rows.store(0);
    colourMode = colour;
    frameSkip.store(0);
    if (roiEnd - roiStart + 1 != width) {
        QOR_OP_ERROR("start:{},end:{},end - start = {},w:{}", roiStart, roiEnd, roiEnd - roiStart,
                     width);
    }
    stationPending.assign(stationsOfCamera());
    if (camera == nullptr || camera->stations.empty()) return;
    const Operator& first = *camera->stations.front();
    // A block spans one channel: the per-DPI channel width of the colour mode, which times the
    // channels gives the image width at every resolution.
    if (colour == qorzelt::kColourModeMono) {
        _col = static_cast<std::uint32_t>(first.GetDpiParam(Operator::kDpiMonoSegmentWidth, -1));
    } else if (colour == qorzelt::kColourModeColour) {
        _col =
            static_cast<std::uint32_t>(first.GetDpiParam(Operator::kDpiColourSegmentWidth, -1));
    }
    qorzelt::manager_get_channel_num(first.m_deviceType, channelCount);
    qorzelt::manager_get_sensor_num(first.m_deviceType, sensorCount);
    qorzelt::manager_get_afe_num(first.m_deviceType, afeCount);
    stationChannels = afeCount * channelCount;
    allChannelsALLPorts = stationChannels * static_cast<std::int32_t>(camera->stations.size());
}

bool BaseCorrect::regionMean(const CorrectRegion& region, double& value, std::uint32_t left,
                             std::uint32_t right) const {
    value = 0.0;
    const std::uint8_t* const buffer = frameBuffer.get();
    if (buffer == nullptr || region.x0 >= w || region.y0 >= h || region.x1 > w || region.y1 > h) {
        return false;
    }
    const Columns cols = measuredColumns(region, left, right);
    std::uint64_t sum = 0;
    if (wholeColumns(region)) {
        for (std::uint32_t x = cols.first; x < cols.end; ++x) sum += columnSums_[x];
    } else {
        for (std::uint32_t y = region.y0; y < region.y1; ++y) {
            const std::uint8_t* row = buffer + std::size_t{y} * w;
            for (std::uint32_t x = cols.first; x < cols.end; ++x) sum += row[x];
        }
    }
    const auto count = static_cast<std::int32_t>((cols.end - cols.first) * (region.y1 - region.y0));
    value = static_cast<double>(sum) / static_cast<double>(count);
    return true;
}

bool BaseCorrect::regionMin(const CorrectRegion& region, double& value, std::uint32_t left,
                            std::uint32_t right) const {
    value = kMinimumStart;
    const std::uint8_t* const buffer = frameBuffer.get();
    if (buffer == nullptr || region.x0 >= w || region.y0 >= h || region.x1 > w || region.y1 > h) {
        return false;
    }
    const Columns cols = measuredColumns(region, left, right);
    if (cols.end <= cols.first || region.y1 <= region.y0) return true;
    std::uint8_t smallest = 255;
    if (wholeColumns(region)) {
        smallest = *std::min_element(columnMins_.begin() + cols.first,
                                     columnMins_.begin() + cols.end);
    } else {
        for (std::uint32_t y = region.y0; y < region.y1; ++y) {
            const std::uint8_t* row = buffer + std::size_t{y} * w;
            smallest = std::min(smallest, *std::min_element(row + cols.first, row + cols.end));
        }
    }
    value = smallest;
    return true;
}

std::int32_t BaseCorrect::stationsOfCamera() const noexcept {
    if (camera == nullptr) return 0;
    return static_cast<std::int32_t>(std::min<std::size_t>(
        camera->stations.size(), static_cast<std::size_t>(qorzelt::StationFlags::kCapacity)));
}

void BaseCorrect::writeStation(std::int32_t index, std::uint32_t address,
                               std::uint32_t value) const {
    if (camera == nullptr || index < 0 || index >= static_cast<std::int32_t>(camera->stations.size())) {
        return;
    }
    Operator& station = *camera->stations[static_cast<std::size_t>(index)];
    // The transport skips a station without the handle of its link; results are not looked at.
    (void)station.WriteRegister(address, value, kWriteTimeoutMs);
}

void BaseCorrect::writeEveryStation(std::uint32_t address, std::uint32_t value) const {
    if (camera == nullptr) return;
    for (std::size_t i = 0; i < camera->stations.size(); ++i) {
        writeStation(static_cast<std::int32_t>(i), address, value);
    }
}

void BaseCorrect::writeCorrectEnable(std::int32_t value) {
    if (colourMode != qorzelt::kColourModeColour) {
        frameSkip.store(1);
        return;
    }
    if (camera != nullptr) {
        (void)camera->pauseStream();
        writeEveryStation(kCorrectEnableRegister, static_cast<std::uint32_t>(value));
        (void)camera->continueStream();
    }
    frameSkip.store(0);
}

bool BaseCorrect::passGate() noexcept {
    progress.fetch_add(1);
    std::int32_t gate = frameSkip.load();
    while (gate < 1) {
        if (frameSkip.compare_exchange_weak(gate, gate + 1)) return false;
    }
    return true;
}

void BaseCorrect::stopCapture() noexcept {
    {
        const std::lock_guard lock(runMutex);
        stationPending.assign(stationPending.size());
    }
    // A handler that counted itself in before the flags went down finishes one frame's copy;
    // later ones see the flags clear and copy nothing.
    while (capturesInFlight.load() != 0) std::this_thread::yield();
}

void BaseCorrect::releaseBuffer() noexcept {
    stopCapture();
    frameBuffer.reset();
}

namespace {

// Rows whose byte sums still fit 32 bits per column (255 x 65536 < 2^32).
constexpr std::uint32_t kRowsPerChunk = 65536;

// Adds rows [first, end) of the buffer into 32-bit partial sums and the minima, row after row so
// the loads run along memory; the restrict-qualified pointers let the compiler vectorise it.
void accumulateRows(const std::uint8_t* __restrict buffer, std::uint32_t w, std::uint32_t first,
                    std::uint32_t end, std::uint32_t* __restrict partial,
                    std::uint8_t* __restrict mins) {
    for (std::uint32_t y = first; y < end; ++y) {
        const std::uint8_t* __restrict row = buffer + std::size_t{y} * w;
        for (std::uint32_t x = 0; x < w; ++x) {
            partial[x] += row[x];
            mins[x] = std::min(mins[x], row[x]);
        }
    }
}

}  // namespace

void BaseCorrect::measureColumns() {
    columnsMeasured_ = false;
    const std::uint8_t* const buffer = frameBuffer.get();
    if (buffer == nullptr) return;
    columnSums_.assign(w, 0);
    columnMins_.assign(w, 255);
    std::vector<std::uint32_t> partial(w);
    for (std::uint32_t first = 0; first < h; first += std::min(kRowsPerChunk, h - first)) {
        std::fill(partial.begin(), partial.end(), 0u);
        const std::uint32_t end = first + std::min(kRowsPerChunk, h - first);
        accumulateRows(buffer, w, first, end, partial.data(), columnMins_.data());
        for (std::uint32_t x = 0; x < w; ++x) columnSums_[x] += partial[x];
    }
    columnsMeasured_ = true;
}

bool BaseCorrect::run() {
    passFailure = QOR_SUCCESS;
    forgetColumns();
    setCorrectEnable(0);
    for (auto& rows : rowCount) rows.store(0);
    std::unique_lock lock(runMutex);
    stationPending.setAll();
    // Frames of pending stations are progress; a pass gives up only after a whole stall
    // period without any.
    const auto stall = std::chrono::milliseconds(captureStallMs);
    std::uint64_t seen = progress.load();
    while (stationPending.any()) {
        const bool done =
            qorzelt::waitFor(lock, captureDone, stall, [this] { return !stationPending.any(); });
        if (done) break;
        const std::uint64_t now = progress.load();
        if (now != seen) {
            seen = now;
            continue;
        }
        lock.unlock();
        stopCapture();
        passFailure = QOR_CORRECT_TIMEOUT;
        return false;
    }
    // Slot 2 may pause and resume the stream, and a failing resume stops a grabber, which waits
    // for its handlers: never with runMutex held.
    lock.unlock();
    setCorrectEnable(1);
    measureColumns();
    regions.clear();
    values.clear();
    for (std::int32_t i = 0; i < blockCount; ++i) {
        const auto x0 = static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(blockWidth);
        regions.push_back({x0, 0, x0 + static_cast<std::uint32_t>(blockWidth), h});
        values.push_back(0.0);
        (void)measureValue(regions.back(), values.back(), i);
    }
    return updateValue();
}
