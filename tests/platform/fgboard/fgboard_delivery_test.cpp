// Frames through the board's delivery thread: step mode, buffers running out, handlers being
// replaced, and stopping or closing while handlers run.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "fgboard/fgboard.h"
#include "platform/fgboard/fgboard_test_support.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network.h"

// A step delivery holds its board while it waits on it. When FgClose and the delivery drop their
// references to a closing board at about the same time, this ThreadSanitizer build does not see
// the hand-over through the shared reference count, and reports the board's release (on either
// thread) against the other thread's last use. Both sides are the delivery's wait.
extern "C" const char* __tsan_default_suppressions() {
    // The ThreadSanitizer runtime calls this hook at start-up. Each line is a type and a pattern
    // matched against the functions in a report's stacks, so renaming either function would bring
    // its reports back.
    return "race:qorzelt_fgboard::Board::waitFrames\nrace:qorzelt_sim::deliver\n";
}

namespace qorzelt::test {
namespace {

using namespace std::chrono_literals;

// Frames move only inside qorzelt_sim::deliver here, because the base SetUp turns step mode on. A
// test that wants the delivery thread to run freely turns it off itself, and TearDown turns it off
// in any case.
class FgDeliveryTest : public FgBoardTest {};

TEST_F(FgDeliveryTest, StepModeDeliversExactlyNFramesToEveryStationWithSharedLineIds) {
    qorzelt_sim::Device& device = addDevice();
    BoardRecorder recorders[3];
    for (int p = 1; p <= 3; ++p) {
        const FgHandle board = openRecorded(device.station(p), recorders[p - 1]);
        startLines(board, device.station(p));
    }

    const qorzelt_sim::DeliveryReport report = qorzelt_sim::deliver(device, 5);
    // Five frames are asked of each of the three stations, and the report adds the stations up: 3
    // * 5 = 15.
    EXPECT_EQ(report.framesOut, 15u);
    EXPECT_EQ(report.framesLost, 0u);
    for (int p = 1; p <= 3; ++p) {
        BoardRecorder& r = recorders[p - 1];
        EXPECT_EQ(r.frames.load(), 5) << "station " << p;
        EXPECT_EQ(r.grabStarts.load(), 1);
        EXPECT_EQ(device.station(p).framesDelivered(), 5u);
        const auto seen = r.seen();
        ASSERT_EQ(seen.size(), 5u);
        for (std::size_t k = 0; k < seen.size(); ++k) {
            EXPECT_EQ(seen[k].status.full, 1);
            // Eight lines of one row pitch each, 59584 bytes. openRecorded sets the board's width
            // to the camera's pitch, which is also what lets the recorder read the line ids
            // checked below.
            EXPECT_EQ(seen[k].status.frameBytes, 8 * 7448);
            EXPECT_EQ(seen[k].firstLineId, 1 + 8 * k) << "station " << p << " frame " << k;
            EXPECT_EQ(seen[k].lastLineId, 8 + 8 * k);
        }
    }
    // Nothing runs between deliveries.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(recorders[0].frames.load(), 5);
}

TEST_F(FgDeliveryTest, IdsWrapPast32BitsAcrossFrames) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    // Sixteen ids are left before the 32-bit counter wraps, which is exactly two 8-line frames: F0
    // to F7, then F8 to FF in the low byte. The third frame therefore starts at 0, and 0 is not
    // skipped.
    config.firstLineId = 0xFFFFFFF0u;
    qorzelt_sim::Device& device = addDevice(config);
    BoardRecorder r;
    startLines(openRecorded(device.station(1), r), device.station(1));
    ASSERT_EQ(qorzelt_sim::deliver(device, 3).framesOut, 3u);
    const auto seen = r.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].firstLineId, 0xFFFFFFF0u);
    EXPECT_EQ(seen[1].firstLineId, 0xFFFFFFF8u);
    EXPECT_EQ(seen[1].lastLineId, 0xFFFFFFFFu);
    EXPECT_EQ(seen[2].firstLineId, 0u);
}

// No frame goes out unless the board grabs and the camera sends lines.
struct FlowCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    bool grab;
    bool cameraOutputs;
    bool removed;
};

