// What the frame-ready handler reads from the rows: lost lines, the lines of every 100th frame,
// the line rate, and the grey statistics of the first row.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "driver/frame/frame_rig.h"
#include "support/log_capture.h"

namespace qorzelt::test {
namespace {

// With the 12-byte trailer at the row's end, the identifier sits at byte 52 and the clock at byte
// 56, so the picture ranges used below end before both.
constexpr std::int32_t kPitch = 64;
constexpr std::uint64_t kFirstClock = 1000;
constexpr std::uint64_t kTicks = 10;

FrameGeometry oneStation(std::int32_t height) {
    return singleStation(kPitch, 40, height);
}

// Keeps the log order, because the tests match the k-th line with the k-th expected row. Warnings
// and info lines share the image log, so each test counts just its own level.
std::vector<LogLine> linesAt(const std::vector<LogLine>& lines, const std::string& level) {
    std::vector<LogLine> out;
    for (const LogLine& l : lines) {
        if (l.level == level) out.push_back(l);
    }
    return out;
}

struct LostCase {
    const char* name;
    std::uint32_t last;                 // the station's last identifier before the frame
    std::vector<std::uint32_t> ids;     // the frame's rows
    std::vector<std::int64_t> lostRows;  // rows reported lost
};

class LostLineTest : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostLineTest, EveryGapRowWarnsAndCountsAndTheFrameIsNotedOnce) {
    const LostCase& c = GetParam();
    FrameRig rig(oneStation(static_cast<std::int32_t>(c.ids.size())));
    // Set before start(), which registers the handlers; the script then fills the buffer ahead of
    // the frame-ready handler.
    rig.script(1, [&](FrameWriter& w) { w.writeIds(c.ids, kFirstClock, kTicks); });
    rig.start();
    // Must follow start(), which resets the frame members. The signed field keeps the identifier's
    // bits, so 0xFFFFFFFE is stored as -2 and has to be cast back before comparing.
    rig.op().m_lastLineId = static_cast<std::int32_t>(c.last);
    LogCapture log;
    ASSERT_EQ(rig.deliver().framesOut, 1u);

