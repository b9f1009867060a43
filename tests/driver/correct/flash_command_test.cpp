// The camera flash commands against the simulated camera's command state machines, on the fake
// clock: done and failed, busy until the time-out (save commands pausing 10 ms between reads,
// delete commands not pausing at all), status reads that never succeed, time-outs below the
// 200 ms settling pause, the segment stage of the device-control save and the flat-field save.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "driver/correct/correction_rig.h"
#include "qorzelt_sim/correction_registers.h"

namespace {

namespace sim = qorzelt_sim;
using namespace std::chrono_literals;
using qorzelt::test::Access;
using qorzelt::test::accessesOf;
using qorzelt::test::CorrectionRig;
using qorzelt::test::linkName;
using qorzelt::test::readAccess;
using qorzelt::test::RigLink;
using qorzelt::test::writeAccess;

using Nanoseconds = std::chrono::nanoseconds;
using FlashMethod = QOR_Result (Operator::*)(std::uint32_t) noexcept;

// The time-out counts from the start of the command and includes the 200 ms settling pause, so a
// busy command polls for about 800 ms after that pause.
constexpr std::uint32_t kTimeoutMs = 1000;
constexpr Nanoseconds kSettle = 200ms;

// A segmented device type (0x3001243): its device-control save has the 0x3000044 stage.
constexpr char kSegmentedModel[] = "QOR-VRD-355-10GC-9L";

// Each flash command is reduced to its register, its pausing habit and a member pointer, so that
// one test body can run against all of them. Adding a row to commands() puts a new command through
// every test instantiated from that list.
struct Command {
    std::string label;
    std::uint32_t address;
    bool save;  // save commands pause 10 ms between status reads
    FlashMethod run;
};

// GoogleTest finds this overload through the argument's namespace and prints the label in failure
// messages instead of dumping the bytes of the struct.
void PrintTo(const Command& c, std::ostream* os) { *os << c.label; }

const std::vector<Command>& commands() {
    // The function-local static is built on the first call, so the test instantiations that read
    // the list do not depend on the initialization order of globals.
    static const std::vector<Command> all = {
        {"SaveDark", sim::kSaveDarkRegister, true, &Operator::Op_QorZELT_Save_DarkCorrect_Param},
        {"DeleteDark", sim::kDeleteDarkRegister, false,
         &Operator::Op_QorZELT_Delete_DarkCorrect_Param},
        {"SaveWhite", sim::kSaveWhiteRegister, true,
         &Operator::Op_QorZELT_Save_WhiteCorrect_Param},
        {"DeleteWhite", sim::kDeleteWhiteRegister, false,
         &Operator::Op_QorZELT_Delete_WhiteCorrect_Param},
        {"SavePixel", sim::kSavePixelRegister, true,
         &Operator::Op_QorZELT_Save_PixelCorrect_Param},
        {"DeletePixel", sim::kDeletePixelRegister, false,
         &Operator::Op_QorZELT_Delete_PixelCorrect_Param},
        {"SaveDeviceControl", sim::kSaveDeviceControlRegister, true,
         &Operator::Op_QorZELT_Save_DeviceControl_Param},
        {"DeleteDeviceControl", sim::kDeleteDeviceControlRegister, false,
         &Operator::Op_QorZELT_Delete_DeviceControl_Param},
    };
    return all;
}

sim::FlashScript busyForever() {
    return {.forever = true};
}

// Some tests call this twice on one rig for the same address, and they rely on the later script
// taking over from the earlier one.
void script(CorrectionRig& rig, std::uint32_t address, sim::FlashScript flash) {
    sim::installFlashCommands(rig.station(), {.commands = {{address, std::move(flash)}}});
}

// The pauses the command took: the settling pause, then its pauses between reads.
std::vector<Nanoseconds> pauses(std::size_t between, Nanoseconds each,
                                Nanoseconds settle = kSettle) {
    std::vector<Nanoseconds> all{settle};
    // For example, pauses(2, 10ms) gives 200, 10 and 10 ms. With `between` at 0 only the settling
    // pause remains and `each` has no effect, which is the pattern of a delete command.
    all.insert(all.end(), between, each);
    return all;
}

// ---- Done, failed, busy ------------------------------------------------------------------------

class FlashCommand : public ::testing::TestWithParam<std::tuple<Command, RigLink>> {};

TEST_P(FlashCommand, ReportsDoneAsZeroAndFailedAsOne) {
    const auto& [c, link] = GetParam();
    CorrectionRig rig(link);
    // Both outcomes run on the same rig, so the second round also shows that a finished command
    // leaves nothing behind that would change the next one.
    for (const auto& [outcome, result] :
         {std::pair{sim::kFlashDone, QOR_SUCCESS}, std::pair{sim::kFlashFailed, QOR_FAILED}}) {
        SCOPED_TRACE(outcome);
        script(rig, c.address, {.outcome = outcome, .busyReads = 2});
        // The journal and the sleep list accumulate over the life of the rig. Without clearing
        // both, the exact comparisons of the second round would also see the accesses and pauses
        // of the first.
        rig.clearJournal();
        rig.clock().fake().clearSleeps();

        EXPECT_EQ((rig.op().*c.run)(kTimeoutMs), result);
        // Two scripted busy reads mean three reads in all, the third one returning the outcome.
        // The exact list also rules out a second start write and any read after the outcome is
        // known.
        EXPECT_EQ(accessesOf(rig.journal()),
                  (std::vector<Access>{writeAccess(c.address, sim::kFlashStart),
                                       readAccess(c.address, sim::kFlashBusy),
                                       readAccess(c.address, sim::kFlashBusy),
                                       readAccess(c.address, outcome)}));
        // Three reads have two gaps between them, so a save sleeps 200, 10 and 10 ms. There is no
        // pause before the first read beyond the settling one and none after the last.
        EXPECT_EQ(rig.clock().fake().sleeps(), pauses(c.save ? 2 : 0, 10ms));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FlashCommand,
    ::testing::Combine(::testing::ValuesIn(commands()),
                       ::testing::Values(RigLink::GigE, RigLink::Serial)),
    [](const ::testing::TestParamInfo<std::tuple<Command, RigLink>>& info) {
        // The link name is part of the test name because each command appears once per link, and
        // GoogleTest requires the names within one instantiation to be unique.
        return std::get<0>(info.param).label + linkName(std::get<1>(info.param));
    });

class FlashTimeOut : public ::testing::TestWithParam<Command> {};

// Busy for ever: the command gives up once (time-out - 200) ms have passed after the settling
// pause; a save pauses 10 ms between its reads, a delete reads on without any pause.
TEST_P(FlashTimeOut, ABusyCommandRunsIntoTheTimeOut) {
    const Command& c = GetParam();
    CorrectionRig rig(RigLink::GigE);
    script(rig, c.address, busyForever());
    // The start is taken as a difference base because the clock need not stand at zero once the
    // rig has been built.
    const std::int64_t before = rig.clock().peekNs();

    EXPECT_EQ((rig.op().*c.run)(kTimeoutMs), QOR_CORRECT_TIMEOUT);
    const Nanoseconds took{rig.clock().peekNs() - before};
    EXPECT_GE(took, std::chrono::milliseconds(kTimeoutMs));
    // The upper bound allows for one 10 ms pause that begins just before the deadline, plus a
    // little time for the accesses. A save whose last pause starts at 995 ms, for instance, ends
    // at about 1005 ms.
    EXPECT_LE(took, std::chrono::milliseconds(kTimeoutMs) + 12ms);

    const std::vector<Nanoseconds> sleeps = rig.clock().fake().sleeps();
    // An empty list has to stop the test here, since front() and begin() + 1 below need at least
    // one element.
    ASSERT_FALSE(sleeps.empty());
    EXPECT_EQ(sleeps.front(), kSettle);
    if (c.save) {
        // About 80 pauses of 10 ms fit into the 800 ms after settling. The bound of 50 leaves room
        // for the time the reads themselves take on the clock.
        EXPECT_GT(sleeps.size(), 50u);
        EXPECT_TRUE(std::all_of(sleeps.begin() + 1, sleeps.end(),
                                [](Nanoseconds s) { return s == 10ms; }));
    } else {
        // A delete sleeps only once, so the remaining 800 ms must pass on the fake clock by
        // something other than sleeping. If the clock moved only through sleeps, this loop would
        // never reach its deadline.
        EXPECT_EQ(sleeps.size(), 1u);
    }
    const std::vector<Access> accesses = accessesOf(rig.journal());
    EXPECT_EQ(accesses.front(), writeAccess(c.address, sim::kFlashStart));
    // After the first access everything must be a busy read, so the start value is written once
    // and the command is not triggered again while it waits.
    EXPECT_TRUE(std::all_of(accesses.begin() + 1, accesses.end(), [&](const Access& a) {
        return a == readAccess(c.address, sim::kFlashBusy);
    }));
}

// A camera that never answers a status read has not saved anything: 2 at the deadline.
TEST_P(FlashTimeOut, StatusReadsThatAlwaysFailGiveTwo) {
    const Command& c = GetParam();
    CorrectionRig rig(RigLink::GigE);
    // Only reads are made to fail, so the start write still goes through and the failure shows up
    // in the polling loop alone.
    rig.station().registers().failReads(c.address, sim::RegisterFile::kAlways);
    EXPECT_EQ((rig.op().*c.run)(kTimeoutMs), QOR_CORRECT_TIMEOUT);
    const std::vector<Access> accesses = accessesOf(rig.journal());
    // One write plus at least two reads shows that a failed status read leads to another attempt
    // instead of ending the command at once.
    ASSERT_GT(accesses.size(), 2u);
    EXPECT_TRUE(std::all_of(accesses.begin() + 1, accesses.end(),
                            [](const Access& a) { return a.failed; }));
}

// Below 200 ms the deadline has passed at the first read: one read decides.
TEST_P(FlashTimeOut, ATimeOutBelowTheSettlingPauseAllowsOneRead) {
    const Command& c = GetParam();
    CorrectionRig rig(RigLink::GigE);
    script(rig, c.address, busyForever());
    EXPECT_EQ((rig.op().*c.run)(150), QOR_CORRECT_TIMEOUT);
    // The start is still written and the status still read once, even though 150 ms is less than
    // the settling pause. A short time-out therefore shortens the polling, not the command itself.
    EXPECT_EQ(accessesOf(rig.journal()),
              (std::vector<Access>{writeAccess(c.address, sim::kFlashStart),
                                   readAccess(c.address, sim::kFlashBusy)}));

    // With the command done at once, even a time-out of 0 succeeds. This fixes the order inside
    // the loop: the status is read and judged before the deadline is checked.
    script(rig, c.address, {.busyReads = 0});
    EXPECT_EQ((rig.op().*c.run)(0), QOR_SUCCESS);
}

TEST_P(FlashTimeOut, AClosedStationIsRefusedWithoutAccess) {
    const Command& c = GetParam();
    CorrectionRig rig(RigLink::GigE);
    // The flag is changed directly while the rig's link stays in place, so the refusal can come
    // only from the open check.
    rig.op().m_isOpen = false;
    EXPECT_EQ((rig.op().*c.run)(kTimeoutMs), QOR_NOT_OPEN);
    EXPECT_TRUE(rig.journal().empty());
    // An empty sleep list shows that the check comes before the settling pause as well as before
    // the start write.
    EXPECT_TRUE(rig.clock().fake().sleeps().empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, FlashTimeOut, ::testing::ValuesIn(commands()),
                         [](const ::testing::TestParamInfo<Command>& info) {
                             return info.param.label;
                         });

// The camera finishes after some time rather than after some reads; over both links.
class FlashOnTheClock : public ::testing::TestWithParam<RigLink> {};

TEST_P(FlashOnTheClock, ASaveFinishingAfter300MsIsSeenAtTheNextRead) {
    CorrectionRig rig(GetParam());
    // The lambda holds the rig by reference and the simulated camera uses it to judge its 300 ms,
    // so camera and driver measure the same fake time. The rig must outlive the script, as it does
    // here.
    script(rig, sim::kSaveWhiteRegister,
           {.busyFor = 300ms, .now = [&rig] { return rig.clock().peekNs(); }});
    const std::int64_t before = rig.clock().peekNs();
    EXPECT_EQ(rig.op().Op_QorZELT_Save_WhiteCorrect_Param(kTimeoutMs), QOR_SUCCESS);
    const Nanoseconds took{rig.clock().peekNs() - before};
    EXPECT_GE(took, 300ms);
    // The first read comes after 200 ms and further ones follow about 10 ms apart, so the end at
    // 300 ms is noticed at most one pause and a few accesses later.
    EXPECT_LT(took, 300ms + 12ms);
    EXPECT_EQ(accessesOf(rig.journal()).back(),
              readAccess(sim::kSaveWhiteRegister, sim::kFlashDone));
}

// A delete reads on without pause over the serial link too, until its deadline.
TEST_P(FlashOnTheClock, ABusyDeleteEndsAtItsDeadline) {
    CorrectionRig rig(GetParam());
    script(rig, sim::kDeletePixelRegister, busyForever());
    // A time-out of 300 ms leaves 100 ms of polling after the settling pause, enough for many
    // reads without making the journal long.
    constexpr std::uint32_t kShortTimeoutMs = 300;
    EXPECT_EQ(rig.op().Op_QorZELT_Delete_PixelCorrect_Param(kShortTimeoutMs),
              QOR_CORRECT_TIMEOUT);
    EXPECT_EQ(rig.clock().fake().sleeps(), pauses(0, 0ms));
    // The raw journal is used here instead of accessesOf because its entries carry the link they
    // travelled over.
    const std::vector<sim::JournalEntry> journal = rig.journal();
    EXPECT_GT(journal.size(), 20u);
    // The journal records traffic of a serial rig as CameraLink, so the rig's own link value has
    // to be mapped before comparing.
    const sim::Link link = GetParam() == RigLink::GigE ? sim::Link::GigE : sim::Link::CameraLink;
    EXPECT_TRUE(std::all_of(journal.begin(), journal.end(),
                            [&](const sim::JournalEntry& e) { return e.link == link; }));
}

INSTANTIATE_TEST_SUITE_P(Links, FlashOnTheClock,
                         ::testing::Values(RigLink::GigE, RigLink::Serial),
                         [](const ::testing::TestParamInfo<RigLink>& info) {
                             return linkName(info.param);
                         });

// ---- Device-control save on a segmented device --------------------------------------------------

struct StageCase {
    std::string label;
    sim::FlashScript stage;
    sim::FlashScript save;
    QOR_Result result;
    bool saveStarted;
};

void PrintTo(const StageCase& c, std::ostream* os) { *os << c.label; }

class SegmentStage : public ::testing::TestWithParam<StageCase> {};

TEST_P(SegmentStage, RunsBeforeTheSave) {
    const StageCase& c = GetParam();
    CorrectionRig rig(RigLink::GigE, {.model = kSegmentedModel});
    sim::installFlashCommands(rig.station(), {.commands = {{sim::kSegmentSaveStageRegister, c.stage},
                                                           {sim::kSaveDeviceControlRegister, c.save}}});

    EXPECT_EQ(rig.op().Op_QorZELT_Save_DeviceControl_Param(kTimeoutMs), c.result);
    const std::vector<Access> accesses = accessesOf(rig.journal());
    ASSERT_FALSE(accesses.empty());
    EXPECT_EQ(accesses.front(), writeAccess(sim::kSegmentSaveStageRegister, sim::kFlashStart));
    // When the save was not started, saveWrite equals end(). The check below then covers every
    // access after the first, which is what the StageBusy case needs.
    const auto saveWrite = std::find(accesses.begin(), accesses.end(),
                                     writeAccess(sim::kSaveDeviceControlRegister, sim::kFlashStart));
    EXPECT_EQ(saveWrite != accesses.end(), c.saveStarted);
    // The stage's own reads all come before the save starts.
    EXPECT_TRUE(std::all_of(accesses.begin() + 1, saveWrite, [](const Access& a) {
        return a.address == sim::kSegmentSaveStageRegister && a.operation == sim::Operation::Read;
    }));
}

// The cases separate the two kinds of bad stage. A failed one lets the save run and decide the
// result, while one that stays busy ends the command with the time-out before the save register is
// written.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SegmentStage,
    ::testing::Values(
        StageCase{"StageDone", {.busyReads = 1}, {.busyReads = 1}, QOR_SUCCESS, true},
        // A failed stage is not reported: the save goes on and decides.
        StageCase{"StageFailedSaveDone", {.outcome = sim::kFlashFailed, .busyReads = 1},
                  {.busyReads = 0}, QOR_SUCCESS, true},
        StageCase{"StageDoneSaveFailed", {.busyReads = 0},
                  {.outcome = sim::kFlashFailed, .busyReads = 0}, QOR_FAILED, true},
        StageCase{"StageBusy", {.forever = true}, {.busyReads = 0}, QOR_CORRECT_TIMEOUT, false}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return info.param.label; });

// A plain TEST can share the suite name because the parameterized cases run under the prefix
// Outcomes/. The rig's default model is not a segmented one, so the stage register must stay
// untouched.
TEST(SegmentStage, OtherDeviceTypesSkipIt) {
    CorrectionRig rig(RigLink::GigE);
    EXPECT_EQ(rig.op().Op_QorZELT_Save_DeviceControl_Param(kTimeoutMs), QOR_SUCCESS);
    for (const Access& a : accessesOf(rig.journal())) {
        EXPECT_EQ(a.address, sim::kSaveDeviceControlRegister);
    }
}

// ---- Flat-field save ------------------------------------------------------------------------

struct FlatFieldCase {
    std::string label;
    RigLink link;
    sim::FlashScript script;
    bool failReads;
    std::uint32_t statusBefore;  // what 0x3000400 holds before the save
    QOR_Result result;
    std::uint32_t statusAfter;
};

void PrintTo(const FlatFieldCase& c, std::ostream* os) { *os << c.label; }

class FlatFieldSave : public ::testing::TestWithParam<FlatFieldCase> {};

TEST_P(FlatFieldSave, ClearsTriggersAndWaitsForTheStatus) {
    const FlatFieldCase& c = GetParam();
    CorrectionRig rig(c.link);
    // The flat-field save is started through the pixel save register but reports in a status
    // register of its own, so it is scripted separately from the per-address commands.
    sim::installFlashCommands(rig.station(), {.flatFieldSave = c.script});
    // This presets the status from the camera's side. It must leave no journal entry, because the
    // checks below expect the driver's clearing write to be the very first access.
    rig.station().registers().poke(sim::kFlatFieldStatusRegister, c.statusBefore);
    if (c.failReads) {
        rig.station().registers().failReads(sim::kFlatFieldStatusRegister,
                                            sim::RegisterFile::kAlways);
    }
    // The Done case needs three reads with 100 ms between them after the first 2 s pause, so that
    // pause must not already use up these 2000 ms.
    constexpr std::uint32_t kFlatFieldTimeoutMs = 2000;

    EXPECT_EQ(rig.op().Op_QorZELT_Save_FlatfieldCorrect_Param(kFlatFieldTimeoutMs), c.result);
    EXPECT_EQ(rig.station().registers().peek(sim::kFlatFieldStatusRegister), c.statusAfter);

    const std::vector<Access> accesses = accessesOf(rig.journal());
    // The shortest valid sequence is the clearing write, the trigger and one status access.
    ASSERT_GE(accesses.size(), 3u);
    // The order of these two writes matters. Clearing after the trigger could wipe out the status
    // of the save that has just been started.
    EXPECT_EQ(accesses[0], writeAccess(sim::kFlatFieldStatusRegister, 0));
    EXPECT_EQ(accesses[1], writeAccess(sim::kSavePixelRegister, sim::kFlashStart));
    const std::vector<Nanoseconds> sleeps = rig.clock().fake().sleeps();
    ASSERT_FALSE(sleeps.empty());
    EXPECT_EQ(sleeps.front(), 2s);
    EXPECT_TRUE(std::all_of(sleeps.begin() + 1, sleeps.end(),
                            [](Nanoseconds s) { return s == 100ms; }));
    // Done clears the status; otherwise the last access is the status read that ended it.
    const Access last = c.result == QOR_SUCCESS
                            ? writeAccess(sim::kFlatFieldStatusRegister, 0)
                            : Access{sim::Operation::Read, sim::kFlatFieldStatusRegister,
                                     c.failReads ? 0 : c.statusAfter, c.failReads};
    // In FailedLeavesTwo the last access is the read that returned 2, and no write follows, so the
    // failure code stays in the register. A failed read is journaled with value 0 and its failed
    // flag set.
    EXPECT_EQ(accesses.back(), last);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FlatFieldSave,
    ::testing::Values(
        FlatFieldCase{"Done", RigLink::GigE, {.outcome = sim::kFlatFieldDone, .busyReads = 2},
                      false, 0, QOR_SUCCESS, 0},
        FlatFieldCase{"DoneOverSerial", RigLink::Serial,
                      {.outcome = sim::kFlatFieldDone, .busyReads = 2}, false, 0, QOR_SUCCESS, 0},
        FlatFieldCase{"FailedLeavesTwo", RigLink::GigE,
                      {.outcome = sim::kFlatFieldFailed, .busyReads = 2}, false, 0, QOR_FAILED, 2},
        FlatFieldCase{"Busy", RigLink::GigE, {.forever = true}, false, 0, QOR_CORRECT_TIMEOUT, 0},
        // A status left at 1 by an earlier save is cleared first, so it does not count as done.
        FlatFieldCase{"StaleStatusIsCleared", RigLink::GigE, {.forever = true}, false, 1,
                      QOR_CORRECT_TIMEOUT, 0},
        FlatFieldCase{"StatusReadsFail", RigLink::GigE,
                      {.outcome = sim::kFlatFieldDone, .busyReads = 0}, true, 0,
                      QOR_CORRECT_TIMEOUT, 0}),
    [](const ::testing::TestParamInfo<FlatFieldCase>& info) { return info.param.label; });

// Neither the clearing write nor the trigger may go out, so a closed station also leaves an
// earlier status in the camera as it was.
TEST(FlatFieldSave, AClosedStationIsRefusedWithoutAccess) {
    CorrectionRig rig(RigLink::GigE);
    rig.op().m_isOpen = false;
    EXPECT_EQ(rig.op().Op_QorZELT_Save_FlatfieldCorrect_Param(kTimeoutMs), QOR_NOT_OPEN);
    EXPECT_TRUE(rig.journal().empty());
}

}  // namespace