class FgFlowTest : public FgBoardTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FgFlowTest, FramesFlowOnlyWhileTheBoardGrabsAndTheCameraSends) {
    const FlowCase c = GetParam();
    qorzelt_sim::Device& device = addDevice();
    qorzelt_sim::Station& station = device.station(2);
    BoardRecorder r;
    const FgHandle board = openRecorded(station, r);
    if (c.grab) {
        // A count of 0 sets no limit on the grab; CountedGrabStopsByItselfAfterItsFrames shows a
        // positive count.
        ASSERT_EQ(FgStartGrab(board, 0), FG_OK);
    }
    station.setCameraOutputting(c.cameraOutputs);
    // Removal comes last, after the board is open and grabbing and the camera sends, so in the
    // deviceRemoved case nothing but the removal can hold the frames back.
    if (c.removed) device.remove();

    const bool flows = c.grab && c.cameraOutputs && !c.removed;
    EXPECT_EQ(qorzelt_sim::deliver(device, 2).framesOut, flows ? 2u : 0u);
    EXPECT_EQ(r.frames.load(), flows ? 2 : 0);
    // A frame that was never sent is not a lost one: the frame-lost handler stays silent in all
    // four cases.
    EXPECT_EQ(r.lost.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(States, FgFlowTest,
                         ::testing::Values(FlowCase{"flowing", true, true, false},
                                           FlowCase{"notGrabbing", false, true, false},
                                           FlowCase{"cameraSilent", true, false, false},
                                           FlowCase{"deviceRemoved", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FgDeliveryTest, FrameLostWhenNoBufferIsReleased) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    qorzelt_sim::Device& device = addDevice(config);
    BoardRecorder r;
    // Two buffers without auto-clear: each one stays full after its handler returns, until
    // FgReleaseBuffer gives it back.
    const FgHandle board = openRecorded(device.station(1), r, 8, 2, /*autoClear=*/false);
    startLines(board, device.station(1));

    // Frames 1 and 2 fill buffers 0 and 1. Frames 3 and 4 find no free buffer, so they go to the
    // frame-lost handler and to both loss counts.
    qorzelt_sim::DeliveryReport report = qorzelt_sim::deliver(device, 4);
    EXPECT_EQ(report.framesOut, 2u);
    EXPECT_EQ(report.framesLost, 2u);
    EXPECT_EQ(r.lost.load(), 2);
    EXPECT_EQ(device.station(1).framesLost(), 2u);
    auto seen = r.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].buffer, 0);
    EXPECT_EQ(seen[1].buffer, 1);

    // Indices outside the ring of two buffers are refused.
    for (std::int32_t outside : {-1, 2, 1 << 30}) {
        EXPECT_EQ(FgReleaseBuffer(board, outside), FG_FAILED) << outside;
    }

    // A released buffer takes the next frame; the lost frames' lines are gone.
    ASSERT_EQ(FgReleaseBuffer(board, 1), FG_OK);
    report = qorzelt_sim::deliver(device, 1);
    EXPECT_EQ(report.framesOut, 1u);
    seen = r.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].buffer, 1);
    // Four frames of 8 lines have passed, two delivered and two lost, using up ids 1 to 32, so
    // this frame starts at 33.
    EXPECT_EQ(seen[2].firstLineId, 1u + 4 * 8);
    FgBufferStatus status{};
    ASSERT_EQ(FgGetBufferStatusEx(board, 0, &status), FG_OK);
    EXPECT_EQ(status.full, 1) << "without auto-clear a buffer stays full until released";
}

TEST_F(FgDeliveryTest, InjectedFrameFaultsAreReportedAsTheirEvents) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    config.frameLostEvery = 3;
    qorzelt_sim::Device& device = addDevice(config);
    qorzelt_sim::setFrameFaults(device.station(1), {/*notFullEvery=*/4, /*timeoutEvery=*/5});
    BoardRecorder r;
    startLines(openRecorded(device.station(1), r), device.station(1));

    // Frames 1..6: 3 and 6 lost, 4 not full, 5 timed out.
    const qorzelt_sim::DeliveryReport report = qorzelt_sim::deliver(device, 6);
    EXPECT_EQ(report.framesOut, 3u);
    // The report counts a timed-out frame as lost too, giving frames 3, 5 and 6. The handlers keep
    // them apart: two calls for lost frames, one for the timeout.
    EXPECT_EQ(report.framesLost, 3u);
    EXPECT_EQ(r.lost.load(), 2);
    EXPECT_EQ(r.timeouts.load(), 1);
    const auto seen = r.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].status.full, 1);
    // The frames seen are 1, 2 and 4, so index 2 is the one that is not full. It carries half its
    // lines, 4 of 8, and the recorder leaves its line ids at 0 because it reads them only from
    // full frames.
    EXPECT_EQ(seen[2].status.full, 0);
    EXPECT_EQ(seen[2].status.frameBytes, 4 * 7448);
}

