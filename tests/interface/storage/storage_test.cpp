// Saving and deleting the camera's parameter sets through the camera: every station asked in
// list order, the first failing one ending the command with its error line, the refusal on
// flat-field cameras, the segmented devices' first stage; and the link bandwidth and measured
// line rate of a running acquisition.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/qor_zelt_link_rate.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/clock_registers.h"
#include "qorzelt_sim/correction_registers.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

namespace sim = qorzelt_sim;

constexpr std::uint32_t kTimeoutMs = 1000;
constexpr int kStations = 3;

using StorageMethod = QOR_Result (QorZELTCamera::*)(std::uint32_t);

struct StorageCommand {
    const char* name;  // also the info line
    std::uint32_t address;
    StorageMethod method;
    bool pixelData;  // refused on flat-field cameras
};

void PrintTo(const StorageCommand& c, std::ostream* os) { *os << c.name; }

const StorageCommand kCommands[] = {
    {"Save_DarkCorrect_Param", sim::kSaveDarkRegister,
     &QorZELTCamera::QorZELT_Save_DarkCorrect_Param, false},
    {"Delete_DarkCorrect_Param", sim::kDeleteDarkRegister,
     &QorZELTCamera::QorZELT_Delete_DarkCorrect_Param, false},
    {"Save_WhiteCorrect_Param", sim::kSaveWhiteRegister,
     &QorZELTCamera::QorZELT_Save_WhiteCorrect_Param, false},
    {"Delete_WhiteCorrect_Param", sim::kDeleteWhiteRegister,
     &QorZELTCamera::QorZELT_Delete_WhiteCorrect_Param, false},
    {"Save_PixelCorrect_Param", sim::kSavePixelRegister,
     &QorZELTCamera::QorZELT_Save_PixelCorrect_Param, true},
    {"Delete_PixelCorrect_Param", sim::kDeletePixelRegister,
     &QorZELTCamera::QorZELT_Delete_PixelCorrect_Param, true},
    {"Save_DeviceControl_Param", sim::kSaveDeviceControlRegister,
     &QorZELTCamera::QorZELT_Save_DeviceControl_Param, false},
    {"Delete_DeviceControl_Param", sim::kDeleteDeviceControlRegister,
     &QorZELTCamera::QorZELT_Delete_DeviceControl_Param, false},
};

class StorageTest : public SimCameraTest {
protected:
    // A three-station camera without the flat-field function (its probe register is read-only),
    // so the pixel-correction commands run too; `script` answers command `address` on station
    // `failing` (0: none).
    void open(std::uint32_t address = 0, int failing = 0, sim::FlashScript script = {}) {
        sim::DeviceConfig config;
        config.stations = kStations;
        device_ = &openDevice(config, [&](sim::Station& station) {
            sim::setFeatureProbeWritable(station, false);
            if (station.position() == failing) {
                sim::installFlashCommands(station, {.commands = {{address, script}}});
            }
        });
        log_.mark();
    }

    // The stations (by position, in order) that 1 was written to at `address`.
    std::vector<int> startedAt(std::uint32_t address) {
        std::vector<int> out;
        for (const auto& e : journal()) {
            if (e.operation == sim::Operation::Write && e.address == address &&
                e.value == sim::kFlashStart) {
                out.push_back(e.station);
            }
        }
        return out;
    }

    LogCapture log_;
    sim::Device* device_ = nullptr;
};

class EveryCommand : public StorageTest, public ::testing::WithParamInterface<StorageCommand> {};

TEST_P(EveryCommand, StartsItOnEveryStationInListOrderAfterItsInfoLine) {
    const StorageCommand& c = GetParam();
    open();
    EXPECT_EQ((camera().*c.method)(kTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(startedAt(c.address), (std::vector<int>{1, 2, 3}));
    const auto lines = log_.newLines(LogFile::Operation);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "info");
    EXPECT_EQ(lines[0].message, c.name);
    EXPECT_EQ(lines[0].file, "qor_zelt_ctrl_storage.cpp");
}

TEST_P(EveryCommand, AStationThatReportsFailureEndsTheCommandWithItsNumber) {
    const StorageCommand& c = GetParam();
    open(c.address, 2, {.outcome = sim::kFlashFailed});
    EXPECT_EQ((camera().*c.method)(kTimeoutMs), QOR_FAILED);
    EXPECT_EQ(startedAt(c.address), (std::vector<int>{1, 2}));
    const auto lines = log_.newLines(LogFile::Operation);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].level, "error");
    EXPECT_EQ(lines[1].message, std::string("Station:2, ") + c.name + "() error, ret:1");
}

TEST_P(EveryCommand, WithoutAnOpenCameraGivesNotOpen) {
    EXPECT_EQ((camera().*GetParam().method)(kTimeoutMs), QOR_NOT_OPEN);
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryCommand, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageTest, ACommandThatNeverFinishesGivesTimeOut) {
    open(sim::kSaveWhiteRegister, 1, {.forever = true});
    EXPECT_EQ(camera().QorZELT_Save_WhiteCorrect_Param(300), QOR_CORRECT_TIMEOUT);
    EXPECT_EQ(startedAt(sim::kSaveWhiteRegister), (std::vector<int>{1}));
}

