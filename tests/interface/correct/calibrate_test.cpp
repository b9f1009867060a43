// The camera calibration on a two-station simulated camera that corrects itself and sends the
// flat picture: frames reach the statistics while the calibration sleeps (a delivering clock), so
// the exposure loop really converges on the picture's mean. Then the order of the corrections,
// what the calibration leaves behind, and the checks that end it before anything changes.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "base/qor_zelt_clock.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/clock_registers.h"
#include "qorzelt_sim/correction_registers.h"
#include "qorzelt_sim/flat_pattern.h"
#include "qorzelt_sim/frame_row.h"
#include "qorzelt_sim/acquisition_registers.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "support/sim/delivering_clock.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

using qorzelt_sim::Operation;

constexpr std::uint32_t kTimeoutMs = 1000;
// A failing read of this register on one station is enough to end the calibration before it stops
// anything.
constexpr std::uint32_t kTestRegister = 0x01000020;
constexpr std::uint32_t kAcq2Enable = 0x01020040;

// Both corrections answer busy to one read and then show their finished words, so the polling is
// exercised but ends soon. The same scripts are installed on both stations.
qorzelt_sim::CameraCorrectionScripts finishing() {
    qorzelt_sim::CameraCorrectionScripts s;
    s.dark = {.statusAddress = 0x01040070, .status2Address = 0x01040074,
              .errorBitsAddress = 0x01040078, .doneStatus = 0xFFFFFFFF, .doneStatus2 = 0xF,
              .busyStatus = 1, .busyReads = 1};
    s.bright = {.statusAddress = 0x01040080, .status2Address = 0x01040084,
                .errorBitsAddress = 0x01040088, .doneStatus = 0xFFFFFFFF, .doneStatus2 = 0xF,
                .busyStatus = 1, .busyReads = 1};
    s.pixelStageReads = 1;
    return s;
}

// The helpers are public because the lambdas of the check cases reach them through a CalibrateTest
// reference. The test bodies are classes derived from the fixture, and protected access does not
// extend to a reference of the base type.
class CalibrateTest : public SimCameraTest {
public:
    void SetUp() override {
        // Must come first: openDevice() and camera() below belong to the base fixture.
        SimCameraTest::SetUp();
        qorzelt_sim::DeviceConfig config;
        config.stations = 2;
        // The flat picture gives the statistics a mean that follows the exposure, which the
        // exposure loop needs in order to converge.
        config.pattern = qorzelt_sim::Pattern::Flat;
        device_ = &openDevice(config, [](qorzelt_sim::Station& s) {
            qorzelt_sim::installCameraCorrections(s, finishing());
            // Takes away the flat-field function, which would make the camera refuse the pixel
            // correction.
            qorzelt_sim::setFeatureProbeWritable(s, false);
        });
        // The calibration demands stations that are already acquiring; the case NotAcquiring below
        // shows the refusal.
        ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
        // The journal of a test starts behind this start command, so a stop or a selection found
        // in it comes from the calibration.
        network().journal().clear();
    }

    QorZELTCamera_p& p() { return cameraPrivate(); }
    std::uint32_t word(int station, std::uint32_t address) {
        return device_->station(station).registers().peek(address);
    }
    // The correction selections written, in order (0 dark, 1 bright), of station 1.
    std::vector<std::uint32_t> selections() {
        // One station is enough: both receive the same selection, and counting both would list
        // each correction twice.
        std::vector<std::uint32_t> out;
        for (const auto& e : journal()) {
            if (e.operation == Operation::Write && e.station == 1 &&
                e.address == qorzelt_sim::kCorrectSelectRegister) {
                out.push_back(e.value);
            }
        }
        return out;
    }
    // The stop is recognised by its command name in the journal, not by a register address.
    bool stopIssued() {
        for (const auto& e : journal()) {
            if (e.command == "AcquisitionStop") return true;
        }
        return false;
    }

    qorzelt_sim::Device* device_ = nullptr;
};

TEST_F(CalibrateTest, FindsTheExposureRunsBrightDarkPixelAndRunsAgain) {
    DeliveringClock clock(*device_, 1);
    // Puts the delivering clock in place for this scope. The clock is declared first so that it
    // outlives the guard that refers to it.
    const qorzelt::ScopedClock guard(clock);
    constexpr std::uint32_t kTarget = 128;

    ASSERT_EQ(camera().QorZELT_Calibrate_Camera(kTarget, 20, 0, 200, 0), QOR_SUCCESS);

    EXPECT_EQ(selections(), (std::vector<std::uint32_t>{1, 0})) << "bright before dark";
    for (int s = 1; s <= 2; ++s) {
        EXPECT_EQ(word(s, qorzelt_sim::kPixelCorrectEnableRegister) & 1u, 1u) << "station " << s;
        EXPECT_EQ(word(s, kAcq2Enable), 0u) << "station " << s;
        // Integer division: 200000 / 110 gives 1818.
        EXPECT_EQ(word(s, 0x01020014), 200000u / 110u) << "internal lines at the fastest rate";
        // The exposure found brings the picture (before its pixel tables) near the target.
        qorzelt_sim::RegisterFile& r = device_->station(s).registers();
        // With the pixel tables on, the row would show their correction and hide whether the
        // exposure itself was right. The switch is set back after the row is taken, so the station
        // is left as the calibration left it.
        r.poke(qorzelt_sim::kPixelCorrectEnableRegister, 0);
        std::vector<std::uint8_t> row;
        qorzelt_sim::flatPictureRow(device_->station(s),
                                    qorzelt_sim::rowLayoutOf(device_->station(s)).pictureBytes, row);
        r.poke(qorzelt_sim::kPixelCorrectEnableRegister, 1);
        double sum = 0.0;
        for (const std::uint8_t v : row) sum += v;
        // The mean may lie between 116 and 140.
        EXPECT_NEAR(sum / static_cast<double>(row.size()), kTarget, 12.0) << "station " << s;
    }
    for (const auto& station : p().stations) {
        EXPECT_GT(station->m_param.m_exposure1, 0);
        // The calibration leaves one common exposure for both lights.
        EXPECT_EQ(station->m_param.m_exposure1, station->m_param.m_exposure2);
        // The statistics run for the measurements only and must be off again on every station.
        EXPECT_FALSE(station->m_statsEnabled.load());
    }
    EXPECT_TRUE(p().acquisitionStarted.load()) << "acquisition runs again";
}

