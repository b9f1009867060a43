// The station driver object: what a new station holds, the per-start reset of its frame
// members, the image-counter clear and the clock read as a count and as text.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_zelt_hw_driver.h"
#include "driver/station/station_rig.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "qorzelt_sim/clock_registers.h"
#include "support/log_capture.h"

namespace {

namespace sim = qorzelt_sim;
using qorzelt::test::kFailingTimeoutMs;
using qorzelt::test::kHealthyTimeoutMs;
using qorzelt::test::linkName;
using qorzelt::test::LogCapture;
using qorzelt::test::RigLink;
using qorzelt::test::StationRig;

// ---- Construction ------------------------------------------------------------------------------

TEST(NewStation, IsIdleUnopenedAndWithoutLink) {
    QorZELTCamera_p camera(nullptr);
    EXPECT_EQ(camera.ringSize, 10);
    EXPECT_EQ(camera.stationCount, 0);
    EXPECT_TRUE(camera.stations.empty());

    const Operator op(camera);
    EXPECT_EQ(op.m_stateWord, qorzelt::kStationIdle);
    // Compared as a whole with the new station's cache, so a slot whose starting value changes
    // must be changed here too.
    OperatorParamCache expected;  // every slot 0 ...
    expected.m_acqTrigSource = 255;  // ... but both trigger sources "none"
    expected.m_acq2TrigSource = 255;
    EXPECT_TRUE(op.m_param == expected);
    EXPECT_EQ(op.m_gamma, 1.0f);
    EXPECT_FALSE(op.m_isOpen);
    EXPECT_EQ(op.m_lineRate, 0.0);
    EXPECT_FALSE(linkHandlePresent(op));
    EXPECT_EQ(op.m_hCamera, nullptr);
    // Each link has its own empty value: nullptr for the camera, the invalid-handle constants for
    // the port and the board.
    EXPECT_EQ(op.m_hSerial, SERIAL_INVALID_HANDLE);
    EXPECT_EQ(op.m_hBoard, FG_INVALID_HANDLE);
    EXPECT_EQ(op.m_registerManager, nullptr);
    EXPECT_EQ(op.m_readyBytes, nullptr);
    EXPECT_TRUE(op.m_readyFlags.empty());
    EXPECT_EQ(op.m_lostCount, 0);
    EXPECT_EQ(op.m_timeoutCount, 0);
    EXPECT_FALSE(op.m_stopFlag);
    EXPECT_FALSE(op.m_multiTrigger);
    EXPECT_EQ(op.m_removeCallback, nullptr);
    // The station holds pointers to the camera's own mutex and condition, so stations of one
    // camera share them and the camera must outlive each station.
    EXPECT_EQ(op.m_frameMutex, &camera.frameMutex);
    EXPECT_EQ(op.m_frameReady, &camera.frameReady);
    EXPECT_EQ(op.m_camera, &camera);
    const auto* info = reinterpret_cast<const unsigned char*>(&op.m_devInfo);
    // Fatal, so the first byte that is not zero ends the test with its offset instead of reporting
    // one failure per byte.
    for (std::size_t i = 0; i < sizeof op.m_devInfo; ++i) ASSERT_EQ(info[i], 0) << i;
}

// ---- Per-start reset -----------------------------------------------------------------------------

// Leaves every frame member with a value a finished run could have left.
void dirty(Operator& op) {
    // The flags are pointers into the ready bytes, so this marks the bytes themselves as ready.
    for (std::uint8_t* flag : op.m_readyFlags) *flag = 1;
    // Each value from here on differs from what a reset leaves, so a member the reset forgets
    // keeps a value the checks notice. A new per-run member needs a line here and a check in
    // ResetRing.
    op.m_writeIndex = 7;
    op.m_readIndex = 3;
    op.m_frameCount = 99;
    op.m_statsEnabled = true;
    op.m_meanGrey = 12.5;
    op.m_maxGrey = 250.0;
    op.m_stopFlag = true;
    op.m_lostCount = 4;
    op.m_timeoutCount = 2;
    op.m_lastLineId = 1234;
}

class Reset : public ::testing::Test {
protected:
    void SetUp() override {
        QorZELT_SDK::QorZELTLogger::init("HANDLE1");
        // Not the default first station, so the number in the "init member 2" log lines is shown
        // to come from this member.
        op.m_station = 2;
        op.m_isOpen = true;
        // As after the allocation of a default image ring.
        camera.ringSlots = 10;
        // The fixture's members are built before SetUp() runs, so the capture already exists when
        // the logger is initialised; the mark makes newLines() count from here.
        log.mark();
    }

