// The software correction capture inside the frame-ready handler: the gate, the wanted rows,
// the wake-up of the waiting run, and the flipped narrow models whose capture must take the
// composite strip and nothing past the grabbed row.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame/frame_rig.h"
#include "driver/qor_zelt_frame_layout.h"

namespace qorzelt::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kPitch = 64;
constexpr std::int32_t kHeight = 4;

// Arms a correction for every station as a correction run does: a zeroed w x h buffer, the row
// counts 0, the gate, and every station's pending flag.
void arm(BaseCorrect& correction, int stations, std::uint32_t w, std::uint32_t h,
         std::int32_t gate) {
    correction.w = w;
    correction.h = h;
    correction.frameBuffer = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[w * h]());
    for (auto& rows : correction.rowCount) rows = 0;
    correction.frameSkip = gate;
    correction.stationPending.assign(stations);
    correction.stationPending.setAll();
}

std::uint8_t at(const BaseCorrect& correction, std::int64_t row, std::int64_t column) {
    return correction.frameBuffer[static_cast<std::size_t>(row * correction.w + column)];
}

FrameGeometry oneStation() {
    return singleStation(kPitch, 40, kHeight);
}

// n stations of 40 image bytes each.
FrameGeometry narrowStations(int n) {
    FrameGeometry g = oneStation();
    g.stations = n;
    g.widths.assign(static_cast<std::size_t>(n), 40);
    return g;
}

struct GateCase {
    const char* name;
    std::int32_t gate;
    std::uint64_t capturedFrame;
};

class CaptureGateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(CaptureGateTest, TheGateCountsFramesUpToOneAndThatFrameIsCaptured) {
    const GateCase& c = GetParam();
    FrameRig rig(oneStation());
    rig.scriptConsecutive();
    rig.start();
    BaseCorrect& bright = *rig.camera().brightCorrect;
    arm(bright, 1, 48, kHeight, c.gate);
    ASSERT_EQ(rig.deliver(4).framesOut, 4u);

