// The device parameters that act on the stations, against the simulated stations' journal: the
// image flip with its ROI split, the LED selection and its reprogramming, and the acquisition
// restart (its order, its result, and frames flowing to a waiting acquisition across it).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "interface/devprm/background_acquirer.h"
#include "interface/qor_zelt_devprm_ids.h"
#include "qorzelt_sim/acquisition_registers.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"
#include "support/watchdog.h"

namespace qorzelt::test {
namespace {

namespace ids = qorzelt::devprm;
using qorzelt_sim::JournalEntry;
using qorzelt_sim::Operation;

constexpr std::uint32_t kFlip = 0x01090010;
constexpr std::uint32_t kWindowStart = 0x01090008;
constexpr std::uint32_t kWindowEnd = 0x0109000C;
constexpr std::uint32_t kAcq2Enable = 0x01020050;
constexpr std::uint32_t kTriggerSource = 0x03000100;
constexpr std::uint32_t kStoppedA = 0x01020500;
constexpr std::uint32_t kStoppedB = 0x01030018;
constexpr std::uint32_t kTimingCycle = 0x01020100;

// (station, operation, address, value) of the journal entries that pass keep.
using Step = std::tuple<int, Operation, std::uint32_t, std::uint32_t>;
// Reduces the journal to the entries a test cares about, keeping their order, so a whole sequence
// can be compared at once. Failed accesses are not told apart from successful ones.
template <typename Keep>
std::vector<Step> steps(const std::vector<JournalEntry>& entries, Keep keep) {
    std::vector<Step> out;
    for (const JournalEntry& e : entries) {
        if (keep(e)) out.emplace_back(e.station, e.operation, e.address, e.value);
    }
    return out;
}

class DeviceCommands : public SimCameraTest {
protected:
    // The station count is the only thing the tests vary here; the returned device gives access to
    // registers and faults.
    qorzelt_sim::Device& open(int stations) {
        qorzelt_sim::DeviceConfig config;
        config.stations = stations;
        return openDevice(config);
    }
};

// ---- Image flip -----------------------------------------------------------------------------

TEST_F(DeviceCommands, FlipRefusals) {
    open(2);
    QorZELTCamera_p& p = cameraPrivate();
    struct Case {
        std::int32_t value;
        QOR_Result result;
    };
    // 2 and 3 are recognised but not offered, while values outside 0 to 3 are invalid; the two
    // groups give different results.
    for (const Case& c : {Case{2, QOR_NOT_SUPPORTED}, Case{3, QOR_NOT_SUPPORTED},
                          Case{4, QOR_INVALID_ARGUMENT}, Case{-1, QOR_INVALID_ARGUMENT}}) {
        EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kImageFlip, c.value), c.result) << c.value;
    }
    // The value 1 is valid, so this refusal comes from the flag alone.
    p.flipWritable = 0;
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kImageFlip, 1), QOR_FUNCTION_UNSUPPORTED);
    // Metadata on refuses before any value is looked at.
    p.stations.front()->m_param.m_metaDataState = 1;
    // The value 4 would be invalid and the flip is still not writable at this point, yet the
    // metadata conflict is what comes back: it is checked before both.
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kImageFlip, 4), QOR_META_CONFLICT);
    p.stations.front()->m_param.m_metaDataState = 0;
    EXPECT_EQ(p.flipEnabled, 0);
    // Only writes are looked for, so a refusal may read registers but must not change one.
    EXPECT_TRUE(steps(journal(), [](const JournalEntry& e) {
                    return e.operation == Operation::Write;
                }).empty());

    qorzelt_sim::setStepMode(true);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // Makes the flip writable again, which leaves the running acquisition as the only reason to
    // refuse.
    p.flipWritable = 1;
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kImageFlip, 1), QOR_ACQUISITION_RUNNING);
    EXPECT_EQ(p.flipEnabled, 0);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

