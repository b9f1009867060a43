// The internal line rate of acquisition 1 on an opened simulated device: the rate-to-period
// conversion every station receives, the log lines, and where a failing station ends the loop.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

constexpr std::uint32_t kLinePeriodRegister = 0x01020014;
constexpr std::uint32_t kEarlierPeriod = 12345;  // what every station holds before a setter runs
constexpr int kStations = 3;

class LineRateTest : public SimLibraryTest {
protected:
    void SetUp() override {
        SimLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        qorzelt_sim::DeviceConfig config;
        config.stations = kStations;
        device_ = &addDevice(config);
        ASSERT_NO_FATAL_FAILURE(openFound(camera_));
        for (int p = 1; p <= kStations; ++p) {
            device_->station(p).registers().poke(kLinePeriodRegister, kEarlierPeriod);
        }
        network().journal().clear();
        log_.mark();
    }
    void TearDown() override {
        camera_.QorZELT_Cmd_Close();
        SimLibraryTest::TearDown();
    }

    // Line-period writes as (station position, value), in journal order.
    std::vector<std::pair<int, std::uint32_t>> periodWrites() {
        std::vector<std::pair<int, std::uint32_t>> out;
        for (const auto& e : network().journal().entries()) {
            if (e.operation == qorzelt_sim::Operation::Write && e.address == kLinePeriodRegister &&
                !e.failed) {
                out.emplace_back(e.station, e.value);
            }
        }
        return out;
    }
    std::uint32_t periodOf(int position) {
        return device_->station(position).registers().peek(kLinePeriodRegister);
    }

    qorzelt_sim::Device* device_ = nullptr;
    QorZELTCamera camera_;
    LogCapture log_;
};

struct ConversionCase {
    const char* name;
    float kHz;
    std::uint32_t period;  // the register word every station receives
    const char* infoLine;
};

class LineRateConversion : public LineRateTest,
                           public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(LineRateConversion, EveryStationGetsThePeriodInListOrder) {
    const ConversionCase& c = GetParam();
    EXPECT_EQ(camera_.QorZELT_Set_Acq_Intern_TrigPeriod(c.kHz, 100), QOR_SUCCESS);
    std::vector<std::pair<int, std::uint32_t>> expected;
    for (int p = 1; p <= kStations; ++p) expected.emplace_back(p, c.period);
    EXPECT_EQ(periodWrites(), expected);
    for (int p = 1; p <= kStations; ++p) EXPECT_EQ(periodOf(p), c.period) << "station " << p;

    const auto lines = log_.newLinesContaining("Set_Acq_Intern_TrigPeriod");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, c.infoLine);
    EXPECT_EQ(lines[0].level, "info");
    EXPECT_EQ(lines[0].file, "qor_zelt_ctrl_trigger.cpp");
}

// 2^-17 kHz is exact in single precision; 200000 / 2^-17 = 26214400000 needs 35 bits, of which
// the low 32 are 444596224.
INSTANTIATE_TEST_SUITE_P(
    Rates, LineRateConversion,
    ::testing::Values(
        ConversionCase{"tenKilohertz", 10.0F, 20000, "Set_Acq_Intern_TrigPeriod:10"},
        ConversionCase{"twentyKilohertz", 20.0F, 10000, "Set_Acq_Intern_TrigPeriod:20"},
        ConversionCase{"truncatesTowardZero", 3.0F, 66666, "Set_Acq_Intern_TrigPeriod:3"},
        ConversionCase{"fractionalRate", 0.5F, 400000, "Set_Acq_Intern_TrigPeriod:0.5"},
        ConversionCase{"fastestRate", 200000.0F, 1, "Set_Acq_Intern_TrigPeriod:200000"},
        ConversionCase{"beyondFastest", 250000.0F, 0, "Set_Acq_Intern_TrigPeriod:250000"},
        ConversionCase{"negativeTakesMagnitude", -10.0F, 20000, "Set_Acq_Intern_TrigPeriod:-10"},
        ConversionCase{"zeroWritesZero", 0.0F, 0, "Set_Acq_Intern_TrigPeriod:0"},
        ConversionCase{"notANumber", std::numeric_limits<float>::quiet_NaN(), 0,
                       "Set_Acq_Intern_TrigPeriod:nan"},
        ConversionCase{"infinity", std::numeric_limits<float>::infinity(), 0,
                       "Set_Acq_Intern_TrigPeriod:inf"},
        ConversionCase{"keepsLow32Bits", std::ldexp(1.0F, -17), 444596224,
                       "Set_Acq_Intern_TrigPeriod:7.6293945e-06"},
        ConversionCase{"quotientPast64Bits", 1e-30F, 0, "Set_Acq_Intern_TrigPeriod:1e-30"}),
    [](const auto& info) { return std::string(info.param.name); });

