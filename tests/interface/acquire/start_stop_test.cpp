// Starting and stopping a simulated camera through the camera class: the order of the steps on
// the device, the settling wait between the two stop rounds, a stop that goes on past failing
// stations and releases a blocked acquisition, acquisitions between a stop and the next start,
// the start failures and what they leave behind, and the refusals of acquiring before a start or
// without a device.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <mutex>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fgboard/fgboard.h"
#include "interface/acquire/guarded_acquire.h"
#include "qorzelt_sim/acquisition_registers.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"
#include "support/watchdog.h"

namespace qorzelt::test {
namespace {

using namespace std::chrono_literals;
using qorzelt_sim::JournalEntry;
using qorzelt_sim::Operation;

// The expected steps below are built from these constants, so an address changes in one place. The
// period and the acquisition 2 enable are poked into the stations before a start. The others are
// looked for in the journal as the camera writes them.
constexpr std::uint32_t kAcqInternPeriod = 0x01020014;
constexpr std::uint32_t kAcq2Enable = 0x01020050;
constexpr std::uint32_t kAcqInternEnable = qorzelt_sim::kAcqInternEnableRegister;
constexpr std::uint32_t kAcq2InternEnable = qorzelt_sim::kAcq2InternEnableRegister;
constexpr std::uint32_t kCounterClear = 0x010F000C;
constexpr std::uint32_t kAcqStopped1 = 0x01020500;
constexpr std::uint32_t kAcqStopped2 = 0x01030018;

// "W2:0102005C=0", "R1:01020050", "C2:AcquisitionStop", "B1:FgStartGrab".
std::string describe(const JournalEntry& e) {
    // Addresses print as eight upper-case hex digits and values in decimal, so a read of
    // acquisition 2's enable on station 1 becomes "R1:01020050". The expected lists must use the
    // same format, because whole strings are compared.
    switch (e.operation) {
        case Operation::Write:
            return fmt::format("W{}:{:08X}={}", e.station, e.address, e.value);
        case Operation::Read:
            return fmt::format("R{}:{:08X}", e.station, e.address);
        case Operation::Command:
            return fmt::format("C{}:{}", e.station, e.command);
        case Operation::BoardCall:
            return fmt::format("B{}:{}", e.station, e.command);
    }
    // Reached only when the operation is none of the four above, because each case returns.
    return "?";
}

// The messages of the lines that belong to starting or stopping, in order.
std::vector<std::string> startStopMessages(LogCapture& log) {
    std::vector<std::string> out;
    for (const LogLine& line : log.newLines()) {
        const std::string& m = line.message;
        // The comparison is case-sensitive and the prefixes end in a space. "stop command" is kept
        // by its prefix, the closing "STOP" needs its own test, and a line such as "Start command
        // 1 failed:1" is left out.
        if (m.starts_with("stop ") || m.starts_with("start ") || m == "STOP" || m == "START") {
            out.push_back(m);
        }
    }
    return out;
}

qorzelt_sim::DeviceConfig stations(int count) {
    qorzelt_sim::DeviceConfig config;
    config.stations = count;
    return config;
}

class StartStop : public SimCameraTest {
protected:
    // The count covers the whole network, so with two stations a complete start gives 2 for
    // "FgStartGrab". Calls that were made to fail are counted as well.
    std::uint64_t calls(const char* name) { return network().callFaults().calls(name); }
};

struct SettleCase {
    const char* name;
    std::uint32_t period;     // acquisition 1 internal line period, 5 ns ticks
    std::uint32_t acq2;       // acquisition 2 enable
    // The complete list of sleeps the stop may ask of the fake clock. An empty list demands that
    // it does not sleep at all.
    std::vector<std::chrono::nanoseconds> sleeps;
};

void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }

// The fixture is already a GoogleTest test class through its bases, so only the parameter
// interface is added. TestWithParam would bring in a second Test base.
class StopSettling : public StartStop, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(StopSettling, StopsInReverseOrderWithTheSettlingWaitBetween) {
    const SettleCase& c = GetParam();
    // The registers are seeded on both stations before the device is found and opened, so the
    // camera meets these values from the beginning.
    openDevice(stations(2), [&](qorzelt_sim::Station& s) {
        s.registers().poke(kAcqInternPeriod, c.period);
        s.registers().poke(kAcq2Enable, c.acq2);
    });
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // Drops what the start wrote and slept, so the comparisons below see the stop alone.
    network().journal().clear();
    clock().clearSleeps();
    LogCapture log;

    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(clock().sleeps(), c.sleeps);