// The flip goes to every station, then the ROI is split again in the new order: with the ROI
// on the windows are applied (the image order reversed) and written; with it off the split is
// written, then every station gets its whole width back.
TEST_F(DeviceCommands, FlipWritesEveryStationThenSplitsTheRoiAgain) {
    // Both rounds use the device opened in the first one, so the end of each round has to restore
    // the state the next one starts from.
    for (const bool roiOn : {true, false}) {
        SCOPED_TRACE(roiOn ? "ROI on" : "ROI off");
        if (roiOn) open(2);
        QorZELTCamera_p& p = cameraPrivate();
        ASSERT_TRUE(p.roi.supported);
        ASSERT_EQ(p.flipWritable, 1);
        const std::int32_t width = p.stations[0]->m_width;
        ASSERT_EQ(p.stations[1]->m_width, width);
        p.roi.enable = roiOn;
        p.roi.start = 10;
        // The ROI runs over the joined image of two equally wide stations, both ends included.
        // Columns 10 to width - 1 fall into the first half, and width to width + 19 become 0 to 19
        // of the second.
        p.roi.end = width + 19;
        network().journal().clear();

        ASSERT_EQ(camera().QorZELT_Set_DevPrm(ids::kImageFlip, 1), QOR_SUCCESS);
        EXPECT_EQ(p.flipEnabled, 1);
        const auto writes = steps(journal(), [](const JournalEntry& e) {
            return e.operation == Operation::Write &&
                   (e.address == kFlip || e.address == kWindowStart || e.address == kWindowEnd);
        });
        // The window end register holds the last column itself, not the one after it.
        const auto last = static_cast<std::uint32_t>(width - 1);
        // The same writes are expected in both rounds: with the ROI off the split still reaches
        // the registers. They take it in station order, while the image fields checked below take
        // it in reverse.
        const std::vector<Step> expected = {
            {1, Operation::Write, kFlip, 1},          {2, Operation::Write, kFlip, 1},
            {1, Operation::Write, kWindowStart, 10},  {1, Operation::Write, kWindowEnd, last},
            {2, Operation::Write, kWindowStart, 0},   {2, Operation::Write, kWindowEnd, 19},
        };
        EXPECT_EQ(writes, expected);
        if (roiOn) {
            // The first image position is the last station while flipped.
            EXPECT_EQ(p.stations[1]->m_imageStart, 10);
            // Columns 10 to width - 1 make width - 10, and columns 0 to 19 on the other station
            // make 20.
            EXPECT_EQ(p.stations[1]->m_width, width - 10);
            EXPECT_EQ(p.stations[0]->m_imageStart, 0);
            EXPECT_EQ(p.stations[0]->m_width, 20);
        } else {
            // The window writes were the same, but with the ROI off each station's image fields
            // return to the full width.
            for (const auto& station : p.stations) {
                EXPECT_EQ(station->m_imageStart, 0);
                EXPECT_EQ(station->m_width, width);
            }
        }
        // Back to the unflipped whole widths for the next round.
        p.roi.enable = false;
        // Unflipping with the ROI off also gives the stations their whole widths back, which the
        // next round reads again as its starting width.
        ASSERT_EQ(camera().QorZELT_Set_DevPrm(ids::kImageFlip, 0), QOR_SUCCESS);
        EXPECT_EQ(p.flipEnabled, 0);
    }
}

// ---- LED selection --------------------------------------------------------------------------

TEST_F(DeviceCommands, LedSelectionRefusalsAreLoggedInBinary) {
    open(2);
    LogCapture log;
    struct Case {
        std::int32_t id;
        std::int32_t value;
        QOR_Result result;
        const char* line;  // nullptr: nothing logged
    };
    // The rejected mask appears in the message in binary without leading zeros: 7 is logged as 111
    // and 0x13 as 10011. The mode 1 mask is refused with the same result but without a line.
    const Case cases[] = {
        {ids::kLedMode4Mask, 1, QOR_LED_SELECT_FAILED, "set LED_BacklightOnly led to 1 error."},
        {ids::kLedMode4Mask, 2, QOR_LED_SELECT_FAILED, "set LED_BacklightOnly led to 10 error."},
        {ids::kLedMode4Mask, 3, QOR_LED_SELECT_FAILED, "set LED_BacklightOnly led to 11 error."},
        {ids::kLedMode3Mask, 7, QOR_LED_SELECT_FAILED,
         "set LED_SeparateTimedFlashingBrightness led to 111 error."},
        {ids::kLedMode7Mask, 0x13, QOR_LED_SELECT_FAILED,
         "set LED_TripleIndependentBrightness led to 10011 error."},
        {ids::kLedMode1Mask, 3, QOR_LED_SELECT_FAILED, nullptr},
    };
    // Copied before the first refusal, so that the whole selection can be compared afterwards and
    // not just the masks that were tried.
    const LedSelection before = cameraPrivate().ledSelection;
    for (const Case& c : cases) {
        log.mark();
        EXPECT_EQ(camera().QorZELT_Set_DevPrm(c.id, c.value), c.result) << c.value;
        const auto lines = log.newLinesContaining("led to");
        if (c.line == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.line;
            EXPECT_EQ(lines[0].message, c.line);
            EXPECT_EQ(lines[0].level, "error");
        }
    }
    EXPECT_EQ(cameraPrivate().ledSelection, before);
    EXPECT_TRUE(steps(journal(), [](const JournalEntry& e) {
                    return e.operation == Operation::Write;
                }).empty());
}

