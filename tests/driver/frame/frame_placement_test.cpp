// Where the frame-ready handler puts a station's rows in the composite ring: the placement by
// metadata state and flip, line interleaving, copies bounded by the slot and the source row, and
// the ring index against a ring size changed after the start.

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame/frame_rig.h"
#include "driver/qor_zelt_frame_layout.h"

namespace qorzelt::test {
namespace {

// Length in bytes of a grabbed row, including its trailer; it is larger than the station widths
// used in the placement cases, so mixing up pitch and width shows in the result.
constexpr std::int32_t kPitch = 128;
constexpr std::uint8_t kUntouched = 1;  // what the ring is filled with at allocation

// Keeps a copy of every frame a scripted station was given, for comparison.
struct SourceFrames {
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> byStation;

    explicit SourceFrames(int stations) : byStation(static_cast<std::size_t>(stations)) {}
    // The copy is taken inside the script, before the frame-ready handler runs, so it holds
    // exactly what the handler is given. The closure keeps a pointer to this object, which must
    // therefore stay alive while frames are delivered.
    FrameRig::Script recorder(int station) {
        return [this, station](FrameWriter& w) {
            w.writeRows(static_cast<std::uint32_t>(1 + (w.index() - 1) * w.rows()));
            std::lock_guard lock(mutex);
            byStation[static_cast<std::size_t>(station - 1)].assign(w.bytes(), w.bytes() + w.size());
        };
    }
    // The lock covers the lookup but not the later use of the reference, so read it when no frame
    // is being delivered.
    const std::vector<std::uint8_t>& of(int station) {
        std::lock_guard lock(mutex);
        return byStation[static_cast<std::size_t>(station - 1)];
    }
};

struct PlacementCase {
    const char* name;
    std::int32_t metaDataState;
    std::int32_t flip;
    // Bytes from the start of one composite row to the start of the next, in all stations' strips
    // together.
    std::int64_t stride;
    // Byte offset of each station's strip inside a composite row.
    std::vector<std::int64_t> columns;  // per station
    // Bytes passed over at the start of each grabbed row before copying begins.
    std::vector<std::int64_t> skips;    // per station
    std::vector<std::int64_t> rowBytes;  // per station
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// Checks the computed placement first, then the bytes. The expected slot is built from the case's
// own numbers rather than from the handler's placement, so a mistake in compositePlacementOf
// cannot hide itself.
TEST_P(PlacementTest, StripsLandAtTheirColumnsAndNothingElseIsWritten) {
    const PlacementCase& c = GetParam();
    FrameGeometry g;  // the default model: three ports
    g.rowPitch = kPitch;
    g.widths = {100, 100, 90};
    g.cropWidth = 10;
    g.height = 3;
    g.metaDataState = c.metaDataState;
    g.flip = c.flip;
    FrameRig rig(g);
    SourceFrames sources(3);
    for (int s = 1; s <= 3; ++s) rig.script(s, sources.recorder(s));
    rig.start();

    // Starting from the fill value lets the comparison of the whole slot also catch bytes written
    // outside the strips.
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(rig.slotBytes()), kUntouched);
    for (int s = 1; s <= 3; ++s) {
        const CompositePlacement p = compositePlacementOf(rig.camera(), rig.op(s));
        const auto i = static_cast<std::size_t>(s - 1);
        EXPECT_EQ(p.stride, c.stride) << "station " << s;
        EXPECT_EQ(p.column, c.columns[i]) << "station " << s;
        EXPECT_EQ(p.sourceSkip, c.skips[i]) << "station " << s;
        EXPECT_EQ(p.rowBytes, c.rowBytes[i]) << "station " << s;
    }
    ASSERT_EQ(rig.deliver().framesOut, 3u);

