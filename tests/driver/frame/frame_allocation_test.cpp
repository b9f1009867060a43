// The frame-ready handlers in steady state (no lost lines, not a 100th frame) allocate nothing:
// every operator new made on a board thread while it runs OnFrameReadyInit, or the segment
// handler, is counted.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "driver/frame/frame_rig.h"
#include "driver/qor_zelt_frame_layout.h"
#include "support/allocation_counter.h"

namespace qorzelt::test {
namespace {

TEST(AllocationCounterTest, CountsWhatTheCountingThreadAllocates) {
    g_allocations = 0;
    t_counting = true;
    int* volatile p = new int(7);
    t_counting = false;
    delete p;
    EXPECT_EQ(g_allocations.load(), 1u);
}

struct SteadyCase {
    const char* name;
    std::int32_t metaDataState;
    bool interleave;
    // 1: the strips are placed right to left, which looks up the model's port count per frame.
    std::int32_t flip;
};

void PrintTo(const SteadyCase& c, std::ostream* os) { *os << c.name; }

class SteadyStateTest : public ::testing::TestWithParam<SteadyCase> {};

TEST_P(SteadyStateTest, NoAllocationPerFrame) {
    const SteadyCase& c = GetParam();
    FrameGeometry g;
    g.rowPitch = 256;
    g.widths = {200, 200, 180};
    g.height = 9;
    g.metaDataState = c.metaDataState;
    g.flip = c.flip;
    g.cropWidth = 20;  // the flipped last strip starts 20 bytes into its row
    FrameRig rig(g);
    for (int s = 1; s <= 3; ++s) rig.op(s).m_multiTrigger = c.interleave;
    rig.op(1).m_param.m_ledTriggerMode = 7;
    rig.scriptConsecutive();
    rig.aroundHandler([](const std::function<void()>& handler) {
        t_counting = true;
        handler();
        t_counting = false;
    });
    rig.start();
    // The case runs the placement it names: flipped, station 1 lies right of the other two.
    EXPECT_EQ(compositePlacementOf(rig.camera(), rig.op(1)).column, c.flip == 1 ? 380 : 0);
    // The first frames may set up what the stand-ins keep for good.
    ASSERT_EQ(rig.deliver(3).framesOut, 9u);
    g_allocations = 0;
    ASSERT_EQ(rig.deliver(60).framesOut, 180u);  // frames 4 to 63
    EXPECT_EQ(g_allocations.load(), 0u);
    for (int s = 1; s <= 3; ++s) {
        EXPECT_EQ(rig.op(s).m_lostCount.load(), 0) << "steady state has no lost lines";
        EXPECT_EQ(rig.op(s).m_writeIndex, 63 % 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SteadyStateTest,
                         ::testing::Values(SteadyCase{"PictureBytes", 0, false, 0},
                                           SteadyCase{"WholeRows", 1, false, 0},
                                           SteadyCase{"Interleaved", 0, true, 0},
                                           SteadyCase{"WholeRowsInterleaved", 1, true, 0},
                                           SteadyCase{"PictureBytesFlipped", 0, false, 1},
                                           SteadyCase{"InterleavedFlipped", 0, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SegmentCase {
    const char* name;
    std::int32_t metaDataState;
    bool interleave;
};

void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

class SegmentSteadyStateTest : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentSteadyStateTest, NoAllocationPerFrame) {
    const SegmentCase& c = GetParam();
    FrameGeometry g;
    g.model = "QOR-VRD-170-10GM-18L";
    g.stations = 2;
    g.dpiIndex = 4;
    g.height = 9;
    g.metaDataState = c.metaDataState;
    FrameRig rig(g);
    for (int s = 1; s <= 2; ++s) {
        Operator& op = rig.op(s);
        op.m_segOverlap = {16, 8, 24, 12};
        op.m_segOverlapSide = {0, 0x8000, 0, 0};
        op.m_segDelayRaw = {0, 3, 1, 2};
        op.m_imageWidthAll = op.GetDpiParam(Operator::kDpiWidthAll, -1);
        op.m_multiTrigger = c.interleave;
        rig.script(s, [](FrameWriter&) {});  // the camera's own rows, through the counting wrapper
    }
    rig.op(1).m_param.m_ledTriggerMode = 3;
    rig.camera().distributeSegmentLayout();
    rig.camera().distributeSegmentValues(-1);
    rig.aroundHandler([](const std::function<void()>& handler) {
        t_counting = true;
        handler();
        t_counting = false;
    });
    rig.start();
    ASSERT_EQ(rig.deliver(3).framesOut, 6u);
    g_allocations = 0;
    ASSERT_EQ(rig.deliver(40).framesOut, 80u);
    EXPECT_EQ(g_allocations.load(), 0u);
    for (int s = 1; s <= 2; ++s) EXPECT_EQ(rig.op(s).m_writeIndex, 43 % 10);
}

INSTANTIATE_TEST_SUITE_P(Paths, SegmentSteadyStateTest,
                         ::testing::Values(SegmentCase{"Segments", 0, false},
                                           SegmentCase{"SegmentsInterleaved", 0, true},
                                           SegmentCase{"WholeRows", 1, false},
                                           SegmentCase{"WholeRowsInterleaved", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorzelt::test
