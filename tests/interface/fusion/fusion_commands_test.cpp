// The photometric-stereo commands of the camera on a simulated device: the switch's refusals in
// their order and the geometry it hands the fusion tool (with and without the ROI), and the
// parameter record through the camera (defaults after opening, the graphics-card refusal, null
// records).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/qor_zelt_led_selection.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/station.h"
#include "siblings/topolux_fusion_control.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

namespace sim = qorzelt_sim;
namespace stand_in = topolux_stand_in;

class FusionCommands : public SimCameraTest {
protected:
    void SetUp() override {
        SimCameraTest::SetUp();
        stand_in::reset();
    }
    void TearDown() override {
        SimCameraTest::TearDown();
        EXPECT_FALSE(stand_in::destroyedHandleUsed());
        stand_in::reset();
    }
    // Two stations of `rows` rows in LED trigger mode `mode`, rows dealt into light images.
    void open(std::uint32_t rows, std::int32_t mode, bool dealt = true) {
        sim::DeviceConfig config;
        config.model = "QOR-ZELT-960-10GM-AA";
        config.stations = 2;
        // The register holds the height minus one, so 1000 rows are poked as 999.
        openDevice(config, [&](sim::Station& s) { s.registers().poke(kFpgaHeightRegister, rows - 1); });
        for (const auto& op : cameraPrivate().stations) {
            // A failing ASSERT leaves only this helper, so callers wrap it in
            // ASSERT_NO_FATAL_FAILURE to end the test as well.
            ASSERT_EQ(op->Op_QorZELT_Set_LED_TriggerMode(mode, 100), QOR_SUCCESS);
            // Written directly and after the mode command, so a test can combine any mode with
            // either state.
            op->m_multiTrigger = dealt;
        }
        allWidth = cameraPrivate().stations[0]->GetDpiParam(Operator::kDpiWidthAll, -1);
    }
    // The geometry of the last record the tool received: width, lines, second width.
    std::vector<std::int32_t> lastToolGeometry() {
        std::vector<std::int32_t> out;
        for (const auto& e : stand_in::journal()) {
            // Only records of 200 bytes carry the geometry. Later ones overwrite earlier ones, and
            // an empty result means that no such record was sent, which tests use to show that the
            // tool was left alone.
            if (e.record.size() != 200) continue;
            out.assign(3, 0);
            // The three 32-bit values sit at byte offsets 4, 8 and 12; copying them with memcpy
            // needs no alignment of the byte buffer.
            std::memcpy(&out[0], e.record.data() + 4, 4);
            std::memcpy(&out[1], e.record.data() + 8, 4);
            std::memcpy(&out[2], e.record.data() + 12, 4);
        }
        return out;
    }
    QorZELT_FuncEnable fusionSwitch() {
        // Filled with -1 beforehand, so a call that reports success without writing its output
        // does not pass for an answer.
        QorZELT_FuncEnable value = static_cast<QorZELT_FuncEnable>(-1);
        EXPECT_EQ(camera().QorZELT_Get_PMSFusion_Enable(&value, 0), QOR_SUCCESS);
        return value;
    }

    std::int32_t allWidth = 0;
};

// One refusal: the state to set up and the result expected. The name becomes part of the test's
// name, so it must be unique and hold only letters, digits or underscores.
struct RefusalCase {
    const char* name;
    std::uint32_t rows;
    std::int32_t mode;
    bool dealt;
    std::int32_t metaData;
    QOR_Result result;
};

class FusionSwitchRefusal : public FusionCommands,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FusionSwitchRefusal, KeepsTheSwitchOff) {
    // A case may break several rules, and the result shows which check comes first:
    // MetadataBeforeAll also has mode 1 and rows not dealt. Mode 3 needs an even height and mode 7
    // a multiple of three, so 1001 and 1000 rows each leave a remainder of 1.
    const RefusalCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(open(c.rows, c.mode, c.dealt));
    // Metadata on the first station alone is enough for the refusal.
    cameraPrivate().stations[0]->m_param.m_metaDataState = c.metaData;
    stand_in::clearJournal();
    EXPECT_EQ(camera().QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Enable, 0), c.result);
    EXPECT_EQ(fusionSwitch(), QorZELT_Func_Disable);
    // A refusal must also end before the tool is called.
    EXPECT_TRUE(stand_in::journal().empty());
}

