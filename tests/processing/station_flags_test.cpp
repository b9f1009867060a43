// The per-station pending flags a correction pass sets and the frame callbacks clear: what an
// empty set and an out-of-range station mean, the size clamp, and flags of several stations
// cleared at once from their own threads without losing one.

#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "processing/station_flags.h"

namespace {

using qorzelt::StationFlags;

std::vector<bool> flagsOf(const StationFlags& flags, std::int32_t upTo) {
    std::vector<bool> out;
    for (std::int32_t i = 0; i < upTo; ++i) out.push_back(flags.test(i));
    return out;
}

TEST(StationFlags, EmptySetHasNothingPendingAndIgnoresStations) {
    StationFlags flags;
    flags.set(0);
    flags.setAll();
    EXPECT_TRUE(flags.empty());
    EXPECT_FALSE(flags.any());
    EXPECT_FALSE(flags.test(0));
}

TEST(StationFlags, SetsAndClearsOnlyStationsOfTheSet) {
    StationFlags flags;
    flags.assign(3);
    EXPECT_EQ(flags.size(), 3);
    EXPECT_EQ(flagsOf(flags, 4), (std::vector<bool>{false, false, false, false}));

    flags.setAll();
    EXPECT_EQ(flagsOf(flags, 4), (std::vector<bool>{true, true, true, false}));

    flags.reset(1);
    flags.set(3);   // outside the set
    flags.set(-1);
    flags.reset(-1);
    EXPECT_EQ(flagsOf(flags, 4), (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(flags.any());

    flags.reset(0);
    flags.reset(2);
    EXPECT_FALSE(flags.any());
    EXPECT_FALSE(flags.empty());

    // A new assignment starts cleared, whatever was set before.
    flags.setAll();
    flags.assign(2);
    EXPECT_EQ(flagsOf(flags, 3), (std::vector<bool>{false, false, false}));
    flags.assign(0);
    EXPECT_TRUE(flags.empty());
}

TEST(StationFlags, SizeIsClampedToTheCapacity) {
    StationFlags flags;
    flags.assign(StationFlags::kCapacity + 8);
    EXPECT_EQ(flags.size(), StationFlags::kCapacity);
    flags.setAll();
    for (std::int32_t i = 0; i < StationFlags::kCapacity; ++i) EXPECT_TRUE(flags.test(i)) << i;
    EXPECT_FALSE(flags.test(StationFlags::kCapacity));

    flags.assign(-5);
    EXPECT_TRUE(flags.empty());
}

TEST(StationFlags, ConcurrentClearsOfDifferentStationsAreAllKept) {
    // Each station's thread toggles its own flag many times and leaves it cleared; a lost
    // update would leave some flag set.
    constexpr int kRounds = 2000;
    StationFlags flags;
    flags.assign(StationFlags::kCapacity);
    flags.setAll();

    std::vector<std::thread> stations;
    for (std::int32_t s = 0; s < StationFlags::kCapacity; ++s) {
        stations.emplace_back([&flags, s] {
            for (int round = 0; round < kRounds; ++round) {
                flags.reset(s);
                flags.set(s);
            }
            flags.reset(s);
        });
    }
    for (std::thread& t : stations) t.join();
    EXPECT_FALSE(flags.any());
    EXPECT_EQ(flags.size(), StationFlags::kCapacity);
}

}  // namespace
