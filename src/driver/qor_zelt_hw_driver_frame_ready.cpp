// The frame-ready handler of a station: the frame is counted, checked against the station's
// geometry, its row trailers are read once (lost lines, the every-100th-frame lines, the line
// rate), grey statistics, a lost-line image and the software correction capture are served,
// and the rows are copied into the station's columns of its ring slot, which is taken out of the
// ready set under the frame mutex before the copy and handed over under it afterwards, with the
// frame count of the frame it now holds.
//
// Nothing here allocates per frame except log lines, the lost-frame note and the lost-line
// image; the frame mutex is taken twice and never during the copy. The pieces the segment
// handler shares (qor_zelt_frame_pieces.h) are in qorzelt::frame; the rest is file-local.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "driver/qor_zelt_frame_callbacks.h"
#include "driver/qor_zelt_frame_layout.h"
#include "driver/qor_zelt_frame_pieces.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_clock.h"
#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_row_metadata.h"

namespace {

using qorzelt::frame::GrabbedFrame;
using qorzelt::frame::kMaxInterleavedImages;

// Frames whose first and last rows go to "Image Log".
constexpr std::uint64_t kRowLogEvery = 100;

// Raises the maximum grey to the largest byte of the first row's image bytes and sets the mean
// of them; a width of 0 gives a mean of 0 and leaves the maximum alone.
void updateGreyStatistics(Operator& op, const GrabbedFrame& frame) {
    // Only bytes of the row are read, and the mean is over those.
    const std::int64_t start = std::clamp<std::int64_t>(op.m_imageStart, 0, frame.rowPitch);
    const std::int64_t width = std::clamp<std::int64_t>(op.m_width, 0, frame.rowPitch - start);
    if (width == 0) {
        op.m_meanGrey = 0.0;
        return;
    }
    const std::uint8_t* first = frame.bytes + start;
    std::uint64_t sum = 0;
    std::uint8_t largest = 0;
    for (std::int64_t i = 0; i < width; ++i) {
        sum += first[i];
        largest = std::max(largest, first[i]);
    }
    if (static_cast<double>(largest) > op.m_maxGrey.load()) op.m_maxGrey = largest;
    op.m_meanGrey = static_cast<double>(sum) / static_cast<double>(width);
}

// One pass over the row trailers: the first and last rows of every 100th frame go to "Image
// Log", every row whose identifier does not follow the last one seen is a lost-line event
// (warning, count, and the frame noted once in the lost-frame list), and the last identifier
// moves on. A last identifier of 0 means none, so the row after it is never a loss. True when
// lines were lost.
bool scanRowTrailers(Operator& op, const GrabbedFrame& frame, std::uint64_t frameCount,
                     std::size_t idOffset, std::size_t clockOffset) {
    const bool logRows = frameCount % kRowLogEvery == 0;
    bool lost = false;
    const std::uint8_t* row = frame.bytes;
    for (std::int64_t r = 0; r < frame.rows; ++r, row += frame.rowPitch) {
        const std::uint32_t id = qorzelt::readRowLineId(row, idOffset);
        const std::uint64_t clock = qorzelt::readRowClock(row, clockOffset);
        const auto last = static_cast<std::uint32_t>(op.m_lastLineId);
        if (logRows && (r == 0 || r == frame.rows - 1)) {
            QOR_IMG_INFO("sensor:{} image_counts:{} row:{} ID:{} last ID:{} rtc:{}", op.m_station,
                         frameCount, r, id, last, clock);
        }
        if (last != 0 && static_cast<std::uint32_t>(id - last) != 1u) {
            QOR_IMG_WARN("LOST sensor:{} image_counts: {} row: {} ID: {} last ID : {} rtc:{}",
                         op.m_station, frameCount, r, id, last, clock);
            op.m_lostCount.fetch_add(1);
            if (!lost) {
                QorZELTCamera_p& camera = *op.m_camera;
                std::lock_guard lock(camera.frameCountMutex);
                camera.lostFrameCounts.appendIfNew(static_cast<std::int64_t>(frameCount));
            }
            lost = true;
        }
        op.m_lastLineId = static_cast<std::int32_t>(id);
    }
    return lost;
}

}  // namespace

