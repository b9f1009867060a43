// The bounds the threaded tests rely on: a watchdog ends a process whose guarded scope overran
// (and names it), lets a scope that ended go at once, and the poll gives up at its limit.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/watchdog.h"

namespace qorzelt::test {
namespace {

using namespace std::chrono_literals;

TEST(Watchdog, AbortsAndNamesTheScopeThatOverran) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Watchdog watchdog(1s, "the stuck call");
            std::this_thread::sleep_for(10s);
        },
        "watchdog: the stuck call did not finish within 1 s");
}

TEST(Watchdog, ScopeThatEndsInTimeLeavesAtOnce) {
    const auto begin = std::chrono::steady_clock::now();
    { Watchdog watchdog(20s, "a quick call"); }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
}

TEST(WaitUntil, ReturnsOnceTheConditionHoldsAndGivesUpAtTheLimit) {
    std::atomic<bool> done{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done.load(); }, 10s));
    setter.join();

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitUntil([] { return false; }, 50ms));
    const auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(waited, 50ms);
    EXPECT_LT(waited, 5s);
}

}  // namespace
}  // namespace qorzelt::test
