// Pause and resume of the line triggers of a three-station camera: the order over stations and
// acquisitions, the settling wait between the two stops on the fake clock, a failure on the
// middle station, and the frame grabbers running on throughout.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/acquisition/acquisition_steps.h"
#include "driver/station/station_rig.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

namespace {

using namespace qorzelt::test;  // steps, registers and rig
using namespace std::chrono_literals;
using Sleeps = std::vector<std::chrono::nanoseconds>;

// Three is the smallest number that gives a middle station with a neighbour on each side, which
// the failure tests need to tell going on from stopping.
constexpr int kStations = 3;

// A three-station rig whose two acquisitions use different trigger sources, so that a step meant
// for one cannot be mistaken for a step of the other.
class StreamRig {
public:
    explicit StreamRig(RigLink link = RigLink::GigE)
        : rig_(link, RigOptions{.stations = kStations, .dpiIndex = 0}) {
        // Every station: acquisition 1 on its internal trigger, acquisition 2 enabled on IO.
        for (int p = 1; p <= kStations; ++p) {
            // The source value decides which enable register is switched: 0 leads to the internal
            // enable, 1 to the IO enable.
            registers(p).poke(kAcqSource, 0);
            registers(p).poke(kAcq2Source, 1);
            registers(p).poke(kAcq2Enable, 1);
        }
        rig_.clearJournal();
    }

    QorZELTCamera_p& camera() { return rig_.camera(); }
    Operator& op(int p) { return rig_.op(p); }
    qorzelt_sim::Station& station(int p) { return rig_.station(p); }
    qorzelt_sim::RegisterFile& registers(int p) { return rig_.station(p).registers(); }
    void clearJournal() { rig_.clearJournal(); }

