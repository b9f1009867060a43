// The fusion object's tools and parameters, checked against the fusion stand-in's journal: the
// processor tool at construction, the tool switch setParam asks for (with and without a
// graphics card), the copy of the application's record into the tool's record and back, and
// what updateParam re-sends to each tool.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "processing/qor_zelt_photometricstereo.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/computer.h"
#include "siblings/topolux_fusion_control.h"
#include "support/log_capture.h"

namespace {

namespace stand_in = topolux_stand_in;
using qorzelt::test::LogCapture;

class FusionTools : public ::testing::Test {
protected:
    // The reset also starts the journal: it is off in a fresh process, and the tests here read it
    // without asking for it themselves.
    void SetUp() override { stand_in::reset(); }
    void TearDown() override {
        EXPECT_FALSE(stand_in::destroyedHandleUsed());
        stand_in::reset();
    }

    static std::vector<std::string> calls() {
        // Keeps only the call names, in call order, so comparing the result with a list checks
        // order and number of calls at once.
        std::vector<std::string> out;
        for (const auto& e : stand_in::journal()) out.push_back(e.call);
        return out;
    }

    // As a fixture member it is built before the test body runs and outlives each fusion object in
    // it.
    QorZELTCamera loggers;  // the first camera of a process creates the SDK's loggers
};

// Every field a value of its own, so a field copied to the wrong place shows.
QorZELT_PMSFusionParam distinctRecord() {
    // The values follow a pattern the loops below rely on: ToolIntN is 10 + N, PairRealN is 100.5
    // + N and PairIntN is 200 + N, so pair 3 is 103.5 and 203.
    QorZELT_PMSFusionParam p{};
    p.ToolInt1 = 11;
    p.ToolInt2 = 12;
    p.ToolInt3 = 13;
    p.ToolInt4 = 14;
    p.ToolInt5 = 15;
    p.ToolInt6 = 16;
    p.ToolInt7 = 17;
    p.ToolInt8 = 18;
    p.ToolReal = 2.5;
    p.ToolInt9 = 19;
    p.ToolInt10 = 20;
    p.ToolInt11 = 21;
    p.PairReal1 = 101.5;
    p.PairInt1 = 201;
    p.PairReal2 = 102.5;
    p.PairInt2 = 202;
    p.PairReal3 = 103.5;
    p.PairInt3 = 203;
    p.PairReal4 = 104.5;
    p.PairInt4 = 204;
    p.PairReal5 = 105.5;
    p.PairInt5 = 205;
    p.PairReal6 = 106.5;
    p.PairInt6 = 206;
    p.PairReal7 = 107.5;
    p.PairInt7 = 207;
    p.PairReal8 = 108.5;
    // Flags have only two values, so they alternate in the order the record is filled here; the
    // two counts differ from each other and from the default of 1000.
    p.CalibratedRun = true;
    p.PartRows = false;
    p.PartRowsCount = 333;
    p.PartCols = true;
    p.PartColsCount = 444;
    p.PairInt8 = 208;
    // Stays false so that setting this record keeps the processor tool and needs no graphics card.
    p.UseGpu = false;
    return p;
}

template <typename T>
T at(const std::vector<unsigned char>& bytes, std::size_t offset) {
    // Copied byte by byte because the vector's bytes at an offset need not be aligned for T. There
    // is no bounds check, so callers assert the record's size of 200 first.
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST_F(FusionTools, ConstructionMakesTheProcessorToolAndDestructionEndsIt) {
    {
        // The inner scope ends the object's life before the last check, so the destructor's calls
        // can be compared separately.
        qor_zelt_photometricstereo fusion;
        EXPECT_TRUE(fusion.cpuToolCreated);
        EXPECT_FALSE(fusion.cudaToolCreated);
        EXPECT_FALSE(fusion.useGpu);
        EXPECT_EQ(calls(), (std::vector<std::string>{"CreateTopoLuxUnCalibrationToolPtr_CPU",
                                                      "SetTopoLuxUnCalibrationToolParam_CPU",
                                                      "InitialTopoLuxUnCalibrationToolImage_CPU"}));
        // The record the tool received is the default record.
        const auto record = stand_in::journal()[1].record;
        // 200 bytes are 72 for the leading fields plus 8 pairs of 16. The last pair has its real
        // at 184 and its integer at 192, followed by 4 bytes of padding.
        ASSERT_EQ(record.size(), 200u);
        // Bytes 0 to 71 hold no gap; each pair is 12 bytes of value and a gap of 4.
        const auto* defaults = reinterpret_cast<const unsigned char*>(&qorzelt::kDefaultFusionToolParam);
        // Compared in pieces because the padding bytes inside the pairs have no defined value, and
        // one memcmp over all 200 could fail on them.
        EXPECT_EQ(std::memcmp(record.data(), defaults, 72), 0);
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(std::memcmp(record.data() + 72 + 16 * k, defaults + 72 + 16 * k, 12), 0)
                << "pair " << k;
        }
        // Drops the construction calls, so that what follows the scope is the destructor's work
        // alone.
        stand_in::clearJournal();
    }
    EXPECT_EQ(calls(), (std::vector<std::string>{"ReleaseTopoLuxUnCalibrationToolImage_CPU",
                                                  "DestroyTopoLuxUnCalibrationToolPtr_CPU"}));
}

TEST_F(FusionTools, GraphicsCardIsRecordedButTheProcessorToolComesFirst) {
    // The card must be in place before the object is built: presence is taken at construction, as
    // the second object, built after the reset, shows by finding none.
    qorzelt_sim::computer().setGraphicsCards({"Card A"});
    {
        qor_zelt_photometricstereo fusion;
        EXPECT_TRUE(fusion.gpuPresent);
        EXPECT_TRUE(fusion.cpuToolCreated);
        EXPECT_FALSE(fusion.useGpu);
    }
    qorzelt_sim::computer().reset();
    const qor_zelt_photometricstereo fusion;
    EXPECT_FALSE(fusion.gpuPresent);
}

TEST_F(FusionTools, RecordRoundTripAndTheToolRecordLayout) {
    qor_zelt_photometricstereo fusion;
    const QorZELT_PMSFusionParam in = distinctRecord();
    ASSERT_EQ(fusion.setParam(in), 1);
    QorZELT_PMSFusionParam out{};
    // Filled with a non-zero pattern so that a field getParam fails to write shows. With a zeroed
    // record, PartRows and UseGpu, both expected false, would pass unwritten.
    std::memset(&out, 0xA5, sizeof out);
    fusion.getParam(out);
    // Field by field: padding carries nothing.
    EXPECT_EQ(out.ToolInt1, 11);
    EXPECT_EQ(out.ToolInt4, 14);
    EXPECT_EQ(out.ToolInt7, 17);
    EXPECT_EQ(out.ToolInt8, 18);
    EXPECT_EQ(out.ToolReal, 2.5);
    EXPECT_EQ(out.ToolInt9, 19);
    EXPECT_EQ(out.ToolInt11, 21);
    EXPECT_EQ(out.PairReal1, 101.5);
    EXPECT_EQ(out.PairInt7, 207);
    EXPECT_EQ(out.PairReal8, 108.5);
    EXPECT_EQ(out.PairInt8, 208);
    EXPECT_TRUE(out.CalibratedRun);
    EXPECT_FALSE(out.PartRows);
    EXPECT_EQ(out.PartRowsCount, 333);
    EXPECT_TRUE(out.PartCols);
    EXPECT_EQ(out.PartColsCount, 444);
    EXPECT_FALSE(out.UseGpu);

    // What the tool receives: the eighth integer fourth, pair 8 whole at 184 / 192.
    stand_in::clearJournal();
    fusion.updateParam();
    const auto j = stand_in::journal();
    ASSERT_FALSE(j.empty());
    const auto& r = j[0].record;
    ASSERT_EQ(r.size(), 200u);
    // ToolInt8 (18) sits at offset 28, between ToolInt3 and ToolInt4, which moves ToolInt4 to 7
    // one place on: ToolInt4 (14) is at 16 + 4 * 4 = 32.
    const std::int32_t options[] = {11, 12, 13, 18, 14, 15, 16, 17};
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(at<std::int32_t>(r, 16 + 4 * k), options[k]) << "option " << k;
    }
    EXPECT_EQ(at<double>(r, 48), 2.5);
    EXPECT_EQ(at<std::int32_t>(r, 56), 1);  // the fixed integer stays
    EXPECT_EQ(at<std::int32_t>(r, 60), 19);
    EXPECT_EQ(at<std::int32_t>(r, 68), 21);
    // For k = 2 the real is at 72 + 32 = 104 with 103.5 and the integer at 80 + 32 = 112 with 203.
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(at<double>(r, 72 + 16 * k), 101.5 + static_cast<double>(k)) << "pair " << k;
        EXPECT_EQ(at<std::int32_t>(r, 80 + 16 * k), 201 + static_cast<std::int32_t>(k))
            << "pair " << k;
    }
    EXPECT_EQ(at<double>(r, 184), 108.5);
    EXPECT_EQ(at<std::int32_t>(r, 192), 208);
    // The leading count has no counterpart set from the application's record, so it keeps its
    // default of 3.
    EXPECT_EQ(at<std::int32_t>(r, 0), 3);
}