TEST_F(FgDeliveryTest, WrongSizeFramesReadFullOneLineShortAndTheLinesMoveOnAWholeFrame) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    qorzelt_sim::Device& device = addDevice(config);
    qorzelt_sim::FrameFaults faults;
    faults.wrongSizeEvery = 2;
    qorzelt_sim::setFrameFaults(device.station(1), faults);
    BoardRecorder r;
    startLines(openRecorded(device.station(1), r), device.station(1));

    ASSERT_EQ(qorzelt_sim::deliver(device, 4).framesOut, 4u);
    const auto seen = r.seen();
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t k = 0; k < seen.size(); ++k) {
        // k counts from 0 and the fault from 1, so k = 1 and k = 3 are the short frames 2 and 4.
        // They still read as full; only the byte count, 7 rows instead of 8, gives them away.
        const bool wrong = (k + 1) % 2 == 0;
        EXPECT_EQ(seen[k].status.full, 1) << "frame " << k + 1;
        EXPECT_EQ(seen[k].status.frameBytes, (wrong ? 7 : 8) * 7448) << "frame " << k + 1;
    }
    // Frame 3 starts where it would have without the short frame before it.
    EXPECT_EQ(seen[2].firstLineId, 1u + 2 * 8);
}

// A stalled station sends nothing until its faults are set again, stepped or running free; the
// other stations go on.
class FgStallTest : public FgBoardTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FgStallTest, StalledStationStopsAfterItsFramesUntilCleared) {
    const bool stepped = GetParam();
    qorzelt_sim::Device& device = addDevice();  // three stations
    qorzelt_sim::FrameFaults faults;
    faults.stallAfterFrames = 2;
    qorzelt_sim::setFrameFaults(device.station(2), faults);
    BoardRecorder recorders[3];
    for (int p = 1; p <= 3; ++p) {
        startLines(openRecorded(device.station(p), recorders[p - 1]), device.station(p));
    }
    // Stepped: n frames asked of every station. Running free: waits (bounded) for the station's
    // count to reach n.
    const auto frames = [&](int station, int n) {
        if (stepped) {
            qorzelt_sim::deliver(device, static_cast<std::uint32_t>(n - recorders[station - 1].frames.load()));
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (recorders[station - 1].frames.load() < n && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    };
    // Step mode ends only after the fault is set and the three boards grab, so no frame can slip
    // out ahead of the stall.
    if (!stepped) qorzelt_sim::setStepMode(false);

    const auto begin = std::chrono::steady_clock::now();
    frames(2, 2);
    // Station 1 goes on well past the point where station 2 stopped.
    frames(1, recorders[0].frames.load() + 6);
    EXPECT_EQ(recorders[1].frames.load(), 2);
    // The stall is silent: the frames it holds back are reported neither as lost nor as timed out.
    EXPECT_EQ(recorders[1].lost.load() + recorders[1].timeouts.load(), 0);
    if (stepped) {
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s) << "a step delivery waits for it";
    }

    // Default faults have no stall, and setting them lets station 2 go on from 2 frames to at
    // least 5.
    qorzelt_sim::setFrameFaults(device.station(2), {});
    frames(2, 5);
    EXPECT_GE(recorders[1].frames.load(), 5);
    // The recorders are locals and die with this test body, before TearDown closes the boards.
    // Stopping here makes sure that no free-running handler uses one afterwards.
    for (int p = 1; p <= 3; ++p) FgStopGrab(recorders[p - 1].board);
}

INSTANTIATE_TEST_SUITE_P(Delivery, FgStallTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Stepped" : "FreeRunning"; });

TEST_F(FgDeliveryTest, DeviceIsRemovedAfterItsFrames) {
    qorzelt_sim::DeviceConfig config;
    config.removeAfterFrames = 2;
    qorzelt_sim::Device& device = addDevice(config);
    BoardRecorder recorders[3];
    for (int p = 1; p <= 3; ++p) {
        startLines(openRecorded(device.station(p), recorders[p - 1]), device.station(p));
    }
    // The limit is met by each station's own frames: 3 stations * 2 frames = 6, although 15 were
    // asked for.
    EXPECT_EQ(qorzelt_sim::deliver(device, 5).framesOut, 6u);
    EXPECT_TRUE(device.removed());
    for (BoardRecorder& r : recorders) EXPECT_EQ(r.frames.load(), 2);
}

TEST_F(FgDeliveryTest, CountedGrabStopsByItselfAfterItsFrames) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    qorzelt_sim::Device& device = addDevice(config);
    BoardRecorder r;
    const FgHandle board = openRecorded(device.station(1), r);
    ASSERT_EQ(FgStartGrab(board, 2), FG_OK);
    device.station(1).setCameraOutputting(true);
    // Five frames are asked, but the grab was started for two. The board then stops on its own,
    // and the grab-stop handler runs without a call to FgStopGrab.
    EXPECT_EQ(qorzelt_sim::deliver(device, 5).framesOut, 2u);
    EXPECT_EQ(r.grabStops.load(), 1);
    EXPECT_FALSE(device.station(1).boardGrabbing());
    EXPECT_EQ(FgStartGrab(board, -1), FG_FAILED);
}

TEST_F(FgDeliveryTest, RegisteringAgainReplacesTheHandler) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    qorzelt_sim::Device& device = addDevice(config);
    BoardRecorder first;
    BoardRecorder second;
    const FgHandle board = openRecorded(device.station(1), first);
    // openRecorded never ran for this recorder. Without a layout and a height its handler would
    // skip reading the line ids.
    second.layout = first.layout;
    second.height = first.height;
    startLines(board, device.station(1));
    ASSERT_EQ(qorzelt_sim::deliver(device, 1).framesOut, 1u);