TEST_F(CalibrateTest, ChecksBeforeAnyChangeEndItWithNothingStopped) {
    // All cases share one open camera. Each arranges a single obstacle and undoes it, since an
    // obstacle left in place would end the following cases with the wrong result.
    struct Case {
        const char* name;
        void (*arrange)(CalibrateTest&);
        void (*undo)(CalibrateTest&);
        QOR_Result result;
    };
    // The first three obstacles sit on the second station, so a check of the first station alone
    // would miss them. The last one lets those checks pass and fails a sensor write on station 1,
    // which still comes before the acquisition is stopped.
    const Case cases[] = {
        {"NotAcquiring", [](CalibrateTest& t) { t.p().stations[1]->m_stateWord = kStationIdle; },
         [](CalibrateTest& t) { t.p().stations[1]->m_stateWord = kStationAcquiring; },
         QOR_NOT_ACQUIRING},
        {"LedModeThree", [](CalibrateTest& t) { t.p().stations[1]->m_param.m_ledTriggerMode = 3; },
         [](CalibrateTest& t) { t.p().stations[1]->m_param.m_ledTriggerMode = 1; },
         QOR_INVALID_ARGUMENT},
        {"RegisterTestFails",
         [](CalibrateTest& t) { t.device_->station(2).registers().failReads(kTestRegister); },
         [](CalibrateTest& t) { t.device_->station(2).registers().clearFaults(); },
         QOR_INIT_FAILED},
        {"OffsetResetFails",
         [](CalibrateTest& t) {
             t.device_->station(1).registers().failWrites(qorzelt_sim::offsetSignAddress(0, 0));
         },
         [](CalibrateTest& t) { t.device_->station(1).registers().clearFaults(); },
         QOR_SENSOR_WRITE_FAILED},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a stop found below belongs to this call.
        network().journal().clear();
        c.arrange(*this);
        EXPECT_EQ(camera().QorZELT_Calibrate_Camera(128, 20, 0, 200, 0), c.result) << c.name;
        c.undo(*this);
        EXPECT_FALSE(stopIssued()) << c.name;
        // The acquisition must still count as running, because the next case depends on it.
        EXPECT_TRUE(p().acquisitionStarted.load()) << c.name;
    }
}

TEST_F(CalibrateTest, WithoutStationWidthsTheLoopHasNoDivisorAndGives35AfterTheRestore) {
    // The widths are cleared after the start, so the acquisition itself runs normally and only the
    // calibration meets the zero.
    for (auto& station : p().stations) station->m_width = 0;
    DeliveringClock clock(*device_, 1);
    const qorzelt::ScopedClock guard(clock);

    EXPECT_EQ(camera().QorZELT_Calibrate_Camera(128, 20, 0, 200, 0), QOR_CALIB_TIMEOUT);
    // No correction was selected: the calibration ended in the exposure loop, yet it put the
    // acquisition back.
    EXPECT_TRUE(selections().empty());
    EXPECT_TRUE(p().acquisitionStarted.load());
}

TEST_F(CalibrateTest, ATargetTheDarkPictureCannotReachIsLoweredUntilItGives34) {
    // No light reaches the picture: every third measurement at the longest exposure lowers the
    // target by 20, from 200 down to 40, and 20 is below 31.
    for (int s = 1; s <= 2; ++s) {
        // Set on both stations, so neither can deliver a brighter picture at any exposure.
        device_->station(s).registers().poke(qorzelt_sim::kLightMaskRegister, 0);
    }
    DeliveringClock clock(*device_, 1);
    const qorzelt::ScopedClock guard(clock);

    // The target falls through 180, 160 and so on to 40 in eight steps; the ninth gives 20 and
    // ends the loop. At three measurements a step that makes 27 at the longest exposure.
    EXPECT_EQ(camera().QorZELT_Calibrate_Camera(200, 20, 0, 200, 0), QOR_CALIB_EXPOSURE_FAILED);
    EXPECT_TRUE(selections().empty()) << "no correction ran";
    EXPECT_TRUE(p().acquisitionStarted.load());
}

TEST_F(CalibrateTest, AFailingCorrectionIsReturnedAfterTheRestore) {
    // The selection register still works on this station; the start of the correction is what
    // fails.
    device_->station(2).registers().failWrites(qorzelt_sim::kCorrectStartRegister, 1000);
    DeliveringClock clock(*device_, 1);
    const qorzelt::ScopedClock guard(clock);

    // The error of the correction is kept through the restore and returned, not replaced by the
    // success of the restart.
    EXPECT_EQ(camera().QorZELT_Calibrate_Camera(128, 20, 0, 200, 0), QOR_WRITE_FAILED);

    // Bright runs first, so a single 1 means that the dark correction was not begun.
    EXPECT_EQ(selections(), (std::vector<std::uint32_t>{1})) << "ended at the bright request";
    EXPECT_TRUE(p().acquisitionStarted.load());
    for (const auto& station : p().stations) EXPECT_FALSE(station->m_statsEnabled.load());
    device_->station(2).registers().clearFaults();
}

}  // namespace
}  // namespace qorzelt::test
