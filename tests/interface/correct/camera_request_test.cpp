// The dark, bright and pixel requests of a camera that corrects itself, on a two-station
// simulated device whose stations run scripted corrections: the order of the starting writes,
// the polling rounds (on the fake clock), the sticky done flags, the time-outs with their error
// bits, the exposures switched off and restored, and the pixel request's confirmations, which
// Close releases from another thread.
#include <chrono>
#include <cstdint>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/clock_registers.h"
#include "qorzelt_sim/correction_registers.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_camera.h"
#include "support/watchdog.h"

namespace qorzelt::test {
namespace {

using namespace std::chrono_literals;
using qorzelt_sim::Operation;

// Passed to every request, but it does not limit the polling: the time-out tests count 40 rounds
// of 500 ms, which is 20 seconds on the fake clock.
constexpr std::uint32_t kTimeoutMs = 1000;
// The 1590's correction words (stations 1 and 2 finish with 0xFFFFFFFF and 0xF).
constexpr std::uint32_t kDarkStatus = 0x01040070;
constexpr std::uint32_t kDarkStatus2 = 0x01040074;
constexpr std::uint32_t kDarkErrorBits = 0x01040078;
constexpr std::uint32_t kBrightStatus = 0x01040080;
constexpr std::uint32_t kBrightStatus2 = 0x01040084;
constexpr std::uint32_t kBrightErrorBits = 0x01040088;
// A station counts as finished when both of its status words hold their expected values.
constexpr std::uint32_t kDone = 0xFFFFFFFF;
constexpr std::uint32_t kDone2 = 0xF;
// The window of light 0 is kept as a start and an end; the exposure is the difference.
constexpr std::uint32_t kLight0Start = 0x01020104;
constexpr std::uint32_t kLight0End = 0x01020108;

// busyReads sets the round in which a station finishes: with 2 the first two rounds find it busy
// and the third finds it done. Dark and bright carry different error bits, 0x15 and 0x26, so a
// test sees which correction's register was read.
qorzelt_sim::CameraCorrectionScripts finishing(std::uint32_t busyReads) {
    qorzelt_sim::CameraCorrectionScripts s;
    s.dark = {.statusAddress = kDarkStatus, .status2Address = kDarkStatus2,
              .errorBitsAddress = kDarkErrorBits, .doneStatus = kDone, .doneStatus2 = kDone2,
              .busyStatus = 0x1, .busyReads = busyReads, .errorBits = 0x15};
    s.bright = {.statusAddress = kBrightStatus, .status2Address = kBrightStatus2,
                .errorBitsAddress = kBrightErrorBits, .doneStatus = kDone, .doneStatus2 = kDone2,
                .busyStatus = 0x1, .busyReads = busyReads, .errorBits = 0x26};
    s.pixelStageReads = busyReads;
    return s;
}

// Each test opens the device itself because the scripts must be installed while it is opened, and
// they differ from test to test.
class CameraRequestTest : public SimCameraTest {
protected:
    // A two-station 1590 with the scripts of each station, acquiring (no frames), both lights of
    // LED mode 1 at 400 and 600 ticks.
    void open(const qorzelt_sim::CameraCorrectionScripts& first,
              const qorzelt_sim::CameraCorrectionScripts& second) {
        qorzelt_sim::DeviceConfig config;
        config.stations = 2;
        device_ = &openDevice(config, [&](qorzelt_sim::Station& s) {
            // Position 1 takes the first script and the other station the second, so a test can
            // let the two finish at different times.
            qorzelt_sim::installCameraCorrections(s, s.position() == 1 ? first : second);
            // Without the flat-field function, which would refuse the pixel correction.
            qorzelt_sim::setFeatureProbeWritable(s, false);
        });
        for (auto& station : cameraPrivate().stations) {
            ASSERT_EQ(station->m_param.m_ledTriggerMode, 1);
            // The two exposures differ on purpose. A request that switches the lights off puts
            // both back to 400, while one that leaves them alone keeps 400 and 600, so the second
            // value tells the two apart.
            station->m_param.m_exposure1 = 400;
            station->m_param.m_exposure2 = 600;
            // Writes the windows to the registers; setting the two parameters alone would leave
            // light0() reading old values.
            ASSERT_EQ(station->ProgramLedTiming(), QOR_SUCCESS);
        }
        ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
        // Journal and sleeps are emptied last, so accesses and rounds found by a test belong to
        // its request.
        network().journal().clear();
        clock().clearSleeps();
    }
    void open(const qorzelt_sim::CameraCorrectionScripts& both) { open(both, both); }

