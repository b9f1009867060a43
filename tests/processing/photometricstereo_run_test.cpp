// The fusion runs of the photometric-stereo object against the fusion stand-in: where the light
// images are taken from (headers over the frame, never copies), the 8-bit result, the choice of
// run, the graphics-card run, the ring of result slots, a refused input and a tool that is gone,
// no allocation once the slots are sized, and runs racing tool switches.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "base/qor_zelt_clock.h"
#include "processing/qor_zelt_photometricstereo.h"
#include "qorzelt/qorzelt_camera.h"
#include "siblings/topolux_fusion_control.h"
#include "support/allocation_counter.h"
#include "support/log_capture.h"

namespace {

namespace stand_in = topolux_stand_in;
using qorzelt::test::g_allocations;
using qorzelt::test::LogCapture;
using qorzelt::test::t_counting;

// Inputs that are their own light directions: the albedo of (a, b, c) is |(a, b, c)|.
const std::array<stand_in::Direction, 3> kAxes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Advances 7 ms every time it is read.
class SteppingClock : public qorzelt::Clock {
public:
    std::int64_t nowNs() override { return now_ += 7'000'000; }
    void sleepFor(std::chrono::nanoseconds) override {}
    bool waitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, std::int64_t,
                   qorzelt::FunctionRef<bool()> pred) override {
        return pred();
    }

private:
    std::int64_t now_ = 0;
};

class FusionRun : public ::testing::Test {
protected:
    void SetUp() override {
        stand_in::reset();
        stand_in::setLightDirections(kAxes);
    }
    void TearDown() override {
        EXPECT_FALSE(stand_in::destroyedHandleUsed());
        stand_in::reset();
    }

    // The tool's geometry: light images of rows x cols.
    void geometry(std::int32_t rows, std::int32_t cols) {
        {
            std::lock_guard lock(fusion.mutex);
            fusion.param.width = cols;
            fusion.param.composedWidth = cols;
            fusion.param.linesPerImage = rows;
        }
        fusion.updateParam();
    }
    int runCpu(std::vector<std::uint8_t>& frame, std::int32_t lights, std::int32_t rows,
               std::int32_t cols, std::int32_t remainder = 0) {
        return fusion.testTopoLuxUncalibration_CPU(frame.data(), lights, rows, cols, remainder,
                                                   outputs, runTime);
    }
    static std::vector<const void*> imagesHanded() {
        std::vector<const void*> out;
        for (const auto& e : stand_in::journal()) {
            if (e.call.rfind("SetTopoLuxUnCalibrationToolImage", 0) == 0) out.push_back(e.image);
        }
        return out;
    }
    static std::vector<std::string> runsCalled() {
        std::vector<std::string> out;
        for (const auto& e : stand_in::journal()) {
            if (e.call.rfind("RunTopoLux", 0) == 0) out.push_back(e.call);
        }
        return out;
    }

    QorZELTCamera loggers;
    qor_zelt_photometricstereo fusion;
    cv::Mat* outputs[qorzelt::kFusionOutputs] = {};
    std::int64_t runTime = -1;
};

struct PlacementCase {
    const char* name;
    std::int32_t lights;
    std::int32_t remainder;
    std::array<std::ptrdiff_t, 3> rowsFromStart;  // of inputs 1 to 3, in rows of the frame
};

class FusionInputs : public FusionRun, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(FusionInputs, AreHeadersOverTheLightImagesOfTheFrame) {
    const PlacementCase& c = GetParam();
    constexpr std::int32_t kRows = 4;
    constexpr std::int32_t kCols = 6;
    geometry(kRows, kCols);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>((kRows + 1) * 3 * kCols), 9);
    stand_in::clearJournal();
    ASSERT_EQ(runCpu(frame, c.lights, kRows, kCols, c.remainder), 1);
    const auto images = imagesHanded();
    ASSERT_EQ(images.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(images[k], frame.data() + c.rowsFromStart[k] * kCols) << "input " << k + 1;
    }
}