// A station whose status cannot be read never counts as saved.
TEST_F(StorageTest, ADeadLinkIsATimeOutNotASave) {
    open();
    device_->station(1).registers().failReads(sim::kSaveDarkRegister, 1000000);
    EXPECT_EQ(camera().QorZELT_Save_DarkCorrect_Param(300), QOR_CORRECT_TIMEOUT);
}

TEST_F(StorageTest, PixelDataOfAFlatFieldCameraIsRefusedWithoutLogOrAccess) {
    sim::DeviceConfig config;
    config.stations = kStations;
    openDevice(config);  // the probe is writable: the camera has the flat-field function
    log_.mark();
    EXPECT_EQ(camera().QorZELT_Save_PixelCorrect_Param(kTimeoutMs), QOR_FUNCTION_UNSUPPORTED);
    EXPECT_EQ(camera().QorZELT_Delete_PixelCorrect_Param(kTimeoutMs), QOR_FUNCTION_UNSUPPORTED);
    EXPECT_TRUE(journal().empty());
    EXPECT_TRUE(log_.newLines(LogFile::Operation).empty());
    EXPECT_EQ(camera().QorZELT_Save_DarkCorrect_Param(kTimeoutMs), QOR_SUCCESS);
}

// A segmented device saves its device control parameters in two stages; a failed first stage
// ends the station's command before the second.
TEST_F(StorageTest, ASegmentedDeviceRunsItsFirstStageBeforeTheDeviceControlSave) {
    sim::DeviceConfig config;
    config.model = "QOR-VRD-355-10GC-9L";
    config.stations = 1;
    openDevice(config, [](sim::Station& station) {
        sim::installFlashCommands(
            station, {.commands = {{sim::kSegmentSaveStageRegister, {.forever = true}}}});
    });
    EXPECT_EQ(camera().QorZELT_Save_DeviceControl_Param(300), QOR_CORRECT_TIMEOUT);
    EXPECT_EQ(startedAt(sim::kSegmentSaveStageRegister), (std::vector<int>{1}));
    EXPECT_TRUE(startedAt(sim::kSaveDeviceControlRegister).empty());
}

TEST(LinkDataRate, IsBytesPerRowTimesLinesTimesEightBitsInMebibitsPerPort) {
    EXPECT_DOUBLE_EQ(linkDataRate(7448, 50000.0, 2), 5682.373046875);
    EXPECT_DOUBLE_EQ(linkDataRate(7448, 0.0, 2), 0.0);
}

class RateTest : public SimLibraryTest {
protected:
    void TearDown() override {
        camera_.QorZELT_Cmd_Close();
        SimLibraryTest::TearDown();
    }
    QorZELTCamera camera_;
};

TEST_F(RateTest, ReadOutsNeedAnOpenCameraAndAnOutput) {
    double value = 7.0;
    EXPECT_EQ(camera_.QorZELT_Get_BandWidth(&value, 0), QOR_NOT_OPEN);
    EXPECT_EQ(camera_.QorZELT_Get_AcquisitionRate(&value, 0), QOR_NOT_OPEN);
    EXPECT_EQ(value, 7.0);
    addDevice({});
    ASSERT_NO_FATAL_FAILURE(openFound(camera_));
    EXPECT_EQ(camera_.QorZELT_Get_BandWidth(nullptr, 0), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera_.QorZELT_Get_AcquisitionRate(nullptr, 0), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera_.QorZELT_Get_AcquisitionRate(&value, 0), QOR_SUCCESS);
    EXPECT_EQ(value, 0.0);  // nothing measured before the first frame
}

// The simulated camera stamps its rows at the programmed line period, so the measured rate is
// 1e9 / (5 ns x ticks per line).
TEST_F(RateTest, FollowTheLineRateTheFramesMeasure) {
    addDevice({});
    ASSERT_NO_FATAL_FAILURE(openFound(camera_));
    ASSERT_EQ(camera_.QorZELT_Set_Acq_Intern_TrigPeriod(40.0F, 100), QOR_SUCCESS);
    ASSERT_EQ(camera_.QorZELT_Cmd_Start(), QOR_SUCCESS);
    QorZELT_Buffer buffer{};
    ASSERT_EQ(camera_.QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
    double rate = 0.0;
    double bandwidth = 0.0;
    EXPECT_EQ(camera_.QorZELT_Get_AcquisitionRate(&rate, 0), QOR_SUCCESS);
    EXPECT_EQ(camera_.QorZELT_Get_BandWidth(&bandwidth, 0), QOR_SUCCESS);
    EXPECT_DOUBLE_EQ(rate, 1e9 / (5.0 * 5000.0));
    const Operator& first = *privateOf(camera_).stations.front();
    EXPECT_DOUBLE_EQ(bandwidth, linkDataRate(first.m_rowPitch, rate, 3));  // three ports
    EXPECT_EQ(camera_.QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test