    // (station, address, value) of the writes to the given addresses, in order.
    std::vector<std::tuple<int, std::uint32_t, std::uint32_t>> writesTo(
        std::initializer_list<std::uint32_t> addresses) {
        // The entries of both stations stay in journal order, which lets a test check the order
        // between stations and not just within one.
        std::vector<std::tuple<int, std::uint32_t, std::uint32_t>> out;
        for (const auto& e : journal()) {
            if (e.operation != Operation::Write) continue;
            for (const std::uint32_t a : addresses) {
                if (e.address == a) out.emplace_back(e.station, e.address, e.value);
            }
        }
        return out;
    }
    // Exposure of light 0 as station p's windows hold it, in ticks.
    std::uint32_t light0(int p) {
        // Read from the simulated registers and not from the parameters, so it shows what was
        // really programmed.
        qorzelt_sim::RegisterFile& r = device_->station(p).registers();
        return r.peek(kLight0End) - r.peek(kLight0Start);
    }
    // Without a second value both lights are expected at count, the state after a restore. The
    // parameters of both lights are compared, but in the registers just the window of light 0, on
    // each station.
    void expectExposuresAt(std::int32_t count, std::int32_t second = -1) {
        for (auto& station : cameraPrivate().stations) {
            EXPECT_EQ(station->m_param.m_exposure1, count) << "station " << station->m_station;
            EXPECT_EQ(station->m_param.m_exposure2, second < 0 ? count : second)
                << "station " << station->m_station;
        }
        EXPECT_EQ(light0(1), static_cast<std::uint32_t>(count));
        EXPECT_EQ(light0(2), static_cast<std::uint32_t>(count));
    }
    // Counts sleeps of exactly this length. Dark and bright requests poll every 500 ms and the
    // pixel request every second, so other waits do not disturb the count.
    int roundsOf(std::chrono::nanoseconds round) {
        int n = 0;
        for (const auto s : clock().sleeps()) n += s == round ? 1 : 0;
        return n;
    }

