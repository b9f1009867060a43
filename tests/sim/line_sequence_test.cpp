// A device's line sequence: identifiers per line index, wrap past 2^32, skipped identifiers.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt_sim/line_sequence.h"

namespace {

using qorzelt_sim::LineSequence;

// Checks how line indices map to 32-bit identifiers, and how taking lines moves the sequence on.
// idsOf() asks for consecutive indices without consuming them, since it works on a const sequence.
// take() does consume: it returns the index of the first line taken and moves the next identifier.
std::vector<std::uint32_t> idsOf(const LineSequence& seq, std::uint64_t first, int count) {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < count; ++i) ids.push_back(seq.lineId(first + static_cast<std::uint64_t>(i)));
    return ids;
}

TEST(LineSequence, IdentifiersPerLine) {
    struct Case {
        const char* name;
        std::uint32_t first;
        std::uint32_t loseEvery;
        std::uint64_t fromIndex;
        std::vector<std::uint32_t> ids;
    };
    // The rows fit first + index, plus index / (loseEvery - 1) when loseEvery is not 0, modulo
    // 2^32. With first 1, loseEvery 3 and index 1000 that is 1 + 1000 + 500 = 1501.
    const std::vector<Case> cases = {
        {"from 1", 1, 0, 0, {1, 2, 3, 4}},
        {"wrap past 2^32", 4294967294u, 0, 0, {4294967294u, 4294967295u, 0, 1}},
        {"every third skipped", 1, 3, 0, {1, 2, 4, 5, 7, 8, 10}},
        {"every second skipped", 10, 2, 0, {10, 12, 14, 16}},
        {"skips continue far on", 1, 3, 1000, {1501, 1502, 1504}},
        {"skipping across the wrap", 4294967294u, 3, 0, {4294967294u, 4294967295u, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineSequence seq(c.first, c.loseEvery);
        EXPECT_EQ(idsOf(seq, c.fromIndex, static_cast<int>(c.ids.size())), c.ids);
    }
}

TEST(LineSequence, TakeContinuesAcrossFramesAndRestartBeginsAgain) {
    LineSequence seq(4294967290u, 0);
    EXPECT_EQ(seq.take(4), 0u);
    EXPECT_EQ(seq.take(4), 4u);
    EXPECT_EQ(seq.nextLineId(), 2u);  // 4294967290 + 8 wrapped
    seq.restart();
    EXPECT_EQ(seq.linesTaken(), 0u);
    EXPECT_EQ(seq.nextLineId(), 4294967290u);
}

}  // namespace
