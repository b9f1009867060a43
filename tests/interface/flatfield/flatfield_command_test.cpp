// The flat-field commands on simulated cameras: the refusal without the function, what
// initialising switches off and resets, the folder text of the calculation and its refusals, the
// correction switch and the flash commands.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_zelt_hw_driver.h"
#include "processing/flat_field_correction.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/clock_registers.h"
#include "qorzelt_sim/correction_registers.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "siblings/flatfield/qor_flatfield_fit.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

namespace sim = qorzelt_sim;

using Command = std::function<QOR_Result(QorZELTCamera&)>;

// Runs the flat-field commands against simulated stations and checks their results, the register
// writes in the journal and the log lines. The table here gives seven commands one signature, so a
// test can expect the same refusal from each and name the one that differs; as a function-local
// static it is built at the first call and reused. Tests open a device, some with a callback that
// makes a station's registers refuse or fail, then issue commands and compare what was written.
// The fixture resets the fit hooks after each test.
const std::vector<std::pair<const char*, Command>>& commands() {
    static const std::vector<std::pair<const char*, Command>> all = {
        {"Initialize", [](QorZELTCamera& c) { return c.QorZELT_Cmd_FlatfieldCorrect_Initialize(); }},
        {"Terminate", [](QorZELTCamera& c) { return c.QorZELT_Cmd_FlatfieldCorrect_Terminate(); }},
        {"Calcaute",
         [](QorZELTCamera& c) { return c.QorZELT_Cmd_FlatfieldCorrect_Calcaute("f/", 2, 10, 2); }},
        {"SetEnable",
         [](QorZELTCamera& c) {
             return c.QorZELT_Set_FlatfieldCorrect_Enable(QorZELT_Func_Enable, 100);
         }},
        {"GetEnable",
         [](QorZELTCamera& c) {
             QorZELT_FuncEnable value = QorZELT_Func_Disable;
             return c.QorZELT_Get_FlatfieldCorrect_Enable(&value, 100);
         }},
        {"Save", [](QorZELTCamera& c) { return c.QorZELT_Save_FlatfieldCorrect_Param(1000); }},
        {"Delete", [](QorZELTCamera& c) { return c.QorZELT_Delete_FlatfieldCorrect_Param(1000); }},
    };
    return all;
}

class FlatFieldCommandTest : public SimCameraTest {
protected:
    // The hooks are reached through free functions, so their state outlives the fixture object and
    // would carry over into the next test.
    void TearDown() override {
        qorzelt_flatfield::resetFitHooks();
        SimCameraTest::TearDown();
    }
};

TEST_F(FlatFieldCommandTest, WithoutACameraOrWithoutTheFunctionEveryCommandIsRefused) {
    for (const auto& [name, command] : commands()) {
        EXPECT_EQ(command(camera()), QOR_NOT_OPEN) << name;
    }
    // With the feature probe register not writable, the open camera reports the function as
    // unsupported, so the same table now gets a different refusal.
    openDevice({}, [](sim::Station& station) { sim::setFeatureProbeWritable(station, false); });
    for (const auto& [name, command] : commands()) {
        EXPECT_EQ(command(camera()), QOR_FUNCTION_UNSUPPORTED) << name;
    }
    // Covers both rounds: a refused command leaves no entry in the journal.
    EXPECT_TRUE(journal().empty());
}

TEST_F(FlatFieldCommandTest, InitialiseRefusesWithTheRoiOnBeforeMetadata) {
    openDevice({});
    cameraPrivate().roi.enable = true;
    // Both conflicts hold at once, so the first result shows which check comes first. Switching
    // the ROI off then uncovers the metadata refusal. The fields are set directly, which keeps the
    // journal free of writes from the setup.
    for (const auto& station : cameraPrivate().stations) station->m_param.m_metaDataState = 1;
    LogCapture log;
    EXPECT_EQ(camera().QorZELT_Cmd_FlatfieldCorrect_Initialize(), QOR_ROI_CONFLICT);
    // Using at(0) throws when no such line was logged, which fails the test instead of reading
    // past an empty list.
    EXPECT_EQ(log.newLinesContaining("CONFLICT").at(0).message,
              "QOR_ROI_CONFLICT TO FlatfieldCorrect");
    cameraPrivate().roi.enable = false;
    EXPECT_EQ(camera().QorZELT_Cmd_FlatfieldCorrect_Initialize(), QOR_META_CONFLICT);
    EXPECT_TRUE(journal().empty());
}

