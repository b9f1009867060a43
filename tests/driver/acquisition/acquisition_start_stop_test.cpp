// Switching a station's line trigger on and off by the trigger source the camera holds, for
// both acquisitions: which trigger each source switches, the codes of "none" and unknown
// sources, the enable gate and settling wait of acquisition 2, what a stop keeps and leaves, and
// that the simulated camera sends lines only in between.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/acquisition/acquisition_steps.h"
#include "driver/station/station_rig.h"
#include "registers/qor_zelt_register_keys.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

namespace {

using namespace qorzelt::test;  // steps, registers and rig
using namespace std::chrono_literals;

// The low byte has to survive a start or stop, while bit 8 and the bits above it are there to be
// cleared. Starting must therefore write 0x1A5 (0xA5 with bit 8 set) and stopping 0xA5; a driver
// that merely toggled bit 8 would leave the high bits and fail.
constexpr std::uint32_t kEncoderBefore = 0xFFFFF3A5u;  // modes 0xA5, a set enable, high bits
constexpr std::uint32_t kEncoderKept = 0xA5u;
constexpr std::uint32_t kEncoderEnable = 1u << 8;

// The trigger a source switches: its enable word, or the encoder control register.
struct Trigger {
    std::uint32_t address;
    // False: the word belongs to this trigger alone and holds 1 or 0. True: the enable is bit 8 of
    // a register that also holds the modes, so the driver must read it before writing.
    bool encoder;
};

// The test's own statement of the mapping, against which the driver is checked. It is empty for a
// source that switches nothing; source 3 has a trigger in acquisition 1 only. Any acquisition
// number other than 1 is treated as 2.
std::optional<Trigger> triggerOf(int acquisition, std::uint32_t source) {
    if (acquisition == 1) {
        switch (source) {
            case 0: return Trigger{kAcqInternEnable, false};
            case 1: return Trigger{kAcqIoEnable, false};
            case 2: return Trigger{kAcqEncoder, true};
            case 3: return Trigger{kAcqFakeEnable, false};
            default: return std::nullopt;
        }
    }
    switch (source) {
        case 0: return Trigger{kAcq2InternEnable, false};
        case 1: return Trigger{kAcq2IoEnable, false};
        case 2: return Trigger{kAcq2Encoder, true};
        default: return std::nullopt;
    }
}

struct SourceCase {
    int acquisition;
    std::uint32_t source;
    QOR_Result code;  // of start and stop alike
};

// GoogleTest finds this by argument-dependent lookup and prints the text for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << "acquisition " << c.acquisition << " source " << c.source;
}

// Deliberately not derived from ::testing::Test: TestWithParam already brings that base, and a
// second one would make it ambiguous in TriggerSource.
class AcquisitionFixture {
protected:
    // Declared before rig_ so that the fake clock is in place while the rig is built and is
    // destroyed after it.
    ScopedFakeClock clock_;
    StationRig rig_{RigLink::GigE, RigOptions{.dpiIndex = 0}};

    Operator& op() { return rig_.op(); }
    qorzelt_sim::RegisterFile& registers() { return rig_.station().registers(); }
    std::uint32_t word(std::uint32_t address) { return registers().peek(address); }

    // The camera holds the source (acquisition 2 enabled), encoder controls with modes set.
    void holdSource(int acquisition, std::uint32_t source) {
        registers().poke(acquisition == 1 ? kAcqSource : kAcq2Source, source);
        registers().poke(kAcq2Enable, 1);
        registers().poke(kAcqEncoder, kEncoderBefore);
        registers().poke(kAcq2Encoder, kEncoderBefore);
        // Clearing comes last, so the journal and the recorded waits that a test checks begin with
        // the driver call under test.
        rig_.clearJournal();
        clock_->clearSleeps();
    }
    // The source as the operator remembers it after reading the register, kept separately for the
    // two acquisitions.
    std::int32_t cachedSource(int acquisition) {
        return acquisition == 1 ? op().m_param.m_acqTrigSource : op().m_param.m_acq2TrigSource;
    }
    // Looks at the steps since the journal was last cleared, whatever their address.
    bool written() {
        for (const Step& s : journalSteps()) {
            if (s.operation == qorzelt_sim::Operation::Write) return true;
        }
        return false;
    }
};

class TriggerSource : public AcquisitionFixture, public ::testing::TestWithParam<SourceCase> {};