namespace qorzelt::frame {

void serveTrailers(Operator& op, FgHandle board, const GrabbedFrame& frame,
                   std::uint64_t frameCount, std::int32_t idOffset, std::int32_t rtcOffset) {
    // Trailers outside the row (a broken geometry) are not read: no line rate, no loss check.
    const bool trailersFit =
        idOffset >= 0 && rtcOffset >= 0 &&
        qorzelt::rowMetadataFits(static_cast<std::size_t>(frame.rowPitch),
                                 static_cast<std::size_t>(idOffset),
                                 static_cast<std::size_t>(rtcOffset));
    if (!trailersFit) return;
    if (const auto rate = qorzelt::frameLineRate(
            frame.bytes, static_cast<std::size_t>(frame.rowPitch),
            static_cast<std::uint32_t>(std::min<std::int64_t>(frame.rows, UINT32_MAX)),
            static_cast<std::size_t>(rtcOffset))) {
        op.m_lineRate = *rate;
    }
    const bool lost = scanRowTrailers(op, frame, frameCount, static_cast<std::size_t>(idOffset),
                                      static_cast<std::size_t>(rtcOffset));
    if (lost && op.m_camera->saveLostImages != 0) {
        qorzelt::saveLostImage(op, board, frame.bufferIndex, frameCount);
    }
}

// The ring slot the station fills next, taken out of the ready set so that no acquisition reads
// it while it is refilled; -1 when the station has no such slot (no ring).
std::int32_t claimSlot(Operator& op, std::int32_t slots) {
    std::lock_guard lock(*op.m_frameMutex);
    const std::int32_t w = op.m_writeIndex;
    if (slots < 1 || w < 0 || w >= slots || static_cast<std::size_t>(w) >= op.m_buffers.size() ||
        static_cast<std::size_t>(w) >= op.m_readyFlags.size()) {
        return -1;
    }
    *op.m_readyFlags[static_cast<std::size_t>(w)] = 0;
    return w;
}

// Whether slot w is ready on every station in use (read under the frame mutex).
bool slotComplete(const QorZELTCamera_p& camera, std::size_t slot) {
    const std::size_t count = camera.stationsInUse();
    for (std::size_t i = 0; i < count; ++i) {
        const Operator& each = *camera.stations[i];
        if (slot >= each.m_readyFlags.size() || *each.m_readyFlags[slot] == 0) return false;
    }
    return true;
}

// Marks the slot ready with the frame count of the frame placed there, and wakes the
// acquisitions only when this hand-over completed the slot on every station: a wake-up for a
// slot other stations are still writing would find nothing to take.
void handOver(Operator& op, std::int32_t w, std::int32_t slots, std::uint64_t frameCount) {
    const std::int64_t now = qorzelt::nowNs();
    const auto slot = static_cast<std::size_t>(w);
    bool complete = false;
    {
        std::lock_guard lock(*op.m_frameMutex);
        *op.m_readyFlags[slot] = 1;
        if (slot < op.m_slotRecords.size()) op.m_slotRecords[slot] = {frameCount, now};
        op.m_writeIndex = (w + 1) % slots;
        complete = slotComplete(*op.m_camera, slot);
    }
    if (complete) op.m_frameReady->notify_all();
}

}  // namespace qorzelt::frame