TEST_F(FlatFieldCommandTest, InitialiseResetsTheSensorValuesAndSwitchesTheCorrectionOff) {
    openDevice({});
    EXPECT_EQ(camera().QorZELT_Cmd_FlatfieldCorrect_Initialize(), QOR_SUCCESS);
    // Each pair is a station and a value: the switch is written once per station with 0, in the
    // order 1, 2, 3.
    EXPECT_EQ(writesTo(sim::kPixelCorrectEnableRegister),
              (std::vector<std::pair<int, std::uint32_t>>{{1, 0}, {2, 0}, {3, 0}}));
    // Every station's front ends got their offsets and gains before the switch.
    for (int p = 1; p <= 3; ++p) {
        bool frontEndWritten = false;
        for (const auto& e : journal()) {
            // The range is half open: it starts at block 0 and ends just before block 8. One write
            // inside it is enough for the station to pass.
            frontEndWritten = frontEndWritten || (e.station == p && e.address >= sim::afeBlock(0) &&
                                                  e.address < sim::afeBlock(8));
        }
        EXPECT_TRUE(frontEndWritten) << "station " << p;
    }
    // A mono device has no colour correction switch to touch.
    EXPECT_TRUE(writesTo(0x0105000C).empty());
}

// On a colour camera initialising switches the colour corrections off, and terminating on
// again, with the stream paused around the switch while acquiring: no line flows while the
// register changes, and lines flow again afterwards.
TEST_F(FlatFieldCommandTest, OnAColourCameraTheColourSwitchIsWrittenWithTheStreamPaused) {
    sim::DeviceConfig config;
    config.model = "QOR-ZELT-340-10GC-AA";
    config.stations = 1;
    std::vector<std::pair<std::uint32_t, bool>> switched;  // value, lines flowing then
    sim::Device& device = openDevice(config);
    sim::Station& station = device.station(1);
    // The hook samples linesFlow() at the moment of the register write. A check made after the
    // command returns could not see the pause, because the lines flow again by then.
    station.registers().setHook(0x0105000C, sim::sideEffectHook([&](std::uint32_t, std::uint32_t v) {
                                    switched.emplace_back(v, station.linesFlow());
                                }));
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    ASSERT_TRUE(station.linesFlow());
    EXPECT_EQ(camera().QorZELT_Cmd_FlatfieldCorrect_Initialize(), QOR_SUCCESS);
    EXPECT_TRUE(station.linesFlow());
    EXPECT_EQ(camera().QorZELT_Cmd_FlatfieldCorrect_Terminate(), QOR_SUCCESS);
    EXPECT_TRUE(station.linesFlow());
    // Exactly two writes are expected, 0 from initialising and 1 from terminating, both made while
    // no lines flowed.
    EXPECT_EQ(switched, (std::vector<std::pair<std::uint32_t, bool>>{{0, false}, {1, false}}));
    EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

TEST_F(FlatFieldCommandTest, ARefusedSensorResetEndsInitialiseWithSensorWriteFailed) {
    openDevice({}, [](sim::Station& station) {
        // Only the middle one of the three stations refuses the write, so the stations on either
        // side have no failure of their own.
        if (station.position() == 2) station.registers().failWrites(sim::afeBlock(0) + 0x8, 1000);
    });
    EXPECT_EQ(camera().QorZELT_Cmd_FlatfieldCorrect_Initialize(), QOR_SENSOR_WRITE_FAILED);
    // Not even station 1, whose reset was not made to fail, gets a switch write. The reset
    // therefore has to succeed on the stations before the switch is written to the first of them.
    EXPECT_TRUE(writesTo(sim::kPixelCorrectEnableRegister).empty());
}

TEST_F(FlatFieldCommandTest, TheCalculationTakesTheGivenBytesOfThePathAndAddsTheSlash) {
    openDevice({});
    struct PathCase {
        const char* path;
        std::uint64_t length;
        const char* logged;
    };
    // The length decides, not the terminator: 3 bytes of "a/bXYZ" give "a/b", and a slash is added
    // to make "a/b/". The 4 bytes of "cal/" already end in a slash, so none is added.
    for (const PathCase& c : {PathCase{"a/bXYZ", 3, "flatfield correct path:a/b/"},
                              PathCase{"cal/", 4, "flatfield correct path:cal/"}}) {
        LogCapture log;
        EXPECT_EQ(camera().QorZELT_Cmd_FlatfieldCorrect_Calcaute(c.path, c.length, 100, 2),
                  QOR_FLATFIELD_CALC_FAILED);  // no images there
        EXPECT_EQ(log.newLinesContaining("flatfield correct path").at(0).message, c.logged);
    }
    // A length of 0 and a null path are refused as invalid arguments, unlike a usable path without
    // images, which fails in the calculation.
    EXPECT_EQ(camera().QorZELT_Cmd_FlatfieldCorrect_Calcaute("cal/", 0, 100, 2),
              QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Cmd_FlatfieldCorrect_Calcaute(nullptr, 4, 100, 2),
              QOR_INVALID_ARGUMENT);
}

TEST_F(FlatFieldCommandTest, APixelCountWiderThanTheLineFailsBeforeAnythingIsStored) {
    openDevice({});
    const std::int32_t width =
        cameraPrivate().stations.front()->GetDpiParam(Operator::kDpiWidthAll, -1);
    // Cleared just before the command, so that the empty call list checked below speaks for this
    // command alone.
    qorzelt_flatfield::resetFitHooks();
    EXPECT_EQ(camera().QorZELT_Cmd_FlatfieldCorrect_Calcaute("cal/", 4, width + 1, 2),
              QOR_FLATFIELD_CALC_FAILED);
    // One pixel more than the line holds is enough to fail. Progress reads -1 and the pixel count
    // stays 0, so width + 1 was not stored, and the fit was not called.
    EXPECT_EQ(cameraPrivate().flatfield->readProgress(), -1.0F);
    EXPECT_EQ(cameraPrivate().flatfield->pixelCount, 0);
    EXPECT_TRUE(qorzelt_flatfield::fitCalls().empty());
}

TEST_F(FlatFieldCommandTest, TheSwitchGoesToEveryStationAndTheFirstAnswers) {
    openDevice({});
    EXPECT_EQ(camera().QorZELT_Set_FlatfieldCorrect_Enable(QorZELT_Func_Enable, 100), QOR_SUCCESS);
    EXPECT_EQ(writesTo(sim::kPixelCorrectEnableRegister),
              (std::vector<std::pair<int, std::uint32_t>>{{1, 1}, {2, 1}, {3, 1}}));
    // Starts at the opposite value, so the Enable checked below can only have come from the call.
    QorZELT_FuncEnable value = QorZELT_Func_Disable;
    EXPECT_EQ(camera().QorZELT_Get_FlatfieldCorrect_Enable(&value, 100), QOR_SUCCESS);
    EXPECT_EQ(value, QorZELT_Func_Enable);
    EXPECT_EQ(camera().QorZELT_Get_FlatfieldCorrect_Enable(nullptr, 100), QOR_INVALID_ARGUMENT);
}

TEST_F(FlatFieldCommandTest, TheFlashCommandsEndAtTheFirstFailingStation) {
    openDevice({}, [](sim::Station& station) {
        // Only station 1 gets a failing delete command, and the save before it still succeeds on
        // the same device.
        if (station.position() == 1) {
            sim::installFlashCommands(
                station, {.commands = {{sim::kDeletePixelRegister, {.outcome = sim::kFlashFailed}}}});
        }
    });
    EXPECT_EQ(camera().QorZELT_Save_FlatfieldCorrect_Param(5000), QOR_SUCCESS);
    LogCapture log;
    EXPECT_EQ(camera().QorZELT_Delete_FlatfieldCorrect_Param(1000), QOR_FAILED);
    EXPECT_EQ(log.newLinesContaining("Delete_FlatfieldCorrect_Param").at(0).message,
              "Station:1, Delete_FlatfieldCorrect_Param() error, ret:1");
    for (const auto& e : journal()) {
        // The delete must not appear at stations 2 and 3, because the command stops at the first
        // station that fails.
        EXPECT_FALSE(e.address == sim::kDeletePixelRegister && e.station != 1) << e.station;
    }
}

}  // namespace
}  // namespace qorzelt::test