// A new selection reprograms every station: its light mask, then its timing, station by
// station; the first station's failure is the result. While station 1 acquires the selection
// is refused before it changes.
TEST_F(DeviceCommands, LedSelectionReprogramsEveryStation) {
    qorzelt_sim::Device& device = open(3);
    QorZELTCamera_p& p = cameraPrivate();
    // Puts all stations into mode 4, the mode whose mask is changed below.
    for (const auto& station : p.stations) station->m_param.m_ledTriggerMode = 4;

    ASSERT_EQ(camera().QorZELT_Set_DevPrm(ids::kLedMode4Mask, 8), QOR_SUCCESS);
    EXPECT_EQ(p.ledSelection.mode4Mask, 8);
    // Mask 8 has only bit 3 set, so the first light listed for the mode is number 3.
    EXPECT_EQ(p.ledSelection.mode4Lights[0], 3);
    const auto program = steps(journal(), [](const JournalEntry& e) {
        return e.operation == Operation::Write &&
               (e.address == qorzelt_sim::kLightMaskRegister || e.address == kTimingCycle);
    });
    std::vector<Step> expected;
    for (int s = 1; s <= 3; ++s) {
        expected.emplace_back(s, Operation::Write, qorzelt_sim::kLightMaskRegister, 8);
        // The timing value is taken from the journal itself, so this compares station, register
        // and order but not the cycle written. Masks stand at even places and timings at odd ones:
        // station 2's timing is entry 2 * 2 - 1 = 3. With too few entries, at() throws instead of
        // reading past the end.
        expected.emplace_back(s, Operation::Write, kTimingCycle,
                              std::get<3>(program.at(static_cast<std::size_t>(2 * s - 1))));
    }
    EXPECT_EQ(program, expected);

    // A station whose mask write fails: its code, and every station still reprogrammed.
    device.station(2).registers().failWrites(qorzelt_sim::kLightMaskRegister);
    network().journal().clear();
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kLedMode4Mask, 4), QOR_WRITE_FAILED);
    // The new mask stays selected although one station refused it; the failure does not roll the
    // selection back.
    EXPECT_EQ(p.ledSelection.mode4Mask, 4);
    const auto timing = steps(journal(), [](const JournalEntry& e) {
        return e.operation == Operation::Write && e.address == kTimingCycle;
    });
    // Three timing writes, the last of them on station 3, show that the loop went on after station
    // 2's failure.
    ASSERT_EQ(timing.size(), 3u);
    EXPECT_EQ(std::get<0>(timing[2]), 3);
    // Removes the fault before the acquisition is started on the same stations.
    device.station(2).registers().clearFaults();

    qorzelt_sim::setStepMode(true);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    network().journal().clear();
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kLedMode3Mask, 5), QOR_ACQUISITION_RUNNING);
    // The test never set this mask, so 3 is the value it had from the start, not the 5 just
    // refused.
    EXPECT_EQ(p.ledSelection.mode3Mask, 3);
    EXPECT_TRUE(steps(journal(), [](const JournalEntry& e) {
                    return e.operation == Operation::Write;
                }).empty());
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

// ---- Multi-trigger deal and lost-image saving ------------------------------------------------