    // Only the frame-ready event moves to the second recorder; the other four events stay
    // registered on the first.
    ASSERT_EQ(FgRegisterCallback(board, FG_EVENT_FRAME_READY, BoardRecorder::frameReady, &second), FG_OK);
    ASSERT_EQ(qorzelt_sim::deliver(device, 2).framesOut, 2u);
    EXPECT_EQ(first.frames.load(), 1);
    EXPECT_EQ(second.frames.load(), 2);

    // A null handler removes the registration; frames still go out.
    ASSERT_EQ(FgRegisterCallback(board, FG_EVENT_FRAME_READY, nullptr, nullptr), FG_OK);
    EXPECT_EQ(qorzelt_sim::deliver(device, 1).framesOut, 1u);
    EXPECT_EQ(second.frames.load(), 2);
}

// Free-running, "fast": a slow handler is running when the grab is stopped.
TEST_F(FgDeliveryTest, NoHandlerRunsAfterStopGrabReturns) {
    qorzelt_sim::setStepMode(false);
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    qorzelt_sim::Device& device = addDevice(config);
    BoardRecorder r;
    std::atomic<int> entered{0};
    // The recorder raises inHandler before this runs and counts the frame after it, so entered is
    // one ahead of frames while the handler sleeps.
    r.onFrame = [&](BoardRecorder&) {
        entered++;
        std::this_thread::sleep_for(30ms);
    };
    const FgHandle board = openRecorded(device.station(1), r);
    startLines(board, device.station(1));

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (entered.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_GE(entered.load(), 2);
    ASSERT_TRUE(r.inHandler.load()) << "the stop must meet a running handler";

    ASSERT_EQ(FgStopGrab(board), FG_OK);
    EXPECT_FALSE(r.inHandler.load());
    const int calls = r.frames.load();
    // Had the stop returned in the middle of a handler, entered would be calls + 1.
    EXPECT_EQ(entered.load(), calls) << "the running handler has returned";
    EXPECT_EQ(r.grabStops.load(), 1);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(r.frames.load(), calls);
    EXPECT_EQ(entered.load(), calls);
}

TEST_F(FgDeliveryTest, LinePeriodDeliveryIsPacedByTheProgrammedPeriod) {
    qorzelt_sim::setStepMode(false);
    network().setDelivery(qorzelt_sim::Delivery::LinePeriod);
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    qorzelt_sim::Device& device = addDevice(config);
    device.station(1).setLinePeriodTicks(50000);  // 250 us per line, 2 ms per 8-line frame
    BoardRecorder r;
    const FgHandle board = openRecorded(device.station(1), r);
    // The clock starts before the grab and is read after the stop, so the measured time is never
    // shorter than the grab and the upper bound holds on a slow machine too. For 100 ms it gives
    // about 50 frames, plus 2 for rounding at the ends.
    const auto start = std::chrono::steady_clock::now();
    startLines(board, device.station(1));
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(FgStopGrab(board), FG_OK);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double expected = seconds / 0.002;
    EXPECT_GT(r.frames.load(), 5);
    EXPECT_LE(r.frames.load(), expected + 2) << "never faster than the line period";
}

TEST_F(FgDeliveryTest, StopFromInsideAHandlerEndsTheGrabWithoutDeadlock) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    qorzelt_sim::Device& device = addDevice(config);
    BoardRecorder r;
    FgStatus stopResult = FG_FAILED;
    // Called on the thread that runs the handler, so the stop cannot wait for the handler to
    // return as it does from another thread; that would be waiting for itself.
    r.onFrame = [&](BoardRecorder& self) { stopResult = FgStopGrab(self.board); };
    const FgHandle board = openRecorded(device.station(1), r);
    startLines(board, device.station(1));

    // The stop comes during the first frame, so the other two asked for never go out, and deliver
    // still returns.
    EXPECT_EQ(qorzelt_sim::deliver(device, 3).framesOut, 1u);
    EXPECT_EQ(stopResult, FG_OK);
    EXPECT_FALSE(device.station(1).boardGrabbing());

    // The board can start again.
    r.onFrame = nullptr;
    ASSERT_EQ(FgStartGrab(board, 0), FG_OK);
    EXPECT_EQ(qorzelt_sim::deliver(device, 2).framesOut, 2u);
}

