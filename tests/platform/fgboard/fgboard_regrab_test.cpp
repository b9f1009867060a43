// A board that grabs while the library restarts it: a new frame count waits for the next start
// of grabbing, clearing and starting again never wait on the delivery thread (also from inside
// its own handler), and both calls are journalled beside the station's register accesses.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fgboard/fgboard.h"
#include "platform/fgboard/fgboard_test_support.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/network.h"
#include "support/watchdog.h"

namespace qorzelt::test {
namespace {

class FgRegrab : public FgBoardTest {
protected:
    qorzelt_sim::Device& device() {
        if (device_ == nullptr) {
            qorzelt_sim::DeviceConfig config;
            config.stations = 1;
            device_ = &addDevice(config);
        }
        return *device_;
    }
    qorzelt_sim::Station& station() { return device().station(1); }
    // Whether buffer `index` exists on the board now.
    static bool hasBuffer(FgHandle board, std::int32_t index) {
        FgBufferStatus status{};
        return FgGetBufferStatusEx(board, index, &status) == FG_OK;
    }

private:
    qorzelt_sim::Device* device_ = nullptr;
};

TEST_F(FgRegrab, AFrameCountSetWhileGrabbingAppliesAtTheNextStart) {
    BoardRecorder recorder;
    const FgHandle board = openRecorded(station(), recorder, 8, 4);
    ASSERT_NO_FATAL_FAILURE(startLines(board, station()));
    ASSERT_EQ(qorzelt_sim::deliver(device(), 2).framesOut, 2u);

    ASSERT_EQ(FgSetInfo(board, FG_INFO_BUFFER_COUNT, 8), FG_OK);
    std::int64_t count = 0;
    ASSERT_EQ(FgGetInfo(board, FG_INFO_BUFFER_COUNT, &count), FG_OK);
    EXPECT_EQ(count, 8);
    EXPECT_FALSE(hasBuffer(board, 7)) << "the running grab keeps its four buffers";
    EXPECT_EQ(qorzelt_sim::deliver(device(), 2).framesOut, 2u);
    // Out of range stays refused, and the count set before stays.
    EXPECT_EQ(FgSetInfo(board, FG_INFO_BUFFER_COUNT, 0), FG_FAILED);

    ASSERT_EQ(FgStopGrab(board), FG_OK);
    ASSERT_EQ(FgStartGrab(board, 0), FG_OK);
    EXPECT_TRUE(hasBuffer(board, 7));
    EXPECT_FALSE(hasBuffer(board, 8));
    EXPECT_EQ(qorzelt_sim::deliver(device(), 3).framesOut, 3u);

    // On an idle board a new count applies at once.
    ASSERT_EQ(FgStopGrab(board), FG_OK);
    ASSERT_EQ(FgSetInfo(board, FG_INFO_BUFFER_COUNT, 2), FG_OK);
    EXPECT_FALSE(hasBuffer(board, 2));
}

// Clearing and restarting a grabbing board, from the application's thread while frames come and
// from inside the board's own frame handler, returns without waiting for the delivery thread,
// and frames keep coming afterwards.
TEST_F(FgRegrab, ClearAndStartOnAGrabbingBoardDoNotDeadlock) {
    Watchdog watchdog(std::chrono::seconds(60), "clear and start on a grabbing board");
    BoardRecorder recorder;
    std::atomic<int> insideCalls{0};
    recorder.onFrame = [&](BoardRecorder& r) {
        if (FgClearGrab(r.board) == FG_OK && FgStartGrab(r.board, 0) == FG_OK) ++insideCalls;
    };
    const FgHandle board = openRecorded(station(), recorder, 8, 4);
    ASSERT_NO_FATAL_FAILURE(startLines(board, station()));

    std::thread frames([&] { qorzelt_sim::deliver(device(), 40); });
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(FgClearGrab(board), FG_OK);
        EXPECT_EQ(FgStartGrab(board, 0), FG_OK);
    }
    frames.join();
    EXPECT_GT(insideCalls.load(), 0);
    recorder.onFrame = nullptr;
    EXPECT_EQ(qorzelt_sim::deliver(device(), 3).framesOut, 3u);
    EXPECT_EQ(recorder.grabStarts.load(), 1) << "restarting a grabbing board is no new grab";
}

TEST_F(FgRegrab, ClearAndStartAreJournalledWithTheStationsRegisters) {
    const FgHandle board = open(station());
    network().journal().clear();
    ASSERT_TRUE(station().writeRegister(0x01020500, 1));
    ASSERT_EQ(FgClearGrab(board), FG_OK);
    ASSERT_EQ(FgStartGrab(board, 5), FG_OK);
    network().callFaults().failNext("FgStartGrab");
    EXPECT_EQ(FgStartGrab(board, 0), FG_FAILED);
    EXPECT_EQ(FgClearGrab(FG_INVALID_HANDLE), FG_FAILED);  // no board: nothing to journal

    struct Step {
        qorzelt_sim::Operation operation;
        std::string command;
        std::uint32_t value;
        bool failed;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> steps;
    for (const auto& e : network().journal().entries()) {
        EXPECT_EQ(e.station, 1);
        steps.push_back({e.operation, e.command, e.value, e.failed});
    }
    using qorzelt_sim::Operation;
    EXPECT_EQ(steps, (std::vector<Step>{{Operation::Write, "", 1, false},
                                        {Operation::BoardCall, "FgClearGrab", 0, false},
                                        {Operation::BoardCall, "FgStartGrab", 5, false},
                                        {Operation::BoardCall, "FgStartGrab", 0, true}}));
    ASSERT_EQ(FgStopGrab(board), FG_OK);
}

}  // namespace
}  // namespace qorzelt::test