    std::vector<std::string> steps;
    for (const JournalEntry& e : journal()) {
        // Reads are kept only for the acquisition 2 enable, which leaves the stop free to read
        // other registers. Writes, commands and board calls are all kept, so an extra one fails
        // the comparison.
        if (e.operation != Operation::Read || e.address == kAcq2Enable) steps.push_back(describe(e));
    }
    std::vector<std::string> expected;
    // First round, station 2 before station 1. With acquisition 2 on, this gives read and write
    // for station 2, then read and write for station 1. With it off the two reads remain and the
    // writes disappear.
    for (int s : {2, 1}) {
        expected.push_back(fmt::format("R{}:{:08X}", s, kAcq2Enable));
        if (c.acq2 == 1) expected.push_back(fmt::format("W{}:{:08X}=0", s, kAcq2InternEnable));
    }
    expected.push_back(fmt::format("R1:{:08X}", kAcq2Enable));  // the settling check
    // Second round, after any settling wait: acquisition 1's line trigger goes off first on a
    // station, then 1 is written to its two stopped registers.
    for (int s : {2, 1}) {
        expected.push_back(fmt::format("W{}:{:08X}=0", s, kAcqInternEnable));
        expected.push_back(fmt::format("W{}:{:08X}=1", s, kAcqStopped1));
        expected.push_back(fmt::format("W{}:{:08X}=1", s, kAcqStopped2));
    }
    // The camera commands form a round of their own, sent once acquisition 1 has been switched off
    // on both stations.
    expected.push_back("C2:AcquisitionStop");
    expected.push_back("C1:AcquisitionStop");
    EXPECT_EQ(steps, expected);

