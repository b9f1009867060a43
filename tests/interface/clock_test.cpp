// The clock facility and the fake clock tests install in its place.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/qor_zelt_clock.h"
#include "support/fake_clock.h"

namespace {

using namespace std::chrono_literals;
using qorzelt::test::FakeClock;
using qorzelt::test::ScopedFakeClock;

// Reads the real clock directly, so it measures the time a test truly takes even while a fake
// clock is installed. startNs must come from realNowNs too.
std::chrono::nanoseconds realSince(std::int64_t startNs) {
    return std::chrono::nanoseconds(qorzelt::realNowNs() - startNs);
}

TEST(FakeClock, LongSleepReturnsAtOnceAndIsRecorded) {
    ScopedFakeClock fake;
    const std::int64_t fakeStart = qorzelt::nowNs();
    const std::int64_t realStart = qorzelt::realNowNs();

    // Together the sleeps move the fake time by 20.005 s, which is past the 20 s deadline checked
    // at the end, while less than one real second may go by.
    qorzelt::sleepFor(20s);
    qorzelt::sleepFor(5ms);

    EXPECT_LT(realSince(realStart), 1s);
    EXPECT_EQ(qorzelt::nowNs() - fakeStart, std::chrono::nanoseconds(20s + 5ms).count());
    EXPECT_EQ(fake->sleeps(), (std::vector<std::chrono::nanoseconds>{20s, 5ms}));
    EXPECT_EQ(fake->totalSlept(), 20s + 5ms);
    EXPECT_TRUE(qorzelt::deadlinePassed(fakeStart + std::chrono::nanoseconds(20s).count()));
}

TEST(FakeClock, WaitWithoutEventReturnsFalsePromptlyAtTheDeadline) {
    ScopedFakeClock fake;
    std::mutex mutex;
    std::condition_variable cv;
    const std::int64_t fakeStart = qorzelt::nowNs();
    const std::int64_t realStart = qorzelt::realNowNs();

    std::unique_lock lock(mutex);
    // With a predicate that stays false only the deadline can end the wait, and the fake time must
    // then stand exactly 5 s on, not merely beyond it.
    EXPECT_FALSE(qorzelt::waitFor(lock, cv, 5s, [] { return false; }));

    EXPECT_LT(realSince(realStart), 1s);
    EXPECT_EQ(qorzelt::nowNs(), fakeStart + std::chrono::nanoseconds(5s).count());
    EXPECT_EQ(fake->expiredWaits(), 1);
    // As with a standard condition variable wait, the caller gets its lock back even after a
    // timeout.
    EXPECT_TRUE(lock.owns_lock());
}

TEST(FakeClock, WaitWhosePredicateHoldsDoesNotMoveTime) {
    ScopedFakeClock fake;
    std::mutex mutex;
    std::condition_variable cv;
    const std::int64_t fakeStart = qorzelt::nowNs();

    std::unique_lock lock(mutex);
    // A predicate that already holds ends the call before any waiting, so no expiry is counted.
    EXPECT_TRUE(qorzelt::waitFor(lock, cv, 5s, [] { return true; }));
    EXPECT_EQ(qorzelt::nowNs(), fakeStart);
    EXPECT_EQ(fake->expiredWaits(), 0);
}

TEST(FakeClock, NotificationFromAnotherThreadEndsTheWait) {
    ScopedFakeClock fake;
    fake->setGrace(std::chrono::milliseconds(30'000));  // the event, not the grace, must end it
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    const std::int64_t fakeStart = qorzelt::nowNs();

    // The notifier may run before the wait begins. The notification is then lost, but ready was
    // set under the mutex, so the predicate finds it.
    std::thread notifier([&] {
        {
            std::lock_guard guard(mutex);
            ready = true;
        }
        cv.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(qorzelt::waitFor(lock, cv, 5s, [&] { return ready; }));
    }
    // Joined before the mutex and condition variable go out of scope, since the notifier may still
    // be inside notify_all when the wait returns.
    notifier.join();
    // An expired wait would have moved the time 5 s on and been counted.
    EXPECT_EQ(qorzelt::nowNs(), fakeStart);
    EXPECT_EQ(fake->expiredWaits(), 0);
}

TEST(FakeClock, GuardRestoresThePreviousClock) {
    // Kept as an address, so the end of the test can tell that the very same clock object is back.
    qorzelt::Clock* const real = &qorzelt::clock();
    {
        ScopedFakeClock outer;
        EXPECT_EQ(&qorzelt::clock(), &outer.clock());
        {
            // The guards nest: the inner one starts its time at 42 ns, and its end must bring back
            // the outer fake, not the real clock.
            ScopedFakeClock inner(42);
            EXPECT_EQ(qorzelt::nowNs(), 42);
        }
        EXPECT_EQ(&qorzelt::clock(), &outer.clock());
    }
    EXPECT_EQ(&qorzelt::clock(), real);

    // The restored clock is the machine's: it follows real time and really sleeps.
    const std::int64_t before = qorzelt::nowNs();
    qorzelt::sleepFor(10ms);
    EXPECT_GE(qorzelt::nowNs() - before, std::chrono::nanoseconds(10ms).count());
    EXPECT_LE(std::llabs(qorzelt::nowNs() - qorzelt::realNowNs()),
              std::chrono::nanoseconds(1s).count());
}

TEST(RealClock, BoundedWaitEndsAtItsTimeout) {
    std::mutex mutex;
    std::condition_variable cv;
    const std::int64_t start = qorzelt::realNowNs();
    std::unique_lock lock(mutex);

    EXPECT_FALSE(qorzelt::waitFor(lock, cv, 30ms, [] { return false; }));
    EXPECT_GE(realSince(start), 30ms);
    // The predicate holds at once, so the 10 s timeout must not be used up; the 5 s limit below
    // covers both waits.
    EXPECT_TRUE(qorzelt::waitFor(lock, cv, 10s, [] { return true; }));
    EXPECT_LT(realSince(start), 5s);
}

}  // namespace
