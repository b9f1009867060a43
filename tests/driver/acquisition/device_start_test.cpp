// The start of a station's grab: the camera's line output stopped before and started after the
// board (GigE only), the pulse and buffer clear in between, and each failing step undoing what
// had been started.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/acquisition/acquisition_steps.h"
#include "driver/station/station_rig.h"
#include "qorzelt_sim/network.h"
#include "support/log_capture.h"

namespace {

using qorzelt::test::boardCallAt;
using qorzelt::test::commandAt;
using qorzelt::test::journalSteps;
using qorzelt::test::LogCapture;
using qorzelt::test::RigLink;
using qorzelt::test::RigOptions;
using qorzelt::test::StationRig;
using qorzelt::test::Step;
using qorzelt::test::writeAt;

// Written 1 and then 0 by a start on either link, before the buffers are cleared. Both writes are
// in the expected lists, so a start that left the register at 1 would fail.
constexpr std::uint32_t kPulse = 0x010201BC;
const Step kStop = commandAt(1, "AcquisitionStop");
const Step kStart = commandAt(1, "AcquisitionStart");
const Step kClear = boardCallAt(1, "FgClearGrab");
const Step kGrab = boardCallAt(1, "FgStartGrab");

// Counts calls by name, refused ones included: a failed FgStartGrab still counts as 1. FgStopGrab
// and FgReleaseBuffer appear in no expected journal here, so this counter is what checks them.
std::uint64_t calls(const char* name) {
    return qorzelt_sim::network().callFaults().calls(name);
}

std::vector<std::string> errorMessages(LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& line : log.newLines()) {
        if (line.level == "error") out.push_back(line.message);
    }
    return out;
}

// The camera is told to stop first and to start only once the board is grabbing, so the order of
// the journal is the point of this test, not just its contents.
TEST(DeviceStart, GigEStopsTheCameraBeforeAndStartsItAfterTheBoard) {
    StationRig rig(RigLink::GigE, RigOptions{.dpiIndex = 0});
    LogCapture log;
    EXPECT_EQ(rig.op().Op_Device_Start(), 0);

    EXPECT_EQ(journalSteps(), (std::vector<Step>{kStop, writeAt(1, kPulse, 1),
                                                 writeAt(1, kPulse, 0), kClear, kGrab, kStart}));
    EXPECT_TRUE(rig.station().boardGrabbing());
    // One release for each frame of the board's buffer, so the expected count follows
    // m_boardFrameCount and is not fixed here.
    EXPECT_EQ(calls("FgReleaseBuffer"), static_cast<std::uint64_t>(rig.op().m_boardFrameCount));

    std::int64_t boardFrames = 0;
    // The second number of the log line is asked of the board itself; it is not assumed to equal
    // m_boardFrameCount.
    ASSERT_EQ(FgGetInfo(rig.op().m_hBoard, FG_INFO_BUFFER_COUNT, &boardFrames), FG_OK);
    std::vector<std::string> messages;
    for (const auto& line : log.newLines()) messages.push_back(line.message);
    // The whole log is compared, so an added or reordered line breaks this test at any level.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "command 1 start begin", "command 1 start end",
                            "port 1 set frame count " + std::to_string(rig.op().m_boardFrameCount) +
                                " board frame count:" + std::to_string(boardFrames)}));
}

TEST(DeviceStart, CameraLinkSendsNoCameraCommand) {
    StationRig rig(RigLink::Serial, RigOptions{.dpiIndex = 0});
    EXPECT_EQ(rig.op().Op_Device_Start(), 0);
    // The same list as for GigE without the leading AcquisitionStop and the closing
    // AcquisitionStart.
    EXPECT_EQ(journalSteps(), (std::vector<Step>{writeAt(1, kPulse, 1), writeAt(1, kPulse, 0),
                                                 kClear, kGrab}));
    EXPECT_TRUE(rig.station().boardGrabbing());
}

TEST(DeviceStart, NotOpenGives26WithoutTouchingCameraOrBoard) {
    StationRig rig(RigLink::GigE, RigOptions{.dpiIndex = 0});
    // Only the flag is cleared; the rig has been built as usual, so the refusal must come from the
    // flag.
    rig.op().m_isOpen = false;
    EXPECT_EQ(rig.op().Op_Device_Start(), 26);
    EXPECT_TRUE(journalSteps().empty());
    EXPECT_EQ(calls("FgClearGrab"), 0u);
    EXPECT_FALSE(rig.station().boardGrabbing());
}

