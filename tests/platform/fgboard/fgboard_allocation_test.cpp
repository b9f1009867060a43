// Frame delivery allocates nothing per frame: after the first frames (buffers made, names of
// injected-failure checks known), further frames through the board thread, with a handler that
// makes the calls the library's frame-ready handler makes, cost no allocation at all.
//
// Its own program: it replaces the global operator new to count allocations.

#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "platform/fgboard/fgboard_test_support.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The replaced new takes its memory from malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace qorzelt::test {
namespace {

void libraryLikeHandler(FgHandle board, void* context) {
    std::int64_t index = -1;
    FgBufferStatus status{};
    void* address = nullptr;
    if (FgGetInfo(board, FG_INFO_CURRENT_BUFFER, &index) == FG_OK &&
        FgGetBufferStatusEx(board, static_cast<std::int32_t>(index), &status) == FG_OK &&
        FgGetBufferAddress(board, static_cast<std::int32_t>(index), &address) == FG_OK) {
        static_cast<std::atomic<int>*>(context)->fetch_add(1);
    }
}

class FgAllocationTest : public FgBoardTest {};

TEST_F(FgAllocationTest, DeliveringFramesAllocatesNothing) {
    qorzelt_sim::Device& device = addDevice();
    std::atomic<int> handled{0};
    for (int p = 1; p <= 3; ++p) {
        qorzelt_sim::Station& station = device.station(p);
        const FgHandle board = open(station);
        ASSERT_EQ(FgSetInfo(board, FG_INFO_HEIGHT, 256), FG_OK);
        ASSERT_EQ(FgSetInfo(board, FG_INFO_BUFFER_COUNT, 4), FG_OK);
        ASSERT_EQ(FgSetInfo(board, FG_INFO_AUTO_CLEAR, 1), FG_OK);
        ASSERT_EQ(FgRegisterCallback(board, FG_EVENT_FRAME_READY, libraryLikeHandler, &handled), FG_OK);
        startLines(board, station);
    }
    const long start = g_allocations.load();
    ASSERT_EQ(qorzelt_sim::deliver(device, 3).framesOut, 9u);
    EXPECT_GT(g_allocations.load(), start) << "the first frames make the buffers (and are counted)";

    const long before = g_allocations.load();
    const qorzelt_sim::DeliveryReport report = qorzelt_sim::deliver(device, 40);
    const long during = g_allocations.load() - before;
    EXPECT_EQ(report.framesOut, 120u);
    EXPECT_EQ(handled.load(), 129);
    EXPECT_EQ(during, 0) << "allocations while 120 frames went out";
}

}  // namespace
}  // namespace qorzelt::test