// In the order the checks are made: metadata first, then the mode, the height, the dealing.
INSTANTIATE_TEST_SUITE_P(
    Order, FusionSwitchRefusal,
    ::testing::Values(RefusalCase{"MetadataBeforeAll", 1001, 1, false, 1, QOR_META_CONFLICT},
                      RefusalCase{"ModeOne", 1000, 1, true, 0, QOR_LED_MODE_CONFLICT},
                      RefusalCase{"ModeFour", 1000, 4, true, 0, QOR_LED_MODE_CONFLICT},
                      RefusalCase{"OddHeightInModeThree", 1001, 3, false, 0,
                                  QOR_SIZE_NOT_DIVISIBLE},
                      RefusalCase{"HeightNotAMultipleOfThree", 1000, 7, true, 0,
                                  QOR_SIZE_NOT_DIVISIBLE},
                      RefusalCase{"RowsNotDealt", 1000, 3, false, 0, QOR_FUSION_UNAVAILABLE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FusionCommands, SwitchOnHandsTheToolTheRoiWidthAndTheLinesPerImage) {
    ASSERT_NO_FATAL_FAILURE(open(3000, LedSelection::kTripleIndependent));
    ASSERT_EQ(camera().QorZELT_Set_ROI_Rangle(100, 1099, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    stand_in::clearJournal();
    ASSERT_EQ(camera().QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    EXPECT_EQ(fusionSwitch(), QorZELT_Func_Enable);
    // Both ends of the range count, so 100 to 1099 is 1099 - 100 + 1 = 1000 columns. The 3000 rows
    // are split into three light images of 1000 lines each.
    EXPECT_EQ(lastToolGeometry(), (std::vector<std::int32_t>{1000, 1000, 1000}));

    // Switching the ROI off while fusion is on gives the fusion the whole width back.
    stand_in::clearJournal();
    ASSERT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Disable, 0), QOR_SUCCESS);
    EXPECT_EQ(lastToolGeometry(), (std::vector<std::int32_t>{allWidth, 1000, allWidth}));
    // A new range while the ROI is off leaves the fusion alone; on, it follows.
    stand_in::clearJournal();
    ASSERT_EQ(camera().QorZELT_Set_ROI_Rangle(0, 499, 0), QOR_SUCCESS);
    EXPECT_TRUE(lastToolGeometry().empty());
    ASSERT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    // The range 0 to 499 set while the ROI was off takes effect now, as 500 columns. The lines
    // stay at 1000, because the ROI changes only the width.
    EXPECT_EQ(lastToolGeometry(), (std::vector<std::int32_t>{500, 1000, 500}));

    ASSERT_EQ(camera().QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Disable, 0), QOR_SUCCESS);
    EXPECT_EQ(fusionSwitch(), QorZELT_Func_Disable);
}

TEST_F(FusionCommands, ModeThreeGivesTwoLightImages) {
    ASSERT_NO_FATAL_FAILURE(open(1000, LedSelection::kSeparateTimedFlashing));
    stand_in::clearJournal();
    ASSERT_EQ(camera().QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    // Two light images share the 1000 rows, 500 lines each, and without an ROI the whole width is
    // used.
    EXPECT_EQ(lastToolGeometry(), (std::vector<std::int32_t>{allWidth, 500, allWidth}));
}

TEST_F(FusionCommands, SwitchOffRefusedWhileAcquiring) {
    ASSERT_NO_FATAL_FAILURE(open(1000, LedSelection::kSeparateTimedFlashing));
    ASSERT_EQ(camera().QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    EXPECT_EQ(camera().QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Disable, 0), QOR_ACQUISITION_RUNNING);
    // The refused command leaves the fusion on.
    EXPECT_EQ(fusionSwitch(), QorZELT_Func_Enable);
    // The parameters work while acquiring.
    QorZELT_PMSFusionParam record{};
    ASSERT_EQ(camera().QorZELT_Get_PMSFusion_Param(&record, 0), QOR_SUCCESS);
    EXPECT_EQ(camera().QorZELT_Set_PMSFusion_Param(&record, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

TEST_F(FusionCommands, ParametersAfterOpeningAndTheGraphicsCardRefusal) {
    ASSERT_NO_FATAL_FAILURE(open(1000, LedSelection::kSeparateTimedFlashing));
    QorZELT_PMSFusionParam record{};
    ASSERT_EQ(camera().QorZELT_Get_PMSFusion_Param(&record, 0), QOR_SUCCESS);
    EXPECT_EQ(record.ToolInt1, 1);
    EXPECT_EQ(record.ToolInt7, 0);
    EXPECT_EQ(record.ToolInt10, 10);
    EXPECT_EQ(record.PairReal3, 100.0);
    EXPECT_EQ(record.PairInt4, 128);
    EXPECT_EQ(record.PartRowsCount, 1000);
    EXPECT_EQ(record.PartColsCount, 1000);
    EXPECT_FALSE(record.UseGpu);

    // No graphics card on this computer: 58 and the message, the other values taken.
    record.UseGpu = true;
    // The record still holds the values read above, so only the fields changed here differ from
    // the defaults.
    record.ToolInt10 = 42;
    record.PartRows = true;
    stand_in::clearJournal();
    LogCapture log;
    EXPECT_EQ(camera().QorZELT_Set_PMSFusion_Param(&record, 0), QOR_FUSION_PARAM_INVALID);
    const auto lines = log.newLinesContaining("No GPU detected");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "error");
    // The refused call stores the other values in the camera but sends nothing to the tool.
    EXPECT_TRUE(stand_in::journal().empty());
    QorZELT_PMSFusionParam back{};
    ASSERT_EQ(camera().QorZELT_Get_PMSFusion_Param(&back, 0), QOR_SUCCESS);
    EXPECT_EQ(back.ToolInt10, 42);
    EXPECT_TRUE(back.PartRows);
    EXPECT_FALSE(back.UseGpu);

    // Accepted values reach the tool at once.
    record.UseGpu = false;
    // The record still carries the 42 from the refused call; only the graphics card request was
    // withdrawn.
    ASSERT_EQ(camera().QorZELT_Set_PMSFusion_Param(&record, 0), QOR_SUCCESS);
    const auto j = stand_in::journal();
    ASSERT_FALSE(j.empty());
    EXPECT_EQ(j.front().call, "SetTopoLuxUnCalibrationToolParam_CPU");
    std::int32_t sent = 0;
    // ToolInt10 travels as a 32-bit value at byte offset 64 of the tool's record.
    std::memcpy(&sent, j.front().record.data() + 64, 4);
    EXPECT_EQ(sent, 42);
}

TEST_F(FusionCommands, NullOutputsAndNotOpen) {
    ASSERT_NO_FATAL_FAILURE(open(1000, LedSelection::kSeparateTimedFlashing));
    // The camera is open here, so the null pointer is the only reason for the refusal.
    EXPECT_EQ(camera().QorZELT_Set_PMSFusion_Param(nullptr, 0), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Get_PMSFusion_Param(nullptr, 0), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Get_PMSFusion_Enable(nullptr, 0), QOR_INVALID_ARGUMENT);

    // This camera is never opened. The pointers passed to it are valid, so only the missing device
    // can cause the refusals.
    QorZELTCamera never;
    QorZELT_PMSFusionParam record{};
    QorZELT_FuncEnable value = QorZELT_Func_Disable;
    EXPECT_EQ(never.QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Enable, 0), QOR_NOT_OPEN);
    EXPECT_EQ(never.QorZELT_Get_PMSFusion_Enable(&value, 0), QOR_NOT_OPEN);
    EXPECT_EQ(never.QorZELT_Set_PMSFusion_Param(&record, 0), QOR_NOT_OPEN);
    EXPECT_EQ(never.QorZELT_Get_PMSFusion_Param(&record, 0), QOR_NOT_OPEN);
}

}  // namespace
}  // namespace qorzelt::test