    const auto warnings = linesAt(log.newLines(LogFile::Image), "warning");
    ASSERT_EQ(warnings.size(), c.lostRows.size());
    for (std::size_t k = 0; k < c.lostRows.size(); ++k) {
        const auto r = static_cast<std::size_t>(c.lostRows[k]);
        // Row 0 is checked against the last row of the previous frame, later rows against the row
        // above. In TwoGapsOneFrame, row 3 reports ID 12, last ID 10 and clock 1030.
        const std::uint32_t before = r == 0 ? c.last : c.ids[r - 1];
        EXPECT_EQ(warnings[k].message,
                  fmt::format("LOST sensor:1 image_counts: 1 row: {} ID: {} last ID : {} rtc:{}", r,
                              c.ids[r], before, kFirstClock + r * kTicks));
    }
    // The count is of rows that follow a gap, not of missing identifiers: 500 to 900 adds 1.
    EXPECT_EQ(rig.op().m_lostCount.load(), static_cast<std::int32_t>(c.lostRows.size()));
    // The list holds frame numbers, so two gaps in frame 1 still give a single entry.
    const std::vector<std::int64_t> noted =
        c.lostRows.empty() ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{1};
    EXPECT_EQ(rig.camera().lostFrameCounts.entries(), noted);
    EXPECT_EQ(static_cast<std::uint32_t>(rig.op().m_lastLineId), c.ids.back());
    // Lost lines are reported, not repaired: the frame is handed over all the same.
    EXPECT_EQ(*rig.op().m_readyFlags[0], 1);
}

// A row is lost when it is not its predecessor plus one in 32-bit arithmetic, so 0 after
// 0xFFFFFFFF is continuous. A predecessor of 0 switches the check off, which lets the first frame
// after a start begin at 500, and also lets 7 follow 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, LostLineTest,
    ::testing::Values(LostCase{"Consecutive", 6, {7, 8, 9}, {}},
                      LostCase{"OneSkipped", 6, {7, 9}, {1}},
                      LostCase{"WrapIsContinuous", 0xFFFFFFFEu, {0xFFFFFFFFu, 0, 1}, {}},
                      LostCase{"WrapWithAGap", 0xFFFFFFFEu, {0, 1}, {0}},
                      LostCase{"TwoGapsOneFrame", 6, {7, 9, 10, 12}, {1, 3}},
                      LostCase{"FirstFrameAfterStart", 0, {500, 900}, {1}},
                      LostCase{"RowAfterIdZeroUnchecked", 5, {0, 7}, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CountCase {
    const char* name;
    std::uint64_t frame;  // the frame count the frame gets
    std::int32_t height;
    std::vector<std::int64_t> loggedRows;
};

class FrameCountLogTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(FrameCountLogTest, FirstAndLastRowsOfEveryHundredthFrameGoToTheImageLog) {
    const CountCase& c = GetParam();
    FrameRig rig(oneStation(c.height));
    rig.script(1, [](FrameWriter& w) { w.writeRows(50, kFirstClock, kTicks); });
    rig.start();
    // The handler counts the frame before using the number, so one less is stored here.
    rig.op().m_frameCount = c.frame - 1;
    // Makes the first identifier, 50, continuous and gives row 0 its expected last ID of 49.
    rig.op().m_lastLineId = 49;
    rig.op().m_lineRate = 1234.5;
    LogCapture log;
    ASSERT_EQ(rig.deliver().framesOut, 1u);

    const auto info = linesAt(log.newLines(LogFile::Image), "info");
    ASSERT_EQ(info.size(), c.loggedRows.size());
    for (std::size_t k = 0; k < info.size(); ++k) {
        const std::int64_t r = c.loggedRows[k];
        EXPECT_EQ(info[k].message,
                  fmt::format("sensor:1 image_counts:{} row:{} ID:{} last ID:{} rtc:{}", c.frame, r,
                              50 + r, 49 + r, kFirstClock + static_cast<std::uint64_t>(r) * kTicks));
    }
    if (c.height == 1) {
        EXPECT_EQ(rig.op().m_lineRate.load(), 1234.5) << "one row has no rate";
    }
}

// The rows are the first and last of the frame: 0 and 2 for height 3. With one row they coincide
// and must give one line, not two.
INSTANTIATE_TEST_SUITE_P(Counts, FrameCountLogTest,
                         ::testing::Values(CountCase{"Frame99", 99, 3, {}},
                                           CountCase{"Frame100", 100, 3, {0, 2}},
                                           CountCase{"Frame101", 101, 3, {}},
                                           CountCase{"Frame200", 200, 2, {0, 1}},
                                           CountCase{"OneRowLoggedOnce", 100, 1, {0}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RateCase {
    const char* name;
    std::vector<std::uint64_t> clocks;  // one per row
    double rate;                        // expected; the previous one when there is no rate
};

// Differs from every computed rate in the table, so a kept value can be told from a new one.
constexpr double kPreviousRate = 777.0;

class LineRateTest : public ::testing::TestWithParam<RateCase> {};

// The expected rates equal 1e9 / (5 x ticks per line), with ticks per line taken as (last clock -
// first clock) / (rows - 1). Clocks 1000 to 1030 over four rows give 10 ticks and 2e7. One tick
// over two intervals is below one per line, so the old rate stays, as it does for a clock that
// stands or runs backwards.
TEST_P(LineRateTest, RateFromFirstAndLastClockOrThePreviousOne) {
    const RateCase& c = GetParam();
    FrameRig rig(oneStation(static_cast<std::int32_t>(c.clocks.size())));
    rig.script(1, [&](FrameWriter& w) {
        for (std::size_t r = 0; r < c.clocks.size(); ++r) {
            w.writeRow(static_cast<std::int64_t>(r), static_cast<std::uint32_t>(10 + r), c.clocks[r]);
        }
    });
    rig.start();
    rig.op().m_lineRate = kPreviousRate;
    ASSERT_EQ(rig.deliver().framesOut, 1u);
    EXPECT_DOUBLE_EQ(rig.op().m_lineRate.load(), c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, LineRateTest,
    ::testing::Values(RateCase{"TenTicksPerLine", {1000, 1010, 1020, 1030}, 2e7},
                      RateCase{"TwoRows", {0, 3}, 1e9 / 15.0},
                      RateCase{"OneRow", {1000}, kPreviousRate},
                      RateCase{"ClockStood", {1000, 1000, 1000}, kPreviousRate},
                      RateCase{"BelowOneTickPerLine", {1000, 1000, 1001}, kPreviousRate},
                      RateCase{"ClockWentBack", {2000, 1500, 1000}, kPreviousRate}),
    [](const auto& info) { return std::string(info.param.name); });

struct GreyCase {
    const char* name;
    bool enabled;
    std::int32_t width;
    std::int32_t imageStart;
};

class GreyStatisticsTest : public ::testing::TestWithParam<GreyCase> {};

TEST_P(GreyStatisticsTest, MeanAndMaximumOfTheFirstRowsPictureBytes) {
    const GreyCase& c = GetParam();
    FrameGeometry g = oneStation(3);
    g.widths = {c.width};
    FrameRig rig(g);
    // Set ahead of start(), unlike the statistics below, so the test relies on start() keeping it.
    rig.op().m_imageStart = c.imageStart;
    rig.scriptConsecutive();
    rig.start();
    rig.op().m_statsEnabled = c.enabled;
    // Both seeds are visible in the results: the maximum carries on from its stored value, while
    // the mean is replaced by each measured frame.
    rig.op().m_maxGrey = 3.0;
    rig.op().m_meanGrey = 9.0;
    ASSERT_EQ(rig.deliver().framesOut, 1u);

    double sum = 0;
    double largest = 3.0;
    // The bytes are 62 + 7 x column modulo 256, so they wrap to 2 at column 28. Columns 11 to 30
    // therefore have maximum 251, at column 27, and mean 3342 / 20 = 167.1.
    for (std::int32_t col = c.imageStart; col < c.imageStart + c.width; ++col) {
        sum += scriptedPixel(1, 0, col);
        largest = std::max<double>(largest, scriptedPixel(1, 0, col));
    }
    // Switched off, the seed 9 stays; an enabled station of zero width gets mean 0 instead of a
    // division by zero, and its maximum stays 3.
    const double mean = !c.enabled ? 9.0 : c.width == 0 ? 0.0 : sum / c.width;
    EXPECT_DOUBLE_EQ(rig.op().m_meanGrey.load(), mean);
    EXPECT_DOUBLE_EQ(rig.op().m_maxGrey.load(), c.enabled ? largest : 3.0);
}

INSTANTIATE_TEST_SUITE_P(Statistics, GreyStatisticsTest,
                         ::testing::Values(GreyCase{"Off", false, 40, 0},
                                           GreyCase{"FromRowStart", true, 40, 0},
                                           GreyCase{"FromImageStart", true, 20, 11},
                                           GreyCase{"NoWidth", true, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorzelt::test
