// Register file: plain words, the hook kinds, injected faults and polled statuses.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt_sim/register_file.h"

namespace {

using qorzelt_sim::PollCountdown;
using qorzelt_sim::RegisterFile;
using qorzelt_sim::RegisterHook;

// The two addresses lie one 32-bit word apart, so a hook or fault that spilled over to its
// neighbour would show up in these tests.
constexpr std::uint32_t kA = 0x1020050;
constexpr std::uint32_t kB = 0x1020054;

// Returns the word read. A failed read is recorded without ending the test, and the nonzero start
// value keeps it from passing for a register that reads 0.
std::uint32_t readOrFail(RegisterFile& file, std::uint32_t address) {
    std::uint32_t value = 0xDEADBEEF;
    EXPECT_TRUE(file.read(address, value)) << std::hex << address;
    return value;
}

// kB is left out of the seeds, so it reads 0 until it is written, and the all-ones word shows that
// no bit is lost on the way.
TEST(RegisterFile, SeededWordsRoundTripAndOthersReadZero) {
    RegisterFile file({{kA, 300}, {0x3000000, 7}});
    EXPECT_EQ(readOrFail(file, kA), 300u);
    EXPECT_EQ(readOrFail(file, 0x3000000), 7u);
    EXPECT_EQ(readOrFail(file, kB), 0u);
    ASSERT_TRUE(file.write(kB, 0xFFFFFFFF));
    EXPECT_EQ(readOrFail(file, kB), 0xFFFFFFFFu);
    EXPECT_EQ(file.peek(kA), 300u);
}

// Each case writes 5 over a seeded 1. The read-only hook reports failure, while the write-ignored
// hook reports success, and both leave the 1 in place, so the return value alone does not tell
// whether a word was stored.
TEST(RegisterFile, WriteModesOfHooks) {
    struct Case {
        const char* name;
        RegisterHook hook;
        bool writeSucceeds;
        std::uint32_t storedAfter;
    };
    const std::vector<Case> cases = {
        {"plain", RegisterHook{}, true, 5},
        {"read-only", qorzelt_sim::readOnlyHook(), false, 1},
        {"write-ignored", qorzelt_sim::writeIgnoredHook(), true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file for each case keeps the hook and stored word of one case out of the next.
        RegisterFile file({{kA, 1}});
        file.setHook(kA, c.hook);
        EXPECT_EQ(file.write(kA, 5), c.writeSucceeds);
        // peek shows the stored word and read goes through the hook; they agree here because none
        // of these hooks computes its value.
        EXPECT_EQ(file.peek(kA), c.storedAfter);
        EXPECT_EQ(readOrFail(file, kA), c.storedAfter);
    }
}

TEST(RegisterFile, ComputedReadAndSideEffectRunWithoutTheLock) {
    RegisterFile file({{kA, 10}});
    // Both hooks re-enter the file: with its mutex held they would deadlock.
    file.setHook(kA, qorzelt_sim::computedHook([&](std::uint32_t address, std::uint32_t stored) {
        EXPECT_EQ(address, kA);
        return stored + file.peek(kB);
    }));
    std::vector<std::uint32_t> seenStored;
    file.setHook(kB, qorzelt_sim::sideEffectHook([&](std::uint32_t address, std::uint32_t value) {
        EXPECT_EQ(address, kB);
        seenStored.push_back(file.peek(kB));  // the value is stored before the side effect
        file.poke(kA, value * 2);
    }));

    // kB has not been written yet, so the computed read adds 0 to the stored 10.
    EXPECT_EQ(readOrFail(file, kA), 10u);
    // The write stores 3 in kB, then its side effect pokes 3 * 2 = 6 into kA. The peek below shows
    // that raw 6, without the computed hook's addition.
    ASSERT_TRUE(file.write(kB, 3));
    EXPECT_EQ(seenStored, std::vector<std::uint32_t>{3});
    EXPECT_EQ(file.peek(kA), 6u);
    EXPECT_EQ(readOrFail(file, kA), 9u);  // stored 6 plus B's 3

    // Removing the hook keeps the word beneath it, so the read falls back to the stored 6.
    file.clearHook(kA);
    EXPECT_EQ(readOrFail(file, kA), 6u);
}

TEST(RegisterFile, FailNextTwoReadsFailsExactlyTwo) {
    RegisterFile file({{kA, 42}});
    file.failReads(kA, 2);
    // 7 differs from the seeded 42 and from 0, so an output touched by a failing read would be
    // noticed.
    std::uint32_t value = 7;
    EXPECT_FALSE(file.read(kA, value));
    EXPECT_FALSE(file.read(kA, value));
    EXPECT_EQ(value, 7u) << "a failed read leaves the output alone";
    EXPECT_TRUE(file.read(kA, value));
    EXPECT_EQ(value, 42u);
    EXPECT_TRUE(file.read(kA, value));
    // Other addresses and writes of the address were never affected.
    EXPECT_TRUE(file.read(kB, value));
    EXPECT_TRUE(file.write(kA, 1));
}

// A failing write must stop before both the store and the side effect, which the counter makes
// visible. kAlways does not run out after a number of writes, so five in a row fail.
TEST(RegisterFile, FailedWritesChangeNothingAndAlwaysLastsUntilCleared) {
    RegisterFile file({{kA, 42}});
    int sideEffects = 0;
    file.setHook(kA, qorzelt_sim::sideEffectHook([&](std::uint32_t, std::uint32_t) { ++sideEffects; }));
    file.failWrites(kA, RegisterFile::kAlways);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(file.write(kA, 1));
    EXPECT_EQ(file.peek(kA), 42u);
    EXPECT_EQ(sideEffects, 0);
    std::uint32_t value = 0;
    EXPECT_TRUE(file.read(kA, value)) << "write faults leave reads alone";

    // Only the fault goes away; the hook stays set, so the next write stores its word and brings
    // the counter to 1.
    file.clearFaults();
    EXPECT_TRUE(file.write(kA, 1));
    EXPECT_EQ(file.peek(kA), 1u);
    EXPECT_EQ(sideEffects, 1);
}

// The count runs across addresses: kA and kB take writes one and two, the third fails, and the
// fourth succeeds because the fault is used up.
TEST(RegisterFile, TheNthWriteFailsOnceWhateverItsAddress) {
    RegisterFile file({{kA, 42}, {kB, 43}});
    file.failNthWrite(3);
    EXPECT_TRUE(file.write(kA, 1));
    EXPECT_TRUE(file.write(kB, 2));
    EXPECT_FALSE(file.write(kA, 3));
    EXPECT_EQ(file.peek(kA), 1u) << "the failed write stored nothing";
    EXPECT_TRUE(file.write(kA, 4));
    EXPECT_EQ(file.peek(kA), 4u);
}

TEST(RegisterFile, StatusFinishesAfterNPollsAndRestartsOnWrite) {
    RegisterFile file;
    auto countdown = std::make_shared<PollCountdown>(3, /*busy*/ 1, /*done*/ 0);
    // 0xAB is neither the busy word 1 nor the done word 0, so the first read can only have come
    // from the stored word.
    file.poke(kA, 0xAB);
    file.setHook(kA, qorzelt_sim::pollingHook(countdown));

    EXPECT_EQ(readOrFail(file, kA), 0xABu) << "not started: the stored word";
    ASSERT_TRUE(file.write(kA, 1));
    std::vector<std::uint32_t> reads;
    // With a count of 3 the first three reads return busy, and the fourth and later ones return
    // done.
    for (int i = 0; i < 5; ++i) reads.push_back(readOrFail(file, kA));
    EXPECT_EQ(reads, (std::vector<std::uint32_t>{1, 1, 1, 0, 0}));
    EXPECT_FALSE(countdown->running());

    // Writing again after the countdown has finished starts it over, so the status reads busy once
    // more.
    ASSERT_TRUE(file.write(kA, 1));
    EXPECT_TRUE(countdown->running());
    EXPECT_EQ(readOrFail(file, kA), 1u);
}

TEST(RegisterFile, StatusStartedByAnotherRegisterAndOneThatNeverFinishes) {
    RegisterFile file;
    // The countdown is shared between the hook and the test, so another register's side effect can
    // start it and the test can query its state.
    auto failing = std::make_shared<PollCountdown>(1, 1, /*done: failure code*/ 0xE);
    auto never = std::make_shared<PollCountdown>(PollCountdown::kNever, 1, 0);
    file.setHook(kB, qorzelt_sim::pollingHook(failing, /*startOnWrite*/ false));
    file.setHook(kB + 4, qorzelt_sim::pollingHook(never));
    file.setHook(kA, qorzelt_sim::sideEffectHook([&](std::uint32_t, std::uint32_t) {
        failing->start();
    }));

    ASSERT_TRUE(file.write(kB, 1));
    EXPECT_EQ(readOrFail(file, kB), 1u) << "a write to the status itself does not start it";
    EXPECT_FALSE(failing->started());
    ASSERT_TRUE(file.write(kA, 1));
    // One busy poll is configured, so the first read after the start gives 1 and the second gives
    // the done word 0xE.
    EXPECT_EQ(readOrFail(file, kB), 1u);
    EXPECT_EQ(readOrFail(file, kB), 0xEu);

    ASSERT_TRUE(file.write(kB + 4, 1));
    // The assertion ends the test at the first wrong read instead of reporting up to a thousand
    // failures.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(readOrFail(file, kB + 4), 1u);
    EXPECT_TRUE(never->running());
}

}  // namespace