    // The same lines are expected in every case. With acquisition 2 off its "successfully" lines
    // still appear, although nothing was written for it.
    EXPECT_EQ(startStopMessages(log),
              (std::vector<std::string>{"stop command",
                                        "stop acquisition2 station:2 successfully.",
                                        "stop acquisition2 station:1 successfully.",
                                        "stop acquisition1 station:2 successfully.",
                                        "stop acquisition1 station:1 successfully.",
                                        "stop device station:2 successfully.",
                                        "stop device station:1 successfully.", "STOP"}));
    // The expected steps hold no grabber calls, so the boards' own state has to show that the
    // grabbers were stopped.
    for (int p = 1; p <= 2; ++p) {
        EXPECT_FALSE(network().device(0).station(p).boardGrabbing()) << "station " << p;
    }
}

// A period of 2000 ticks of 5 ns is 10 us a line, and 20000 ticks are 100 us. Seventy of the
// longer lines take 7 ms, above the 1 ms minimum, so that case expects the computed time itself.
INSTANTIATE_TEST_SUITE_P(
    Acquire, StopSettling,
    ::testing::Values(
        // 70 lines of 10 us are 0.7 ms: at least 1 ms.
        SettleCase{"ShortLines", 2000, 1, {1ms}},
        SettleCase{"LongLines", 20000, 1, {7ms}},
        // Acquisition 2 off: no lines of it can be under way.
        SettleCase{"Acquisition2Off", 20000, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// What a station's camera command saw of the grabber calls: the stop that opens a station's
// grabber start comes just before its FgStartGrab, the start just after it.
struct CommandMoment {
    std::string command;
    int station;
    std::uint64_t grabStarts;     // FgStartGrab calls so far
    std::uint64_t registrations;  // the fewest FgRegisterCallback calls of any of the five events
};

// Starts from the largest value and takes the minimum over the five events, so one event that is
// not registered yet holds the result down. With all five in for station 1 and four for station 2,
// the result is 1.
CommandMoment momentOf(qorzelt_sim::CallFaults& faults, std::string_view command, int station) {
    std::uint64_t fewest = std::numeric_limits<std::uint64_t>::max();
    for (const std::int32_t event : {FG_EVENT_FRAME_READY, FG_EVENT_GRAB_START, FG_EVENT_GRAB_STOP,
                                     FG_EVENT_FRAME_LOST, FG_EVENT_TIMEOUT}) {
        // The event number is part of the counted name, which gives each event its own counter.
        fewest = std::min(fewest, faults.calls(fmt::format("FgRegisterCallback({})", event)));
    }
    return {std::string(command), station, faults.calls("FgStartGrab"), fewest};
}

// Two records are needed here. The journal gives the order of register writes and commands on the
// device, and the command hooks read the grabber call counters at the moment a command arrives,
// which places the board calls between the commands.
TEST_F(StartStop, StartRunsItsStepsInOrder) {
    // Acquisition 2 on, so that a start switches it on as well.
    qorzelt_sim::Device& device = openDevice(
        stations(2), [](qorzelt_sim::Station& s) { s.registers().poke(kAcq2Enable, 1); });
    // Shared with the hooks, which stay on the stations until the camera is gone.
    struct Moments {
        std::mutex mutex;
        std::vector<CommandMoment> seen;
    };
    // The camera is still started when the test body ends, and TearDown destroys it, which stops
    // it and can run the AcquisitionStop hooks again. Shared ownership keeps the record alive for
    // them, where a local object would be gone.
    const auto moments = std::make_shared<Moments>();
    qorzelt_sim::CallFaults& faults = network().callFaults();
    for (int p = 1; p <= 2; ++p) {
        for (const char* command : {"AcquisitionStop", "AcquisitionStart"}) {
            device.station(p).setCommandHook(
                command, [moments, &faults, p](qorzelt_sim::Station&, std::string_view name) {
                    // The counters are read before the lock is taken, so the lock covers only the
                    // append.
                    CommandMoment moment = momentOf(faults, name, p);
                    std::lock_guard lock(moments->mutex);
                    moments->seen.push_back(std::move(moment));
                    // Lets the command succeed. A hook that returns false makes it fail, as the
                    // stop failure cases use.
                    return true;
                });
        }
    }
    LogCapture log;
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    std::vector<std::string> steps;
    for (const JournalEntry& e : journal()) {
        // Leaves out the AcquisitionStop that comes before each grabber start, since the hooks
        // check that one further down.
        const bool wanted = (e.operation == Operation::Write &&
                             (e.address == kCounterClear || e.address == kAcqInternEnable ||
                              e.address == kAcq2InternEnable)) ||
                            (e.operation == Operation::Command && e.command == "AcquisitionStart");
        if (wanted) steps.push_back(describe(e));
    }
    // Counters cleared on every station, then every grabber and line output started, then the
    // line triggers of acquisition 1 on every station and only then those of acquisition 2.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         fmt::format("W1:{:08X}=1", kCounterClear),
                         fmt::format("W2:{:08X}=1", kCounterClear), "C1:AcquisitionStart",
                         "C2:AcquisitionStart", fmt::format("W1:{:08X}=1", kAcqInternEnable),
                         fmt::format("W2:{:08X}=1", kAcqInternEnable),
                         fmt::format("W1:{:08X}=1", kAcq2InternEnable),
                         fmt::format("W2:{:08X}=1", kAcq2InternEnable)}));
    EXPECT_EQ(calls("FgStartGrab"), 2u);

    // Station p's grabber starts between its two commands, and by then the handlers of at
    // least p stations (registered in station order) are in: no frame can reach a board that
    // has no frame-ready handler yet.
    {
        std::lock_guard lock(moments->mutex);
        // Two commands on each of two stations. The indexing below relies on this count, so a
        // mismatch has to end the test here.
        ASSERT_EQ(moments->seen.size(), 4u);
        for (int p = 1; p <= 2; ++p) {
            // Each station owns two neighbouring entries: 0 and 1 for station 1, 2 and 3 for
            // station 2.
            const auto at = static_cast<std::size_t>(2 * (p - 1));
            const CommandMoment& before = moments->seen[at];
            const CommandMoment& after = moments->seen[at + 1];
            EXPECT_EQ(before.command, "AcquisitionStop") << "station " << p;
            EXPECT_EQ(before.station, p);
            // For station 2 this expects 1 grabber start before its stop command, station 1's, and
            // 2 after its start command.
            EXPECT_EQ(before.grabStarts, static_cast<std::uint64_t>(p - 1)) << "station " << p;
            // A lower bound only: registering the handlers of both stations before the first
            // grabber start gives 2 for station 1 and is just as good.
            EXPECT_GE(before.registrations, static_cast<std::uint64_t>(p)) << "station " << p;
            EXPECT_EQ(after.command, "AcquisitionStart") << "station " << p;
            EXPECT_EQ(after.station, p);
            EXPECT_EQ(after.grabStarts, static_cast<std::uint64_t>(p)) << "station " << p;
        }
    }
    const std::vector<std::string> messages = startStopMessages(log);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "start command");
    // Only the first line and the last three are fixed. Messages in between may change without
    // failing this test.
    EXPECT_EQ(std::vector<std::string>(messages.end() - 3, messages.end()),
              (std::vector<std::string>{"start device station:1 successfully.",
                                        "start device station:2 successfully.", "START"}));
}

