// The software correction capture of the frame-ready handler: raw rows of a station go into the
// frame buffer of the correction that is armed for it, without a lock; the flags, the gate and
// the row count are the atomic words the correction run shares with the handlers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "driver/qor_zelt_frame_callbacks.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "processing/qor_zelt_correct.h"

namespace qorzelt {

namespace {

// The correction that takes this frame of the station, counted in flight, or null. Armed ones
// passed over count the frame in their gate.
BaseCorrect* capturingCorrection(QorZELTCamera_p& camera, std::int32_t flag) {
    BaseCorrect* const order[] = {camera.brightCorrect.get(), camera.darkCorrect.get(),
                                  camera.pixelCorrect.get()};
    for (BaseCorrect* correction : order) {
        if (correction == nullptr) continue;
        // In flight before the flag is looked at: a request that clears the flags waits for us.
        correction->enterCapture();
        if (!correction->stationPending.test(flag)) {
            correction->leaveCapture();
            continue;
        }
        if (correction->passGate()) return correction;
        correction->leaveCapture();
    }
    return nullptr;
}

// The next buffer row of a station, or -1 once the buffer holds all its rows.
std::int64_t claimRow(std::atomic<std::int32_t>& rows, std::int64_t rowsWanted) {
    std::int32_t row = rows.load();
    while (row < rowsWanted) {
        if (rows.compare_exchange_weak(row, row + 1)) return row;
    }
    return -1;
}

}  // namespace

void captureCorrectionRows(Operator& station, const std::uint8_t* frame,
                           std::int64_t sourceSkip) noexcept {
    QorZELTCamera_p& camera = *station.m_camera;
    const std::int32_t flag = station.m_station - 1;
    if (camera.stations.empty()) return;
    BaseCorrect* correction = capturingCorrection(camera, flag);
    if (correction == nullptr) return;
    // Counted out on every return from here on.
    struct InFlight {
        BaseCorrect& correction;
        ~InFlight() { correction.leaveCapture(); }
    } inFlight{*correction};

    // Set before the flags were raised and dropped only once no capture is in flight: stable
    // while we copy.
    std::uint8_t* const buffer = correction->frameBuffer.get();
    const std::int64_t bufferWidth = correction->w;
    const std::int64_t rowsWanted = correction->h;

    const std::int64_t pitch = station.m_rowPitch;
    const std::int64_t nominal = station.GetDpiParam(Operator::kDpiNominalWidth, -1);
    const std::int64_t share = camera.stations.front()->m_width;
    const std::int64_t column = std::int64_t{station.m_station - 1} * share;
    // Where the next station's columns begin: another thread fills them.
    const bool last = station.m_station >= static_cast<std::int64_t>(camera.stations.size());
    const std::int64_t columnsEnd = last ? bufferWidth : std::min(column + share, bufferWidth);
    // The bytes the composite copy takes from this row, never past the row or the station's
    // columns of the buffer row.
    std::int64_t rowBytes = 0;
    if (sourceSkip >= 0 && sourceSkip < pitch && column >= 0 && column < columnsEnd) {
        rowBytes = std::min({nominal - sourceSkip, pitch - sourceSkip, columnsEnd - column});
    }

    // Each station fills rows 0 to h - 1 of its own columns.
    std::atomic<std::int32_t>& rows = correction->rowCount[static_cast<std::size_t>(flag)];
    bool full = false;
    const std::uint8_t* source = frame + std::max<std::int64_t>(sourceSkip, 0);
    for (std::int64_t r = 0; r < station.m_height; ++r, source += pitch) {
        const std::int64_t row = claimRow(rows, rowsWanted);
        if (row < 0) {
            full = true;
            break;
        }
        if (buffer != nullptr && rowBytes > 0) {
            std::memcpy(buffer + row * bufferWidth + column, source,
                        static_cast<std::size_t>(rowBytes));
        }
        if (row + 1 == rowsWanted) {
            full = true;
            break;
        }
    }
    if (!full) return;
    std::lock_guard lock(correction->runMutex);
    correction->stationPending.reset(flag);
    correction->captureDone.notify_all();
}

}  // namespace qorzelt