    EXPECT_FALSE(bright.stationPending.test(0));
    EXPECT_EQ(bright.rowCount[0].load(), kHeight);
    EXPECT_EQ(bright.frameSkip.load(), 1);
    const auto firstRow = static_cast<std::int64_t>((c.capturedFrame - 1) * kHeight);
    for (std::int64_t r = 0; r < kHeight; ++r) {
        for (std::int64_t col = 0; col < 48; ++col) {
            ASSERT_EQ(at(bright, r, col), scriptedPixel(1, firstRow + r, col))
                << "row " << r << " column " << col;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Gates, CaptureGateTest,
                         ::testing::Values(GateCase{"One", 1, 1}, GateCase{"Zero", 0, 2},
                                           GateCase{"MinusOne", -1, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureTest, StopsAtTheWantedRowsAndWakesTheRun) {
    FrameRig rig(oneStation());
    rig.scriptConsecutive();
    rig.start();
    // Dark is asked after bright: an armed bright with its gate below 1 only counts the frame.
    BaseCorrect& bright = *rig.camera().brightCorrect;
    BaseCorrect& dark = *rig.camera().darkCorrect;
    arm(bright, 1, 48, 2, -100);
    constexpr std::uint32_t kWanted = kHeight + 2;
    arm(dark, 1, 48, kWanted, 1);

    bool woken = false;
    std::thread run([&] {
        std::unique_lock lock(dark.runMutex);
        woken = dark.captureDone.wait_for(lock, 10s, [&] { return !dark.stationPending.any(); });
    });
    ASSERT_EQ(rig.deliver(3).framesOut, 3u);
    run.join();

    EXPECT_TRUE(woken) << "the run was not woken";
    EXPECT_EQ(dark.rowCount[0].load(), static_cast<std::int32_t>(kWanted));
    // Frame 1 whole, then the first two rows of frame 2; frame 3 is not copied.
    for (std::int64_t r = 0; r < kWanted; ++r) {
        EXPECT_EQ(at(dark, r, 5), scriptedPixel(1, r, 5)) << "row " << r;
    }
    EXPECT_EQ(bright.rowCount[0].load(), 0);
    EXPECT_EQ(bright.frameSkip.load(), -97);
    EXPECT_EQ(at(bright, 0, 0), 0);
}

TEST(CaptureTest, AStationWhoseFlagIsClearIsNotCaptured) {
    FrameRig rig(narrowStations(2));
    rig.scriptConsecutive();
    rig.start();
    BaseCorrect& pixel = *rig.camera().pixelCorrect;
    arm(pixel, 2, 80, kHeight, 1);
    pixel.stationPending.reset(0);
    ASSERT_EQ(rig.deliver().framesOut, 2u);

    EXPECT_EQ(pixel.rowCount[1].load(), kHeight) << "station 2's own row count";
    EXPECT_EQ(pixel.rowCount[0].load(), 0);
    EXPECT_EQ(at(pixel, 0, 0), 0) << "station 1's columns";
    EXPECT_EQ(at(pixel, 0, 40), scriptedPixel(2, 0, 0)) << "station 2 at the first station's width";
    EXPECT_FALSE(pixel.stationPending.any());
}

// Several stations feeding one correction: each fills rows 0 to h - 1 of its own columns with its
// own row count, and the pass ends only when both are done.
TEST(CaptureTest, EveryStationFillsItsOwnRows) {
    FrameRig rig(narrowStations(2));
    rig.scriptConsecutive();
    rig.start();
    BaseCorrect& dark = *rig.camera().darkCorrect;
    constexpr std::uint32_t kWanted = kHeight * 2;
    arm(dark, 2, 80, kWanted, 1);

    ASSERT_EQ(rig.deliver().framesOut, 2u);
    EXPECT_EQ(dark.rowCount[0].load(), kHeight);
    EXPECT_EQ(dark.rowCount[1].load(), kHeight);
    EXPECT_TRUE(dark.stationPending.test(0)) << "half the rows: still pending";
    ASSERT_EQ(rig.deliver().framesOut, 2u);

    EXPECT_FALSE(dark.stationPending.any());
    for (std::int64_t r = 0; r < kWanted; ++r) {
        ASSERT_EQ(at(dark, r, 3), scriptedPixel(1, r, 3)) << "station 1, row " << r;
        ASSERT_EQ(at(dark, r, 43), scriptedPixel(2, r, 3)) << "station 2, row " << r;
    }
}

TEST(CaptureTest, WithSeveralStationsTheGateNeverPassesOne) {
    FrameRig rig(narrowStations(3));
    rig.scriptConsecutive();
    rig.start();
    BaseCorrect& pixel = *rig.camera().pixelCorrect;
    // 301 frames dropped, whichever of the three stations' threads bring them, racing on the
    // gate: a gate raised past 1 would never capture again.
    arm(pixel, 3, 120, kHeight, -300);

    ASSERT_EQ(rig.deliver(101).framesOut, 303u);
    EXPECT_EQ(pixel.frameSkip.load(), 1);
    const int captured = (pixel.rowCount[0] == kHeight) + (pixel.rowCount[1] == kHeight) +
                         (pixel.rowCount[2] == kHeight);
    EXPECT_GE(captured, 1) << "the frames after the gate are captured";
}

// A flag list shorter than the stations (a station number past it) and a station whose columns
// start past the buffer copy nothing.
TEST(CaptureTest, AFlagOrColumnOutsideTheBufferCopiesNothing) {
    FrameRig rig(narrowStations(2));
    rig.scriptConsecutive();
    rig.start();
    BaseCorrect& bright = *rig.camera().brightCorrect;
    arm(bright, 1, 40, kHeight, 1);  // one flag: station 2 has none
    ASSERT_EQ(rig.deliver().framesOut, 2u);
    EXPECT_EQ(bright.rowCount[1].load(), 0);
    EXPECT_FALSE(bright.stationPending.any());

    arm(bright, 2, 40, kHeight, 1);  // station 2's columns would start at 40, the buffer's end
    bright.stationPending.reset(0);
    ASSERT_EQ(rig.deliver().framesOut, 2u);
    EXPECT_FALSE(bright.stationPending.any()) << "its rows count, so the pass still ends";
    for (std::int64_t r = 0; r < kHeight; ++r) EXPECT_EQ(at(bright, r, 39), 0) << "row " << r;
}

// A request that gives up while frames keep coming: once releaseBuffer returns no handler copies
// into the buffer any more, so it may be freed at once (the address sanitizer watches).
TEST(CaptureTest, ARequestThatEndsWhileHandlersCopyFreesTheBufferSafely) {
    FrameRig rig(narrowStations(2));
    rig.scriptConsecutive();
    rig.start();
    BaseCorrect& bright = *rig.camera().brightCorrect;
    std::atomic<bool> stop{false};
    std::thread frames([&] {
        while (!stop) (void)rig.deliver();
    });
    for (int i = 0; i < 50; ++i) {
        arm(bright, 2, 80, 1u << 14, 1);  // more rows than will come meanwhile
        std::this_thread::sleep_for(1ms);
        bright.releaseBuffer();
        EXPECT_FALSE(bright.frameBuffer);
    }
    stop = true;
    frames.join();
    EXPECT_EQ(bright.capturesInFlight.load(), 0);
}

// The single-station software-correction model with the flip on: its picture starts at the
// crop, and the nominal width from there runs past the row.
class FlippedCaptureTest : public ::testing::TestWithParam<int> {};

TEST_P(FlippedCaptureTest, CapturedColumnsEqualTheCompositeStripAndTheRestStaysZero) {
    FrameGeometry g;
    g.model = "QOR-ZELT-170-10GM-AA";
    g.stations = 1;
    g.dpiIndex = GetParam();
    g.height = kHeight;
    g.flip = 1;
    FrameRig rig(g);
    rig.scriptConsecutive();
    rig.start();
    Operator& op = rig.op();
    const std::int64_t nominal = op.GetDpiParam(Operator::kDpiNominalWidth, -1);
    const CompositePlacement placement = compositePlacementOf(rig.camera(), op);
    ASSERT_GT(op.m_cropWidth, 0);
    ASSERT_EQ(placement.sourceSkip, op.m_cropWidth);
    ASSERT_GT(op.m_cropWidth + nominal, op.m_rowPitch) << "the geometry that over-read";
    BaseCorrect& pixel = *rig.camera().pixelCorrect;
    arm(pixel, 1, static_cast<std::uint32_t>(nominal), kHeight, 1);
    ASSERT_EQ(rig.deliver().framesOut, 1u);

    ASSERT_FALSE(pixel.stationPending.any());
    const std::int64_t strip = placement.rowBytes;
    ASSERT_EQ(strip, nominal - op.m_cropWidth);
    for (std::int64_t r = 0; r < kHeight; ++r) {
        const std::uint8_t* captured = pixel.frameBuffer.get() + r * nominal;
        const std::uint8_t* composite = rig.slot(0) + r * placement.stride;
        EXPECT_EQ(std::memcmp(captured, composite, static_cast<std::size_t>(strip)), 0)
            << "row " << r;
        const std::vector<std::uint8_t> rest(captured + strip, captured + nominal);
        EXPECT_EQ(rest, std::vector<std::uint8_t>(rest.size(), 0)) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, FlippedCaptureTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "300dpi" : "600dpi"; });

}  // namespace
}  // namespace qorzelt::test