struct StopFailureCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture and must reach
    // everything through the network.
    void (*inject)(qorzelt_sim::Network& network);
    QOR_Result result;
    // The number that ends the line goes with the result: 61 where QOR_WRITE_FAILED is expected, 1
    // where QOR_FAILED is.
    const char* failureLine;
};

void PrintTo(const StopFailureCase& c, std::ostream* os) { *os << c.name; }

class StopFailure : public StartStop, public ::testing::WithParamInterface<StopFailureCase> {};

TEST_P(StopFailure, GoesOnPastAFailingStationAndReturnsTheLastCode) {
    const StopFailureCase& c = GetParam();
    openDevice(stations(2), [](qorzelt_sim::Station& s) { s.registers().poke(kAcq2Enable, 1); });
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    network().journal().clear();
    // The fault goes in only after a successful start, because the start writes some of the same
    // registers and sends the same stop command.
    c.inject(network());
    LogCapture log;

    EXPECT_EQ(camera().QorZELT_Cmd_Stop(), c.result);
    EXPECT_EQ(log.newLinesContaining(c.failureLine).size(), 1u) << c.failureLine;
    // Every station went through every round.
    std::vector<std::string> stops;
    for (const JournalEntry& e : journal()) {
        // Entries are taken whether or not they failed, so the refused write on station 2 still
        // counts as station 2 having had its turn.
        if ((e.operation == Operation::Write && e.address == kAcqInternEnable) ||
            e.operation == Operation::Command) {
            stops.push_back(describe(e));
        }
    }
    EXPECT_EQ(stops, (std::vector<std::string>{fmt::format("W2:{:08X}=0", kAcqInternEnable),
                                               fmt::format("W1:{:08X}=0", kAcqInternEnable),
                                               "C2:AcquisitionStop", "C1:AcquisitionStop"}));
    // One call for each station, including the one that is made to fail in the grabber case.
    EXPECT_EQ(calls("FgStopGrab"), 2u);
    // Stopped, whatever failed: a new start would be accepted.
    EXPECT_FALSE(cameraPrivate().acquisitionStarted);
}