// A station that refuses the write ends the loop: the ones before it keep the new period, the
// ones after it the old, and the error line names the station with the caller's rate.
struct FailureCase {
    const char* name;
    int failingPosition;
};

class LineRateFailure : public LineRateTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LineRateFailure, StopsAtTheFailingStation) {
    const int failing = GetParam().failingPosition;
    device_->station(failing).registers().failWrites(kLinePeriodRegister);
    EXPECT_EQ(camera_.QorZELT_Set_Acq_Intern_TrigPeriod(10.0F, 100), QOR_WRITE_FAILED);
    for (int p = 1; p <= kStations; ++p) {
        EXPECT_EQ(periodOf(p), p < failing ? 20000u : kEarlierPeriod) << "station " << p;
    }
    const auto lines = log_.newLinesContaining("Set_Acq_Intern_TrigPeriod");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "Set_Acq_Intern_TrigPeriod:10");
    EXPECT_EQ(lines[1].level, "error");
    EXPECT_EQ(lines[1].message, "Station:" + std::to_string(failing) +
                                    ", Set_Acq_Intern_TrigPeriod(10) error, ret:61");
    bool touchedLater = false;
    for (const auto& e : network().journal().entries()) {
        touchedLater = touchedLater || (e.station > failing && e.address == kLinePeriodRegister);
    }
    EXPECT_FALSE(touchedLater);
}

INSTANTIATE_TEST_SUITE_P(Stations, LineRateFailure,
                         ::testing::Values(FailureCase{"first", 1}, FailureCase{"middle", 2},
                                           FailureCase{"last", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// While acquisition runs the first station refuses with 11: no station's period changes, and the
// error line names station 1. After the stop the same call goes through.
TEST_F(LineRateTest, RefusedWhileAcquiring) {
    qorzelt_sim::setStepMode(true);  // no frame flows: the test only needs the started state
    ASSERT_EQ(camera_.QorZELT_Cmd_Start(), QOR_SUCCESS);
    network().journal().clear();
    log_.mark();
    EXPECT_EQ(camera_.QorZELT_Set_Acq_Intern_TrigPeriod(10.0F, 100), QOR_ACQUISITION_RUNNING);
    EXPECT_TRUE(periodWrites().empty());
    for (int p = 1; p <= kStations; ++p) EXPECT_EQ(periodOf(p), kEarlierPeriod) << "station " << p;
    const auto lines = log_.newLinesContaining("Set_Acq_Intern_TrigPeriod");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].message, "Station:1, Set_Acq_Intern_TrigPeriod(10) error, ret:11");

    ASSERT_EQ(camera_.QorZELT_Cmd_Stop(), QOR_SUCCESS);
    qorzelt_sim::setStepMode(false);
    EXPECT_EQ(camera_.QorZELT_Set_Acq_Intern_TrigPeriod(10.0F, 100), QOR_SUCCESS);
    for (int p = 1; p <= kStations; ++p) EXPECT_EQ(periodOf(p), 20000u) << "station " << p;
}

// Without stations the setter answers 26 and neither logs nor touches a register: on a camera
// never opened, and on one opened and closed again.
TEST_F(LineRateTest, NotOpenGives26WithoutALogLine) {
    QorZELTCamera neverOpened;
    ASSERT_EQ(camera_.QorZELT_Cmd_Close(), QOR_SUCCESS);
    network().journal().clear();
    log_.mark();
    EXPECT_EQ(neverOpened.QorZELT_Set_Acq_Intern_TrigPeriod(10.0F, 100), QOR_NOT_OPEN);
    EXPECT_EQ(camera_.QorZELT_Set_Acq_Intern_TrigPeriod(10.0F, 100), QOR_NOT_OPEN);
    EXPECT_TRUE(log_.newLinesContaining("Set_Acq_Intern_TrigPeriod").empty());
    EXPECT_TRUE(network().journal().entries().empty());
}

}  // namespace
}  // namespace qorzelt::test
