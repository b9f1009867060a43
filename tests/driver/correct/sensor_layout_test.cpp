// Which per-sensor entries reach which AFE registers: every front end, or only those a HOST_INIT
// mask leaves in use (masks 12 and 14); front-end and channel ranges (a front end equal to the
// count is out); setters that stop at the first failing entry; no open check, but a link.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "driver/correct/correction_rig.h"
#include "qorzelt_sim/correction_registers.h"

namespace {

namespace sim = qorzelt_sim;
using qorzelt::test::Access;
using qorzelt::test::accessesOf;
using qorzelt::test::CorrectionRig;
using qorzelt::test::linkName;
using qorzelt::test::RigLink;
using qorzelt::test::RigStation;
using qorzelt::test::writeAccess;
using qorzelt::test::writesOf;

constexpr char kQuarterStepModel[] = "QOR-ZELT-1590-10GM-AA";   // 0x61111, 4 x 9 channels
constexpr char kWholeStepModel[] = "QOR-ZELT-1380-10GM-AA1";    // 0x51112, 4 x 6 channels

// The chip decides the register layout: a whole-step chip takes an offset in one register, while
// the other kind splits it into a sign and a magnitude register.
bool isWholeStep(const sim::ModelDescription& model) {
    return sim::afeChipOf(model.model) == sim::AfeChip::WholeStep;
}

// The writes of offsets o(j) = j % 5 to every entry of the front ends below `inUse`, in entry
// order, as the simulated camera's own layout places them.
std::vector<Access> offsetWrites(const sim::ModelDescription& model, int inUse) {
    std::vector<Access> writes;
    for (int j = 0; j < model.sensors; ++j) {
        // Entries run through the channels of one front end before moving to the next. With 9
        // channels, entry 13 is channel 4 of front end 1 and carries offset 13 % 5 = 3.
        const int a = j / model.channelsPerAfe;
        const int c = j % model.channelsPerAfe;
        if (a >= inUse) continue;
        const auto offset = static_cast<std::uint32_t>(j % 5);
        if (isWholeStep(model)) {
            writes.push_back(writeAccess(sim::wholeStepOffsetAddress(a, c), offset));
        } else {
            writes.push_back(writeAccess(sim::offsetSignAddress(a, c), 0));
            // The magnitude counts quarter steps, so an offset of 3 is written as 12. The sign
            // register is written first, and it is 0 here because these offsets are not negative.
            writes.push_back(writeAccess(sim::offsetMagnitudeAddress(a, c), offset * 4));
        }
    }
    return writes;
}

std::uint32_t gainAddress(const sim::ModelDescription& model, int a, int c) {
    return isWholeStep(model) ? sim::wholeStepGainAddress(a, c) : sim::quarterStepGainAddress(a, c);
}

// ---- Front ends in use -------------------------------------------------------------------------

struct LayoutCase {
    std::string label;
    RigStation where;
    int afesInUse;
};

class FrontEndsInUse
    : public ::testing::TestWithParam<std::tuple<LayoutCase, RigLink>> {};

TEST_P(FrontEndsInUse, OnlyTheirEntriesAreWrittenAndRead) {
    const auto& [c, link] = GetParam();
    CorrectionRig rig(link, c.where);
    Operator& op = rig.op();
    const sim::ModelDescription& model = rig.station().model();
    // The simulated camera's own count of the front ends this station uses.
    ASSERT_EQ(model.afesInUse.at(static_cast<std::size_t>(c.where.position - 1)), c.afesInUse);
    EXPECT_EQ(op.SensorAfesInUse(), c.afesInUse);

    Operator::SensorValues values{};
    // The array has the same size for every model, so a smaller model also shows that entries past
    // its sensor count cause no writes.
    for (std::size_t j = 0; j < values.size(); ++j) values[j] = static_cast<float>(j % 5);
    ASSERT_TRUE(op.Op_QorZELT_Set_Sensor_Offset(values));
    EXPECT_EQ(writesOf(rig.journal()), offsetWrites(model, c.afesInUse));

    // Gains: unity everywhere in use, and a marker in the front ends out of use that a read of
    // them would bring back.
    const std::uint32_t unity =
        isWholeStep(model) ? sim::kWholeStepUnityGain : sim::kQuarterStepUnityGain;
    for (int a = c.afesInUse; a < model.afes; ++a) {
        for (int ch = 0; ch < model.channelsPerAfe; ++ch) {
            rig.station().registers().poke(gainAddress(model, a, ch), 0x7F);
        }
    }
    // The offset writes must be dropped here, or the exact comparison of the gain writes would
    // include them.
    rig.clearJournal();
    values.fill(1.0f);
    ASSERT_TRUE(op.Op_QorZELT_Set_Sensor_Dgain(values));
    std::vector<Access> expected;
    for (int j = 0; j < model.sensors; ++j) {
        const int a = j / model.channelsPerAfe;
        if (a < c.afesInUse) {
            expected.push_back(writeAccess(gainAddress(model, a, j % model.channelsPerAfe), unity));
        }
    }
    EXPECT_EQ(writesOf(rig.journal()), expected);

    rig.clearJournal();
    Operator::SensorValues gains;
    // The value 9 is one the getter should never leave behind, so each 0 found later proves that
    // the getter wrote the entry itself.
    gains.fill(9.0f);
    ASSERT_TRUE(op.Op_QorZELT_Get_Sensor_Dgain(gains));
    // HostInit12 leaves 2 front ends of 9 channels, so entries 0 to 17 read 1 and the rest 0.
    // HostInit14 leaves 1 front end of 6 channels, so only entries 0 to 5 read 1.
    const auto inUseEntries = static_cast<std::size_t>(c.afesInUse * model.channelsPerAfe);
    for (std::size_t j = 0; j < gains.size(); ++j) {
        EXPECT_EQ(gains[j], j < inUseEntries && j < static_cast<std::size_t>(model.sensors)
                                ? 1.0f
                                : 0.0f)
            << j;
    }
    EXPECT_EQ(rig.journal().size(), expected.size());  // one read per entry in use, nothing else
}

// A set mask bit takes a front end out of use: 12 is binary 1100 and leaves front ends 0 and 1,
// while 14 is 1110 and leaves only front end 0.
INSTANTIATE_TEST_SUITE_P(
    Stations, FrontEndsInUse,
    ::testing::Combine(
        ::testing::Values(
            LayoutCase{"AllFrontEnds", {kQuarterStepModel, 3, 1}, 4},
            LayoutCase{"HostInit12", {kQuarterStepModel, 3, 3}, 2},
            LayoutCase{"HostInit14", {kWholeStepModel, 4, 4}, 1},
            LayoutCase{"WholeStepAllFrontEnds", {kWholeStepModel, 4, 1}, 4}),
        ::testing::Values(RigLink::GigE, RigLink::Serial)),
    [](const ::testing::TestParamInfo<std::tuple<LayoutCase, RigLink>>& info) {
        return std::get<0>(info.param).label + linkName(std::get<1>(info.param));
    });

// ---- Front-end and channel ranges ---------------------------------------------------------------

struct RangeCase {
    std::string label;
    const char* model;
    std::int32_t afe;
    std::uint32_t channel;
    QOR_Result result;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.label; }

class Range : public ::testing::TestWithParam<RangeCase> {};

TEST_P(Range, OutOfRangeIsRefusedWithoutAccess) {
    const RangeCase& c = GetParam();
    CorrectionRig rig(RigLink::GigE, {.model = c.model});
    EXPECT_EQ(rig.op().Op_Set_AFE_Offset(c.afe, c.channel, 1.0f), c.result);
    // The starting value 5 tells the two outcomes apart: a refused read must leave it alone, and a
    // successful one must replace it with the 1 written just before.
    float offset = 5.0f;
    EXPECT_EQ(rig.op().Op_QorZELT_Get_Sensor_Offset(c.afe, c.channel, offset), c.result);
    if (c.result == QOR_SUCCESS) {
        EXPECT_EQ(offset, 1.0f);
    } else {
        EXPECT_EQ(offset, 5.0f);
        EXPECT_TRUE(rig.journal().empty());
    }
}

// Numbering starts at 0, so on a model with 4 front ends of 9 channels the pair 3 and 8 is the
// last valid one. Each further case moves just one of the two numbers over its limit.
INSTANTIATE_TEST_SUITE_P(
    Limits, Range,
    ::testing::Values(RangeCase{"LastChannel", kQuarterStepModel, 3, 8, QOR_SUCCESS},
                      RangeCase{"AfeEqualToCount", kQuarterStepModel, 4, 0, QOR_AFE_OUT_OF_RANGE},
                      RangeCase{"NegativeAfe", kQuarterStepModel, -1, 0, QOR_AFE_OUT_OF_RANGE},
                      RangeCase{"ChannelEqualToCount", kQuarterStepModel, 0, 9,
                                QOR_AFE_OUT_OF_RANGE},
                      RangeCase{"WholeStepLastChannel", kWholeStepModel, 3, 5, QOR_SUCCESS},
                      RangeCase{"WholeStepChannelEqualToCount", kWholeStepModel, 0, 6,
                                QOR_AFE_OUT_OF_RANGE},
                      RangeCase{"WholeStepAfeEqualToCount", kWholeStepModel, 4, 0,
                                QOR_AFE_OUT_OF_RANGE}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.label; });

// A device type the tables do not know has 36 entries on 3 front ends of 3 channels: the entries
// past the ninth have no front end, so the setters stop there.
TEST(Range, EntriesBeyondTheFrontEndsStopTheSetters) {
    CorrectionRig rig(RigLink::GigE);
    // Only the driver's idea of the device changes. The simulated camera keeps its own model and
    // still accepts the writes that the fallback layout produces.
    rig.op().m_deviceType = 0x7777777;
    Operator::SensorValues values{};
    EXPECT_FALSE(rig.op().Op_QorZELT_Set_Sensor_Offset(values));
    // Nine entries with a sign and a magnitude write each give 18 writes. The gain setter below
    // needs one write per entry and so stops after 9.
    EXPECT_EQ(writesOf(rig.journal()).size(), 9u * 2u);

    rig.clearJournal();
    values.fill(1.0f);
    EXPECT_FALSE(rig.op().Op_QorZELT_Set_Sensor_Dgain(values));
    EXPECT_EQ(writesOf(rig.journal()).size(), 9u);
    Operator::SensorValues gains;
    EXPECT_FALSE(rig.op().Op_QorZELT_Get_Sensor_Dgain(gains));
    // Entry 8 reads back the unity gain that the setter stored before it stopped. Entry 9 has no
    // front end, and its 0 comes from the getter, since the array was not initialized here.
    EXPECT_EQ(gains[8], 1.0f);
    EXPECT_EQ(gains[9], 0.0f);
}

// ---- The first failing entry ends a setter --------------------------------------------------------

TEST(FirstFailure, AFailedOffsetWriteEndsTheSetterAfterTheEntriesBefore) {
    CorrectionRig rig(RigLink::GigE);
    // Channel 3 of front end 0 is entry 3, so three complete entries come before the failure.
    rig.station().registers().failWrites(sim::offsetMagnitudeAddress(0, 3));
    Operator::SensorValues values{};
    values.fill(1.0f);
    EXPECT_FALSE(rig.op().Op_QorZELT_Set_Sensor_Offset(values));

    std::vector<Access> expected;
    for (int c = 0; c < 3; ++c) {
        expected.push_back(writeAccess(sim::offsetSignAddress(0, c), 0));
        expected.push_back(writeAccess(sim::offsetMagnitudeAddress(0, c), 4));
    }
    expected.push_back(writeAccess(sim::offsetSignAddress(0, 3), 0));
    // The sign of entry 3 has already been written when its magnitude fails, and it is not rolled
    // back. The failed write itself is journaled too, and nothing may follow it.
    expected.push_back({sim::Operation::Write, sim::offsetMagnitudeAddress(0, 3), 4, true});
    EXPECT_EQ(writesOf(rig.journal()), expected);
}

TEST(FirstFailure, ANegativeGainOrAFailedWriteEndsTheGainSetter) {
    CorrectionRig rig(RigLink::GigE);
    Operator::SensorValues values{};
    values.fill(1.0f);
    // A negative gain is refused before any write, so the journal holds just the three entries
    // ahead of it and no failed access.
    values[3] = -0.5f;
    EXPECT_FALSE(rig.op().Op_QorZELT_Set_Sensor_Dgain(values));
    std::vector<Access> expected;
    for (int c = 0; c < 3; ++c) {
        expected.push_back(writeAccess(sim::quarterStepGainAddress(0, c), 64));
    }
    EXPECT_EQ(writesOf(rig.journal()), expected);

    rig.clearJournal();
    // Replacing the negative value lets the setter get past entry 3, so the second run can end
    // only at the failing register.
    values[3] = 2.0f;
    rig.station().registers().failWrites(sim::quarterStepGainAddress(1, 0));  // entry 9
    EXPECT_FALSE(rig.op().Op_QorZELT_Set_Sensor_Dgain(values));
    const std::vector<Access> writes = writesOf(rig.journal());
    // Entries 0 to 8 fill front end 0, and the tenth write is the failing one for channel 0 of
    // front end 1.
    ASSERT_EQ(writes.size(), 10u);
    // Unity is 64 on this chip, so a gain of 2 is written as 128.
    EXPECT_EQ(writes[3], writeAccess(sim::quarterStepGainAddress(0, 3), 128));
    EXPECT_TRUE(writes[9].failed);
}

TEST(FirstFailure, AFailedGainReadEndsTheGetterWithTheEntriesBefore) {
    CorrectionRig rig(RigLink::GigE);
    rig.station().registers().failReads(sim::quarterStepGainAddress(0, 4));
    Operator::SensorValues gains;
    gains.fill(9.0f);
    EXPECT_FALSE(rig.op().Op_QorZELT_Get_Sensor_Dgain(gains));
    for (std::size_t j = 0; j < gains.size(); ++j) {
        // The entries read before the failure keep the unity gain the camera holds, while the
        // failing entry and all later ones are 0 instead of the 9 put in beforehand.
        EXPECT_EQ(gains[j], j < 4 ? 1.0f : 0.0f) << j;
    }
    // Four good reads and the failing one make five, so the getter does not go on to the next
    // channel.
    EXPECT_EQ(accessesOf(rig.journal()).size(), 5u);
}

// ---- Open flag and link ------------------------------------------------------------------------

class PerSensorLink : public ::testing::TestWithParam<RigLink> {};

// The per-sensor methods do not look at the open flag; without the handle of its link a station
// fails at its first access with 1 (false), touching nothing.
TEST_P(PerSensorLink, NeedsTheLinkButNotTheOpenFlag) {
    CorrectionRig rig(GetParam());
    Operator& op = rig.op();
    Operator::SensorValues values{};
    values.fill(2.0f);

    op.m_isOpen = false;
    EXPECT_EQ(op.Op_Set_AFE_Offset(0, 0, 2.0f), QOR_SUCCESS);
    EXPECT_TRUE(op.Op_QorZELT_Set_Sensor_Dgain(values));
    // Front end 3, channel 8 is the last of the 36 entries, so its value of 2 x 64 = 128 shows
    // that the setter ran to the end while the station was closed.
    EXPECT_EQ(rig.station().registers().peek(sim::quarterStepGainAddress(3, 8)), 128u);

    // The flag is set again before the handle goes away, so the failures below can be put down to
    // the missing link alone.
    op.m_isOpen = true;
    rig.detachHandle();
    rig.clearJournal();
    float offset = 7.0f;
    // The code is QOR_FAILED and not QOR_NOT_OPEN, because the error arises at the register access
    // and not in a check made beforehand.
    EXPECT_EQ(op.Op_Set_AFE_Offset(0, 0, 1.0f), QOR_FAILED);
    EXPECT_EQ(op.Op_QorZELT_Get_Sensor_Offset(0, 0, offset), QOR_FAILED);
    EXPECT_EQ(offset, 7.0f);
    EXPECT_FALSE(op.Op_QorZELT_Set_Sensor_Offset(values));
    EXPECT_FALSE(op.Op_QorZELT_Set_Sensor_Dgain(values));
    Operator::SensorValues gains;
    gains.fill(9.0f);
    EXPECT_FALSE(op.Op_QorZELT_Get_Sensor_Dgain(gains));
    // The getter clears the whole array before its first access, so callers get zeros and not
    // their old values even when nothing could be read.
    EXPECT_EQ(gains[0], 0.0f);
    EXPECT_TRUE(rig.journal().empty());
}

INSTANTIATE_TEST_SUITE_P(Links, PerSensorLink, ::testing::Values(RigLink::GigE, RigLink::Serial),
                         [](const ::testing::TestParamInfo<RigLink>& info) {
                             return linkName(info.param);
                         });

}  // namespace