    QorZELTCamera_p camera{nullptr};
    // Must follow camera: it is built on that object and, being destroyed first, never points into
    // a dead one.
    Operator op{camera};
    LogCapture log;
};

TEST_F(Reset, RefusesAClosedStationAndChangesNothing) {
    // A first good reset allocates the ten ready bytes, giving the refused call something it could
    // damage.
    ASSERT_EQ(op.InitializeMembers(), QOR_SUCCESS);
    dirty(op);
    // Kept to show later that the buffer was not allocated again: the same address means the flags
    // still point at live bytes.
    std::uint8_t* const readyBytes = op.m_readyBytes.get();
    // Drops the begin and end lines that the first reset logged.
    log.mark();

    // The only change between the successful call and the refused one, so the refusal is due to
    // this flag.
    op.m_isOpen = false;
    EXPECT_EQ(op.InitializeMembers(), QOR_NOT_OPEN);
    EXPECT_EQ(op.m_readyBytes.get(), readyBytes);
    ASSERT_EQ(op.m_readyFlags.size(), 10u);
    // Still 1 from dirty(): a refused reset must not clear frames that are marked ready.
    for (const std::uint8_t* flag : op.m_readyFlags) EXPECT_EQ(*flag, 1);
    EXPECT_EQ(op.m_writeIndex, 7);
    EXPECT_EQ(op.m_readIndex, 3);
    EXPECT_EQ(op.m_frameCount, 99u);
    EXPECT_EQ(op.m_lostCount, 4);
    EXPECT_EQ(op.m_lastLineId, 1234);
    EXPECT_TRUE(op.m_stopFlag);
    EXPECT_TRUE(log.newLines().empty());
}

struct RingCase {
    // Number of slots the ring was allocated with in this case.
    std::int32_t ringSize;
};

class ResetRing : public Reset, public ::testing::WithParamInterface<RingCase> {};

TEST_P(ResetRing, AfterADirtyRunLeavesZeroReadyBytesAndZeroIndices) {
    ASSERT_EQ(op.InitializeMembers(), QOR_SUCCESS);
    dirty(op);
    // The ready bytes follow the slots the ring was allocated with, not a ring size set since.
    camera.ringSlots = GetParam().ringSize;
    // Always unequal to the slot count: 10 gives 21, 4 gives 9 and 1 gives 3. A reset that sized
    // its arrays from ringSize would fail the size check below.
    camera.ringSize = 2 * GetParam().ringSize + 1;
    log.mark();

    ASSERT_EQ(op.InitializeMembers(), QOR_SUCCESS);
    const auto slots = static_cast<std::size_t>(GetParam().ringSize);
    ASSERT_EQ(op.m_readyFlags.size(), slots);
    for (std::size_t j = 0; j < slots; ++j) {
        // Flag j must point at byte j of the current buffer. If the bytes are allocated again, the
        // flags have to be rebuilt as well, or they would point into freed memory.
        EXPECT_EQ(op.m_readyFlags[j], &op.m_readyBytes[j]) << j;
        EXPECT_EQ(op.m_readyBytes[j], 0) << j;
    }
    EXPECT_EQ(op.m_writeIndex, 0);
    EXPECT_EQ(op.m_readIndex, 0);
    EXPECT_EQ(op.m_frameCount, 0u);
    EXPECT_FALSE(op.m_statsEnabled);
    EXPECT_EQ(op.m_meanGrey, 0.0);
    EXPECT_EQ(op.m_maxGrey, 0.0);
    EXPECT_FALSE(op.m_stopFlag);
    EXPECT_EQ(op.m_lostCount, 0);
    EXPECT_EQ(op.m_timeoutCount, 0);
    EXPECT_EQ(op.m_lastLineId, 0);

    const auto lines = log.newLines();
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "init member 2 begin");
    EXPECT_EQ(lines[1].message, "init member 2 end");
    EXPECT_EQ(lines[0].level, "info");
    EXPECT_EQ(lines[1].level, "info");
}