TEST_F(DeviceCommands, MultiTriggerRefusals) {
    open(2);
    QorZELTCamera_p& p = cameraPrivate();
    for (const auto& station : p.stations) station->m_param.m_ledTriggerMode = 7;
    struct Case {
        std::int32_t height;
        std::int32_t fusion;
        std::int32_t value;
        QOR_Result result;
    };
    // Mode 7 splits a frame into three images. 1000 lines leave a remainder of 1 and are refused,
    // while 999 gives 333 each. Switching the deal off needs no division, so 1000 is accepted with
    // value 0, but with fusion enabled even that is refused.
    for (const Case& c : {Case{1000, 0, 1, QOR_SIZE_NOT_DIVISIBLE}, Case{1000, 1, 0, QOR_FUSION_CONFLICT},
                          Case{1000, 0, 0, QOR_SUCCESS}, Case{999, 0, 1, QOR_SUCCESS}}) {
        for (const auto& station : p.stations) station->m_height = c.height;
        p.fusionEnabled = c.fusion;
        EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kMultiTrigger, c.value), c.result)
            << c.height << " " << c.value;
        if (c.result == QOR_SUCCESS) {
            for (const auto& station : p.stations) EXPECT_EQ(station->m_multiTrigger, c.value != 0);
        }
    }
    p.fusionEnabled = 0;
    qorzelt_sim::setStepMode(true);
    for (const auto& station : p.stations) station->m_height = 999;
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // The last case left the deal switched on, so trying to switch it off here would show if the
    // refusal came too late.
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kMultiTrigger, 0), QOR_ACQUISITION_RUNNING);
    EXPECT_TRUE(p.stations.front()->m_multiTrigger);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