// The grabber case names no station when it injects the fault. It fails the next FgStopGrab, and
// because the stop runs from station 2 down to station 1, that call belongs to station 2.
INSTANTIATE_TEST_SUITE_P(
    Acquire, StopFailure,
    ::testing::Values(
        StopFailureCase{"Acquisition1WriteOnStation2",
                        [](qorzelt_sim::Network& n) {
                            n.device(0).station(2).registers().failWrites(kAcqInternEnable);
                        },
                        QOR_WRITE_FAILED, "stop acquisition1 station:2 fail:61."},
        // The earlier failure of station 2 is not the one returned.
        StopFailureCase{"CameraCommandOnStation1AfterStation2",
                        [](qorzelt_sim::Network& n) {
                            // Station 2 fails in the first round with a write error and station 1
                            // in the last round with a command error. The expected QOR_FAILED
                            // therefore shows that the later code replaces the earlier one.
                            n.device(0).station(2).registers().failWrites(kAcq2InternEnable);
                            n.device(0).station(1).setCommandHook(
                                "AcquisitionStop",
                                [](qorzelt_sim::Station&, std::string_view) { return false; });
                        },
                        QOR_FAILED, "stop device station:1 fail:1."},
        StopFailureCase{"GrabberStopOnStation2",
                        [](qorzelt_sim::Network& n) { n.callFaults().failNext("FgStopGrab"); },
                        QOR_FAILED, "stop device station:2 fail:1."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartStop, StopReleasesABlockedAcquisition) {
    openDevice(stations(2));
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    QorZELTCamera_p& camera_p = cameraPrivate();

    // No frame is delivered: the acquisition waits until the stop.
    std::future<QOR_Result> waiter = std::async(std::launch::async, [&] {
        QorZELT_Buffer buffer{};
        return camera().QorZELT_AcquireImage(&buffer);
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The acquisition is counted when it enters the wait, not when it returns, so a count of 1
    // shows that the other thread has got there. The count is shared with that thread and is read
    // under the frame mutex.
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(camera_p.frameMutex);
            if (camera_p.acquireCount == 1) break;
        }
        std::this_thread::sleep_for(1ms);
    }
    // The task was launched with std::launch::async, so it cannot be deferred, and a timeout here
    // means it is still running.
    ASSERT_EQ(waiter.wait_for(0ms), std::future_status::timeout) << "returned without a frame";

    EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    {
        // get() waits without a bound, so a stop that fails to wake the acquisition would
        // otherwise hang the whole test run.
        Watchdog watchdog(10s, "Stop did not release the waiting acquisition");
        EXPECT_EQ(waiter.get(), QOR_FAILED);
    }

    // The next start begins without the stop's flags: its first frame is delivered.
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // Counted per station: one frame from each of two stations gives 2.
    ASSERT_EQ(qorzelt_sim::deliver(network().device(0), 1).framesOut, 2u);
    QorZELT_Buffer buffer{};
    EXPECT_EQ(acquireWithin(camera(), buffer), QOR_SUCCESS);
    EXPECT_EQ(buffer.FrameNumber, 1u);
}

// From a stop until the next start nothing waits: every acquisition inside the wait when the
// stop comes returns 1 (whichever thread it is on), and a later one takes a frame every station
// completed before the stop, else returns 1 at once. The next start delivers frames again.
TEST_F(StartStop, AfterStopNothingWaitsAndCompleteFramesAreStillTaken) {
    openDevice(stations(2));
    QorZELTCamera_p& camera_p = cameraPrivate();
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // Declared first, so it also bounds the waits in the futures' destructors.
    Watchdog watchdog(30s, "acquisitions after a stop");
    ASSERT_EQ(qorzelt_sim::deliver(network().device(0), 3).framesOut, 6u);
    QorZELT_Buffer buffer{};
    // Takes all three delivered frames, so the two acquisitions started next find nothing and have
    // to wait.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(camera().QorZELT_AcquireImage(&buffer), QOR_SUCCESS);

    std::future<QOR_Result> waiters[2];
    for (auto& waiter : waiters) {
        waiter = std::async(std::launch::async, [this] {
            QorZELT_Buffer waited{};
            return camera().QorZELT_AcquireImage(&waited);
        });
    }
    // Stopping earlier could let a waiter arrive after the stop, and it would then return through
    // the path for late calls instead of being released from the wait.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(camera_p.frameMutex);
        return camera_p.acquireCount == 5;  // 3 frames, then both waiters inside the wait
    }));
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    for (auto& waiter : waiters) {
        // Waiting with a bound first reports a stuck waiter here, rather than blocking in get()
        // until the watchdog expires.
        ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready) << "a waiter stayed";
        EXPECT_EQ(waiter.get(), QOR_FAILED);
    }

    // Two frames left in the ring at the stop; then 1 at once for the rest.
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    ASSERT_EQ(qorzelt_sim::deliver(network().device(0), 5).framesOut, 10u);
    // Takes frames 1 to 3 of the five, which leaves 4 and 5 complete but unread when the stop
    // comes.
    for (std::uint64_t frame = 1; frame <= 3; ++frame) {
        ASSERT_EQ(camera().QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
        EXPECT_EQ(buffer.FrameNumber, frame);
    }
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    std::vector<QOR_Result> results;
    std::vector<std::uint64_t> numbers;
    const auto begin = std::chrono::steady_clock::now();
    // Runs on a thread that has not acquired before, so the result cannot depend on the thread
    // that called Stop. The join comes before the vectors are read, so they need no lock.
    std::thread([&] {
        for (int i = 0; i < 100; ++i) {
            QorZELT_Buffer taken{};
            results.push_back(camera().QorZELT_AcquireImage(&taken));
            if (results.back() == QOR_SUCCESS) numbers.push_back(taken.FrameNumber);
        }
    }).join();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s) << "an acquisition waited";
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{4, 5}));
    ASSERT_EQ(results.size(), 100u);
    // 100 calls less the two that took frames 4 and 5.
    EXPECT_EQ(std::count(results.begin(), results.end(), QOR_FAILED), 98);

    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    ASSERT_EQ(qorzelt_sim::deliver(network().device(0), 1).framesOut, 2u);
    ASSERT_EQ(camera().QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
    EXPECT_EQ(buffer.FrameNumber, 1u);
}

