// The seven enable sequences of the start of acquisition: their writes in order, what they keep
// of the encoder control register, the state word they leave, and how a failure stops them.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/led/mapped_station.h"

namespace {

using qorzelt::test::Access;
using qorzelt::test::MappedStation;
using qorzelt::test::readOf;
using qorzelt::test::RigLink;
using qorzelt::test::writeOf;

using Sequence = QOR_Result (Operator::*)() noexcept;

constexpr std::uint32_t kAcqInternEnable = 0x0102001C;
constexpr std::uint32_t kAcqFakeEnable = 0x01030000;
constexpr std::uint32_t kAcqIoEnable = 0x01020024;
constexpr std::uint32_t kAcqEncoderControl = 0x01020040;
// This second group has no fake enable, so its sequences make two enable writes where the first
// group makes three.
constexpr std::uint32_t kAcq2InternEnable = 0x0102005C;
constexpr std::uint32_t kAcq2IoEnable = 0x01020064;
constexpr std::uint32_t kAcq2EncoderControl = 0x01020080;

// Encoder modes in bits 0-7, a stale enable in bit 8 and bits above it.
constexpr std::uint32_t kControlBefore = 0xFFFFF3A5u;

struct SequenceCase {
    // Also the suffix of the generated test name, so it must be unique and hold only letters,
    // digits or underscores.
    std::string label;
    Sequence run;
    std::vector<Access> enables;  // the writes before the encoder control register
    std::uint32_t control;
    // The whole word expected after the write, so bits above bit 8 are checked too.
    std::uint32_t controlAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SequenceCase; without it a failure would print the case as raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.label; }

// Puts the read-modify-write of the control register after the enables. The read must return the
// whole of kControlBefore, so a test has to load that value before each run that it compares with
// this list.
std::vector<Access> expectedAccesses(const SequenceCase& c) {
    std::vector<Access> out = c.enables;
    out.push_back(readOf(c.control, kControlBefore));
    out.push_back(writeOf(c.control, c.controlAfter));
    return out;
}

std::vector<SequenceCase> sequenceCases() {
    using O = Operator;
    // At most one enable per row is 1; the encoder rows write 0 to all of them and select the
    // encoder through bit 8. From 0xFFFFF3A5 the low byte 0xA5 survives and everything above is
    // dropped, giving 0xA5, or 0xA5 | 0x100 = 0x1A5 for the encoder.
    return {
        {"AcqIntern", &O::Op_Start_Acq_Intern,
         {writeOf(kAcqInternEnable, 1), writeOf(kAcqFakeEnable, 0), writeOf(kAcqIoEnable, 0)},
         kAcqEncoderControl, 0xA5},
        {"AcqIo", &O::Op_Start_Acq_IO,
         {writeOf(kAcqInternEnable, 0), writeOf(kAcqFakeEnable, 0), writeOf(kAcqIoEnable, 1)},
         kAcqEncoderControl, 0xA5},
        {"AcqEncoder", &O::Op_Start_Acq_Encoder,
         {writeOf(kAcqInternEnable, 0), writeOf(kAcqFakeEnable, 0), writeOf(kAcqIoEnable, 0)},
         kAcqEncoderControl, 0x1A5},
        {"AcqFakeFpga", &O::Op_Start_Acq_Fake_FPGA,
         {writeOf(kAcqInternEnable, 0), writeOf(kAcqFakeEnable, 1), writeOf(kAcqIoEnable, 0)},
         kAcqEncoderControl, 0xA5},
        {"Acq2Intern", &O::Op_Start_Acq2_Intern,
         {writeOf(kAcq2InternEnable, 1), writeOf(kAcq2IoEnable, 0)}, kAcq2EncoderControl, 0xA5},
        {"Acq2Io", &O::Op_Start_Acq2_IO,
         {writeOf(kAcq2InternEnable, 0), writeOf(kAcq2IoEnable, 1)}, kAcq2EncoderControl, 0xA5},
        {"Acq2Encoder", &O::Op_Start_Acq2_Encoder,
         {writeOf(kAcq2InternEnable, 0), writeOf(kAcq2IoEnable, 0)}, kAcq2EncoderControl, 0x1A5},
    };
}

class EnableSequence : public ::testing::TestWithParam<SequenceCase> {
protected:
    // Needed before every compared run, not just the first: a finished sequence leaves
    // controlAfter in the register and its accesses in the journal. Clearing comes last so that
    // the journal starts empty for the sequence.
    static void prepare(MappedStation& rig, const SequenceCase& c) {
        rig.setWord(c.control, kControlBefore);
        rig.clearJournal();
    }
};

TEST_P(EnableSequence, WritesInOrderAndLeavesTheStationAcquiring) {
    const SequenceCase& c = GetParam();
    MappedStation rig(RigLink::GigE);
    prepare(rig, c);
    EXPECT_EQ((rig.op().*c.run)(), QOR_SUCCESS);
    EXPECT_EQ(rig.accesses(), expectedAccesses(c));
    EXPECT_EQ(rig.op().m_stateWord, qorzelt::kStationAcquiring);

    // The state word is not looked at: a station already acquiring runs the sequence again.
    prepare(rig, c);
    EXPECT_EQ((rig.op().*c.run)(), QOR_SUCCESS);
    EXPECT_EQ(rig.accesses(), expectedAccesses(c));
}

// The third write fails: the first two stay, nothing follows, the station stays idle.
TEST_P(EnableSequence, AFailedThirdWriteKeepsTheFirstTwo) {
    const SequenceCase& c = GetParam();
    MappedStation rig(RigLink::GigE);
    prepare(rig, c);
    std::vector<Access> expected = expectedAccesses(c);
    std::size_t writes = 0;
    std::size_t third = 0;
    // Finds the index of the third write, skipping the read. With three enables it is the last
    // enable, index 2; with two it is the control write, index 3, so the successful read before it
    // stays in the expected list.
    for (; third < expected.size(); ++third) {
        if (expected[third].operation == qorzelt_sim::Operation::Write && ++writes == 3) break;
    }
    ASSERT_LT(third, expected.size());
    expected.resize(third + 1);
    // The refused write is still expected in the journal, with its value and marked as failed.
    expected.back().failed = true;
    rig.station().registers().failWrites(expected.back().address);

    EXPECT_EQ((rig.op().*c.run)(), QOR_WRITE_FAILED);
    EXPECT_EQ(rig.accesses(), expected);
    EXPECT_EQ(rig.op().m_stateWord, qorzelt::kStationIdle);
    // The journal shows only what was sent; this checks that the registers still hold the earlier
    // values, so nothing was rolled back.
    for (std::size_t i = 0; i < third; ++i) {
        if (expected[i].operation == qorzelt_sim::Operation::Write) {
            EXPECT_EQ(rig.word(expected[i].address), expected[i].value) << i;
        }
    }
}

TEST_P(EnableSequence, AFailedControlReadStopsBeforeItsWrite) {
    const SequenceCase& c = GetParam();
    MappedStation rig(RigLink::GigE);
    prepare(rig, c);
    rig.station().registers().failReads(c.control);
    std::vector<Access> expected = c.enables;
    // The failed read is expected with value 0, not with the register's content, and as the last
    // access.
    expected.push_back(readOf(c.control, 0, true));

    EXPECT_EQ((rig.op().*c.run)(), QOR_READ_FAILED);
    EXPECT_EQ(rig.accesses(), expected);
    EXPECT_EQ(rig.op().m_stateWord, qorzelt::kStationIdle);
    EXPECT_EQ(rig.word(c.control), kControlBefore);
}

// Each condition is broken alone, with the other one restored, so each must cause the refusal by
// itself. The journal is not cleared here: it must be empty from construction through both calls.
TEST_P(EnableSequence, RefusesAStationNotOpenOrWithoutHandle) {
    const SequenceCase& c = GetParam();
    MappedStation rig(RigLink::GigE);
    rig.op().m_isOpen = false;
    EXPECT_EQ((rig.op().*c.run)(), QOR_NOT_OPEN);
    rig.op().m_isOpen = true;
    rig.detachHandle();
    EXPECT_EQ((rig.op().*c.run)(), QOR_NOT_OPEN);
    rig.reattachHandle();
    EXPECT_TRUE(rig.accesses().empty());
    EXPECT_EQ(rig.op().m_stateWord, qorzelt::kStationIdle);
}

INSTANTIATE_TEST_SUITE_P(Sequences, EnableSequence, ::testing::ValuesIn(sequenceCases()),
                         [](const auto& info) { return info.param.label; });

// Every sequence over the serial peer.
TEST(EnableSequenceOverSerial, WritesInOrderAndLeavesTheStationAcquiring) {
    // A new rig for each case makes the final state word the result of that sequence, not a
    // leftover of the previous one. The trace names the case, since this test is not
    // parameterised.
    for (const SequenceCase& c : sequenceCases()) {
        SCOPED_TRACE(c.label);
        MappedStation rig(RigLink::Serial);
        rig.setWord(c.control, kControlBefore);
        rig.clearJournal();
        EXPECT_EQ((rig.op().*c.run)(), QOR_SUCCESS);
        EXPECT_EQ(rig.accesses(), expectedAccesses(c));
        EXPECT_EQ(rig.op().m_stateWord, qorzelt::kStationAcquiring);
    }
}

}  // namespace
