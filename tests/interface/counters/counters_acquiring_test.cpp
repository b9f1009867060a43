// The diagnostics do not look at the acquisition state: while frames flow, the test register,
// the counters, the temperatures, the clock, the resets and the raw register access all answer.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "interface/acquire/guarded_acquire.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/diagnostic_registers.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

constexpr std::uint32_t kTimeout = 100;
constexpr const char* kDefaultCode = "qz-factory-code-4b7e19d2a05c83f6";

class CountersWhileAcquiringTest : public SimLibraryTest {};

TEST_F(CountersWhileAcquiringTest, EveryDiagnosticAnswersWhileFramesFlow) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 2;
    qorzelt_sim::Device& device = addDevice(config);
    QorZELTCamera camera;
    // A fatal assertion inside the helper returns only from the helper. The wrapper ends the test
    // as well, so nothing below runs on a camera that did not open.
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
    QorZELT_Buffer buffer{};
    // Receiving a frame first proves that acquisition is really running before the diagnostics are
    // tried.
    ASSERT_EQ(acquireWithin(camera, buffer), QOR_SUCCESS);
    // Opening and starting clear the image counters: this one is set afterwards.
    device.station(2).registers().poke(0x010F0504, 77);

    std::uint32_t value = 0;
    std::vector<std::uint32_t> values;
    float celsius = 0;
    std::uint64_t ticks = 0;
    char text[32] = {};
    EXPECT_EQ(camera.QorZELT_Set_Dev_TestReg(0x5A5A, kTimeout), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Get_Dev_TestReg(&value, kTimeout), QOR_SUCCESS);
    EXPECT_EQ(value, 0x5A5AU);
    EXPECT_EQ(camera.QorZELT_Get_ImgCntr_Iport_Frame(2, value, kTimeout), QOR_SUCCESS);
    // 77 was put on station 2 only, so reading it back also shows that the first argument picks
    // the station.
    EXPECT_EQ(value, 77U);
    EXPECT_EQ(camera.QorZELT_Get_ImgCntr_Br_Frame(1, values, kTimeout), QOR_SUCCESS);
    EXPECT_EQ(values.size(), 4U);
    EXPECT_EQ(camera.QorZELT_Get_FPGA_Temperature(1, celsius, kTimeout), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Get_Device_Temperature(2, celsius, kTimeout), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Get_Device_RTC(1, ticks, kTimeout), QOR_SUCCESS);
    // The test asks only for a running clock, since the exact tick count depends on when it is
    // read.
    EXPECT_GT(ticks, 0U);
    EXPECT_EQ(camera.QorZELT_Get_Device_RTC_Str(2, text, sizeof text, kTimeout), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Clear_ImageCounters(kTimeout), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_FPGAReset(kTimeout), QOR_SUCCESS);
    // The last argument selects station 2, the one that held 77, so the 0 below is a real change
    // and not a counter that was empty all along.
    EXPECT_EQ(camera.Advanced_Permissions_Register_Read(kDefaultCode, 0x010F0504, value, 2),
              QOR_SUCCESS);
    EXPECT_EQ(value, 0U);  // cleared above
    EXPECT_EQ(camera.Advanced_Permissions_Register_Write(kDefaultCode, 0x01000020, 3), QOR_SUCCESS);
    // The overload taking a vector returns one value for each station. The write before it named
    // no station and must have reached both, hence {3, 3}.
    EXPECT_EQ(camera.Advanced_Permissions_Register_Read(kDefaultCode, 0x01000020, values),
              QOR_SUCCESS);
    EXPECT_EQ(values, (std::vector<std::uint32_t>{3, 3}));

    // Frames still arrive after all of it.
    ASSERT_EQ(acquireWithin(camera, buffer), QOR_SUCCESS);
    // Stopping and closing must still succeed after the resets and raw register writes made while
    // frames were flowing.
    EXPECT_EQ(camera.QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test