// With remainder r the first r images are one row longer: image k starts at k x rows + min(k, r).
INSTANTIATE_TEST_SUITE_P(
    Placement, FusionInputs,
    ::testing::Values(PlacementCase{"ThreeBackToBack", 3, 0, {0, 4, 8}},
                      PlacementCase{"RemainderTwo", 3, 2, {0, 5, 10}},
                      PlacementCase{"RemainderOne", 3, 1, {0, 5, 9}},
                      PlacementCase{"TwoLightsRepeatTheFirst", 2, 0, {0, 4, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FusionRun, EightBitResultIsTheSixteenBitOneOver257) {
    // One row per case: the first input k, the others 0, gives albedo k; all 255 gives 441.7,
    // which saturates the 16-bit result at 65535.
    const std::uint8_t firsts[] = {0, 1, 2, 128, 254, 255, 255};
    constexpr std::int32_t kCols = 7;
    geometry(1, kCols);
    std::vector<std::uint8_t> frame(3 * kCols, 0);
    for (std::int32_t x = 0; x < kCols; ++x) frame[static_cast<std::size_t>(x)] = firsts[x];
    frame[kCols + kCols - 1] = 255;
    frame[2 * kCols + kCols - 1] = 255;

    SteppingClock stepping;
    qorzelt::ScopedClock scoped(stepping);
    ASSERT_EQ(runCpu(frame, 3, 1, kCols), 1);
    EXPECT_EQ(runTime, 7);  // one clock step between the reads around the library run
    const cv::Mat& sixteen = fusion.outputSlots[0][8];
    const cv::Mat& eight = *outputs[7];
    ASSERT_EQ(eight.type(), CV_8UC1);
    ASSERT_EQ(sixteen.type(), CV_16UC1);
    for (std::int32_t x = 0; x + 1 < kCols; ++x) {
        EXPECT_EQ(sixteen.at<std::uint16_t>(0, x), 257 * firsts[x]) << "column " << x;
        EXPECT_EQ(eight.at<std::uint8_t>(0, x), firsts[x]) << "column " << x;
    }
    EXPECT_EQ(sixteen.at<std::uint16_t>(0, kCols - 1), 65535);
    EXPECT_EQ(eight.at<std::uint8_t>(0, kCols - 1), 255);
    // Results 1 to 8 are handed out, each of the light image's size.
    for (std::size_t i = 0; i < qorzelt::kFusionOutputs; ++i) {
        ASSERT_NE(outputs[i], nullptr);
        EXPECT_EQ(outputs[i], &fusion.outputSlots[0][i]);
        EXPECT_EQ(outputs[i]->rows, 1);
        EXPECT_EQ(outputs[i]->cols, kCols);
    }
}

struct ChoiceCase {
    const char* name;
    bool cali, partRows, partCols;
    const char* run;
    std::int32_t filledRows, filledCols;  // of the 4 x 5 result
};

class FusionRunChoice : public FusionRun, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(FusionRunChoice, TheFirstFlagSetWins) {
    const ChoiceCase& c = GetParam();
    geometry(4, 5);
    {
        std::lock_guard lock(fusion.mutex);
        fusion.runCali = c.cali;
        fusion.runPartRows = c.partRows;
        fusion.runPartCols = c.partCols;
        fusion.partRowsArg = 2;
        fusion.partColsArg = 3;
    }
    std::vector<std::uint8_t> frame(3 * 4 * 5, 100);
    stand_in::clearJournal();
    ASSERT_EQ(runCpu(frame, 3, 4, 5), 1);
    EXPECT_EQ(runsCalled(), std::vector<std::string>{c.run});
    const cv::Mat& albedo = *outputs[0];
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool filled = y < c.filledRows && x < c.filledCols;
            EXPECT_EQ(albedo.at<float>(y, x) > 0.0F, filled) << y << "," << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FusionRunChoice,
    ::testing::Values(
        ChoiceCase{"Plain", false, false, false, "RunTopoLuxUnCalibration_CPU_uncali", 4, 5},
        ChoiceCase{"CalibratedOverPartRows", true, true, false, "RunTopoLuxUnCalibration_CPU_cali",
                   4, 5},
        ChoiceCase{"PartRowsOverPartCols", false, true, true,
                   "RunTopoLuxUnCalibration_CPU_partrows_uncali", 2, 5},
        ChoiceCase{"PartCols", false, false, true, "RunTopoLuxUnCalibration_CPU_partcols_uncali",
                   4, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FusionRun, GraphicsCardRunIgnoresTheFlagsAndLeavesTheEighthEmpty) {
    fusion.gpuPresent = true;
    QorZELT_PMSFusionParam record{};
    fusion.getParam(record);
    record.UseGpu = true;
    record.CalibratedRun = true;
    record.PartRows = true;
    ASSERT_EQ(fusion.setParam(record), 1);
    geometry(2, 3);
    std::vector<std::uint8_t> frame(3 * 2 * 3, 50);
    // A processor run before the switch left an 8-bit result in slot 0; it goes.
    fusion.outputSlots[0][7].create(2, 3, CV_8UC1);
    stand_in::clearJournal();
    ASSERT_EQ(fusion.testTopoLuxUncalibration_CUDA(frame.data(), 3, 2, 3, 0, outputs, runTime), 1);
    EXPECT_EQ(runsCalled(), std::vector<std::string>{"RunTopoLuxUnCalibration_CUDA"});
    for (std::size_t i = 0; i < 7; ++i) {
        ASSERT_NE(outputs[i], nullptr);
        EXPECT_FALSE(outputs[i]->empty()) << "output " << i + 1;
    }
    ASSERT_NE(outputs[7], nullptr);
    EXPECT_TRUE(outputs[7]->empty());
}

TEST_F(FusionRun, SixthRunReusesTheFirstSlot) {
    geometry(2, 2);
    std::vector<std::uint8_t> frame(12, 10);
    std::vector<cv::Mat*> firstOutputs;
    for (int run = 0; run < 6; ++run) {
        EXPECT_EQ(fusion.slotIndex, run % 5);
        ASSERT_EQ(runCpu(frame, 3, 2, 2), 1);
        firstOutputs.push_back(outputs[0]);
    }
    EXPECT_EQ(firstOutputs[5], firstOutputs[0]);
    for (int run = 1; run < 5; ++run) EXPECT_NE(firstOutputs[run], firstOutputs[0]);
    EXPECT_EQ(fusion.slotIndex, 1);
}

TEST_F(FusionRun, RefusedInputEndsTheRunAndChangesNothing) {
    geometry(2, 2);
    std::vector<std::uint8_t> frame(12, 10);
    ASSERT_EQ(runCpu(frame, 3, 2, 2), 1);  // slot 0 done
    cv::Mat sentinel;
    for (auto& o : outputs) o = &sentinel;
    runTime = 1234;
    stand_in::refuseInput(1);
    stand_in::clearJournal();
    LogCapture log;
    EXPECT_EQ(runCpu(frame, 3, 2, 2), 0);
    EXPECT_EQ(fusion.slotIndex, 1);
    EXPECT_EQ(runTime, 1234);
    for (auto* o : outputs) EXPECT_EQ(o, &sentinel);
    EXPECT_TRUE(runsCalled().empty());
    const auto lines = log.newLinesContaining("set image");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "set image 1 error!");
    EXPECT_EQ(lines[0].level, "error");
    ASSERT_TRUE(fusion.mutex.try_lock());
    fusion.mutex.unlock();

    stand_in::refuseInput(-1);
    EXPECT_EQ(runCpu(frame, 3, 2, 2), 1);
    EXPECT_EQ(fusion.slotIndex, 2);
}

TEST_F(FusionRun, ToolThatIsGoneIsNotCalled) {
    geometry(2, 2);
    std::vector<std::uint8_t> frame(12, 10);
    fusion.destroyTool_CPU();
    stand_in::clearJournal();
    EXPECT_EQ(runCpu(frame, 3, 2, 2), 0);
    EXPECT_EQ(fusion.testTopoLuxUncalibration_CUDA(frame.data(), 3, 2, 2, 0, outputs, runTime), 0);
    EXPECT_TRUE(stand_in::journal().empty());
    EXPECT_EQ(fusion.slotIndex, 0);
}

TEST_F(FusionRun, AllocatesNothingOnceTheSlotsAreSized) {
    geometry(8, 16);
    std::vector<std::uint8_t> frame(3 * 8 * 16, 77);
    for (int run = 0; run < 5; ++run) ASSERT_EQ(runCpu(frame, 3, 8, 16), 1);
    stand_in::keepJournal(false);  // the journal's entries would be the stand-in's allocations
    std::vector<const void*> before;
    for (auto& slot : fusion.outputSlots) before.push_back(slot[0].data);
    g_allocations = 0;
    t_counting = true;
    const int done = runCpu(frame, 3, 8, 16);
    t_counting = false;
    ASSERT_EQ(done, 1);
    EXPECT_EQ(g_allocations.load(), 0u);
    EXPECT_EQ(fusion.outputSlots[0][0].data, before[0]);
}

// An application's fusion runs leave the stand-in's journal empty: it is kept only once a test
// asks, or frame after frame would pile up in it. Checked in a fresh process (other tests of
// this binary switch it on).
TEST(FusionStandInJournal, IsNotKeptUntilATestAsks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QorZELTCamera loggers;
            qor_zelt_photometricstereo fusion;
            {
                std::lock_guard lock(fusion.mutex);
                fusion.param.width = 4;
                fusion.param.composedWidth = 4;
                fusion.param.linesPerImage = 4;
            }
            fusion.updateParam();
            std::vector<std::uint8_t> frame(3 * 4 * 4, 30);
            cv::Mat* outputs[qorzelt::kFusionOutputs] = {};
            std::int64_t runTime = 0;
            const int done = fusion.testTopoLuxUncalibration_CPU(frame.data(), 3, 4, 4, 0,
                                                                 outputs, runTime);
            std::exit(done == 1 && stand_in::journal().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A run racing tool switches and parameter sets from another thread never reaches a destroyed
// tool (the stand-in flags any handle it no longer knows) and never races the record. A run may
// lose the race and find its tool gone; once the switches end, the flag names a tool that exists.
TEST_F(FusionRun, RunsRaceToolSwitchesSafely) {
    geometry(4, 4);
    fusion.gpuPresent = true;
    std::vector<std::uint8_t> frame(3 * 4 * 4, 30);
    const auto runOnce = [&] {
        bool gpu = false;
        {
            std::lock_guard lock(fusion.mutex);
            gpu = fusion.useGpu;
        }
        return gpu ? fusion.testTopoLuxUncalibration_CUDA(frame.data(), 3, 4, 4, 0, outputs,
                                                          runTime)
                   : runCpu(frame, 3, 4, 4);
    };
    std::atomic<bool> switching{true};
    std::thread switcher([&] {
        QorZELT_PMSFusionParam record{};
        fusion.getParam(record);
        for (int i = 0; i < 200; ++i) {
            record.UseGpu = (i % 2) == 0;
            record.ToolInt10 = i;
            fusion.setParam(record);
            fusion.updateParam();
        }
        switching = false;
    });
    do {
        runOnce();
    } while (switching);
    switcher.join();
    EXPECT_EQ(runOnce(), 1);
}

}  // namespace