TEST_F(FusionTools, AnyNonZeroFlagByteCountsAsSet) {
    qor_zelt_photometricstereo fusion;
    QorZELT_PMSFusionParam in = distinctRecord();
    // Written as a raw byte, since assigning to a bool could only store 0 or 1. The record starts
    // with PartRows false, so a true result can come only from this byte.
    const unsigned char two = 2;
    std::memcpy(reinterpret_cast<unsigned char*>(&in) + offsetof(QorZELT_PMSFusionParam, PartRows),
                &two, 1);
    ASSERT_EQ(fusion.setParam(in), 1);
    EXPECT_TRUE(fusion.runPartRows);
}

struct SwitchCase {
    const char* name;
    bool card;
    bool startOnCard;  // switch to the graphics card first
    bool request;      // UseGpu of the record
    int result;
    bool useGpuAfter;
    std::vector<std::string> journal;  // from the set on
};

class FusionToolSwitch : public FusionTools, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(FusionToolSwitch, SetParamSwitchesToolsAsAsked) {
    const SwitchCase& c = GetParam();
    qor_zelt_photometricstereo fusion;
    // Overrides what construction found, so a case needs no simulated card. It has to come before
    // the first setParam, which refuses the graphics card without it.
    fusion.gpuPresent = c.card;
    QorZELT_PMSFusionParam record{};
    fusion.getParam(record);
    // Needs a case with card set; otherwise this first switch is refused and the assertion ends
    // the test.
    if (c.startOnCard) {
        record.UseGpu = true;
        ASSERT_EQ(fusion.setParam(record), 1);
    }
    stand_in::clearJournal();
    LogCapture log;
    record.UseGpu = c.request;
    // Differs from the default of 10, so finding 77 later proves that the value was taken, even
    // when the switch was refused.
    record.ToolInt10 = 77;
    EXPECT_EQ(fusion.setParam(record), c.result);
    EXPECT_EQ(fusion.useGpu, c.useGpuAfter);
    // An empty list means that setParam without a switch sends nothing to the tool; the new values
    // wait for updateParam.
    EXPECT_EQ(calls(), c.journal);
    EXPECT_EQ(fusion.cpuToolCreated, !c.useGpuAfter);
    EXPECT_EQ(fusion.cudaToolCreated, c.useGpuAfter);
    // The other values are taken either way.
    QorZELT_PMSFusionParam back{};
    fusion.getParam(back);
    EXPECT_EQ(back.ToolInt10, 77);
    EXPECT_EQ(back.UseGpu, c.useGpuAfter);
    // The next update sends them to the tool in use, whichever it is.
    stand_in::clearJournal();
    fusion.updateParam();
    const auto sent = stand_in::journal();
    ASSERT_FALSE(sent.empty());
    ASSERT_EQ(sent[0].record.size(), 200u);
    EXPECT_EQ(at<std::int32_t>(sent[0].record, 64), 77);
    EXPECT_EQ(sent[0].call, c.useGpuAfter ? "SetTopoLuxUnCalibrationToolParam_CUDA"
                                          : "SetTopoLuxUnCalibrationToolParam_CPU");
    const auto lines = log.newLinesContaining("No GPU detected");
    EXPECT_EQ(lines.size(), c.result == 0 ? 1u : 0u);
    for (const auto& line : lines) EXPECT_EQ(line.level, "error");
}

