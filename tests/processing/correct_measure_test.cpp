// The correction base without a camera: block measurement with its margins and refusals (by the
// row loop and by the column statistics of a captured pass alike), the capture gate, a pass that
// gives up when frames stop and one that goes on while they come, and the pure encodings of the
// pixel tables and the edge margins.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "processing/qor_zelt_correct.h"
#include "support/fake_clock.h"

namespace {

using namespace std::chrono_literals;

// A correction whose slots only record what the pass gave them.
class ProbeCorrect : public BaseCorrect {
public:
    // Records the region so a test can check the block geometry, and answers a fixed 7.0, so a
    // stored block result can be told from an untouched one.
    bool measureValue(const CorrectRegion& region, double& value, std::int32_t) override {
        measured.push_back(region);
        value = 7.0;
        return true;
    }
    bool updateValue() override {
        ++updates;
        return true;
    }
    // Every call is kept in order, because the tests check the sequence of a pass and not just its
    // last state.
    void setCorrectEnable(std::int32_t value) override { enables.push_back(value); }

    std::vector<CorrectRegion> measured;
    std::vector<std::int32_t> enables;
    int updates = 0;
};

// A 60 x 3 buffer: column x holds x + 1 in every row except row 1, which holds 200.
void fill(ProbeCorrect& c) {
    c._init(nullptr, 60, 3, 1, 0, 59);
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 60; ++x) {
            // The widest column value is 60, so the 200 of row 1 raises each mean but can never
            // become the minimum.
            c.frameBuffer[y * 60 + x] = static_cast<std::uint8_t>(y == 1 ? 200 : x + 1);
        }
    }
}

// One region with its margins and the expected answer. x1 and y1 are exclusive, so {0, 0, 60, 3}
// is the whole buffer.
struct RegionCase {
    const char* name;
    CorrectRegion region;
    std::uint32_t left, right;
    bool accepted;
    double mean;  // NaN: no column left
    // kNoMinimum is expected both for a refused region and for an accepted one whose margins leave
    // no column.
    double minimum;
};

// The largest signed 32-bit integer, which a double holds exactly, so the tests can compare it
// with EXPECT_EQ.
constexpr double kNoMinimum = 2147483647.0;

// Mean of columns a..b-1 over the three rows: ((a+1 + b) / 2 * 2 + 200) / 3.
double meanOf(double a, double b) { return ((a + 1 + b) + 200.0) / 3.0; }

class RegionTest : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionTest, MeanAndMinimumFollowTheMarginRuleByRowsAndByColumns) {
    const RegionCase& c = GetParam();
    // Each way of measuring gets a fresh object, so column statistics cannot carry over into the
    // row loop.
    for (const bool columns : {false, true}) {
        ProbeCorrect correct;
        fill(correct);
        // The statistics come from the pixels, so the buffer has to be filled first.
        if (columns) correct.measureColumns();
        // No case expects -1, so a call that leaves its output unwritten fails the comparison,
        // also when the region is refused.
        double mean = -1.0;
        double minimum = -1.0;
        EXPECT_EQ(correct.regionMean(c.region, mean, c.left, c.right), c.accepted);
        EXPECT_EQ(correct.regionMin(c.region, minimum, c.left, c.right), c.accepted);
        // NaN compares unequal even to itself, so this case needs its own test.
        if (std::isnan(c.mean)) {
            EXPECT_TRUE(std::isnan(mean)) << "columns " << columns;
        } else {
            EXPECT_DOUBLE_EQ(mean, c.mean) << "columns " << columns;
        }
        EXPECT_EQ(minimum, c.minimum) << "columns " << columns;
    }
}

