// Frame faults of the simulated devices seen through the camera, frames fed in step mode so every
// count is exact: line identifiers that wrap past 2^32 (with and without one skipped identifier
// after the wrap), frames the grabber reports lost or timed out (AcquireError's total and text,
// the frame-lost log lines), and a ring that wraps while nobody takes frames: frames come out in
// order, numbered by the frame they hold, whole, never two frames torn together.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/flow/flow_rig.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network.h"

namespace qorzelt::test::flow {
namespace {

constexpr std::uint32_t kWrapStart = 0xFFFFFFFFu - 499;  // 500 below 2^32
constexpr std::int32_t kRingSlots = 10;

class DeliveryFaults : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        qorzelt_sim::setStepMode(true);
    }
};

// ---- Identifiers across 2^32 ----------------------------------------------------------------

struct WrapCase {
    const char* name;
    std::uint32_t loseLineEvery;
    std::uint32_t frames;
    std::uint32_t lostLines;
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }

class WrapTable : public DeliveryFaults, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapTable, CountsOnlyRealGapsAcrossTheWrap) {
    const WrapCase& c = GetParam();
    qorzelt_sim::DeviceConfig config = defaultDevice(1);
    config.firstLineId = kWrapStart;
    config.loseLineEvery = c.loseLineEvery;
    qorzelt_sim::Device& device = addFlowDevice(config);
    const qorzelt_sim::LineSequence& lines = device.lines();
    const std::uint64_t lineCount = std::uint64_t{c.frames} * kSmallHeight;
    ASSERT_GT(lineCount, 500u) << "the run must cross the wrap";
    // The set-up itself: skipped identifiers lie a few lines after the wrap, once in the run.
    std::vector<std::uint32_t> skippedAfter;
    for (std::uint64_t i = 0; i + 1 < lineCount; ++i) {
        if (static_cast<std::uint32_t>(lines.lineId(i + 1) - lines.lineId(i)) != 1) {
            skippedAfter.push_back(lines.lineId(i));
        }
    }
    ASSERT_EQ(skippedAfter.size(), c.lostLines);
    for (std::uint32_t id : skippedAfter) EXPECT_TRUE(id >= 2 && id < 16) << id;