// The injection also receives the private object, because the allocator and the ring size live
// there and not in the simulated network.
struct StartFailureCase {
    const char* name;
    void (*inject)(qorzelt_sim::Network& network, QorZELTCamera_p& camera);
    QOR_Result result;
    const char* failureLine;
    // Counts attempts, so the case whose first grabber start is refused expects 1.
    std::uint64_t grabStarts;  // FgStartGrab calls
    // False where the failure comes before any grabber start was tried, true from the first
    // attempt on. In the second group the camera counts as started although Start returned an
    // error.
    bool startedUntilStop;     // a second start is refused until Stop
};

void PrintTo(const StartFailureCase& c, std::ostream* os) { *os << c.name; }

class StartFailure : public StartStop, public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(StartFailure, ReturnsTheCodeOfTheFailingStep) {
    const StartFailureCase& c = GetParam();
    openDevice(stations(2));
    // Kept so that the real allocator can be put back after the case that replaces it.
    const QorZELTCamera_p::ImageBlockAllocator allocator = cameraPrivate().allocateImageBlock;
    c.inject(network(), cameraPrivate());
    LogCapture log;

    EXPECT_EQ(camera().QorZELT_Cmd_Start(), c.result);
    EXPECT_EQ(calls("FgStartGrab"), c.grabStarts);
    const auto lines = log.newLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const LogLine& l) { return l.message == c.failureLine; }))
        << c.failureLine;
    // "START" closes a successful start, so it must not appear after a failed one.
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const LogLine& l) { return l.message == "START"; }));

    // Undoes every kind of injection, whichever case ran. The starts that follow then depend only
    // on the state the failed start left behind.
    network().callFaults().clearAll();
    for (int p = 1; p <= 2; ++p) network().device(0).station(p).registers().clearFaults();
    cameraPrivate().ringSize = kDefaultRingSize;
    cameraPrivate().allocateImageBlock = allocator;
    if (c.startedUntilStop) {
        EXPECT_EQ(camera().QorZELT_Cmd_Start(), QOR_ACQUISITION_RUNNING);
        EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    }
    EXPECT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
}