// Margins leaves columns 25 to 34, holding 26 to 35: (26 + 35 + 200) / 3 = 87. Whole gives 87 as
// well, so the minimum, 26 against 1, tells the two apart. A region of exactly 50 columns keeps
// its margins and has nothing left, while the single column of NarrowDropsThem is narrower than
// its margins and is measured without them: (6 + 6 + 200) / 3.
INSTANTIATE_TEST_SUITE_P(
    Regions, RegionTest,
    ::testing::Values(
        RegionCase{"Whole", {0, 0, 60, 3}, 0, 0, true, meanOf(0, 60), 1},
        RegionCase{"Margins", {0, 0, 60, 3}, 25, 25, true, meanOf(25, 35), 26},
        RegionCase{"ExactlyTheMargins", {0, 0, 50, 3}, 25, 25, true, NAN, kNoMinimum},
        RegionCase{"NarrowDropsThem", {5, 0, 6, 3}, 25, 25, true, (12.0 + 200.0) / 3.0, 6},
        RegionCase{"PastTheRight", {0, 0, 61, 3}, 0, 0, false, 0.0, kNoMinimum},
        RegionCase{"StartsAtTheWidth", {60, 0, 61, 3}, 0, 0, false, 0.0, kNoMinimum},
        RegionCase{"PastTheRows", {0, 0, 10, 4}, 0, 0, false, 0.0, kNoMinimum},
        RegionCase{"SomeRows", {0, 0, 10, 1}, 0, 0, true, 5.5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Column 0 is 255 throughout, so its mean stays 255 only if both chunks are summed and divided by
// all 70000 rows. The first 65536 rows alone would give about 238.7.
TEST(RegionTest, ColumnStatisticsHoldOverMoreRowsThanOnePartialSum) {
    ProbeCorrect correct;
    constexpr std::uint32_t kRows = 70000;  // past the 65536 rows of one 32-bit partial sum
    correct._init(nullptr, 2, kRows, 1, 0, 1);
    for (std::uint32_t y = 0; y < kRows; ++y) {
        correct.frameBuffer[2 * y] = 255;
        // The 3 stands only in row 69999, so a minimum that ignored the second chunk would be 200.
        correct.frameBuffer[2 * y + 1] = y == kRows - 1 ? 3 : 200;
    }
    correct.measureColumns();
    double mean = 0.0;
    double minimum = 0.0;
    ASSERT_TRUE(correct.regionMean({0, 0, 1, kRows}, mean, 0, 0));
    EXPECT_EQ(mean, 255.0);
    ASSERT_TRUE(correct.regionMin({1, 0, 2, kRows}, minimum, 0, 0));
    EXPECT_EQ(minimum, 3.0) << "the last row, in the second chunk";
}

// Without _init there is no buffer to measure. A refusal still overwrites both outputs, with 0 for
// the mean and kNoMinimum for the minimum.
TEST(RegionTest, NoBufferRefusesEveryRegion) {
    ProbeCorrect correct;
    double mean = -1.0;
    double minimum = -1.0;
    EXPECT_FALSE(correct.regionMean({0, 0, 1, 1}, mean, 0, 0));
    EXPECT_FALSE(correct.regionMin({0, 0, 1, 1}, minimum, 0, 0));
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(minimum, kNoMinimum);
}

// From -1 two calls are refused while the counter climbs to 0 and then 1. From there each call
// passes and the counter stays at 1.
TEST(CaptureGateTest, CountsUpToOneAndNeverPast) {
    ProbeCorrect correct;
    correct.frameSkip = -1;
    EXPECT_FALSE(correct.passGate());
    EXPECT_FALSE(correct.passGate());
    EXPECT_TRUE(correct.passGate());
    EXPECT_TRUE(correct.passGate());
    EXPECT_EQ(correct.frameSkip.load(), 1);
    // Refused calls count as progress too: four calls, four counts.
    EXPECT_EQ(correct.progress.load(), 4u);
}

// With no block to measure and no station to wait for, the pass still succeeds, calls updateValue
// once and switches the correction off before switching it on again.
TEST(CorrectPassTest, WithoutBlocksThePassStillUpdates) {
    qorzelt::test::ScopedFakeClock clock;
    ProbeCorrect correct;
    correct._init(nullptr, 8, 2, 1, 0, 7);
    correct.blockCount = 0;
    EXPECT_TRUE(correct.run());
    EXPECT_EQ(correct.updates, 1);
    EXPECT_TRUE(correct.measured.empty());
    EXPECT_EQ(correct.enables, (std::vector<std::int32_t>{0, 1}));
}

// Block i starts at column i * 2, so block 2 covers columns 4 and 5 with x1 = 6, and y1 is the
// full row count. Three blocks of width 2 leave the last two of the 8 columns unmeasured.
TEST(CorrectPassTest, BlocksSpanEveryRowAtTheBlockWidth) {
    qorzelt::test::ScopedFakeClock clock;
    ProbeCorrect correct;
    correct._init(nullptr, 8, 2, 1, 0, 7);
    correct.blockCount = 3;
    correct.blockWidth = 2;
    ASSERT_TRUE(correct.run());
    ASSERT_EQ(correct.measured.size(), 3u);
    EXPECT_EQ(correct.measured[2].x0, 4u);
    EXPECT_EQ(correct.measured[2].x1, 6u);
    EXPECT_EQ(correct.measured[2].y1, 2u);
    EXPECT_EQ(correct.values, (std::vector<double>{7.0, 7.0, 7.0}));
}

TEST(CorrectPassTest, APassWithoutFramesGivesUpAfterTheStallTimeAndMeasuresNothing) {
    qorzelt::test::ScopedFakeClock clock;
    ProbeCorrect correct;
    correct._init(nullptr, 8, 2, 1, 0, 7);
    // This only sizes the set; the pass itself marks the station as pending when it starts.
    correct.stationPending.assign(1);  // one station that never delivers
    correct.blockCount = 1;
    correct.blockWidth = 8;
    const std::int64_t start = clock->nowNs();

    EXPECT_FALSE(correct.run());

    EXPECT_EQ(correct.passFailure, QOR_CORRECT_TIMEOUT);
    EXPECT_EQ(correct.updates, 0);
    EXPECT_TRUE(correct.measured.empty());
    EXPECT_FALSE(correct.stationPending.any()) << "no handler may capture after the give-up";
    // The pass waits on the fake clock, so the elapsed time can be compared exactly, with the
    // milliseconds converted to nanoseconds.
    EXPECT_EQ(clock->nowNs() - start, BaseCorrect::kDefaultCaptureStallMs * 1'000'000);
}

TEST(CorrectPassTest, FramesThatKeepComingKeepThePassWaiting) {
    qorzelt::test::ScopedFakeClock clock;
    ProbeCorrect correct;
    correct._init(nullptr, 8, 2, 1, 0, 7);
    correct.stationPending.assign(1);
    correct.captureStallMs = 100;
    // Lets the station thread leave its loops if the pass returns early; otherwise join could wait
    // forever.
    std::atomic<bool> stop{false};
    // A station whose frames all fall through the gate for a while, then completes its rows.
    std::thread station([&] {
        while (!correct.stationPending.any() && !stop) std::this_thread::yield();
        // Ten gate calls 5 ms apart raise the progress count while the station stays pending.
        for (int i = 0; i < 10 && !stop; ++i) {
            (void)correct.passGate();
            std::this_thread::sleep_for(5ms);
        }
        // Clearing the bit under the mutex keeps the wake-up from falling between the pass's check
        // of the bit and its wait.
        const std::lock_guard lock(correct.runMutex);
        correct.stationPending.reset(0);
        correct.captureDone.notify_all();
    });

    const bool finished = correct.run();
    stop = true;
    station.join();

    EXPECT_TRUE(finished);
    EXPECT_EQ(correct.passFailure, QOR_SUCCESS);
    EXPECT_EQ(correct.updates, 1);
}

TEST(PixelCodeTest, GainCodes) {
    const std::vector<std::pair<double, std::uint32_t>> table = {
        {(200.0 - 10.0) / (190.0 - 10.0), 68},  // I 1, F 3.56 -> 4
        {0.5, 32},
        {1.999, 128},  // F reaches 64: carried
        {17.25, 80},   // only the low four bits of 17
        {1.0, 64},
        {0.0, 0},
        {INFINITY, 64},  // bright = dark: unity
        {-INFINITY, 64},
        {NAN, 64},
        {1e300, 64},
    };
    for (const auto& [gain, code] : table) {
        EXPECT_EQ(qorzelt::pixelGainCode(gain), code) << "gain " << gain;
    }
}

// Offsets are coded in quarters: 12.5 * 4 = 50, and 3.3 * 4 = 13.2 gives 13. Table indices count
// from 1 and run backwards within each group of 9: pixel 35 is the last of the fourth group, so 27
// + 9 - 8 = 28.
TEST(PixelCodeTest, OffsetCodesAndTableIndices) {
    EXPECT_EQ(qorzelt::pixelOffsetCode(12.5), 50u);
    EXPECT_EQ(qorzelt::pixelOffsetCode(3.3), 13u);
    EXPECT_EQ(qorzelt::pixelOffsetCode(NAN), 0u);
    EXPECT_EQ(qorzelt::pixelTableIndex(0, 9), 9);
    EXPECT_EQ(qorzelt::pixelTableIndex(8, 9), 1);
    EXPECT_EQ(qorzelt::pixelTableIndex(9, 9), 18);
    EXPECT_EQ(qorzelt::pixelTableIndex(35, 9), 28);
}

TEST(MarginTest, EdgeSensorsOfTheElevenAndFourteenSensorModels) {
    struct Case {
        std::int32_t type, block, sensors;
        qorzelt::BlockMargins dark, bright;
    };
    // Blocks count from 0, so 10 and 13 are last blocks. An edge block gets 200 on its outer side
    // and, for bright only, 20 on its inner side. Inner blocks, and the edge blocks of the 36 and
    // 27 sensor types, get 0 for dark and 25 for bright.
    const Case cases[] = {
        {0x91111, 0, 11, {200, 0}, {200, 20}},   {0x91111, 10, 11, {0, 200}, {20, 200}},
        {0x91121, 5, 11, {0, 0}, {25, 25}},      {0xA1111, 13, 14, {0, 200}, {20, 200}},
        {0xA1121, 0, 14, {200, 0}, {200, 20}},   {0x61111, 0, 36, {0, 0}, {25, 25}},
        {0xD1211, 26, 27, {0, 0}, {25, 25}},
    };
    for (const Case& c : cases) {
        const qorzelt::BlockMargins d = qorzelt::darkMargins(c.type, c.block, c.sensors);
        const qorzelt::BlockMargins b = qorzelt::brightMargins(c.type, c.block, c.sensors);
        // std::hex stays set for the rest of the message, so block 13 is printed as d.
        EXPECT_EQ(d.left, c.dark.left) << std::hex << c.type << " block " << c.block;
        EXPECT_EQ(d.right, c.dark.right) << std::hex << c.type << " block " << c.block;
        EXPECT_EQ(b.left, c.bright.left) << std::hex << c.type << " block " << c.block;
        EXPECT_EQ(b.right, c.bright.right) << std::hex << c.type << " block " << c.block;
    }
}

// A PixelCorrect that was never given a phase refuses both slots, and the value keeps its initial
// 0.
TEST(PixelPhaseTest, WithoutAPhaseNothingIsMeasuredOrUpdated) {
    PixelCorrect pixel;
    pixel._init(nullptr, 4, 1, 1, 0, 3);
    double value = 0.0;
    EXPECT_FALSE(pixel.measureValue({0, 0, 1, 1}, value, 0));
    EXPECT_EQ(value, 0.0);
    EXPECT_FALSE(pixel.updateValue());
}

}  // namespace