    Watchdog watchdog(std::chrono::seconds(30), c.name);
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    const CompositeLayout layout = layoutOf(device, deviceTypeOf(camera));
    LogCapture log;
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
    for (std::uint32_t f = 1; f <= c.frames; ++f) {
        ASSERT_EQ(qorzelt_sim::deliver(device, 1).framesOut, 1u);
        QorZELT_Buffer buffer{};
        ASSERT_EQ(camera.QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
        ASSERT_EQ(buffer.FrameNumber, f);
        const std::uint64_t first = std::uint64_t{f - 1} * kSmallHeight;
        EXPECT_EQ(compositeFault(buffer.Image, layout, buffer.Height,
                                 [&](std::int64_t y) {
                                     return lines.lineId(first + static_cast<std::uint64_t>(y));
                                 }),
                  "")
            << "frame " << f;
    }
    const auto [total, text] = acquireError(camera);
    EXPECT_EQ(total, c.lostLines);
    EXPECT_EQ(text, c.lostLines == 0 ? "" : "1:FrameLost:");
    EXPECT_EQ(log.newLinesContaining("LOST", LogFile::Image).size(), c.lostLines);
    EXPECT_EQ(camera.QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

// Identifier k of the run is skipped for k = 506: 2^32 - 500 + 505 wraps to 5, and the next
// skip (1011 identifiers on) lies past the 15 frames of 64 lines.
INSTANTIATE_TEST_SUITE_P(Wrap, WrapTable,
                         ::testing::Values(WrapCase{"noSkip", 0, 20, 0},
                                           WrapCase{"oneSkipAfterTheWrap", 506, 15, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Lost and timed-out frames in AcquireError ------------------------------------------------

struct GrabberFaultCase {
    const char* name;
    std::uint32_t frameLostEvery;     // the device's frame_lost_every
    std::uint32_t timeoutEvery;       // station 2's time-outs
    std::uint32_t frames;
    std::uint32_t total;
    const char* text;
    std::size_t frameLostLines;       // "OnFrameLost CallBack" warnings in "Image Log"
};

void PrintTo(const GrabberFaultCase& c, std::ostream* out) { *out << c.name; }

class GrabberFaultTable : public DeliveryFaults,
                          public ::testing::WithParamInterface<GrabberFaultCase> {};

TEST_P(GrabberFaultTable, ShowsInAcquireError) {
    const GrabberFaultCase& c = GetParam();
    qorzelt_sim::DeviceConfig config = defaultDevice(2);
    config.frameLostEvery = c.frameLostEvery;
    qorzelt_sim::Device& device = addFlowDevice(config);
    qorzelt_sim::setFrameFaults(device.station(2), {.notFullEvery = 0, .timeoutEvery = c.timeoutEvery});

    Watchdog watchdog(std::chrono::seconds(30), c.name);
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    LogCapture log;
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
    qorzelt_sim::deliver(device, c.frames);
    const auto [total, text] = acquireError(camera);
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(log.newLinesContaining("OnFrameLost CallBack", LogFile::Image).size(),
              c.frameLostLines);

    // The text needs its length plus the terminating zero.
    const std::string expected = c.text;
    std::vector<char> exact(expected.size() + 1, 'x');
    std::uint32_t sum = 0;
    EXPECT_EQ(camera.QorZELT_AcquireError(sum, exact.data(), exact.size()), QOR_SUCCESS);
    EXPECT_EQ(std::string(exact.data()), expected);
    if (!expected.empty()) {
        std::vector<char> short_(expected.size(), 'x');
        EXPECT_EQ(camera.QorZELT_AcquireError(sum, short_.data(), short_.size()),
                  QOR_BUFFER_TOO_SMALL);
        EXPECT_EQ(short_.front(), 'x') << "nothing is written into a short buffer";
    }
    EXPECT_EQ(camera.QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

// Frames of 64 lines. A lost frame counts its 64 lines; its lines are gone, so the next frame's
// row 0 is one lost line more. A time-out takes no lines and counts one.
INSTANTIATE_TEST_SUITE_P(
    Grabber, GrabberFaultTable,
    ::testing::Values(
        // Frames 3 and 6 of both stations lost: 64 + 1 + 64 each.
        GrabberFaultCase{"frameLostEvery3", 3, 0, 6, 2 * 129, "1:FrameLost:;2:FrameLost:", 4},
        // Frames 4 and 8 of station 2 time out.
        GrabberFaultCase{"timeoutEvery4", 0, 4, 8, 2, "2:TimeOut:", 0},
        // Frame 5 lost on both; station 2's frames 2 and 4 time out.
        GrabberFaultCase{"both", 5, 2, 5, 64 + 2 + 64, "1:FrameLost:;2:TimeOut:FrameLost:", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A ring that wraps while nobody takes frames ---------------------------------------------

class RingWrap : public DeliveryFaults {
protected:
    // A three-station device, opened and started; the layout of its composite.
    void startDevice() {
        device_ = &addFlowDevice(defaultDevice(3));
        ASSERT_NO_FATAL_FAILURE(openFound(camera_));
        layout_ = layoutOf(*device_, deviceTypeOf(camera_));
        ASSERT_EQ(camera_.QorZELT_Cmd_Start(), QOR_SUCCESS);
    }
    void TearDown() override {
        (void)camera_.QorZELT_Cmd_Close();
        DeliveryFaults::TearDown();
    }
    // Empty when the composite is frame `frame` (1-based) in every strip and row.
    std::string faultOfFrame(const QorZELT_Buffer& buffer, std::uint64_t frame) {
        const std::uint64_t first = (frame - 1) * kSmallHeight;
        return compositeFault(buffer.Image, layout_, buffer.Height, [&](std::int64_t y) {
            return device_->lines().lineId(first + static_cast<std::uint64_t>(y));
        });
    }
    QorZELTCamera camera_;
    qorzelt_sim::Device* device_ = nullptr;
    CompositeLayout layout_;
};

// The consumer falls behind by bursts of up to two rings. Frames come out oldest first, each
// numbered by the frame it holds, whole; a consumer that finds the ring full of frames it has
// not taken goes on half a ring behind the newest frame (the oldest ones are refilled next). So
// numbers rise, and a gap appears only where the ring ran full.
TEST_F(RingWrap, FrameNumbersNameTheFrameHeldAndRiseOverOverwrittenFrames) {
    ASSERT_NO_FATAL_FAILURE(startDevice());
    Watchdog watchdog(std::chrono::seconds(150), "the ring wraps");
    constexpr std::uint64_t kFrames = 1000;
    constexpr std::uint64_t kRing = kRingSlots;
    const std::uint32_t bursts[] = {1, 3, 15, 2, 10, 11, 7, 1, 4, 20};
    const std::uint32_t takes[] = {1, 0, 4, 2, 12, 1, 3, 0, 9, 2, 6};
    std::uint64_t delivered = 0;
    std::uint64_t last = 0;
    std::uint64_t gaps = 0;
    std::size_t round = 0;
    while (delivered < kFrames) {
        const std::uint32_t burst = bursts[round % std::size(bursts)];
        ASSERT_EQ(qorzelt_sim::deliver(*device_, burst).framesOut, 3u * burst);
        delivered += burst;
        for (std::uint32_t t = 0; t < takes[round % std::size(takes)]; ++t) {
            std::uint64_t expected = last + 1;
            if (delivered >= last + kRing) {
                expected = std::max(expected, delivered + 1 - kRing / 2);
            }
            if (expected > delivered) break;  // nothing left to take
            QorZELT_Buffer buffer{};
            ASSERT_EQ(camera_.QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
            ASSERT_EQ(buffer.FrameNumber, expected) << "after " << delivered << " frames";
            ASSERT_EQ(faultOfFrame(buffer, expected), "");
            gaps += expected - last - 1;
            last = expected;
        }
        ++round;
    }
    EXPECT_GT(gaps, 0u) << "the bursts overran the ring";
    EXPECT_EQ(camera_.QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

// One station runs six frames ahead while the others stall: its new frames lie in slots that
// still hold the others' old ones. Nothing torn comes out: the whole frames left are taken,
// then the acquisition waits until the stations behind have caught up, and every frame it then
// hands out is whole, in order.
TEST_F(RingWrap, AStationAheadIsNeverPairedWithTheOthersOldFrames) {
    ASSERT_NO_FATAL_FAILURE(startDevice());
    Watchdog watchdog(std::chrono::seconds(60), "a station ahead");
    ASSERT_EQ(qorzelt_sim::deliver(*device_, kRingSlots).framesOut, 3u * kRingSlots);
    for (int p : {2, 3}) qorzelt_sim::setFrameFaults(device_->station(p), {.stallAfterFrames = 1});
    // Station 1 writes frames 11 to 17 over slots 0 to 6; stations 2 and 3 only frame 11.
    (void)qorzelt_sim::deliver(*device_, 7);
    // The ring is full of frames nobody took: the reader goes on half a ring behind frame 11,
    // the newest all stations hold, and passes over frame 7, which station 1 overwrote.
    QorZELT_Buffer buffer{};
    for (std::uint64_t frame = 8; frame <= 11; ++frame) {
        ASSERT_EQ(camera_.QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
        EXPECT_EQ(buffer.FrameNumber, frame);
        EXPECT_EQ(faultOfFrame(buffer, frame), "") << "frame " << frame;
    }

    QorZELT_Buffer next{};
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        EXPECT_EQ(camera_.QorZELT_AcquireImage(&next), QOR_SUCCESS);
        returned = true;
    });
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(privateOf(camera_).frameMutex);
        return privateOf(camera_).acquireCount == 5;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load()) << "handed out a slot the stations behind have not written";
    // Stations 2 and 3 catch up to frame 18; station 1 writes frame 18 and stops.
    qorzelt_sim::setFrameFaults(device_->station(1), {.stallAfterFrames = 1});
    for (int p : {2, 3}) qorzelt_sim::setFrameFaults(device_->station(p), {});
    (void)qorzelt_sim::deliver(*device_, 7);
    waiter.join();
    EXPECT_EQ(next.FrameNumber, 12u);
    EXPECT_EQ(faultOfFrame(next, 12), "");
    for (std::uint64_t frame = 13; frame <= 18; ++frame) {
        ASSERT_EQ(camera_.QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
        EXPECT_EQ(buffer.FrameNumber, frame);
        EXPECT_EQ(faultOfFrame(buffer, frame), "") << "frame " << frame;
    }
    EXPECT_EQ(camera_.QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test::flow