// The cases follow the order of the start: memory, handlers, counters, grabbers, line triggers.
// The last one expects 2 grabber starts because both grabbers run before any trigger is enabled.
INSTANTIATE_TEST_SUITE_P(
    Acquire, StartFailure,
    ::testing::Values(
        StartFailureCase{"Allocation",
                         [](qorzelt_sim::Network&, QorZELTCamera_p& camera) {
                             camera.allocateImageBlock =
                                 [](std::size_t) -> std::unique_ptr<std::uint8_t[]> {
                                 // Fails by throwing, as operator new does. The expected result
                                 // code also requires that the exception does not leave Start.
                                 throw std::bad_alloc();
                             };
                         },
                         QOR_OUT_OF_MEMORY, "Initialize memory failed", 0, false},
        StartFailureCase{"RingWithoutSlots",
                         [](qorzelt_sim::Network&, QorZELTCamera_p& camera) {
                             // Refused as an invalid argument, though the log line is the same as
                             // for a failed allocation.
                             camera.ringSize = 0;
                         },
                         QOR_INVALID_ARGUMENT, "Initialize memory failed", 0, false},
        StartFailureCase{"HandlerRegistration",
                         [](qorzelt_sim::Network& n, QorZELTCamera_p&) {
                             n.callFaults().failAlways("FgRegisterCallback");
                         },
                         QOR_BOARD_CALLBACK_FAILED, "Callback register 1 failed:41", 0, false},
        StartFailureCase{"CounterClear",
                         [](qorzelt_sim::Network& n, QorZELTCamera_p&) {
                             n.device(0).station(2).registers().failWrites(kCounterClear);
                         },
                         QOR_WRITE_FAILED, "Clear 2 counter failed:61", 0, false},
        StartFailureCase{"GrabberStart",
                         [](qorzelt_sim::Network& n, QorZELTCamera_p&) {
                             n.callFaults().failNext("FgStartGrab");
                         },
                         QOR_FAILED, "Start command 1 failed:1", 1, true},
        StartFailureCase{"Acquisition1OnStation2",
                         [](qorzelt_sim::Network& n, QorZELTCamera_p&) {
                             n.device(0).station(2).registers().failWrites(kAcqInternEnable);
                         },
                         QOR_WRITE_FAILED, "Device acquisition1 2 failed:61", 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartStop, AllocationFailureReachesNoGrabber) {
    openDevice(stations(2));
    QorZELTCamera_p& camera_p = cameraPrivate();
    camera_p.allocateImageBlock = [](std::size_t) -> std::unique_ptr<std::uint8_t[]> {
        throw std::bad_alloc();
    };
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_OUT_OF_MEMORY);
    EXPECT_EQ(camera_p.imageBlock, nullptr);
    for (int p = 1; p <= 2; ++p) {
        EXPECT_FALSE(network().device(0).station(p).boardGrabbing()) << "station " << p;
    }
    QorZELT_Buffer buffer{};
    // Without an image block there is no frame to wait for, so acquiring must be refused and not
    // block. The watchdog in the helper catches it if it does.
    EXPECT_EQ(acquireWithin(camera(), buffer), QOR_RESOURCE_MISSING);
}

TEST_F(StartStop, FailingAcquisitionStopsThatStationsOutputAndGrabber) {
    openDevice(stations(2));
    network().device(0).station(2).registers().failWrites(kAcqInternEnable);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_WRITE_FAILED);

    // After the refused enable of station 2: its line output and its grabber are stopped; the
    // station before it is left acquiring.
    const auto entries = journal();
    // Finds the refused write itself. The search below begins at this entry because a normal start
    // also sends AcquisitionStop to a station before its grabber starts, and that earlier command
    // would satisfy the check by mistake.
    const auto failed = std::find_if(entries.begin(), entries.end(), [](const JournalEntry& e) {
        return e.failed && e.station == 2 && e.address == kAcqInternEnable;
    });
    ASSERT_NE(failed, entries.end());
    EXPECT_TRUE(std::any_of(failed, entries.end(), [](const JournalEntry& e) {
        return e.station == 2 && e.operation == Operation::Command &&
               e.command == "AcquisitionStop";
    }));
    // Exactly one, for station 2. A second call would mean that station 1's grabber had been
    // stopped too.
    EXPECT_EQ(network().callFaults().calls("FgStopGrab"), 1u);
    EXPECT_FALSE(network().device(0).station(2).boardGrabbing());
    EXPECT_TRUE(network().device(0).station(1).linesFlow());
}

