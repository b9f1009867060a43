// The frame-ready handler of the segmented device types: the frame is counted and checked
// against the station's geometry, its row trailers are read once (lost lines, line rate, the
// lost-line image), and its rows are assembled segment by segment into the ring slot: each
// segment's bytes land at their destination column with the overlap dropped, shifted down
// cyclically by the segment's line delay, and the last station clears the margin between the
// layout width and the composite row. No statistics, no correction capture.
//
// The station's segment layout is copied under its m_mutex once per frame, so a redistribution
// takes effect at a frame boundary. Nothing here allocates; the frame mutex is taken only to
// claim and hand over the slot. Every copy stays inside the source row, the composite row and
// the slot; the first copy of a start cut at those bounds is logged.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_frame_callbacks.h"
#include "driver/qor_zelt_frame_pieces.h"
#include "driver/qor_zelt_hw_driver.h"
#include "driver/qor_zelt_segment_layout.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "registers/qor_zelt_register_keys.h"

namespace {

using qorzelt::frame::GrabbedFrame;
using qorzelt::frame::kMaxInterleavedImages;

constexpr std::size_t kMaxSegments = 4;

// One station's segment layout as this frame uses it.
struct SegmentCopy {
    std::array<std::int64_t, kMaxSegments> offset{};
    std::array<std::int64_t, kMaxSegments> skip{};
    std::array<std::int64_t, kMaxSegments> length{};
    std::array<std::int64_t, kMaxSegments> delay{};
    std::size_t count = 0;
    std::int64_t layoutWidth = 0;
    std::int64_t widthAll = 0;
};

SegmentCopy copyLayout(Operator& op) {
    SegmentCopy c;
    std::lock_guard lock(op.m_mutex);
    // Only segments present in every list are copied (a station whose registers could not be
    // read has short lists); a missing delay is 0.
    c.count = std::min({kMaxSegments, op.m_segOffset.size(), op.m_segSkip.size(),
                        op.m_segLength.size()});
    for (std::size_t i = 0; i < c.count; ++i) {
        c.offset[i] = op.m_segOffset[i];
        c.skip[i] = op.m_segSkip[i];
        c.length[i] = std::max(op.m_segLength[i], 0);
        c.delay[i] = i < op.m_segDelay.size() ? op.m_segDelay[i] : 0;
    }
    c.layoutWidth = op.m_segLayoutWidth;
    c.widthAll = op.m_imageWidthAll;
    return c;
}

// Where the frame goes: the slot, its row stride and the rows it holds.
struct Destination {
    std::uint8_t* slot = nullptr;
    std::int64_t stride = 0;
    std::int64_t rows = 0;
};

// A copy of `wanted` bytes from source column `from` to composite column `to`, cut at the
// source row, the composite row and the slot; the first cut of a start is logged.
std::int64_t boundedLength(Operator& op, std::int64_t wanted, std::int64_t from, std::int64_t to,
                           std::int64_t pitch, std::int64_t stride) {
    std::int64_t length = wanted;
    if (from < 0 || to < 0 || from >= pitch || to >= stride) {
        length = 0;
    } else {
        length = std::min({length, pitch - from, stride - to});
    }
    if (length < wanted && !op.m_camera->segmentCutLogged.exchange(true)) {
        QOR_OP_WARN("station:{} segment copy of {} bytes from {} to {} cut to {}", op.m_station,
                    wanted, from, to, length);
    }
    return length;
}

// Image j of J packed in `rows` rows: its first row and its row count.
struct Plane {
    std::int64_t first = 0;
    std::int64_t rows = 0;
};
Plane planeOf(std::int64_t rows, std::int64_t images, std::int64_t j) {
    const std::int64_t q = rows / images;
    const std::int64_t e = rows % images;
    return {j * q + std::min(j, e), q + (j < e ? 1 : 0)};
}

// Grabbed row k is the r-th row of image k mod J (r = k / J); shifted by d within the image.
std::int64_t destinationRow(std::int64_t k, std::int64_t images,
                            const std::array<Plane, kMaxInterleavedImages>& planes,
                            std::int64_t delay) {
    const Plane& p = planes[static_cast<std::size_t>(k % images)];
    if (p.rows <= 0) return -1;
    return p.first + (k / images + delay % p.rows) % p.rows;
}

void copyWholeRows(Operator& op, const GrabbedFrame& frame, const Destination& to,
                   std::int64_t images, const std::array<Plane, kMaxInterleavedImages>& planes) {
    const std::int64_t column = std::int64_t{op.m_station - 1} * frame.rowPitch;
    const std::int64_t length =
        boundedLength(op, frame.rowPitch, 0, column, frame.rowPitch, to.stride);
    if (length <= 0) return;
    const std::uint8_t* source = frame.bytes;
    for (std::int64_t k = 0; k < frame.rows; ++k, source += frame.rowPitch) {
        const std::int64_t row = destinationRow(k, images, planes, 0);
        if (row < 0 || row >= to.rows) continue;
        std::memcpy(to.slot + row * to.stride + column, source, static_cast<std::size_t>(length));
    }
}

void copySegments(Operator& op, const GrabbedFrame& frame, const Destination& to,
                  const SegmentCopy& layout, std::int64_t unit, std::int64_t images,
                  const std::array<Plane, kMaxInterleavedImages>& planes) {
    for (std::size_t i = 0; i < layout.count; ++i) {
        const std::int64_t from = static_cast<std::int64_t>(i) * unit + layout.skip[i];
        const std::int64_t column = layout.offset[i];
        const std::int64_t length =
            boundedLength(op, layout.length[i], from, column, frame.rowPitch, to.stride);
        if (length <= 0) continue;
        // A delay at or above the height wraps: rows stay inside their image.
        const std::int64_t delay = std::max<std::int64_t>(layout.delay[i], 0);
        const std::uint8_t* source = frame.bytes + from;
        for (std::int64_t k = 0; k < frame.rows; ++k, source += frame.rowPitch) {
            const std::int64_t row = destinationRow(k, images, planes, delay);
            if (row < 0 || row >= to.rows) continue;
            std::memcpy(to.slot + row * to.stride + column, source,
                        static_cast<std::size_t>(length));
        }
    }
}

// Columns from the layout width to the composite row's end, in the frame's rows.
void clearMargin(const Destination& to, std::int64_t layoutWidth, std::int64_t rows) {
    const std::int64_t from = std::max<std::int64_t>(layoutWidth, 0);
    if (from >= to.stride) return;
    const std::int64_t bytes = to.stride - from;
    const std::int64_t last = std::min(rows, to.rows);
    for (std::int64_t r = 0; r < last; ++r) {
        std::memset(to.slot + r * to.stride + from, 0, static_cast<std::size_t>(bytes));
    }
}

void assemble(Operator& op, QorZELTCamera_p& camera, const GrabbedFrame& frame,
              const SegmentCopy& layout, std::uint8_t* slot) {
    const bool wholeRows = op.m_param.m_metaDataState == 1;
    Destination to;
    to.slot = slot;
    if (wholeRows) {
        const std::int64_t ports = op.m_registerManager
                                       ? op.m_registerManager->getAddress(qorzelt::kKeyNetworkPorts)
                                       : 0;
        to.stride = ports * frame.rowPitch;
    } else {
        to.stride = layout.widthAll;
    }
    if (to.stride <= 0) return;
    const std::int64_t slotBytes =
        static_cast<std::int64_t>(camera.stations.size()) * camera.stationBytes;
    to.rows = std::min(frame.rows, slotBytes / to.stride);

    const std::int64_t images =
        op.m_multiTrigger
            ? std::clamp<std::int64_t>(camera.getMultiTrigCount(), 1, kMaxInterleavedImages)
            : 1;
    std::array<Plane, kMaxInterleavedImages> planes{};
    for (std::int64_t j = 0; j < images; ++j) planes[j] = planeOf(frame.rows, images, j);

    if (wholeRows) {
        copyWholeRows(op, frame, to, images, planes);
        return;
    }
    copySegments(op, frame, to, layout, qorzelt::segmentUnitOf(*camera.stations.front()), images,
                 planes);
    const bool lastStation = op.m_station == static_cast<std::int32_t>(camera.stations.size());
    if (lastStation && layout.layoutWidth < to.stride) {
        clearMargin(to, layout.layoutWidth, frame.rows);
    }
}

void segmentFrameReady(Operator& op, FgHandle board) {
    QorZELTCamera_p& camera = *op.m_camera;
    const std::uint64_t frameCount = op.m_frameCount.fetch_add(1) + 1;
    GrabbedFrame frame;
    if (!qorzelt::frame::grabbedFrame(op, board, frame)) return;
    // The trailer positions of the current DPI, looked up per frame (no allocation).
    qorzelt::frame::serveTrailers(op, board, frame, frameCount,
                                  op.GetDpiParam(Operator::kDpiLineIdOffset, -1),
                                  op.GetDpiParam(Operator::kDpiRtcOffset, -1));

    const SegmentCopy layout = copyLayout(op);
    const std::int32_t slots = camera.ringSlots;
    const std::int32_t w = qorzelt::frame::claimSlot(op, slots);
    if (w < 0) return;
    assemble(op, camera, frame, layout, op.m_buffers[static_cast<std::size_t>(w)]);
    qorzelt::frame::handOver(op, w, slots, frameCount);
}

}  // namespace

void OnFrameReadyInit_Test_1800(FgHandle board, void* station) noexcept {
    if (station == nullptr) return;
    try {
        segmentFrameReady(*static_cast<Operator*>(station), board);
    } catch (...) {
        // Nothing may leave a grabber handler; a throwing log line costs only that line.
    }
}