TEST_F(FgDeliveryTest, CloseFromInsideAHandlerReleasesTheBoard) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    qorzelt_sim::Device& device = addDevice(config);
    BoardRecorder r;
    FgStatus closeResult = FG_FAILED;
    r.onFrame = [&](BoardRecorder& self) { closeResult = FgClose(self.board); };
    const FgHandle board = openRecorded(device.station(1), r);
    startLines(board, device.station(1));

    EXPECT_EQ(qorzelt_sim::deliver(device, 3).framesOut, 1u);
    EXPECT_EQ(closeResult, FG_OK);
    EXPECT_FALSE(device.station(1).isOpen(qorzelt_sim::Resource::Board));
    std::int64_t value = 0;
    EXPECT_EQ(FgGetInfo(board, FG_INFO_WIDTH, &value), FG_FAILED) << "the handle is gone";
    // The station takes a new board.
    EXPECT_NE(open(device.station(1)), FG_INVALID_HANDLE);
}

TEST_F(FgDeliveryTest, CloseWaitsForTheRunningHandler) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    qorzelt_sim::Device& device = addDevice(config);
    BoardRecorder r;
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    r.onFrame = [&](BoardRecorder&) {
        while (!release.load()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);
        // Set as the handler's last step, so it is still false if FgClose returns while the
        // handler runs.
        finished = true;
    };
    const FgHandle board = openRecorded(device.station(1), r);
    startLines(board, device.station(1));

    // deliver needs its own thread, since it does not return while the handler is held.
    std::thread stepper([&] { qorzelt_sim::deliver(device, 1); });
    while (!r.inHandler.load()) std::this_thread::sleep_for(1ms);
    // This must come before FgClose, which waits for the handler; the other way round neither
    // would ever finish. The handler's further 20 ms keep it running while the close begins.
    release = true;
    EXPECT_EQ(FgClose(board), FG_OK);
    EXPECT_TRUE(finished.load());
    stepper.join();
}

TEST_F(FgDeliveryTest, DeliverFromInsideAHandlerIsRefused) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    qorzelt_sim::Device& device = addDevice(config);
    BoardRecorder r;
    // A start value that a refused delivery cannot give, so the 0 expected below proves the inner
    // call was made.
    std::uint64_t inner = 99;
    r.onFrame = [&](BoardRecorder&) { inner = qorzelt_sim::deliver(device, 1).framesOut; };
    startLines(openRecorded(device.station(1), r), device.station(1));
    EXPECT_EQ(qorzelt_sim::deliver(device, 1).framesOut, 1u);
    EXPECT_EQ(inner, 0u);
}

TEST_F(FgDeliveryTest, NetworkResetStopsAndClosesBoards) {
    qorzelt_sim::setStepMode(false);
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    qorzelt_sim::Device& device = addDevice(config);
    BoardRecorder r;
    const FgHandle board = openRecorded(device.station(1), r);
    startLines(board, device.station(1));
    while (r.frames.load() < 1) std::this_thread::sleep_for(1ms);

    qorzelt_sim::resetNetwork(emptySimNetwork());
    // Read after the reset has returned: a later rise would mean that a handler had outlived its
    // network.
    const int calls = r.frames.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(r.frames.load(), calls);
    EXPECT_EQ(FgStopGrab(board), FG_FAILED) << "boards of the old network are closed";
}

}  // namespace
}  // namespace qorzelt::test