    qorzelt_sim::Device* device_ = nullptr;
};

TEST_F(CameraRequestTest, DarkSelectsAndStartsOnEveryStationThenPollsUntilBothAreDone) {
    // The ASSERTs inside open() return from open() alone; the wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(open(finishing(2)));
    std::uint32_t bits = 0;
    const auto start = std::chrono::steady_clock::now();

    ASSERT_EQ(camera().QorZELT_Req_Dark_Correct(kTimeoutMs, &bits), QOR_SUCCESS);

    using W = std::tuple<int, std::uint32_t, std::uint32_t>;
    // Both stations are selected before either is started, so the order within one station would
    // not be enough to check.
    EXPECT_EQ(writesTo({qorzelt_sim::kCorrectSelectRegister, qorzelt_sim::kCorrectStartRegister}),
              (std::vector<W>{{1, qorzelt_sim::kCorrectSelectRegister, 0},
                              {2, qorzelt_sim::kCorrectSelectRegister, 0},
                              {1, qorzelt_sim::kCorrectStartRegister, 1},
                              {2, qorzelt_sim::kCorrectStartRegister, 1}}));
    // Two busy rounds, the third finds both done; the error bits are the first station's.
    EXPECT_EQ(roundsOf(500ms), 3);
    EXPECT_EQ(bits, 0x15u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the rounds cost real time";
    // Lights off for the run (both exposures 0), back at the first station's count afterwards.
    expectExposuresAt(400);
}

TEST_F(CameraRequestTest, BrightSelectsOneKeepsTheLightsAndReadsItsOwnRegisters) {
    ASSERT_NO_FATAL_FAILURE(open(finishing(1)));
    std::uint32_t bits = 0;

    ASSERT_EQ(camera().QorZELT_Req_Bright_Correct(kTimeoutMs, &bits), QOR_SUCCESS);

    // 0x26 comes from the bright script. The dark register would have given 0x15.
    EXPECT_EQ(bits, 0x26u);
    using W = std::tuple<int, std::uint32_t, std::uint32_t>;
    EXPECT_EQ(writesTo({qorzelt_sim::kCorrectSelectRegister}),
              (std::vector<W>{{1, qorzelt_sim::kCorrectSelectRegister, 1},
                              {2, qorzelt_sim::kCorrectSelectRegister, 1}}));
    // The loop passes over the whole journal: no access to the dark status, no write to the light
    // window, and at least one read of the second bright status word.
    bool readBright = false;
    for (const auto& e : journal()) {
        EXPECT_NE(e.address, kDarkStatus);
        readBright |= e.operation == Operation::Read && e.address == kBrightStatus2;
        EXPECT_FALSE(e.operation == Operation::Write && e.address == kLight0Start)
            << "the bright request leaves the lights alone";
    }
    EXPECT_TRUE(readBright);
    // Still 600: a switch-off with its restore would have left 400 here.
    EXPECT_EQ(cameraPrivate().stations[0]->m_param.m_exposure2, 600);
}

TEST_F(CameraRequestTest, AStationThatNeverFinishesTimesOutAfterFortyRoundsWithTheLightsBack) {
    qorzelt_sim::CameraCorrectionScripts never = finishing(2);
    // Only the dark script of station 2 is endless. Station 1 finishes in the third round, which
    // must not be enough.
    never.dark.forever = true;
    ASSERT_NO_FATAL_FAILURE(open(finishing(2), never));
    std::uint32_t bits = 0;

    EXPECT_EQ(camera().QorZELT_Req_Dark_Correct(kTimeoutMs, &bits), QOR_CORRECT_TIMEOUT);
    // On a time-out the caller gets this fixed value with 21 bits set, not the 0x15 that the
    // scripts hold in the error register.
    EXPECT_EQ(bits, 0x1FFFFFu);
    // 40 rounds of 500 ms are 20 seconds, which pass on the fake clock.
    EXPECT_EQ(roundsOf(500ms), 40);
    expectExposuresAt(400);
    // Without an error-bits word the result is the same.
    EXPECT_EQ(camera().QorZELT_Req_Dark_Correct(kTimeoutMs, nullptr), QOR_CORRECT_TIMEOUT);
}

TEST_F(CameraRequestTest, AStationSeenDoneStaysDoneWhenItsStatusChangesLater) {
    qorzelt_sim::CameraCorrectionScripts early = finishing(2);
    early.dark.changeAfter = 1;  // done in round 3, something else from round 4 on
    // Station 1 is busy for five reads and done in round 6. Station 2 shows its finished words in
    // round 3 and no longer from round 4 on, so there is no round in which both look done. The
    // request can succeed only by remembering station 2.
    ASSERT_NO_FATAL_FAILURE(open(finishing(5), early));

    EXPECT_EQ(camera().QorZELT_Req_Dark_Correct(kTimeoutMs, nullptr), QOR_SUCCESS);
    EXPECT_EQ(roundsOf(500ms), 6);
}

TEST_F(CameraRequestTest, AStationWithoutExpectedStatusWordsIsNeverDone) {
    ASSERT_NO_FATAL_FAILURE(open(finishing(1)));
    // A device type code without a row of finished-status words: the reads go on, the station
    // never counts as done.
    Operator& second = *cameraPrivate().stations[1];
    const std::int32_t type = second.m_deviceType;
    // The type is changed after opening, so the device itself was set up normally and just the
    // lookup of the finished words finds nothing.
    second.m_deviceType = 0x7654321;
    std::uint32_t bits = 0;

    EXPECT_EQ(camera().QorZELT_Req_Dark_Correct(kTimeoutMs, &bits), QOR_CORRECT_TIMEOUT);

    // Put back before the checks, so the camera is closed with its real type.
    second.m_deviceType = type;
    EXPECT_EQ(bits, 0x1FFFFFu);
    EXPECT_EQ(roundsOf(500ms), 40);
    expectExposuresAt(400);
}

TEST_F(CameraRequestTest, RepeatedDarkRequestsDoNotDriftTheExposure) {
    ASSERT_NO_FATAL_FAILURE(open(finishing(1)));
    // Every run switches the lights off and programs them again. A deviation of a single tick
    // would add up over the three runs, so the count is checked after each.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(camera().QorZELT_Req_Dark_Correct(kTimeoutMs, nullptr), QOR_SUCCESS);
        expectExposuresAt(400);
    }
}

TEST_F(CameraRequestTest, StationChecksComeBeforeAnyAccess) {
    ASSERT_NO_FATAL_FAILURE(open(finishing(1)));
    Operator& second = *cameraPrivate().stations[1];

    // The mode is wrong on the second station alone. Dark and pixel requests call it an invalid
    // argument, while the bright request answers with the general failure.
    second.m_param.m_ledTriggerMode = 3;
    EXPECT_EQ(camera().QorZELT_Req_Dark_Correct(kTimeoutMs, nullptr), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Req_Correct_Pix(kTimeoutMs), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Req_Bright_Correct(kTimeoutMs, nullptr), QOR_FAILED);
    // Restored before the next group, so that the station state is the one remaining reason for a
    // refusal.
    second.m_param.m_ledTriggerMode = 1;

    second.m_stateWord = qorzelt::kStationIdle;
    EXPECT_EQ(camera().QorZELT_Req_Dark_Correct(kTimeoutMs, nullptr), QOR_NOT_ACQUIRING);
    EXPECT_EQ(camera().QorZELT_Req_Bright_Correct(kTimeoutMs, nullptr), QOR_NOT_ACQUIRING);
    EXPECT_EQ(camera().QorZELT_Req_Correct_Pix(kTimeoutMs), QOR_NOT_ACQUIRING);
    second.m_stateWord = qorzelt::kStationAcquiring;

    // Station 1 was in order each time and still saw no access: all stations are checked before
    // the first of them is touched.
    EXPECT_TRUE(journal().empty());
    expectExposuresAt(400, 600);  // as programmed: nothing was switched off
}

TEST_F(CameraRequestTest, AFailedStartOnTheSecondStationGives61WithTheLightsBack) {
    ASSERT_NO_FATAL_FAILURE(open(finishing(1)));
    // Station 1 takes its start before this write fails, so the request ends with one correction
    // already begun.
    device_->station(2).registers().failWrites(qorzelt_sim::kCorrectStartRegister);

    EXPECT_EQ(camera().QorZELT_Req_Dark_Correct(kTimeoutMs, nullptr), QOR_WRITE_FAILED);
    expectExposuresAt(400);
    // The failure ends the request before the first polling round, but not before the exposures
    // are put back.
    EXPECT_EQ(roundsOf(500ms), 0);
}

TEST_F(CameraRequestTest, PixelRunsTheDarkStageWithTheLightsOffThenTheBrightStage) {
    ASSERT_NO_FATAL_FAILURE(open(finishing(2)));

    ASSERT_EQ(camera().QorZELT_Req_Correct_Pix(kTimeoutMs), QOR_SUCCESS);

    using W = std::tuple<int, std::uint32_t, std::uint32_t>;
    // As with the dark correction, a stage is started on both stations, and the bright stage
    // follows when the dark one has ended on both.
    EXPECT_EQ(writesTo({qorzelt_sim::kPixelDarkStageRegister, qorzelt_sim::kPixelBrightStageRegister}),
              (std::vector<W>{{1, qorzelt_sim::kPixelDarkStageRegister, 1},
                              {2, qorzelt_sim::kPixelDarkStageRegister, 1},
                              {1, qorzelt_sim::kPixelBrightStageRegister, 1},
                              {2, qorzelt_sim::kPixelBrightStageRegister, 1}}));
    EXPECT_EQ(roundsOf(1s), 6);  // three rounds per stage
    expectExposuresAt(400);
}

TEST_F(CameraRequestTest, ADarkStageThatNeverEndsGivesTwoWithoutTheBrightStage) {
    qorzelt_sim::CameraCorrectionScripts never = finishing(2);
    // Station 1 ends its stage in the third round, so station 2 alone keeps the request waiting.
    never.pixelStageReads = qorzelt_sim::PollCountdown::kNever;
    ASSERT_NO_FATAL_FAILURE(open(finishing(2), never));

    EXPECT_EQ(camera().QorZELT_Req_Correct_Pix(kTimeoutMs), QOR_CORRECT_TIMEOUT);
    EXPECT_TRUE(writesTo({qorzelt_sim::kPixelBrightStageRegister}).empty());
    // The limit is again 40 rounds, but of one second each, 40 seconds on the fake clock.
    EXPECT_EQ(roundsOf(1s), 40);
    expectExposuresAt(400);
}

// The application's confirmations as device parameter 0x01080004 gives them: pixelStep back to 0
// under its mutex, and a broadcast.
void confirm(QorZELTCamera_p& p) {
    {
        // The step is changed under the mutex the waiting request uses. Otherwise the change could
        // fall between its look at the step and its going to sleep, and the wake-up would be lost.
        const std::lock_guard lock(p.pixelStepMutex);
        p.pixelStep = 0;
    }
    // Sent after the lock is released, so the woken thread can take the mutex at once.
    p.pixelStepChanged.notify_all();
}
// Locked because the request thread changes the step while the test polls it.
std::int32_t stepOf(QorZELTCamera_p& p) {
    const std::lock_guard lock(p.pixelStepMutex);
    return p.pixelStep;
}

TEST_F(CameraRequestTest, PixelWaitsForTwoConfirmations) {
    ASSERT_NO_FATAL_FAILURE(open(finishing(1)));
    QorZELTCamera_p& p = cameraPrivate();
    // Set before the request thread starts, so the thread is sure to see it.
    p.pixelStepWait = true;
    // A confirmation that is not noticed would leave the join below waiting without end; the
    // watchdog bounds that.
    const Watchdog watchdog(30s, "pixel request with confirmations");
    QOR_Result result = QOR_FAILED;
    // The thread writes result without a lock, so the test may read it only after the join.
    std::thread request([&] { result = camera().QorZELT_Req_Correct_Pix(kTimeoutMs); });

    // Step 1 means that the request waits before the dark stage and step 2 that it waits before
    // the bright one. Waiting for the value first makes sure that the confirmation meets a request
    // that is already waiting.
    ASSERT_TRUE(waitUntil([&] { return stepOf(p) == 1; }));
    EXPECT_TRUE(writesTo({qorzelt_sim::kPixelDarkStageRegister}).empty()) << "before the dark stage";
    confirm(p);
    ASSERT_TRUE(waitUntil([&] { return stepOf(p) == 2; }));
    // The dark stage has been run by now, and the bright stage must hold until the second
    // confirmation.
    EXPECT_TRUE(writesTo({qorzelt_sim::kPixelBrightStageRegister}).empty());
    confirm(p);
    request.join();

    EXPECT_EQ(result, QOR_SUCCESS);
    // One write for each station.
    EXPECT_EQ(writesTo({qorzelt_sim::kPixelBrightStageRegister}).size(), 2u);
}

TEST_F(CameraRequestTest, CloseFromAnotherThreadReleasesAWaitingPixelRequest) {
    ASSERT_NO_FATAL_FAILURE(open(finishing(1)));
    QorZELTCamera_p& p = cameraPrivate();
    p.pixelStepWait = true;
    const Watchdog watchdog(30s, "close during a pixel confirmation");
    QOR_Result result = QOR_FAILED;
    std::thread request([&] { result = camera().QorZELT_Req_Correct_Pix(kTimeoutMs); });
    // Close must come while the request is waiting. Called earlier, it could find the request not
    // yet begun and would not test the release.
    ASSERT_TRUE(waitUntil([&] { return stepOf(p) == 1; }));

    // Nobody confirms in this test, so Close is what wakes the request.
    EXPECT_EQ(camera().QorZELT_Cmd_Close(), QOR_SUCCESS);
    request.join();

    // The request reports the closed camera and neither a time-out nor success, so a caller can
    // tell why it ended.
    EXPECT_EQ(result, QOR_NOT_OPEN);
    // The lights were restored before the stations closed.
    EXPECT_EQ(light0(1), 400u);
    EXPECT_EQ(light0(2), 400u);
}

}  // namespace
}  // namespace qorzelt::test
