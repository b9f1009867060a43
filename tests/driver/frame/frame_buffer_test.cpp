// Grabber buffers the frame-ready handler must not use: not full, or not of the station's
// geometry. Only the frame count moves; a wrong size is reported once, and nothing of the
// buffer is read (the board's buffer is exactly its own size, so AddressSanitizer would see it).

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "driver/frame/frame_rig.h"
#include "qorzelt_sim/frame_delivery.h"
#include "support/log_capture.h"

namespace qorzelt::test {
namespace {

constexpr std::int32_t kPitch = 64;
constexpr std::int32_t kHeight = 4;

struct BufferCase {
    const char* name;
    qorzelt_sim::FrameFaults faults;
    std::optional<std::int32_t> boardHeight;
    const char* error;  // the one error line, or null
};

class UnusableBufferTest : public ::testing::TestWithParam<BufferCase> {};

TEST_P(UnusableBufferTest, OnlyTheFrameCountMoves) {
    const BufferCase& c = GetParam();
    FrameGeometry g = singleStation(kPitch, 40, kHeight);
    g.boardHeight = c.boardHeight;
    FrameRig rig(g);
    qorzelt_sim::setFrameFaults(rig.station(), c.faults);
    // Rows that would be a loss, a 100th-frame line and a line rate if they were read.
    rig.script(1, [](FrameWriter& w) { w.writeRows(500); });
    rig.start();
    rig.op().m_lastLineId = 7;
    rig.op().m_frameCount = 99;
    rig.op().m_lineRate = 5.0;
    LogCapture log;
    ASSERT_EQ(rig.deliver().framesOut, 1u);

    EXPECT_EQ(rig.op().m_frameCount.load(), 100u);
    EXPECT_EQ(*rig.op().m_readyFlags[0], 0);
    EXPECT_EQ(rig.op().m_writeIndex, 0);
    EXPECT_EQ(rig.op().m_lastLineId, 7);
    EXPECT_EQ(rig.op().m_lostCount.load(), 0);
    EXPECT_EQ(rig.op().m_lineRate.load(), 5.0);
    EXPECT_TRUE(rig.camera().lostFrameCounts.empty());
    EXPECT_TRUE(log.newLines(LogFile::Image).empty());
    const auto operation = log.newLines(LogFile::Operation);
    int errors = 0;
    for (const LogLine& line : operation) {
        if (line.level != "error") continue;
        ++errors;
        if (c.error != nullptr) {
            EXPECT_EQ(line.message, c.error);
        }
    }
    EXPECT_EQ(errors, c.error == nullptr ? 0 : 1);
    EXPECT_EQ(rig.slot(0)[0], 1) << "the ring is untouched";
}

qorzelt_sim::FrameFaults notFull() {
    qorzelt_sim::FrameFaults f;
    f.notFullEvery = 1;
    return f;
}
qorzelt_sim::FrameFaults wrongSize() {
    qorzelt_sim::FrameFaults f;
    f.wrongSizeEvery = 1;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, UnusableBufferTest,
    ::testing::Values(BufferCase{"NotFull", notFull(), std::nullopt, nullptr},
                      BufferCase{"ReportedOneLineShort", wrongSize(), std::nullopt, "192 != 64 * 4"},
                      BufferCase{"BoardHasFewerRows", {}, kHeight - 1, "192 != 64 * 4"},
                      BufferCase{"BoardHasMoreRows", {}, kHeight + 1, "320 != 64 * 4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnusableBufferTest, AGoodFrameAfterADroppedOneIsHandedOver) {
    FrameRig rig(singleStation(kPitch, 40, kHeight));
    qorzelt_sim::FrameFaults faults;
    faults.wrongSizeEvery = 2;
    qorzelt_sim::setFrameFaults(rig.station(), faults);
    rig.scriptConsecutive();
    rig.start();
    ASSERT_EQ(rig.deliver(3).framesOut, 3u);
    EXPECT_EQ(rig.op().m_frameCount.load(), 3u);
    EXPECT_EQ(rig.op().m_writeIndex, 2) << "frames 1 and 3 were handed over";
}

}  // namespace
}  // namespace qorzelt::test