// The source is cached before it is judged: with 255 or 7 in the register the start fails, yet the
// cached value is the new one.
TEST_P(TriggerSource, StartSwitchesOnTheTriggerTheSourceNames) {
    const SourceCase& c = GetParam();
    holdSource(c.acquisition, c.source);

    EXPECT_EQ(op().Op_QorZELT_Start_DeviceAcquisition(c.acquisition), c.code);
    EXPECT_EQ(cachedSource(c.acquisition), static_cast<std::int32_t>(c.source));
    if (c.code != QOR_SUCCESS) {
        EXPECT_FALSE(written()) << "an unusable source switches nothing";
        EXPECT_EQ(op().m_stateWord, qorzelt::kStationIdle);
        return;
    }
    // A successful case always has a trigger, because sourceCases gives an error code wherever
    // triggerOf is empty.
    const Trigger t = *triggerOf(c.acquisition, c.source);
    EXPECT_EQ(word(t.address), t.encoder ? kEncoderKept | kEncoderEnable : 1u);
    EXPECT_EQ(op().m_stateWord, qorzelt::kStationAcquiring);
    // Acquisition 2 waits 100 ms before it reads its source; acquisition 1 does not wait.
    EXPECT_EQ(clock_->sleeps(), c.acquisition == 2 ? std::vector<std::chrono::nanoseconds>{100ms}
                                                   : std::vector<std::chrono::nanoseconds>{});
}

TEST_P(TriggerSource, StopSwitchesTheSameTriggerOff) {
    const SourceCase& c = GetParam();
    holdSource(c.acquisition, c.source);
    // No start runs in this test, so the running state is set by hand; otherwise an idle station
    // afterwards would prove nothing.
    op().m_stateWord = qorzelt::kStationAcquiring;
    const std::optional<Trigger> t = triggerOf(c.acquisition, c.source);
    // The encoder needs no such step, since holdSource has already set its enable bit; an unusable
    // source has no trigger to set.
    if (t && !t->encoder) registers().poke(t->address, 1);
    rig_.clearJournal();

    EXPECT_EQ(op().Op_Stop_DeviceAcquisition(c.acquisition), c.code);
    EXPECT_EQ(cachedSource(c.acquisition), static_cast<std::int32_t>(c.source));

    // The expected register traffic in order. The whole journal is compared, so an extra, missing
    // or reordered access fails the test.
    std::vector<Step> expected;
    if (c.acquisition == 2) expected.push_back(readAt(1, kAcq2Enable, 1));
    expected.push_back(readAt(1, c.acquisition == 1 ? kAcqSource : kAcq2Source, c.source));
    if (c.code != QOR_SUCCESS) {
        // 17 and 18 leave the station as it was: no write, also not the two after acquisition 1.
        EXPECT_EQ(journalSteps(), expected);
        EXPECT_EQ(op().m_stateWord, qorzelt::kStationAcquiring);
        return;
    }
    // The encoder is read first and written back as 0xFFFFF3A5 & 0xFF = 0xA5. A plain enable word
    // is overwritten with 0 without being read.
    if (t->encoder) {
        expected.push_back(readAt(1, t->address, kEncoderBefore));
        expected.push_back(writeAt(1, t->address, kEncoderKept));
    } else {
        expected.push_back(writeAt(1, t->address, 0));
    }
    if (c.acquisition == 1) {
        expected.push_back(writeAt(1, kAcqStopped1, 1));
        expected.push_back(writeAt(1, kAcqStopped2, 1));
    }
    EXPECT_EQ(journalSteps(), expected);
    EXPECT_EQ(op().m_stateWord, qorzelt::kStationIdle);
    EXPECT_TRUE(clock_->sleeps().empty()) << "a stop does not wait";
}

