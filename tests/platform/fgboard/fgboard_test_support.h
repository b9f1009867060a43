#pragma once

// Shared pieces of the frame-grabber stand-in tests: a fresh network in step mode, boards that
// are closed at the end of the test, and a handler context that records what the handlers saw.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "fgboard/fgboard.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/frame_row.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_network_fixture.h"

namespace qorzelt::test {

// One frame-ready call as the handler saw it.
struct SeenFrame {
    std::int64_t buffer = -1;  // info 0x10000077 during the call
    FgBufferStatus status{};
    std::uint32_t firstLineId = 0;
    std::uint32_t lastLineId = 0;
};

// Context of the handlers of one board. `onFrame` runs at the end of every frame-ready call.
struct BoardRecorder {
    FgHandle board = FG_INVALID_HANDLE;
    qorzelt_sim::RowLayout layout;
    std::int64_t height = 0;
    std::function<void(BoardRecorder&)> onFrame;

    std::atomic<int> frames{0};
    std::atomic<int> lost{0};
    std::atomic<int> timeouts{0};
    std::atomic<int> grabStarts{0};
    std::atomic<int> grabStops{0};
    std::atomic<bool> inHandler{false};

    std::vector<SeenFrame> seen() {
        std::lock_guard lock(mutex);
        return seenFrames;
    }

    static void frameReady(FgHandle board, void* context) {
        auto& r = *static_cast<BoardRecorder*>(context);
        r.inHandler = true;
        SeenFrame f;
        FgGetInfo(board, FG_INFO_CURRENT_BUFFER, &f.buffer);
        FgGetBufferStatusEx(board, static_cast<std::int32_t>(f.buffer), &f.status);
        void* address = nullptr;
        // Identifiers are read where the camera puts them, so only from rows of its pitch.
        const bool cameraRows = r.height > 0 && f.status.frameBytes == r.height * r.layout.rowPitch;
        if (FgGetBufferAddress(board, static_cast<std::int32_t>(f.buffer), &address) == FG_OK &&
            f.status.full == 1 && cameraRows) {
            const auto* rows = static_cast<const std::uint8_t*>(address);
            f.firstLineId = qorzelt_sim::rowLineId(rows, r.layout);
            f.lastLineId = qorzelt_sim::rowLineId(
                rows + static_cast<std::size_t>(r.height - 1) * r.layout.rowPitch, r.layout);
        }
        {
            std::lock_guard lock(r.mutex);
            r.seenFrames.push_back(f);
        }
        if (r.onFrame) r.onFrame(r);
        r.frames.fetch_add(1);
        r.inHandler = false;
    }
    static void frameLost(FgHandle, void* context) { static_cast<BoardRecorder*>(context)->lost++; }
    static void timeout(FgHandle, void* context) { static_cast<BoardRecorder*>(context)->timeouts++; }
    static void grabStart(FgHandle, void* context) {
        static_cast<BoardRecorder*>(context)->grabStarts++;
    }
    static void grabStop(FgHandle, void* context) { static_cast<BoardRecorder*>(context)->grabStops++; }

private:
    std::mutex mutex;
    std::vector<SeenFrame> seenFrames;
};

class FgBoardTest : public SimNetworkTest {
protected:
    void SetUp() override {
        SimNetworkTest::SetUp();
        qorzelt_sim::setStepMode(true);
    }
    void TearDown() override {
        for (FgHandle board : opened_) FgClose(board);  // already closed ones just fail
        qorzelt_sim::setStepMode(false);
        SimNetworkTest::TearDown();
    }

    FgHandle open(qorzelt_sim::Station& station) {
        const FgHandle board =
            FgOpenGVB(0, static_cast<std::int32_t>(station.boardIndex()), nullptr);
        if (board != FG_INVALID_HANDLE) opened_.push_back(board);
        return board;
    }

    // Opens the station's board with rows of the camera's pitch, `height` lines, `buffers`
    // buffers, and every handler registered on the recorder.
    FgHandle openRecorded(qorzelt_sim::Station& station, BoardRecorder& recorder,
                          std::int64_t height = 8, std::int64_t buffers = 4, bool autoClear = true) {
        const FgHandle board = open(station);
        EXPECT_NE(board, FG_INVALID_HANDLE);
        recorder.board = board;
        recorder.layout = qorzelt_sim::rowLayoutOf(station);
        recorder.height = height;
        EXPECT_EQ(FgSetInfo(board, FG_INFO_WIDTH, recorder.layout.rowPitch), FG_OK);
        EXPECT_EQ(FgSetInfo(board, FG_INFO_HEIGHT, height), FG_OK);
        EXPECT_EQ(FgSetInfo(board, FG_INFO_BUFFER_COUNT, buffers), FG_OK);
        EXPECT_EQ(FgSetInfo(board, FG_INFO_AUTO_CLEAR, autoClear ? 1 : 0), FG_OK);
        EXPECT_EQ(FgRegisterCallback(board, FG_EVENT_FRAME_READY, BoardRecorder::frameReady, &recorder), FG_OK);
        EXPECT_EQ(FgRegisterCallback(board, FG_EVENT_FRAME_LOST, BoardRecorder::frameLost, &recorder), FG_OK);
        EXPECT_EQ(FgRegisterCallback(board, FG_EVENT_TIMEOUT, BoardRecorder::timeout, &recorder), FG_OK);
        EXPECT_EQ(FgRegisterCallback(board, FG_EVENT_GRAB_START, BoardRecorder::grabStart, &recorder), FG_OK);
        EXPECT_EQ(FgRegisterCallback(board, FG_EVENT_GRAB_STOP, BoardRecorder::grabStop, &recorder), FG_OK);
        return board;
    }

    // The board grabs and the camera sends lines.
    static void startLines(FgHandle board, qorzelt_sim::Station& station) {
        ASSERT_EQ(FgStartGrab(board, 0), FG_OK);
        station.setCameraOutputting(true);
    }

private:
    std::vector<FgHandle> opened_;
};

}  // namespace qorzelt::test
