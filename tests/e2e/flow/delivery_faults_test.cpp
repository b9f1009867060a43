// Frame faults of the simulated devices seen through the camera, frames fed in step mode so every
// count is exact: line identifiers that wrap past 2^32 (with and without one skipped identifier
// after the wrap), frames the grabber reports lost or timed out (AcquireError's total and text,
// the frame-lost log lines), and a ring that wraps while nobody takes frames: every slot then
// holds the latest frame written to it, whole, never two frames torn together.
#include <cstdint>
#include <ostream>
#include <string>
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

// The newest of frames 1..delivered that was written to slot k (frame f goes to slot (f-1) mod n).
std::uint64_t newestFrameInSlot(std::uint64_t delivered, std::uint64_t slot) {
    const std::uint64_t slots = kRingSlots;
    return delivered - ((delivered - 1 - slot) % slots + slots) % slots;
}

TEST_F(DeliveryFaults, EverySlotHoldsOneWholeFrameAfterTheRingWrapped) {
    qorzelt_sim::Device& device = addFlowDevice(defaultDevice(3));
    const qorzelt_sim::LineSequence& lines = device.lines();
    Watchdog watchdog(std::chrono::seconds(30), "the ring wrap");
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    const CompositeLayout layout = layoutOf(device, deviceTypeOf(camera));
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);

    const auto expectFrameInSlot = [&](const QorZELT_Buffer& buffer, std::uint64_t frame) {
        const std::uint64_t first = (frame - 1) * kSmallHeight;
        EXPECT_EQ(compositeFault(buffer.Image, layout, buffer.Height,
                                 [&](std::int64_t y) {
                                     return lines.lineId(first + static_cast<std::uint64_t>(y));
                                 }),
                  "")
            << "expected frame " << frame;
    };

    // The handlers of every delivered frame have returned when deliver() does, so nothing
    // writes the slots while they are looked at.
    qorzelt_sim::deliver(device, 3);
    QorZELT_Buffer buffer{};
    ASSERT_EQ(camera.QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
    EXPECT_EQ(buffer.FrameNumber, 3u);
    expectFrameInSlot(buffer, 1);
    const std::uint8_t* slot0 = buffer.Image;

    constexpr std::uint64_t kDelivered = 15;
    qorzelt_sim::deliver(device, kDelivered - 3);
    // Slots 1 to 9 and then 0 again, each holding the newest frame written to it.
    for (std::uint64_t k = 1; k <= kRingSlots; ++k) {
        const std::uint64_t slot = k % kRingSlots;
        ASSERT_EQ(camera.QorZELT_AcquireImage(&buffer), QOR_SUCCESS) << "slot " << slot;
        EXPECT_EQ(buffer.FrameNumber, kDelivered) << "the smallest frame count of the stations";
        if (slot == 0) {
            EXPECT_EQ(buffer.Image, slot0);
        }
        expectFrameInSlot(buffer, newestFrameInSlot(kDelivered, slot));
    }
    EXPECT_EQ(camera.QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test::flow