// Ten repeats the size of the first reset, so old ready bytes must be cleared even when the size
// stays the same; four and one make the ring smaller.
INSTANTIATE_TEST_SUITE_P(RingSizes, ResetRing,
                         ::testing::Values(RingCase{10}, RingCase{4}, RingCase{1}),
                         [](const auto& info) {
                             return "Ring" + std::to_string(info.param.ringSize);
                         });

// A ring without slots could take no frame: the start is refused before anything changes.
TEST_F(Reset, RingWithoutSlotsIsRefusedAndChangesNothing) {
    ASSERT_EQ(op.InitializeMembers(), QOR_SUCCESS);
    dirty(op);
    std::uint8_t* const readyBytes = op.m_readyBytes.get();
    log.mark();
    // Zero is the empty ring. -1 matters separately, because turned into an unsigned size it would
    // become a huge allocation. The state is not made dirty again between the two, so the second
    // pass also confirms that the first changed nothing.
    for (const std::int32_t ringSize : {0, -1}) {
        camera.ringSlots = ringSize;
        EXPECT_EQ(op.InitializeMembers(), QOR_INVALID_ARGUMENT) << ringSize;
        EXPECT_EQ(op.m_readyBytes.get(), readyBytes);
        EXPECT_EQ(op.m_readyFlags.size(), 10u);
        EXPECT_EQ(op.m_writeIndex, 7);
        EXPECT_EQ(op.m_frameCount, 99u);
    }
    EXPECT_TRUE(log.newLines().empty());
}

// ---- Counters and clock ------------------------------------------------------------------------

class ClockAndCounters : public ::testing::TestWithParam<RigLink> {
protected:
    StationRig rig{GetParam()};
    // A reference into the rig, so it must be declared after it.
    Operator& op = rig.op();
};

TEST_P(ClockAndCounters, ClearingTheCountersWritesOneToTheClearRegister) {
    ASSERT_EQ(op.Op_QorZELT_Cmd_Clear_ImageCounters(kHealthyTimeoutMs), QOR_SUCCESS);
    const auto journal = rig.journal();
    // Exactly one access: the clear is a single write with no read before or after it.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].operation, sim::Operation::Write);
    EXPECT_EQ(journal[0].address, sim::kImageCounterClearRegister);
    EXPECT_EQ(journal[0].value, 1u);

    // Set only after the good call has been checked; the driver must now report the failed write
    // to its caller.
    rig.station().registers().failWrites(sim::kImageCounterClearRegister);
    EXPECT_EQ(op.Op_QorZELT_Cmd_Clear_ImageCounters(kFailingTimeoutMs), QOR_WRITE_FAILED);
}