    // Grabbing and triggered on every station, as a started camera is.
    void startAll() {
        // The boards are started first because continueStream only turns the triggers on. The
        // ASSERT macros return from the function they are in, so this one has to return void.
        for (int p = 1; p <= kStations; ++p) ASSERT_EQ(op(p).Op_Device_Start(), 0);
        ASSERT_EQ(camera().continueStream(), QOR_SUCCESS);
        clearJournal();
    }

private:
    StationRig rig_;
};

// The steps of stopping acquisition 2 (IO trigger) and acquisition 1 (internal) on a station.
std::vector<Step> stopAcq2(int p) {
    return {readAt(p, kAcq2Enable, 1), readAt(p, kAcq2Source, 1), writeAt(p, kAcq2IoEnable, 0)};
}
// Unlike acquisition 2, no enable register is read first. The two closing writes belong to
// acquisition 1 only.
std::vector<Step> stopAcq1(int p) {
    return {readAt(p, kAcqSource, 0), writeAt(p, kAcqInternEnable, 0),
            writeAt(p, kAcqStopped1, 1), writeAt(p, kAcqStopped2, 1)};
}
// The selected trigger is switched on and the other two are written 0, so that one source alone is
// left active.
std::vector<Step> startAcq1(int p) {
    return {readAt(p, kAcqSource, 0), writeAt(p, kAcqInternEnable, 1),
            writeAt(p, kAcqFakeEnable, 0), writeAt(p, kAcqIoEnable, 0),
            readAt(p, kAcqEncoder, 0), writeAt(p, kAcqEncoder, 0)};
}
// Here the unselected internal trigger is cleared before the IO trigger is enabled, the reverse of
// the order in acquisition 1.
std::vector<Step> startAcq2(int p) {
    return {readAt(p, kAcq2Enable, 1), readAt(p, kAcq2Source, 1),
            writeAt(p, kAcq2InternEnable, 0), writeAt(p, kAcq2IoEnable, 1),
            readAt(p, kAcq2Encoder, 0), writeAt(p, kAcq2Encoder, 0)};
}

void append(std::vector<Step>& to, const std::vector<Step>& steps) {
    to.insert(to.end(), steps.begin(), steps.end());
}

TEST(PauseStream, StopsAcquisition2ThenAcquisition1FromTheLastStationWhileBoardsGrab) {
    // Declared before the rig, so the fake clock is still in place while the rig is being
    // destroyed.
    ScopedFakeClock clock;
    StreamRig rig;
    rig.startAll();
    rig.op(1).m_param.m_acqInternTrigPeriod = 20000;
    // Starting sleeps on the same clock, and those sleeps must not count as part of the pause.
    clock->clearSleeps();

    EXPECT_EQ(rig.camera().pauseStream(), QOR_SUCCESS);

    std::vector<Step> expected;
    for (int p = kStations; p >= 1; --p) append(expected, stopAcq2(p));
    expected.push_back(readAt(1, kAcq2Enable, 1));  // the settling wait's check
    // Acquisition 1 is stopped only after acquisition 2 has been stopped on all stations and the
    // wait is over.
    for (int p = kStations; p >= 1; --p) append(expected, stopAcq1(p));
    EXPECT_EQ(journalSteps(), expected);
    // 70 periods of 20000 ticks are 1400000 ticks, which at 200000 ticks per millisecond make 7
    // ms. There is a single wait for the camera, not one per station.
    EXPECT_EQ(clock->sleeps(), Sleeps{7ms});
    for (int p = 1; p <= kStations; ++p) {
        EXPECT_TRUE(rig.station(p).boardGrabbing()) << p;
        EXPECT_FALSE(rig.station(p).linesFlow()) << p;
    }
}

// The enable and the period are those of station 1, which alone decides whether and how long the
// pause waits.
struct WaitCase {
    std::string label;
    std::uint32_t acq2EnableOfFirst;
    std::uint32_t periodTicks;
    std::function<void(StreamRig&)> setUp;  // may be empty
    Sleeps sleeps;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.label; }

class PauseWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(PauseWait, WaitsSeventyLinePeriodsInSinglePrecisionUnlessAcquisition2IsOff) {
    const WaitCase& c = GetParam();
    ScopedFakeClock clock;
    StreamRig rig;
    rig.registers(1).poke(kAcq2Enable, c.acq2EnableOfFirst);
    rig.op(1).m_param.m_acqInternTrigPeriod = c.periodTicks;
    // Calling an empty std::function throws, hence the check. It runs last, so it can override the
    // registers set above.
    if (c.setUp) c.setUp(rig);
    // The result is not compared: some cases make station 1 fail, and the wait is expected
    // regardless.
    rig.camera().pauseStream();
    EXPECT_EQ(clock->sleeps(), c.sleeps);
}

// The wait is 70 periods at 200000 ticks per millisecond, cut to whole milliseconds and at least
// 1. A period of 2000 gives 0.7 ms and becomes 1 ms; 340000 would be exactly 119 ms, but in single
// precision it comes out as 118. Only an enable that was read and is not 1 skips the wait: with a
// failed read or a closed station it takes place even though the register holds 0.
std::vector<WaitCase> waitCases() {
    return {
        {"Acq2Off", 0, 20000, {}, {}},
        {"Acq2OffLongPeriod", 0, 340000, {}, {}},
        {"Period2000RaisedTo1ms", 1, 2000, {}, {1ms}},
        {"Period20000", 1, 20000, {}, {7ms}},
        {"Period340000SinglePrecision", 1, 340000, {}, {118ms}},
        {"PeriodZero", 1, 0, {}, {1ms}},
        {"EnableOtherThan1CountsAsOff", 2, 20000, {}, {}},
        // The stop of station 1's acquisition 2 reads the enable first; both reads fail.
        {"EnableReadFails", 0, 20000,
         [](StreamRig& rig) { rig.registers(1).failReads(kAcq2Enable, 2); }, {7ms}},
        {"FirstStationNotOpen", 0, 20000, [](StreamRig& rig) { rig.op(1).m_isOpen = false; },
         {7ms}},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, PauseWait, ::testing::ValuesIn(waitCases()),
                         [](const auto& info) { return info.param.label; });

TEST(PauseStream, GoesOnPastTheMiddleStationAndReturnsTheLastFailure) {
    ScopedFakeClock clock;
    StreamRig rig;
    rig.startAll();
    rig.registers(2).failReads(kAcq2Source);         // acquisition 2: 60
    rig.registers(2).failWrites(kAcqInternEnable);   // acquisition 1, later: 61
    LogCapture log;

    // Station 2 fails twice, and the write failure of acquisition 1 replaces the earlier read
    // failure of acquisition 2.
    EXPECT_EQ(rig.camera().pauseStream(), QOR_WRITE_FAILED);
    // Stations 1 and 3 are stopped all the same.
    for (const int p : {1, 3}) {
        EXPECT_EQ(rig.registers(p).peek(kAcq2IoEnable), 0u) << p;
        EXPECT_EQ(rig.registers(p).peek(kAcqInternEnable), 0u) << p;
        EXPECT_FALSE(rig.station(p).linesFlow()) << p;
    }
    std::vector<std::string> lines;
    for (const auto& line : log.newLines()) lines.push_back(line.level + " " + line.message);
    // Each station logs one line per acquisition, and the lines for station 1 after each error
    // show that the loop carried on.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "info stop acquisition2 station:3 successfully.",
                         "error stop acquisition2 station:2 fail:60.",
                         "info stop acquisition2 station:1 successfully.",
                         "info stop acquisition1 station:3 successfully.",
                         "error stop acquisition1 station:2 fail:61.",
                         "info stop acquisition1 station:1 successfully.",
                     }));

    // A failure of acquisition 2 alone is what is returned.
    rig.registers(2).clearFaults();
    // With the write fault cleared, acquisition 1 now stops cleanly, and its success must not
    // overwrite the earlier failure.
    rig.registers(2).failReads(kAcq2Source);
    EXPECT_EQ(rig.camera().pauseStream(), QOR_READ_FAILED);
}