// The old tool is released and destroyed before the new one is created, so two tools never exist
// together, and the new tool gets its parameters before its images are initialised.
const std::vector<std::string> kToCard = {
    "ReleaseTopoLuxUnCalibrationToolImage_CPU", "DestroyTopoLuxUnCalibrationToolPtr_CPU",
    "CreateTopoLuxUnCalibrationToolPtr_CUDA", "SetTopoLuxUnCalibrationToolParam_CUDA",
    "InitialTopoLuxUnCalibrationToolImage_CUDA"};
const std::vector<std::string> kToProcessor = {
    "ReleaseTopoLuxUnCalibrationToolImage_CUDA", "DestroyTopoLuxUnCalibrationToolPtr_CUDA",
    "CreateTopoLuxUnCalibrationToolPtr_CPU", "SetTopoLuxUnCalibrationToolParam_CPU",
    "InitialTopoLuxUnCalibrationToolImage_CPU"};

// NoCardRefusesTheCard returns 0, leaves the journal empty and logs one error, yet ToolInt10 still
// becomes 77. The last two cases ask for the tool already in use, which must not be rebuilt.
INSTANTIATE_TEST_SUITE_P(
    Tools, FusionToolSwitch,
    ::testing::Values(SwitchCase{"NoCardRefusesTheCard", false, false, true, 0, false, {}},
                      SwitchCase{"CardTakesOver", true, false, true, 1, true, kToCard},
                      SwitchCase{"BackToTheProcessor", true, true, false, 1, false, kToProcessor},
                      SwitchCase{"ProcessorAgainChangesNothing", true, false, false, 1, false, {}},
                      SwitchCase{"CardTwiceCreatesItOnce", true, true, true, 1, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two kinds differ on update: the processor tool's images are released before they are
// initialised again, while the graphics-card tool's are initialised without a release.
TEST_F(FusionTools, UpdateResendsTheRecordToTheToolInUse) {
    qor_zelt_photometricstereo fusion;
    fusion.gpuPresent = true;
    stand_in::clearJournal();
    fusion.updateParam();
    EXPECT_EQ(calls(), (std::vector<std::string>{"SetTopoLuxUnCalibrationToolParam_CPU",
                                                  "ReleaseTopoLuxUnCalibrationToolImage_CPU",
                                                  "InitialTopoLuxUnCalibrationToolImage_CPU"}));
    QorZELT_PMSFusionParam record{};
    fusion.getParam(record);
    record.UseGpu = true;
    ASSERT_EQ(fusion.setParam(record), 1);
    stand_in::clearJournal();
    fusion.updateParam();
    EXPECT_EQ(calls(), (std::vector<std::string>{"SetTopoLuxUnCalibrationToolParam_CUDA",
                                                  "InitialTopoLuxUnCalibrationToolImage_CUDA"}));
    // Without a tool of the active kind nothing is sent.
    fusion.destroyTool_CUDA();
    // Cleared after the destroy, whose own calls would otherwise count as sent by the update.
    stand_in::clearJournal();
    // Having no tool is not an error here: the update still returns 1.
    EXPECT_EQ(fusion.updateParam(), 1);
    EXPECT_TRUE(calls().empty());
}

// Switches asked for on several threads at once take turns: afterwards one tool exists and the
// flag names it, whichever request came last.
TEST_F(FusionTools, SwitchesFromSeveralThreadsLeaveOneTool) {
    qor_zelt_photometricstereo fusion;
    fusion.gpuPresent = true;
    stand_in::keepJournal(false);
    constexpr int kThreads = 4;
    for (int round = 0; round < 40; ++round) {
        std::vector<std::thread> switchers;
        for (int t = 0; t < kThreads; ++t) {
            switchers.emplace_back([&fusion, t, round] {
                QorZELT_PMSFusionParam record{};
                // Each round mixes both requests: in round 0 threads 0 and 2 ask for the card and
                // 1 and 3 for the processor, and round 1 swaps them.
                record.UseGpu = ((t + round) % 2) == 0;
                (void)fusion.setParam(record);
            });
        }
        for (std::thread& switcher : switchers) switcher.join();
        // Taken only after the joins, because setParam on the switchers needs this mutex; it is
        // released at the end of the round, before the next threads start.
        std::lock_guard lock(fusion.mutex);
        // Unequal flags mean exactly one tool exists; the next check then ties useGpu to that
        // tool.
        ASSERT_NE(fusion.cpuToolCreated, fusion.cudaToolCreated) << "round " << round;
        ASSERT_EQ(fusion.useGpu, fusion.cudaToolCreated) << "round " << round;
    }
}

}  // namespace
