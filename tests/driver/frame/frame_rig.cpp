/*
 * Runs the driver's real frame-ready handler on frames whose contents a test has written. The
 * constructor gives the driver's stations and the simulated boards matching geometry, and start
 * allocates the ring, registers the callbacks and begins the grabs. For a scripted station a hook
 * then takes the place of the frame-ready callback: it lets the script fill the current grab
 * buffer and passes control on to the handler. Geometry and allocator changes that affect the ring
 * belong before start, while scripts may also be replaced afterwards.
 */
#include "driver/frame/frame_rig.h"

#include <gtest/gtest.h>

#include "driver/qor_zelt_frame_callbacks.h"
#include "driver/qor_zelt_frame_layout.h"
#include "fgboard/fgboard.h"
#include "registers/qor_zelt_device_sets.h"

namespace qorzelt::test {

namespace {

// Stores the most significant byte first and drops bits that do not fit: 0x0102 in four bytes
// becomes 00 00 01 02.
void putBigEndian(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) at[i] = static_cast<std::uint8_t>(value);
}

}  // namespace

FrameGeometry singleStation(std::int32_t rowPitch, std::int32_t width, std::int32_t height) {
    FrameGeometry g;
    g.stations = 1;
    g.rowPitch = rowPitch;
    g.widths = {width};
    g.height = height;
    return g;
}

// Derived from the size of the delivered buffer, not from the station's height, because a test may
// give the board a different height.
std::int64_t FrameWriter::rows() const {
    return op_.m_rowPitch > 0 ? size_ / op_.m_rowPitch : 0;
}

// Rows outside the buffer are ignored. The pixels fill the whole pitch first, so the line number
// and clock have to be written after them.
void FrameWriter::writeRow(std::int64_t r, std::uint32_t lineId, std::uint64_t clock) {
    const std::int64_t pitch = op_.m_rowPitch;
    if (r < 0 || r >= rows()) return;
    std::uint8_t* row = bytes_ + r * pitch;
    // Counts rows across frames, so the same row differs from one frame to the next: with five
    // rows, row 0 of frame 2 is stream row 5.
    const std::int64_t streamRow = static_cast<std::int64_t>(index_ - 1) * rows() + r;
    for (std::int64_t c = 0; c < pitch; ++c) row[c] = scriptedPixel(op_.m_station, streamRow, c);
    // A field is left out when its offset is negative or when it would run past the end of the
    // row.
    if (op_.m_lineIdOffset >= 0 && op_.m_lineIdOffset + 4 <= pitch) {
        putBigEndian(row + op_.m_lineIdOffset, lineId, 4);
    }
    if (op_.m_rtcOffset >= 0 && op_.m_rtcOffset + 8 <= pitch) {
        putBigEndian(row + op_.m_rtcOffset, clock, 8);
    }
}

void FrameWriter::writeRows(std::uint32_t firstId, std::uint64_t firstClock,
                            std::uint64_t ticksPerLine) {
    for (std::int64_t r = 0; r < rows(); ++r) {
        writeRow(r, firstId + static_cast<std::uint32_t>(r),
                 firstClock + static_cast<std::uint64_t>(r) * ticksPerLine);
    }
}

// Rows beyond the given ids keep what the buffer already held, and surplus ids are dropped by
// writeRow.
void FrameWriter::writeIds(std::span<const std::uint32_t> ids, std::uint64_t firstClock,
                           std::uint64_t ticksPerLine) {
    for (std::size_t r = 0; r < ids.size(); ++r) {
        writeRow(static_cast<std::int64_t>(r), ids[r], firstClock + r * ticksPerLine);
    }
}

FrameRig::FrameRig(const FrameGeometry& g)
    : rig_(RigLink::GigE, RigOptions{g.model, g.stations, g.dpiIndex}), stations_(g.stations) {
    qorzelt_sim::setStepMode(true);
    QorZELTCamera_p& cam = camera();
    cam.ringSize = g.ringSize;
    cam.flipEnabled = g.flip;
    for (int p = 1; p <= stations_; ++p) {
        Operator& o = op(p);
        // The trailer sits at the end of the row, so a changed pitch has to move the line number
        // and clock offsets with it.
        if (g.rowPitch) {
            o.m_rowPitch = *g.rowPitch;
            o.m_lineIdOffset = *g.rowPitch - kTrailerBytes;
            o.m_rtcOffset = *g.rowPitch - kTrailerBytes + 4;
        }
        if (!g.widths.empty()) o.m_width = g.widths.at(static_cast<std::size_t>(p - 1));
        if (g.cropWidth) o.m_cropWidth = *g.cropWidth;
        o.m_height = g.height;
        o.m_param.m_metaDataState = g.metaDataState;
        // The board's width is the full row pitch, trailer included, not the picture width.
        EXPECT_EQ(FgSetInfo(o.m_hBoard, FG_INFO_WIDTH, o.m_rowPitch), FG_OK);
        EXPECT_EQ(FgSetInfo(o.m_hBoard, FG_INFO_HEIGHT, g.boardHeight.value_or(g.height)), FG_OK);
        EXPECT_EQ(FgSetInfo(o.m_hBoard, FG_INFO_BUFFER_COUNT, 4), FG_OK);
        EXPECT_EQ(FgSetInfo(o.m_hBoard, FG_INFO_AUTO_CLEAR, 1), FG_OK);
        // Allocated separately so that its address stays valid as hooks_ grows; the board keeps it
        // as the callback context.
        auto hook = std::make_unique<Hook>();
        hook->rig = this;
        hook->position = p;
        hooks_.push_back(std::move(hook));
    }
}