TEST(ContinueStream, StartsAcquisition1OnEveryStationThenAcquisition2) {
    ScopedFakeClock clock;
    StreamRig rig;
    // Only the boards are started here, not the triggers, so the call under test is the first to
    // enable them.
    for (int p = 1; p <= kStations; ++p) ASSERT_EQ(rig.op(p).Op_Device_Start(), 0);
    rig.clearJournal();
    clock->clearSleeps();

    EXPECT_EQ(rig.camera().continueStream(), QOR_SUCCESS);

    std::vector<Step> expected;
    // Stations go upwards on resume and downwards on pause. Acquisition 1 runs on all of them
    // before acquisition 2 is touched on any.
    for (int p = 1; p <= kStations; ++p) append(expected, startAcq1(p));
    for (int p = 1; p <= kStations; ++p) append(expected, startAcq2(p));
    EXPECT_EQ(journalSteps(), expected);
    EXPECT_EQ(clock->sleeps(), (Sleeps{100ms, 100ms, 100ms}));
    for (int p = 1; p <= kStations; ++p) {
        EXPECT_TRUE(rig.station(p).linesFlow()) << p;
        EXPECT_EQ(rig.op(p).m_stateWord, qorzelt::kStationAcquiring) << p;
    }

    // Pause and resume again: lines stop and flow again, the grab never stopped.
    ASSERT_EQ(rig.camera().pauseStream(), QOR_SUCCESS);
    for (int p = 1; p <= kStations; ++p) EXPECT_FALSE(rig.station(p).linesFlow()) << p;
    // Resuming needs no new Op_Device_Start, because the pause left the boards grabbing.
    ASSERT_EQ(rig.camera().continueStream(), QOR_SUCCESS);
    for (int p = 1; p <= kStations; ++p) EXPECT_TRUE(rig.station(p).linesFlow()) << p;
}