// What the deal reaches: each frame is split into the light images of mode 7.
TEST_F(DeviceCommands, MultiTriggerDealsTheFrameIntoLightImages) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 2;
    qorzelt_sim::Device& device = openDevice(config, [](qorzelt_sim::Station& s) {
        // The register holds the height minus one: 95 stands for 96 lines, which three light
        // images divide evenly.
        s.registers().poke(kFpgaHeightRegister, 96 - 1);
    });
    for (const auto& station : cameraPrivate().stations) station->m_param.m_ledTriggerMode = 7;
    ASSERT_EQ(camera().QorZELT_Set_DevPrm(ids::kMultiTrigger, 1), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // One frame from each of the two stations.
    ASSERT_EQ(qorzelt_sim::deliver(device, 1).framesOut, 2u);
    QorZELT_Buffer buffer{};
    {
        // The acquisition blocks until an image arrives. The inner scope limits the watchdog to
        // this one call.
        Watchdog watchdog(std::chrono::seconds(10), "acquisition did not return");
        ASSERT_EQ(camera().QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
    }
    ASSERT_NE(buffer.Image2, nullptr);
    ASSERT_NE(buffer.Image3, nullptr);
    // 96 lines for three lights make 32 lines each, so the second image begins 32 strides after
    // the first.
    EXPECT_EQ(buffer.Image2 - buffer.Image, 32 * static_cast<std::ptrdiff_t>(buffer.Stride));
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

// ---- Restart --------------------------------------------------------------------------------

// Acquisition 2 and then 1 stopped from the last station to the first, each station's two stop
// registers, then acquisition 1 and 2 started in station order; the grabbers cleared and
// started once per station.
TEST_F(DeviceCommands, RestartStopsInReverseAndStartsInOrder) {
    open(3);
    qorzelt_sim::setStepMode(true);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // Starting the camera writes some of the same registers, so its entries are dropped before the
    // restart is recorded.
    network().journal().clear();
    auto& faults = network().callFaults();
    // The start has already made these grabber calls, so the counts are taken now and only the
    // difference is compared later.
    const auto clears = faults.calls("FgClearGrab");
    const auto starts = faults.calls("FgStartGrab");

    ASSERT_EQ(camera().QorZELT_Set_DevPrm(ids::kRestartAcquisition, 0), QOR_SUCCESS);
    // Keeps the accesses that mark each phase: reads of the acquisition 2 enable and of the
    // trigger source, and writes to the two stop registers and the internal enable. Other traffic
    // of the restart is left out.
    const auto order = steps(journal(), [](const JournalEntry& e) {
        return (e.operation == Operation::Read &&
                (e.address == kAcq2Enable || e.address == kTriggerSource)) ||
               (e.operation == Operation::Write &&
                (e.address == kStoppedA || e.address == kStoppedB ||
                 e.address == qorzelt_sim::kAcqInternEnableRegister));
    });
    const auto read = [](int s, std::uint32_t a) { return Step{s, Operation::Read, a, 0}; };
    const auto write = [](int s, std::uint32_t a, std::uint32_t v) {
        return Step{s, Operation::Write, a, v};
    };
    std::vector<Step> expected;
    for (int s = 3; s >= 1; --s) expected.push_back(read(s, kAcq2Enable));
    // Stopping acquisition 1 finishes all four steps on one station before it moves on to the next
    // lower one.
    for (int s = 3; s >= 1; --s) {
        expected.push_back(read(s, kTriggerSource));
        expected.push_back(write(s, qorzelt_sim::kAcqInternEnableRegister, 0));
        expected.push_back(write(s, kStoppedA, 1));
        expected.push_back(write(s, kStoppedB, 1));
    }
    // Both stop registers are written a second time, now in ascending order and for all stations
    // before any of them starts again. Altogether the sequence has 3 + 12 + 6 + 6 + 3 = 30 steps.
    for (int s = 1; s <= 3; ++s) {
        expected.push_back(write(s, kStoppedA, 1));
        expected.push_back(write(s, kStoppedB, 1));
    }
    for (int s = 1; s <= 3; ++s) {
        expected.push_back(read(s, kTriggerSource));
        expected.push_back(write(s, qorzelt_sim::kAcqInternEnableRegister, 1));
    }
    for (int s = 1; s <= 3; ++s) expected.push_back(read(s, kAcq2Enable));
    EXPECT_EQ(order, expected);
    EXPECT_EQ(faults.calls("FgClearGrab") - clears, 3u);
    EXPECT_EQ(faults.calls("FgStartGrab") - starts, 3u);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

// The restart answers for its acquisition starts: a line source of "none" is 17. The stops and
// grabber calls before them are not looked at.
TEST_F(DeviceCommands, RestartReportsItsAcquisitionStarts) {
    qorzelt_sim::Device& device = open(2);
    qorzelt_sim::setStepMode(true);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // Both faults hit calls the restart makes before its acquisition starts, and the result is
    // still success.
    network().callFaults().failNext("FgStartGrab");
    network().callFaults().failNext("FgClearGrab");
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kRestartAcquisition, 0), QOR_SUCCESS);

    // Only station 2 gets the value for no line source, so the result has to come from the second
    // station's start and not just the first.
    device.station(2).registers().poke(kTriggerSource, 255);
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kRestartAcquisition, 0),
              QOR_TRIGGER_SOURCE_NONE);
    // Gives the station a usable line source again before the camera is stopped.
    device.station(2).registers().poke(kTriggerSource, 0);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

// Frames flowing and an application thread waiting in the acquisition: restarts neither hang
// it nor stop the images, which go on arriving afterwards.
TEST_F(DeviceCommands, RestartWhileAnotherThreadAcquires) {
    // Step mode is off because this test never delivers a frame itself; the images have to arrive
    // on their own.
    qorzelt_sim::setStepMode(false);
    open(2);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // Declared before the acquirer and so destroyed after it: the watchdog still covers the join
    // in the acquirer's destructor.
    Watchdog watchdog(std::chrono::seconds(30), "restart with an acquiring thread hung");
    BackgroundAcquirer acquirer(camera());
    // Waits until the thread is really acquiring, so the restarts below happen while it is at
    // work. From here on the checks must not be fatal: returning before the stop would leave the
    // destructor waiting for a thread that does not end.
    EXPECT_TRUE(waitUntil([&] { return acquirer.images() >= 2; }));
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kRestartAcquisition, 0), QOR_SUCCESS);
    }
    const int afterRestart = acquirer.images();
    // Counted from after the last restart and asking for two more images, so a single one already
    // on its way is not enough.
    EXPECT_TRUE(waitUntil([&] { return acquirer.images() >= afterRestart + 2; }));
    // Has to come before the end of the scope: the stop makes the thread's pending acquisition
    // return, and only then can the acquirer's destructor join it.
    EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test
