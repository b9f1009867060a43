// The lists of trouble frames: one entry per frame, bounded with the oldest dropped, and erased
// entry by entry by the callback thread.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "interface/qor_zelt_frame_count_list.h"

namespace {

using qorzelt::FrameCountList;

// Checks a bounded list of frame numbers that ignores a repeat of its last entry, drops the oldest
// entry when full and removes the first match on request. This helper returns 1 to last in
// ascending order, so no number repeats, and a last below 1 gives an empty vector.
std::vector<std::int64_t> framesUpTo(std::int64_t last) {
    std::vector<std::int64_t> frames;
    for (std::int64_t f = 1; f <= last; ++f) frames.push_back(f);
    return frames;
}

TEST(FrameCountList, AFrameIsNotedOnceAndErasedAtItsFirstEntry) {
    FrameCountList list;
    list.reset();
    // The second 5 repeats the last entry and is dropped; the final 5 is kept, because 7 is the
    // last entry by then.
    for (std::int64_t frame : {5, 5, 7, 5}) list.appendIfNew(frame);
    EXPECT_EQ(list.entries(), (std::vector<std::int64_t>{5, 7, 5}))
        << "only a repeat of the last entry is dropped";
    EXPECT_TRUE(list.takeFirst(5));
    EXPECT_EQ(list.entries(), (std::vector<std::int64_t>{7, 5}));
    EXPECT_FALSE(list.takeFirst(6));
    EXPECT_EQ(list.size(), 2u);
}

TEST(FrameCountList, AFullListDropsItsOldestEntryAndKeepsItsRoom) {
    FrameCountList list;
    list.reset();
    // The buffer address is taken before the first append, so the comparison below covers the
    // filling as well as the two appends past the bound.
    const std::int64_t* const room = list.entries().data();
    const auto capacity = static_cast<std::int64_t>(FrameCountList::kCapacity);
    for (std::int64_t frame = 1; frame <= capacity + 2; ++frame) list.appendIfNew(frame);

    ASSERT_EQ(list.size(), FrameCountList::kCapacity);
    EXPECT_EQ(list.entries().front(), 3) << "frames 1 and 2 made room";
    EXPECT_EQ(list.entries().back(), capacity + 2);
    EXPECT_EQ(list.entries().data(), room) << "appending at the bound must not reallocate";

    list.appendIfNew(capacity + 2);
    EXPECT_EQ(list.entries().front(), 3) << "a repeat of the last entry drops nothing";
}

TEST(FrameCountList, ResetEmptiesTheListOfAnEarlierRun) {
    FrameCountList list;
    for (std::int64_t frame : framesUpTo(40)) list.appendIfNew(frame);
    list.reset();
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.takeFirst(1));
    list.appendIfNew(40);
    EXPECT_EQ(list.entries(), (std::vector<std::int64_t>{40}))
        << "the last entry of the earlier run does not hide the same frame number";
}

}  // namespace