namespace {

using qorzelt::frame::claimSlot;
using qorzelt::frame::handOver;

// Copies every grabbed row into slot `slot` at the placement: row r of image r mod J, each image
// packed below the one before (J = 1 without interleaving). Only what lies inside the source row,
// the station's composite row and the slot is copied.
void copyRows(const Operator& op, const QorZELTCamera_p& camera, const GrabbedFrame& frame,
              const qorzelt::CompositePlacement& placement, std::uint8_t* slot) {
    const std::int64_t slotBytes =
        static_cast<std::int64_t>(camera.stations.size()) * camera.stationBytes;
    const std::int64_t sourceStart = std::int64_t{op.m_imageStart} + placement.sourceSkip;
    if (sourceStart < 0 || sourceStart >= frame.rowPitch || placement.column < 0) return;
    const std::int64_t rowBytes = std::min({placement.rowBytes, frame.rowPitch - sourceStart,
                                            placement.stride - placement.column});
    if (rowBytes <= 0) return;

    const std::int64_t images =
        op.m_multiTrigger
            ? std::clamp<std::int64_t>(camera.getMultiTrigCount(), 1, kMaxInterleavedImages)
            : 1;
    const std::int64_t perImage = frame.rows / images;
    const std::int64_t extra = frame.rows % images;
    std::array<std::int64_t, kMaxInterleavedImages> nextRow{};
    for (std::int64_t k = 0; k < images; ++k) nextRow[k] = k * perImage + std::min(k, extra);

    const std::uint8_t* source = frame.bytes + sourceStart;
    std::int64_t image = 0;
    for (std::int64_t r = 0; r < frame.rows; ++r, source += frame.rowPitch) {
        const std::int64_t offset = placement.column + nextRow[image]++ * placement.stride;
        if (offset < slotBytes) {
            std::memcpy(slot + offset, source,
                        static_cast<std::size_t>(std::min(rowBytes, slotBytes - offset)));
        }
        if (++image == images) image = 0;
    }
}

}  // namespace

namespace qorzelt::frame {

bool grabbedFrame(const Operator& op, FgHandle board, GrabbedFrame& frame) {
    std::int64_t index = -1;
    if (FgGetInfo(board, FG_INFO_CURRENT_BUFFER, &index) != FG_OK || index < 0 ||
        index > INT32_MAX) {
        return false;
    }
    frame.bufferIndex = static_cast<std::int32_t>(index);
    FgBufferStatus status{};
    if (FgGetBufferStatusEx(board, frame.bufferIndex, &status) != FG_OK || status.full != 1) {
        return false;
    }
    void* address = nullptr;
    if (FgGetBufferAddress(board, frame.bufferIndex, &address) != FG_OK || address == nullptr) {
        return false;
    }
    frame.bytes = static_cast<const std::uint8_t*>(address);
    frame.rowPitch = op.m_rowPitch;
    frame.rows = op.m_height;
    // The rows are read as the station's geometry says; a buffer of another size (a geometry
    // change that reached the grabber and not the station, or the reverse) is not read at all.
    if (status.frameBytes != frame.rowPitch * frame.rows) {
        QOR_OP_ERROR("{} != {} * {}", status.frameBytes, frame.rowPitch, frame.rows);
        return false;
    }
    return frame.rowPitch > 0 && frame.rows > 0;
}

}  // namespace qorzelt::frame

namespace {

void frameReady(Operator& op, FgHandle board) {
    QorZELTCamera_p& camera = *op.m_camera;
    const std::uint64_t frameCount = op.m_frameCount.fetch_add(1) + 1;
    GrabbedFrame frame;
    if (!qorzelt::frame::grabbedFrame(op, board, frame)) return;

    if (op.m_statsEnabled) updateGreyStatistics(op, frame);
    qorzelt::frame::serveTrailers(op, board, frame, frameCount, op.m_lineIdOffset,
                                  op.m_rtcOffset);

    const qorzelt::CompositePlacement placement = qorzelt::compositePlacementOf(camera, op);
    qorzelt::captureCorrectionRows(op, frame.bytes, placement.sourceSkip);

    const std::int32_t slots = camera.ringSlots;
    const std::int32_t w = claimSlot(op, slots);
    if (w < 0) return;
    copyRows(op, camera, frame, placement, op.m_buffers[static_cast<std::size_t>(w)]);
    handOver(op, w, slots, frameCount);
}

}  // namespace

void OnFrameReadyInit(FgHandle board, void* station) noexcept {
    if (station == nullptr) return;
    try {
        frameReady(*static_cast<Operator*>(station), board);
    } catch (...) {
        // Nothing may leave a grabber handler; a throwing log line costs only that line.
    }
}