TEST_F(StartStop, AcquiringNeedsAStartedDevice) {
    QorZELT_Buffer buffer{};
    std::uint32_t total = 0;
    char text[64];
    // The camera object exists from SetUp, but no device has been added or opened yet.
    EXPECT_EQ(acquireWithin(camera(), buffer), QOR_NOT_OPEN);
    EXPECT_EQ(camera().QorZELT_AcquireError(total, text, sizeof text), QOR_NOT_OPEN);
    EXPECT_EQ(camera().QorZELT_Cmd_Start(), QOR_NOT_OPEN);
    EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_NOT_OPEN);

    openDevice(stations(2));
    // Open but not started gives a different refusal from not open. The error query needs only the
    // open device and already succeeds.
    EXPECT_EQ(acquireWithin(camera(), buffer), QOR_RESOURCE_MISSING);
    EXPECT_EQ(camera().QorZELT_AcquireError(total, text, sizeof text), QOR_SUCCESS);
    EXPECT_EQ(total, 0u);
}

TEST_F(StartStop, SecondStartIsRefusedUntilStop) {
    openDevice(stations(2));
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // The raw address is kept to show that the refused start did not replace the block the running
    // grabbers write into.
    std::uint8_t* const block = cameraPrivate().imageBlock.get();
    EXPECT_EQ(camera().QorZELT_Cmd_Start(), QOR_ACQUISITION_RUNNING);
    EXPECT_EQ(cameraPrivate().imageBlock.get(), block) << "the ring under the grabbers stays";
    // Still the two calls of the first start; the refused one reached no grabber.
    EXPECT_EQ(calls("FgStartGrab"), 2u);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
}

TEST_F(StartStop, StartBeginsANewRun) {
    openDevice(stations(2));
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // Two frames are delivered and one is taken, so one is left unread for the next start to
    // discard.
    ASSERT_EQ(qorzelt_sim::deliver(network().device(0), 2).framesOut, 4u);
    QorZELT_Buffer buffer{};
    ASSERT_EQ(acquireWithin(camera(), buffer), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    QorZELTCamera_p& camera_p = cameraPrivate();
    {
        std::lock_guard lock(camera_p.frameCountMutex);
        // The values are arbitrary. The lists only have to hold something that the next start must
        // clear.
        camera_p.lostFrameCounts.appendIfNew(7);
        camera_p.timeoutFrameCounts.appendIfNew(8);
    }

    // Entries, counts and the unread frame of the last run are gone.
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    {
        std::lock_guard lock(camera_p.frameCountMutex);
        EXPECT_TRUE(camera_p.lostFrameCounts.empty());
        EXPECT_TRUE(camera_p.timeoutFrameCounts.empty());
    }
    {
        std::lock_guard lock(camera_p.frameMutex);
        // The acquisition of the last run had raised this to 1.
        EXPECT_EQ(camera_p.acquireCount, 0u);
    }
    ASSERT_EQ(qorzelt_sim::deliver(network().device(0), 1).framesOut, 2u);
    ASSERT_EQ(acquireWithin(camera(), buffer), QOR_SUCCESS);
    // A frame left over from the last run would show up here as number 2.
    EXPECT_EQ(buffer.FrameNumber, 1u);
}

TEST_F(StartStop, CloseAndDestructionStopAStartedCamera) {
    openDevice(stations(2));
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    LogCapture log;
    EXPECT_EQ(camera().QorZELT_Cmd_Close(), QOR_SUCCESS);
    const auto messages = startStopMessages(log);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "stop command");
    EXPECT_EQ(messages.back(), "STOP");
    EXPECT_FALSE(cameraPrivate().acquisitionStarted);

    // Opened and started again, then destroyed while started.
    openFound();
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // The earlier close has already logged a stop, so the search below must be limited to what the
    // destruction logs.
    log.mark();
    replaceCamera();
    const auto lines = log.newLines();
    const auto at = [&](std::string_view text) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const LogLine& l) { return l.message == text; });
    };
    // Both lines must be found before their positions are compared, since a missing one would be
    // the end iterator and the order would mean nothing.
    ASSERT_NE(at("STOP"), lines.end());
    ASSERT_NE(at("CLOSE"), lines.end());
    EXPECT_LT(at("STOP"), at("CLOSE"));
    EXPECT_TRUE(network().openResources().empty());
}

}  // namespace
}  // namespace qorzelt::test