// One way for a start to fail. The expected steps hold what ran before the failure and also what
// was sent to undo it.
struct StartFault {
    std::string label;
    RigLink link;
    std::function<void(StationRig&)> inject;
    std::vector<Step> steps;  // the journal afterwards
    std::string error;
    std::uint64_t startGrabCalls;
    std::uint64_t stopGrabCalls;
};

void PrintTo(const StartFault& c, std::ostream* os) { *os << c.label; }

class DeviceStartFault : public ::testing::TestWithParam<StartFault> {};

TEST_P(DeviceStartFault, GivesOneAndUndoesWhatWasStarted) {
    const StartFault& c = GetParam();
    StationRig rig(c.link, RigOptions{.dpiIndex = 0});
    // Armed only once the rig is built, so that nothing done while building it can use up a
    // one-time failure.
    c.inject(rig);
    LogCapture log;

    EXPECT_EQ(rig.op().Op_Device_Start(), 1);
    EXPECT_EQ(journalSteps(), c.steps);
    // Exactly one error line: undoing the start must not log errors of its own.
    EXPECT_EQ(errorMessages(log), std::vector<std::string>{c.error});
    EXPECT_EQ(calls("FgStartGrab"), c.startGrabCalls);
    EXPECT_EQ(calls("FgStopGrab"), c.stopGrabCalls);
    EXPECT_FALSE(rig.station().boardGrabbing());
    EXPECT_FALSE(rig.station().linesFlow());
}

// The unused rig parameter gives the bound call the signature that StartFault::inject needs.
void failCall(const char* name, StationRig&) {
    qorzelt_sim::network().callFaults().failNext(name);
}

// What is undone depends on how far the start got. If the board refuses to start, GigE sends a
// second AcquisitionStop but no FgStopGrab; if the camera refuses afterwards, FgStopGrab is called
// once as well. A failure armed on CamDevExecuteCommand leaves no journal entry, hence the empty
// list of the first case.
std::vector<StartFault> startFaults() {
    using std::placeholders::_1;
    const Step pulseOn = writeAt(1, kPulse, 1);
    const Step pulseOff = writeAt(1, kPulse, 0);
    const Step clearFailed = boardCallAt(1, "FgClearGrab", 0, true);
    const Step grabFailed = boardCallAt(1, "FgStartGrab", 0, true);
    return {
        {"StopBeforeFails", RigLink::GigE, std::bind(failCall, "CamDevExecuteCommand", _1),
         {}, "command 1 stop before begin failed.", 0, 0},
        {"ClearFails", RigLink::GigE, std::bind(failCall, "FgClearGrab", _1),
         {kStop, pulseOn, pulseOff, clearFailed}, "clear board 1 buffers failed.", 0, 0},
        {"BoardStartFails", RigLink::GigE, std::bind(failCall, "FgStartGrab", _1),
         {kStop, pulseOn, pulseOff, kClear, grabFailed, kStop}, "start board 1 grab failed.", 1,
         0},
        {"CameraStartFails", RigLink::GigE,
         [](StationRig& rig) {
             // A hook on this one command is needed because failing the next CamDevExecuteCommand
             // would hit the AcquisitionStop that comes first. Unlike that failure, a refusal by
             // the hook is journalled, marked as failed.
             rig.station().setCommandHook("AcquisitionStart",
                                          [](qorzelt_sim::Station&, std::string_view) {
                                              return false;
                                          });
         },
         {kStop, pulseOn, pulseOff, kClear, kGrab, commandAt(1, "AcquisitionStart", true), kStop},
         "start device 1 grab failed.", 1, 1},
        {"CameraLinkClearFails", RigLink::Serial, std::bind(failCall, "FgClearGrab", _1),
         {pulseOn, pulseOff, clearFailed}, "clear board 1 buffers failed.", 0, 0},
        {"CameraLinkBoardStartFails", RigLink::Serial, std::bind(failCall, "FgStartGrab", _1),
         {pulseOn, pulseOff, kClear, grabFailed}, "start board 1 grab failed.", 1, 0},
    };
}

// The labels become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EachStep, DeviceStartFault, ::testing::ValuesIn(startFaults()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