// A trigger source at station 2 that a resume cannot start, with the code and the error line it
// must lead to.
struct ResumeFault {
    std::string label;
    RigLink link;
    std::uint32_t sourceRegister;  // station 2's source register given the bad value
    std::uint32_t value;
    QOR_Result code;
    std::string error;
    std::vector<Step> commands;  // the camera commands of the resume
};

void PrintTo(const ResumeFault& c, std::ostream* os) { *os << c.label; }

class ResumeFailure : public ::testing::TestWithParam<ResumeFault> {};

// Unlike a pause, a resume gives up at the first failure. It stops the grab of the failing station
// only and leaves its neighbours grabbing.
TEST_P(ResumeFailure, StopsTheFailingStationAndReturnsItsCodeAtOnce) {
    const ResumeFault& c = GetParam();
    ScopedFakeClock clock;
    StreamRig rig(c.link);
    rig.startAll();
    ASSERT_EQ(rig.camera().pauseStream(), QOR_SUCCESS);
    // Changed only after the pause, so that starting and pausing still work with a valid source.
    rig.registers(2).poke(c.sourceRegister, c.value);
    rig.clearJournal();
    LogCapture log;

    EXPECT_EQ(rig.camera().continueStream(), c.code);

    // On GigE the failing station's camera is sent AcquisitionStop; on Camera Link no camera
    // command is expected.
    EXPECT_EQ(commandSteps(), c.commands);
    EXPECT_FALSE(rig.station(2).boardGrabbing()) << "the failing station's grab is stopped";
    EXPECT_TRUE(rig.station(1).boardGrabbing());
    EXPECT_TRUE(rig.station(3).boardGrabbing());
    const auto errors = log.newLinesContaining("failed:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, c.error);
    EXPECT_EQ(errors[0].level, "error");
    // Nothing happens after the failure: station 3 sees no access of a later step.
    const bool acq1Failed = c.sourceRegister == kAcqSource;
    std::vector<Step> station3;
    for (const Step& s : journalSteps()) {
        if (s.station == 3) station3.push_back(s);
    }
    // Stations are resumed in ascending order. If acquisition 1 fails at station 2, station 3 has
    // not been reached; if acquisition 2 fails there, station 3 has already had its acquisition 1
    // started and nothing more.
    EXPECT_EQ(station3, acq1Failed ? std::vector<Step>{} : startAcq1(3));
}

// Source 255 gives code 17, the one for no source, while 3 on acquisition 2 and 7 on acquisition 1
// give 18, the one for an invalid source.
std::vector<ResumeFault> resumeFaults() {
    const std::vector<Step> stopCommand = {qorzelt::test::commandAt(2, "AcquisitionStop")};
    return {
        {"Acq1NoneGigE", RigLink::GigE, kAcqSource, 255, QOR_TRIGGER_SOURCE_NONE,
         "Device acquisition1 2 failed:17", stopCommand},
        {"Acq2TestPatternGigE", RigLink::GigE, kAcq2Source, 3, QOR_TRIGGER_SOURCE_INVALID,
         "Device acquisition2 2 failed:18", stopCommand},
        {"Acq1UnknownCameraLink", RigLink::Serial, kAcqSource, 7, QOR_TRIGGER_SOURCE_INVALID,
         "Device acquisition1 2 failed:18", {}},
    };
}

INSTANTIATE_TEST_SUITE_P(MiddleStation, ResumeFailure, ::testing::ValuesIn(resumeFaults()),
                         [](const auto& info) { return info.param.label; });

TEST(Stream, WithoutStationsBothGive26) {
    // Built directly rather than through the rig, so it has no stations, and both calls must
    // return before looking for one.
    QorZELTCamera_p camera(nullptr);
    EXPECT_EQ(camera.pauseStream(), QOR_NOT_OPEN);
    EXPECT_EQ(camera.continueStream(), QOR_NOT_OPEN);
}

}  // namespace