// Grabs end before step mode is switched off, while the hooks still exist.
FrameRig::~FrameRig() {
    stopGrabs();
    qorzelt_sim::setStepMode(false);
}

void FrameRig::start() {
    // As a start does: the ring first, then the frame members sized by its slots.
    ASSERT_EQ(camera().InitializeMemory(), QOR_SUCCESS);
    for (int p = 1; p <= stations_; ++p) ASSERT_EQ(op(p).InitializeMembers(), QOR_SUCCESS);
    for (int p = 1; p <= stations_; ++p) {
        // The hook registers for the same event, so it must come after CallBackRegister, which
        // would otherwise replace it with the driver's handler.
        ASSERT_EQ(op(p).CallBackRegister(), QOR_SUCCESS);
        if (hooks_[static_cast<std::size_t>(p - 1)]->script) registerHook(p);
    }
    // A separate loop, so that all stations have their callbacks before the first grab starts.
    for (int p = 1; p <= stations_; ++p) {
        ASSERT_EQ(FgStartGrab(op(p).m_hBoard, 0), FG_OK);
        station(p).setCameraOutputting(true);
    }
    started_ = true;
}

void FrameRig::stopGrabs() {
    for (int p = 1; p <= stations_; ++p) {
        if (op(p).m_hBoard != FG_INVALID_HANDLE) FgStopGrab(op(p).m_hBoard);
    }
}

void FrameRig::script(int position, Script script) {
    hooks_.at(static_cast<std::size_t>(position - 1))->script = std::move(script);
    if (started_) registerHook(position);
}

// Line numbers run on across frames: with five rows, frame 1 carries 1 to 5 and frame 2 carries 6
// to 10, so no line counts as lost.
void FrameRig::scriptConsecutive() {
    for (int p = 1; p <= stations_; ++p) {
        script(p, [](FrameWriter& w) {
            w.writeRows(static_cast<std::uint32_t>(1 + (w.index() - 1) * w.rows()));
        });
    }
}

// The wrapper receives the handler as a callable and has to invoke it, or the frame is not
// processed.
void FrameRig::aroundHandler(std::function<void(const std::function<void()>&)> around) {
    around_ = std::move(around);
}

void FrameRig::registerHook(int position) {
    Hook* hook = hooks_.at(static_cast<std::size_t>(position - 1)).get();
    ASSERT_EQ(FgRegisterCallback(op(position).m_hBoard, FG_EVENT_FRAME_READY,
                                 &FrameRig::scriptedFrameReady, hook),
              FG_OK);
}

// If the buffer cannot be queried or is not full, the script is skipped but the handler still
// runs, so it meets that condition itself.
void FrameRig::scriptedFrameReady(FgHandle board, void* context) {
    Hook& hook = *static_cast<Hook*>(context);
    Operator& op = hook.rig->op(hook.position);
    if (hook.script) {
        std::int64_t index = -1;
        FgBufferStatus status{};
        void* address = nullptr;
        if (FgGetInfo(board, FG_INFO_CURRENT_BUFFER, &index) == FG_OK &&
            FgGetBufferStatusEx(board, static_cast<std::int32_t>(index), &status) == FG_OK &&
            status.full == 1 &&
            FgGetBufferAddress(board, static_cast<std::int32_t>(index), &address) == FG_OK) {
            FrameWriter writer(static_cast<std::uint8_t*>(address), status.frameBytes, op,
                               ++hook.scripted);
            hook.script(writer);
        }
    }
    // The handler CallBackRegister would have chosen for the station.
    const FgEventHandler handler = isSegmentedDeviceType(op.m_deviceType)
                                       ? &OnFrameReadyInit_Test_1800
                                       : &OnFrameReadyInit;
    if (hook.rig->around_) {
        hook.rig->around_([board, &op, handler] { handler(board, &op); });
    } else {
        handler(board, &op);
    }
}

// Triggering the first station's device feeds the whole rig: one frame on three stations reports
// three frames out.
qorzelt_sim::DeliveryReport FrameRig::deliver(std::uint32_t frames) {
    return qorzelt_sim::deliver(station(1).device(), frames);
}

std::uint8_t* FrameRig::slot(int j) {
    return camera().stations.front()->m_buffers.at(static_cast<std::size_t>(j));
}

std::int64_t FrameRig::slotBytes() {
    const QorZELTCamera_p& cam = camera();
    return static_cast<std::int64_t>(cam.stations.size()) * cam.stationBytes;
}

std::int64_t FrameRig::stride() {
    return compositePlacementOf(camera(), op(1)).stride;
}

}  // namespace qorzelt::test