TEST_P(ClockAndCounters, ClosedStationGives26WithoutAccess) {
    // The link handle stays in place, so the refusal comes from this flag and not from a missing
    // handle.
    op.m_isOpen = false;
    std::uint64_t ticks = 5;
    std::string text = "before";
    EXPECT_EQ(op.Op_QorZELT_Cmd_Clear_ImageCounters(kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(op.Op_QorZELT_Get_Device_RTC(ticks, kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(op.Op_QorZELT_Get_Device_RTC_Str(text, kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(ticks, 5u);
    EXPECT_EQ(text, "before");
    // All three calls were refused before any register was touched.
    EXPECT_TRUE(rig.journal().empty());
}

struct ClockCase {
    std::string label;
    // The clock counts 200 ticks per microsecond, that is 200,000,000 per second.
    std::uint64_t ticks;
    // Hours, minutes and seconds are written without leading zeros, the microseconds with six
    // digits.
    std::string text;
};

// Every case on both links, read low word first, then high word.
TEST_P(ClockAndCounters, ReadsTheCountAndItsText) {
    // 3600 s × 200,000,000 ticks = 720,000,000,000.
    constexpr std::uint64_t kHour = 720'000'000'000;
    // The last row needs both register words: 0x1FFFFFFFF is 8,589,934,591 ticks, and divided by
    // 200 that is 42,949,672.955 µs. The text ends in 672, so the part below a microsecond is cut
    // off, not rounded. The 25-hour row shows that hours do not roll over into days.
    const ClockCase cases[] = {
        {"zero", 0, "0:0:0.000000"},
        {"one microsecond", 200, "0:0:0.000001"},
        {"one hour", kHour, "1:0:0.000000"},
        {"hours not wrapped", 25 * kHour, "25:0:0.000000"},
        {"1h 1min 1s 5us", kHour + 60 * 200'000'000ull + 200'000'000 + 5 * 200, "1:1:1.000005"},
        {"carry into the high word", 0x1'FFFF'FFFF, "0:0:42.949672"},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The clock is held still, so the low and high words belong to the same count and both
        // calls below see the same time.
        sim::holdClock(rig.station(), c.ticks);
        // Cleared for each case, so that the two entries expected below are this case's own.
        rig.clearJournal();

        // Matches no case, so an output left unwritten is noticed even where the expected count is
        // 0.
        std::uint64_t ticks = 0xABCDEF;
        ASSERT_EQ(op.Op_QorZELT_Get_Device_RTC(ticks, kHealthyTimeoutMs), QOR_SUCCESS);
        EXPECT_EQ(ticks, c.ticks);
        // Taken before the text call, which reads the same two registers and would add its own
        // entries.
        const auto journal = rig.journal();
        ASSERT_EQ(journal.size(), 2u);
        EXPECT_EQ(journal[0].address, sim::kClockLowRegister);
        EXPECT_EQ(journal[1].address, sim::kClockHighRegister);

        // The text has to be replaced as a whole, not appended to.
        std::string text = "stale";
        ASSERT_EQ(op.Op_QorZELT_Get_Device_RTC_Str(text, kHealthyTimeoutMs), QOR_SUCCESS);
        EXPECT_EQ(text, c.text);
    }
}

// A failed word ends the read with the outputs as they were; after a failed low word the high
// word is never read.
TEST_P(ClockAndCounters, FailedWordLeavesTheOutput) {
    for (const std::uint32_t failing : {sim::kClockLowRegister, sim::kClockHighRegister}) {
        SCOPED_TRACE(failing == sim::kClockLowRegister ? "low word" : "high word");
        // One failure for each of the two calls below. They are used up within the pass, so the
        // low word reads normally again when the high word's turn comes.
        rig.station().registers().failReads(failing, 2);
        rig.clearJournal();
        std::uint64_t ticks = 5;
        std::string text = "before";
        EXPECT_EQ(op.Op_QorZELT_Get_Device_RTC(ticks, kFailingTimeoutMs), QOR_READ_FAILED);
        EXPECT_EQ(op.Op_QorZELT_Get_Device_RTC_Str(text, kFailingTimeoutMs), QOR_READ_FAILED);
        EXPECT_EQ(ticks, 5u);
        EXPECT_EQ(text, "before");
        int highReads = 0;
        for (const sim::JournalEntry& e : rig.journal()) {
            highReads += e.address == sim::kClockHighRegister ? 1 : 0;
        }
        // A failing low word stops both calls before the high word, giving 0. With a failing high
        // word each of the two calls tries it once, giving 2, so a failed read is not repeated
        // either.
        EXPECT_EQ(highReads, failing == sim::kClockLowRegister ? 0 : 2);
    }
}

// A camera's clock was started when it was powered on (an hour before the simulated device was
// built) and runs on.
TEST_P(ClockAndCounters, RunsFromPowerOn) {
    std::uint64_t first = 0;
    ASSERT_EQ(op.Op_QorZELT_Get_Device_RTC(first, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_GE(first, sim::kPoweredOnTicks);
    // The clock is running, so only a range can be checked; the upper bound leaves a minute for a
    // slow test run.
    EXPECT_LT(first, sim::kPoweredOnTicks + 60 * sim::kClockTicksPerSecond);

    // 16 ticks, or 80 ns, before the low word overflows.
    sim::setClockTicks(rig.station(), 0xFFFF'FFF0);  // runs on from just below a carry
    std::uint64_t later = 0;
    ASSERT_EQ(op.Op_QorZELT_Get_Device_RTC(later, kHealthyTimeoutMs), QOR_SUCCESS);
    // After the overflow the low word alone is a small number, so a driver that dropped the high
    // word would report a time before the start.
    EXPECT_GT(later, 0xFFFF'FFF0u);
    EXPECT_LT(later, 0xFFFF'FFF0u + 60 * sim::kClockTicksPerSecond);
}

INSTANTIATE_TEST_SUITE_P(Links, ClockAndCounters, ::testing::Values(RigLink::GigE, RigLink::Serial),
                         [](const auto& info) { return linkName(info.param); });

}  // namespace