    for (int s = 1; s <= 3; ++s) {
        const auto i = static_cast<std::size_t>(s - 1);
        const std::vector<std::uint8_t>& source = sources.of(s);
        ASSERT_EQ(source.size(), static_cast<std::size_t>(3 * kPitch));
        for (std::int64_t r = 0; r < 3; ++r) {
            std::memcpy(expected.data() + r * c.stride + c.columns[i],
                        source.data() + r * kPitch + c.skips[i],
                        static_cast<std::size_t>(c.rowBytes[i]));
        }
    }
    const std::vector<std::uint8_t> slot(rig.slot(0), rig.slot(0) + rig.slotBytes());
    EXPECT_EQ(slot, expected);
    EXPECT_EQ(rig.slot(1)[0], kUntouched) << "the next slot is not touched";
}

// Without flip the strips start at 0, 100 and 200 in a row of 100 + 100 + 90 = 290 bytes. With
// flip the order is reversed: station 3 starts at 0, station 2 at 90 and station 1 at 190, and
// station 3 skips its crop of 10 bytes. Whole rows use 3 * 128 = 384 bytes and keep station order.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PlacementTest,
    ::testing::Values(
        PlacementCase{"PictureBytes", 0, 0, 290, {0, 100, 200}, {0, 0, 0}, {100, 100, 90}},
        PlacementCase{"PictureBytesFlipped", 0, 1, 290, {190, 90, 0}, {0, 0, 10}, {100, 100, 90}},
        PlacementCase{"WholeRows", 1, 0, 3 * kPitch, {0, kPitch, 2 * kPitch}, {0, 0, 0},
                      {kPitch, kPitch, kPitch}},
        PlacementCase{"WholeRowsIgnoreTheFlip", 1, 1, 3 * kPitch, {0, kPitch, 2 * kPitch},
                      {0, 0, 0}, {kPitch, kPitch, kPitch}},
        PlacementCase{"UnknownStateCopiesNothing", 2, 0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct InterleaveCase {
    const char* name;
    bool multiTrigger;
    std::int32_t ledMode;
    std::vector<std::int64_t> grabbedRowAt;  // composite row t holds grabbed row grabbedRowAt[t]
};

class InterleaveTest : public ::testing::TestWithParam<InterleaveCase> {};

TEST_P(InterleaveTest, RowsAreDealtIntoImagesPackedOneBelowTheOther) {
    const InterleaveCase& c = GetParam();
    constexpr std::int32_t kWidth = 16;
    // The height comes from the length of the expected table, so a new case needs just its row
    // list.
    FrameRig rig(singleStation(32, kWidth, static_cast<std::int32_t>(c.grabbedRowAt.size())));
    rig.op().m_multiTrigger = c.multiTrigger;
    rig.op().m_param.m_ledTriggerMode = c.ledMode;
    SourceFrames sources(1);
    rig.script(1, sources.recorder(1));
    rig.start();
    ASSERT_EQ(rig.deliver().framesOut, 1u);

    const std::vector<std::uint8_t>& source = sources.of(1);
    for (std::size_t t = 0; t < c.grabbedRowAt.size(); ++t) {
        // Composite rows are packed at the picture width of 16 bytes while grabbed rows are 32
        // bytes apart, so the two pointers advance by different steps.
        const std::uint8_t* composite = rig.slot(0) + t * kWidth;
        const std::uint8_t* grabbed = source.data() + c.grabbedRowAt[t] * 32;
        EXPECT_EQ(std::memcmp(composite, grabbed, kWidth), 0) << "composite row " << t;
    }
}

// Mode 7 deals rows into three images and mode 3 into two. Ten rows in mode 7 give 0, 3, 6, 9,
// then 1, 4, 7, then 2, 5, 8; when the count does not divide evenly, the earlier images are one
// row longer.
INSTANTIATE_TEST_SUITE_P(
    Modes, InterleaveTest,
    ::testing::Values(InterleaveCase{"Mode7TenRows", true, 7, {0, 3, 6, 9, 1, 4, 7, 2, 5, 8}},
                      InterleaveCase{"Mode7ElevenRows", true, 7, {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8}},
                      InterleaveCase{"Mode3SevenRows", true, 3, {0, 2, 4, 6, 1, 3, 5}},
                      InterleaveCase{"Mode1IsPlain", true, 1, {0, 1, 2, 3, 4}},
                      InterleaveCase{"InterleaveOff", false, 7, {0, 1, 2, 3, 4, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// The image block with a guard zone behind it, so a write past the ring shows in every build.
constexpr std::size_t kGuardBytes = 4096;
constexpr std::uint8_t kGuard = 0xCD;
std::uint8_t* g_block = nullptr;
std::size_t g_blockBytes = 0;

// The caller owns the returned block; g_block merely points into it, so guardIntact may be used
// while the camera still holds that ring. A later allocation replaces the pointer and the size.
std::unique_ptr<std::uint8_t[]> guardedBlock(std::size_t bytes) {
    auto block = std::make_unique<std::uint8_t[]>(bytes + kGuardBytes);
    std::memset(block.get() + bytes, kGuard, kGuardBytes);
    g_block = block.get();
    g_blockBytes = bytes;
    return block;
}

bool guardIntact() {
    for (std::size_t i = 0; i < kGuardBytes; ++i) {
        if (g_block[g_blockBytes + i] != kGuard) return false;
    }
    return true;
}

TEST(SlotBoundsTest, ATallerStationThanTheRingWasMadeForCopiesOnlyWhatFitsItsSlot) {
    FrameGeometry g;
    g.rowPitch = kPitch;
    g.widths = {100, 100, 90};
    g.height = 3;
    g.boardHeight = 6;  // the grabber took a new height, the ring did not
    // With a single slot the end of the slot is the end of the ring, so an overrun lands in the
    // guard zone and not in a neighbouring slot.
    g.ringSize = 1;
    FrameRig rig(g);
    // Must be set before start, which is where the ring is allocated.
    rig.camera().allocateImageBlock = &guardedBlock;
    rig.scriptConsecutive();
    rig.start();
    // Raised after start on purpose: the ring is already sized for three rows, while the handler
    // now sees stations of six.
    for (int s = 1; s <= 3; ++s) rig.op(s).m_height = 6;
    ASSERT_EQ(rig.deliver().framesOut, 3u);

    EXPECT_TRUE(guardIntact()) << "a station wrote past the ring";
    for (int s = 1; s <= 3; ++s) EXPECT_EQ(*rig.op(s).m_readyFlags[0], 1) << "station " << s;
    // Rows 0 to 2 of every strip are whole.
    for (std::int64_t r = 0; r < 3; ++r) {
        // Column 200 is the first byte of station 3's strip, after two strips of 100 bytes.
        EXPECT_EQ(rig.slot(0)[r * 290 + 200], scriptedPixel(3, r, 0)) << "row " << r;
    }
}

// Station 1 claims 150 bytes but its grabbed row has 128. Columns 128 to 149 must keep the fill
// value, and station 2 must still start at column 150, since the layout follows the widths and not
// the bytes actually copied.
TEST(SlotBoundsTest, AStationWiderThanItsRowCopiesOnlyTheRow) {
    FrameGeometry g;
    g.stations = 2;
    g.rowPitch = kPitch;
    g.widths = {kPitch + 22, 100};
    g.height = 3;
    FrameRig rig(g);
    rig.scriptConsecutive();
    rig.start();
    ASSERT_EQ(rig.deliver().framesOut, 2u);

    const std::int64_t stride = kPitch + 22 + 100;
    for (std::int64_t r = 0; r < 3; ++r) {
        const std::uint8_t* row = rig.slot(0) + r * stride;
        // The last byte before the trailer; beyond it the line number and clock overwrite the
        // scripted pixels, so scriptedPixel no longer describes the row.
        constexpr std::int64_t kLastPicture = kPitch - kTrailerBytes - 1;
        EXPECT_EQ(row[kLastPicture], scriptedPixel(1, r, kLastPicture)) << "row " << r;
        for (std::int64_t c = kPitch; c < kPitch + 22; ++c) {
            ASSERT_EQ(row[c], kUntouched) << "row " << r << " column " << c << ": read past the row";
        }
        EXPECT_EQ(row[kPitch + 22], scriptedPixel(2, r, 0)) << "station 2 keeps its column";
    }
}

// The index must wrap at ringSlots, fixed at the start, and not at ringSize. A size of 0 could not
// serve as a divisor, and 50 would let the index run past the ten slots. Twelve frames leave the
// index at 12 - 10 = 2, and nine more bring it to 21 - 20 = 1.
TEST(RingIndexTest, ARingSizeChangedAfterTheStartLeavesTheIndexingAlone) {
    FrameRig rig(singleStation(64, 40, 4));
    rig.scriptConsecutive();
    rig.start();
    ASSERT_EQ(rig.camera().ringSlots, 10);

    rig.camera().ringSize = 0;
    ASSERT_EQ(rig.deliver(12).framesOut, 12u);
    EXPECT_EQ(rig.op().m_writeIndex, 2);
    rig.camera().ringSize = 50;
    ASSERT_EQ(rig.deliver(9).framesOut, 9u);
    EXPECT_EQ(rig.op().m_writeIndex, 1);
    for (std::size_t j = 0; j < 10; ++j) EXPECT_EQ(*rig.op().m_readyFlags[j], 1) << "slot " << j;
}

}  // namespace
}  // namespace qorzelt::test
