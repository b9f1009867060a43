// The reset commands on a simulated device: the sensor reset the camera does not offer, the
// FPGA reset of every station that reports success whatever they answer, and the two together.
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/diagnostic_registers.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

constexpr std::uint32_t kTimeout = 100;

class ResetTest : public SimCameraTest {
protected:
    // Opens three stations and then marks the log, so lines written while opening do not count in
    // the tests.
    void SetUp() override {
        SimCameraTest::SetUp();
        if (HasFatalFailure()) return;
        qorzelt_sim::DeviceConfig config;
        config.stations = 3;
        device_ = &openDevice(config);
        log_.mark();
    }
    // Every journalled access as (station, address, value, failed).
    struct Access {
        int station;
        std::uint32_t address;
        std::uint32_t value;
        bool failed;
        // Needed for comparing whole vectors of accesses, the failed flag included.
        bool operator==(const Access&) const = default;
    };
    std::vector<Access> accesses() {
        std::vector<Access> out;
        for (const auto& e : journal()) {
            // The resets are expected to write only, so a read of any register fails the test that
            // collects the accesses.
            EXPECT_EQ(e.operation, qorzelt_sim::Operation::Write);
            out.push_back({e.station, e.address, e.value, e.failed});
        }
        return out;
    }
    std::vector<std::pair<std::string, std::string>> lines() {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& l : log_.newLines()) out.emplace_back(l.level, l.message);
        // Each call returns just the lines since the previous one. The journal has no such step
        // and is cleared by hand between phases.
        log_.mark();
        return out;
    }

    qorzelt_sim::Device* device_ = nullptr;
    LogCapture log_;
};

using Lines = std::vector<std::pair<std::string, std::string>>;
constexpr std::uint32_t kReset = qorzelt_sim::kFpgaResetRegister;

TEST_F(ResetTest, SensorResetIsRefusedWithAnErrorLineEveryTime) {
    EXPECT_EQ(camera().QorZELT_Cmd_SensorReset(kTimeout), QOR_NOT_SUPPORTED);
    EXPECT_EQ(camera().QorZELT_Cmd_SensorReset(kTimeout), QOR_NOT_SUPPORTED);
    // The second call logs the same line again, so the refusal is neither remembered nor
    // suppressed.
    EXPECT_EQ(lines(), (Lines{{"error", "Station:1, ret:37"}, {"error", "Station:1, ret:37"}}));
    EXPECT_TRUE(journal().empty());

    cameraPrivate().stations[0]->m_isOpen = false;
    EXPECT_EQ(camera().QorZELT_Cmd_SensorReset(kTimeout), QOR_NOT_OPEN);
    cameraPrivate().stations[0]->m_isOpen = true;
    // The closed station is noticed before the missing support: the code is 26 now and not 37.
    EXPECT_EQ(lines(), (Lines{{"error", "Station:1, ret:26"}}));

    QorZELTCamera neverOpened;
    log_.mark();
    EXPECT_EQ(neverOpened.QorZELT_Cmd_SensorReset(kTimeout), QOR_NOT_OPEN);
    EXPECT_EQ(neverOpened.QorZELT_Cmd_FPGAReset(kTimeout), QOR_NOT_OPEN);
    EXPECT_EQ(neverOpened.QorZELT_Cmd_DeviceReset(kTimeout), QOR_NOT_OPEN);
    // With no station to name there is no error line either, unlike the closed station above.
    EXPECT_TRUE(lines().empty());
}

TEST_F(ResetTest, FpgaResetGoesOnPastAFailingStationAndSucceeds) {
    device_->station(2).registers().failWrites(kReset);
    EXPECT_EQ(camera().QorZELT_Cmd_FPGAReset(kTimeout), QOR_SUCCESS);
    // The refused write to station 2 is in the journal with its value and the failed flag, and
    // station 3 still gets its own. The failure appears only in the log line, not in the result.
    EXPECT_EQ(accesses(), (std::vector<Access>{
                              {1, kReset, 1, false}, {2, kReset, 1, true}, {3, kReset, 1, false}}));
    EXPECT_EQ(lines(), (Lines{{"error", "Station:2, ret:61"}}));

    // A station that is not open is skipped with its line.
    network().journal().clear();
    cameraPrivate().stations[0]->m_isOpen = false;
    EXPECT_EQ(camera().QorZELT_Cmd_FPGAReset(kTimeout), QOR_SUCCESS);
    cameraPrivate().stations[0]->m_isOpen = true;
    // Station 1 is passed over without a write. Station 2 takes its reset this time, as the
    // earlier fault is no longer in force.
    EXPECT_EQ(accesses(), (std::vector<Access>{{2, kReset, 1, false}, {3, kReset, 1, false}}));
    EXPECT_EQ(lines(), (Lines{{"error", "Station:1, ret:26"}}));
}

TEST_F(ResetTest, DeviceResetIsTheSensorResetThenTheFpgaReset) {
    // The refusal of the sensor reset, 37, is not passed on. It leaves its log line, the FPGA
    // reset still runs on all three stations, and the result is success.
    EXPECT_EQ(camera().QorZELT_Cmd_DeviceReset(kTimeout), QOR_SUCCESS);
    EXPECT_EQ(lines(), (Lines{{"error", "Station:1, ret:37"}}));
    EXPECT_EQ(accesses(), (std::vector<Access>{
                              {1, kReset, 1, false}, {2, kReset, 1, false}, {3, kReset, 1, false}}));
}

}  // namespace
}  // namespace qorzelt::test