// Two acquisitions times six sources give twelve cases, and both TriggerSource tests run on each
// of them.
std::vector<SourceCase> sourceCases() {
    std::vector<SourceCase> cases;
    for (const int acquisition : {1, 2}) {
        for (const std::uint32_t source : {0u, 1u, 2u, 3u, 255u, 7u}) {
            QOR_Result code = QOR_SUCCESS;
            // 255 has to be tested first: triggerOf is empty for it as well, so the other branch
            // would expect the code for an invalid source.
            if (source == 255) {
                code = QOR_TRIGGER_SOURCE_NONE;
            } else if (!triggerOf(acquisition, source)) {
                code = QOR_TRIGGER_SOURCE_INVALID;  // 3 (test pattern) too for acquisition 2
            }
            cases.push_back({acquisition, source, code});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AcquisitionBySource, TriggerSource, ::testing::ValuesIn(sourceCases()),
                         [](const auto& info) {
                             // Gives names such as Acq2Source255; GoogleTest accepts only letters,
                             // digits and underscores here, and the names must be unique.
                             return "Acq" + std::to_string(info.param.acquisition) + "Source" +
                                    std::to_string(info.param.source);
                         });

class Acquisition : public AcquisitionFixture, public ::testing::Test {};

TEST_F(Acquisition, Acquisition2DisabledDoesNothingMoreThanReadTheEnable) {
    holdSource(2, 0);
    // Has to follow holdSource, which sets this enable to 1.
    registers().poke(kAcq2Enable, 0);
    LogCapture log;
    EXPECT_EQ(op().Op_QorZELT_Start_DeviceAcquisition(2), QOR_SUCCESS);
    EXPECT_EQ(op().Op_Stop_DeviceAcquisition(2), QOR_SUCCESS);
    // One read per call: with the gate at 0 neither call goes on to read the source, and the start
    // returns success while the station stays idle.
    EXPECT_EQ(journalSteps(),
              (std::vector<Step>{readAt(1, kAcq2Enable, 0), readAt(1, kAcq2Enable, 0)}));
    EXPECT_TRUE(clock_->sleeps().empty());
    EXPECT_TRUE(log.newLines().empty());
    EXPECT_EQ(op().m_stateWord, qorzelt::kStationIdle);
}

TEST_F(Acquisition, StartsLogTheirBeginning) {
    holdSource(1, 0);
    // holdSource(1, 0) set the source of acquisition 1 only. Acquisition 2 needs a usable one too,
    // or its start would fail the assertion below.
    registers().poke(kAcq2Source, 0);
    LogCapture log;
    ASSERT_EQ(op().Op_QorZELT_Start_DeviceAcquisition(1), QOR_SUCCESS);
    ASSERT_EQ(op().Op_QorZELT_Start_DeviceAcquisition(2), QOR_SUCCESS);
    std::vector<std::string> messages;
    for (const auto& line : log.newLines()) messages.push_back(line.message);
    // Comparing the full list also shows that a successful start logs nothing else, and that the
    // second start is accepted while the first acquisition is running.
    EXPECT_EQ(messages, (std::vector<std::string>{"acquisition 1 start 1 begin",
                                                  "acquisition 2 start 1 begin"}));
}

TEST_F(Acquisition, AFailedSourceReadSwitchesNothing) {
    holdSource(1, 0);
    // Two failures: one for the source read of the start, one for that of the stop.
    registers().failReads(kAcqSource, 2);
    EXPECT_EQ(op().Op_QorZELT_Start_DeviceAcquisition(1), QOR_READ_FAILED);
    EXPECT_FALSE(written());
    rig_.clearJournal();
    // The stop of acquisition 1 still ends with its two writes.
    EXPECT_EQ(op().Op_Stop_DeviceAcquisition(1), QOR_READ_FAILED);
    // Unlike an unusable source, which ends the stop before any write, a failed read still leads
    // to the two closing writes. The trigger itself is not touched, as its source is unknown.
    EXPECT_EQ(journalSteps(), (std::vector<Step>{readAt(1, kAcqSource, 0, true),
                                                 writeAt(1, kAcqStopped1, 1),
                                                 writeAt(1, kAcqStopped2, 1)}));

    // Clears the journal too, so the two writes just checked do not count in written() below. Here
    // the enable read fails, which comes before the 100 ms wait and the source read, so neither
    // takes place.
    holdSource(2, 0);
    registers().failReads(kAcq2Enable, 2);
    EXPECT_EQ(op().Op_QorZELT_Start_DeviceAcquisition(2), QOR_READ_FAILED);
    EXPECT_EQ(op().Op_Stop_DeviceAcquisition(2), QOR_READ_FAILED);
    EXPECT_FALSE(written());
    EXPECT_TRUE(clock_->sleeps().empty());
}

TEST_F(Acquisition, AFailedDisablingWriteGives61AndLeavesTheStationIdle) {
    for (const int acquisition : {1, 2}) {
        SCOPED_TRACE(acquisition);
        holdSource(acquisition, 0);
        // Set again in each round, because the stop of the round before has left the station idle.
        op().m_stateWord = qorzelt::kStationAcquiring;
        registers().failWrites(triggerOf(acquisition, 0)->address);
        EXPECT_EQ(op().Op_Stop_DeviceAcquisition(acquisition), QOR_WRITE_FAILED);
        // The state follows the attempt to stop, not its result: the caller learns of the failed
        // write from the return code alone.
        EXPECT_EQ(op().m_stateWord, qorzelt::kStationIdle);
    }
}

TEST_F(Acquisition, NotOpenOrAnotherNumberDoesNoIo) {
    holdSource(1, 0);
    // While the station is open, a number other than 1 or 2 counts as success with nothing done;
    // once it is closed, 1 and 2 give the not-open code.
    EXPECT_EQ(op().Op_QorZELT_Start_DeviceAcquisition(3), QOR_SUCCESS);
    EXPECT_EQ(op().Op_Stop_DeviceAcquisition(0), QOR_SUCCESS);
    op().m_isOpen = false;
    for (const int acquisition : {1, 2}) {
        EXPECT_EQ(op().Op_QorZELT_Start_DeviceAcquisition(acquisition), QOR_NOT_OPEN);
        EXPECT_EQ(op().Op_Stop_DeviceAcquisition(acquisition), QOR_NOT_OPEN);
    }
    EXPECT_TRUE(journalSteps().empty());
}

TEST_F(Acquisition, TestRegisterReadsTheAddressOfTheRegisterMap) {
    const std::uint32_t address = op().m_registerManager->getAddress(qorzelt::kKeyTestRegRw);
    // getAddress returns 0 for a key its table lacks, so stop here rather than test whatever
    // register 0 holds.
    ASSERT_NE(address, 0u);
    registers().poke(address, 0x5A5AA5A5u);
    std::uint32_t value = 0;
    EXPECT_EQ(op().Op_QorZELT_Get_Dev_TestReg(value, qorzelt::test::kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(value, 0x5A5AA5A5u);
    registers().failReads(address);
    // A marker value: it must still be 7 after the failed read, which shows that the output is
    // written on success only.
    value = 7;
    EXPECT_EQ(op().Op_QorZELT_Get_Dev_TestReg(value, qorzelt::test::kHealthyTimeoutMs),
              QOR_READ_FAILED);
    EXPECT_EQ(value, 7u);
    op().m_isOpen = false;
    EXPECT_EQ(op().Op_QorZELT_Get_Dev_TestReg(value, qorzelt::test::kHealthyTimeoutMs), QOR_NOT_OPEN);
}

// The simulated camera sends lines only between the start and the stop of a trigger, with the
// board grabbing.
class LineOutput : public ::testing::TestWithParam<RigLink> {
protected:
    ScopedFakeClock clock_;
    StationRig rig_{GetParam(), RigOptions{.dpiIndex = 0}};
};

TEST_P(LineOutput, LinesFlowOnlyBetweenStartAndStop) {
    Operator& op = rig_.op();
    qorzelt_sim::Station& station = rig_.station();
    // One source with its own enable word and one that uses the encoder bit, so both ways of
    // switching are seen to control the lines.
    for (const std::uint32_t source : {0u, 2u}) {
        SCOPED_TRACE(source);
        station.registers().poke(kAcqSource, source);
        ASSERT_EQ(op.Op_Device_Start(), 0);
        EXPECT_FALSE(station.linesFlow()) << "no trigger enabled yet";
        ASSERT_EQ(op.Op_QorZELT_Start_DeviceAcquisition(1), QOR_SUCCESS);
        EXPECT_TRUE(station.linesFlow());
        ASSERT_EQ(op.Op_Stop_DeviceAcquisition(1), QOR_SUCCESS);
        EXPECT_FALSE(station.linesFlow());
        EXPECT_TRUE(station.boardGrabbing()) << "the stop leaves the grab running";
        // Works without another Op_Device_Start because the stop switched off the trigger and
        // nothing else.
        ASSERT_EQ(op.Op_QorZELT_Start_DeviceAcquisition(1), QOR_SUCCESS);
        EXPECT_TRUE(station.linesFlow());
        if (GetParam() == RigLink::GigE) {
            // A GigE camera also needs its start command since the last stop command.
            ASSERT_EQ(CamDevExecuteCommand(op.m_hCamera, "AcquisitionStop"), CAM_OK);
            EXPECT_FALSE(station.linesFlow());
            // The trigger stayed enabled through the stop command, so the start command alone
            // brings the lines back.
            ASSERT_EQ(CamDevExecuteCommand(op.m_hCamera, "AcquisitionStart"), CAM_OK);
            EXPECT_TRUE(station.linesFlow());
        }
        // The trigger is still on here, which shows that lines also depend on the board's grab.
        ASSERT_EQ(FgStopGrab(op.m_hBoard), FG_OK);
        EXPECT_FALSE(station.linesFlow());
        // Switches the trigger off before the next source is tried; left on, it would let lines
        // flow right after Op_Device_Start and break the first check of that round.
        ASSERT_EQ(op.Op_Stop_DeviceAcquisition(1), QOR_SUCCESS);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, LineOutput, ::testing::Values(RigLink::GigE, RigLink::Serial),
                         [](const auto& info) { return qorzelt::test::linkName(info.param); });

}  // namespace
