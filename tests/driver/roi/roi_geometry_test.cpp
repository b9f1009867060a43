// The ROI geometry on station widths alone: splitting a global range into per-station windows,
// merging them back, and the test that windows form one range.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/fpga_roi_multi_ports.h"
#include "interface/qor_zelt_ctrl_private.h"

// The tests check three functions against each other: the split turns one inclusive range of
// global columns into a window per station in that station's own columns, the merge adds the
// widths back, and the contiguity check accepts windows that form one range. In all three, {0, 0}
// means a station the range does not touch, so a range that ends on a station's column 0 cannot be
// told apart and does not survive the round trip. The two operators stand in the global namespace
// beside RoiWindow, where argument-dependent lookup finds them from inside std::vector's
// comparison and gtest's printing.
bool operator==(const RoiWindow& a, const RoiWindow& b) {
    return a.start == b.start && a.end == b.end;
}
std::ostream& operator<<(std::ostream& os, const RoiWindow& w) {
    return os << '{' << w.start << ", " << w.end << '}';
}

namespace {

using qorzelt::mergeRoiWindows;
using qorzelt::roiWindowsContiguous;
using qorzelt::splitRoiWindows;
using Windows = std::vector<RoiWindow>;
using Widths = std::vector<std::int32_t>;

TEST(RoiSplit, PlacesTheRangeOnTheStations) {
    struct Case {
        Widths widths;
        std::int32_t start, end;
        Windows windows;
    };
    // Global columns count through the widths laid end to end. For 150..250 on {100, 100, 90},
    // station 1 ends at 99 and gets {0, 0}, station 2 runs from 150 - 100 = 50 to its last column
    // 99, and station 3 from 0 to 250 - 200 = 50.
    const Case cases[] = {
        {{100, 100}, 50, 149, {{50, 99}, {0, 49}}},
        {{100, 100}, 120, 130, {{0, 0}, {20, 30}}},
        {{100, 100}, 50, 100, {{50, 99}, {0, 0}}},  // ends on the second station's column 0
        {{100, 100}, 0, 199, {{0, 99}, {0, 99}}},
        {{100, 100, 90}, 150, 250, {{0, 0}, {50, 99}, {0, 50}}},
        {{100, 100, 90}, 10, 280, {{10, 99}, {0, 99}, {0, 80}}},
        {{100, 100, 90}, 10, 20, {{10, 20}, {0, 0}, {0, 0}}},
        // Outside every station: the start falls back to column 0, the end to the last column.
        {{100, 100}, 500, 600, {{0, 99}, {0, 99}}},
        {{100, 100}, -5, 120, {{0, 99}, {0, 20}}},
        {{100, 100, 90}, 150, 1000, {{0, 0}, {50, 99}, {0, 89}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end) + " on " +
                     std::to_string(c.widths.size()) + " stations");
        EXPECT_EQ(splitRoiWindows(c.start, c.end, c.widths), c.windows);
    }
    EXPECT_TRUE(splitRoiWindows(0, 10, {}).empty());
}

TEST(RoiMerge, GivesTheRangeBack) {
    struct Case {
        Windows windows;
        std::int32_t start, end;
    };
    const Widths w = {100, 100};
    // A window's columns are raised by the widths before it: {20, 30} on the second station gives
    // 100 + 20 = 120 and 100 + 30 = 130.
    const Case cases[] = {
        {{{50, 99}, {0, 49}}, 50, 149},
        {{{0, 0}, {20, 30}}, 120, 130},
        {{{50, 99}, {0, 0}}, 50, 99},  // the column at station 2's column 0 is lost
        {{{0, 99}, {0, 99}}, 0, 199},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a merge that stores nothing fails the comparison.
        std::int32_t start = -1;
        std::int32_t end = -1;
        mergeRoiWindows(c.windows, w, start, end);
        EXPECT_EQ(start, c.start) << c.windows[0] << c.windows[1];
        EXPECT_EQ(end, c.end) << c.windows[0] << c.windows[1];
    }

    // Only empty windows: nothing changes; no non-zero end: only the start.
    std::int32_t start = 7;
    std::int32_t end = 8;
    mergeRoiWindows({{0, 0}, {0, 0}}, w, start, end);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 8);
    // Both variables carry over from the call above. The non-zero start gives 100 + 5 = 105, while
    // the end of 0 counts as unset and leaves the 8.
    mergeRoiWindows({{0, 0}, {5, 0}}, w, start, end);
    EXPECT_EQ(start, 105);
    EXPECT_EQ(end, 8);
    // Lengths that differ change nothing.
    mergeRoiWindows({{5, 10}}, w, start, end);
    EXPECT_EQ(start, 105);
}

TEST(RoiSplitMerge, RoundTripsEveryRangeThatDoesNotEndOnAColumnZero) {
    const Widths widths = {100, 100, 90};
    for (std::int32_t start = 0; start < 290; ++start) {
        for (std::int32_t end = start; end < 290; ++end) {
            const Windows windows = splitRoiWindows(start, end, widths);
            // These are the first columns of the three stations, and end / 100 is the index of the
            // station the range ends on.
            if (end == 0 || end == 100 || end == 200) {
                // That station's window is {0, 0}, the same as a station outside the range.
                EXPECT_TRUE(windows[end / 100] == (RoiWindow{0, 0}));
                continue;
            }
            // ASSERT stops at the first bad pair; the sweep covers about 42000 of them.
            ASSERT_TRUE(roiWindowsContiguous(windows, widths)) << start << ".." << end;
            std::int32_t s = -1;
            std::int32_t e = -1;
            mergeRoiWindows(windows, widths, s, e);
            ASSERT_EQ(s, start) << start << ".." << end;
            ASSERT_EQ(e, end) << start << ".." << end;
        }
    }
}

TEST(RoiCheck, AcceptsOnlyOneRangeInsideTheStations) {
    struct Case {
        std::string name;
        Windows windows;
        bool valid;
    };
    const Widths w = {100, 100, 90};
    // To be one range, a window that continues into the next station must end on its width - 1,
    // and the one after it must begin at 0. Widths are exclusive limits: on the 90 wide station,
    // column 89 is the last.
    const Case cases[] = {
        {"across all stations", {{10, 99}, {0, 99}, {0, 80}}, true},
        {"inside one station", {{0, 0}, {20, 30}, {0, 0}}, true},
        {"one column at station 1's column 0", {{0, 0}, {0, 0}, {0, 0}}, false},
        {"a middle window short of its last column", {{10, 99}, {0, 98}, {0, 80}}, false},
        {"a later window not from column 0", {{10, 99}, {1, 99}, {0, 80}}, false},
        {"a start at the width", {{100, 99}, {0, 0}, {0, 0}}, false},
        {"an end at the width", {{0, 0}, {0, 0}, {0, 90}}, false},
        {"an end before the start", {{0, 0}, {30, 20}, {0, 0}}, false},
        {"a negative window", {{-5, -3}, {0, 0}, {0, 0}}, false},
        {"a negative start", {{-5, 99}, {0, 10}, {0, 0}}, false},
        {"a window missing", {{10, 99}, {0, 10}}, false},
        {"no windows", {}, false},
    };
    for (const Case& c : cases) {
        // Without windows the widths are emptied too, so this case tests having no stations at all
        // and not a difference in length, which "a window missing" covers.
        EXPECT_EQ(roiWindowsContiguous(c.windows, c.windows.empty() ? Widths{} : w), c.valid)
            << c.name;
    }
}

}  // namespace
