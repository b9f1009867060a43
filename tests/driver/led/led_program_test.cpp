// The LED timing program: for each LED trigger mode, line period, trigger source, exposure and
// channel selection, the whole sequence of register accesses it makes (period read, cycle,
// sixteen windows, strobe pulse); and how it stops at a failed write or a failed period read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/led/mapped_station.h"

namespace {

using qorzelt::DeviceTypeCode;
using qorzelt::test::Access;
using qorzelt::test::kSegmentedDpi;
using qorzelt::test::kSegmentedType;
using qorzelt::test::kTwoPortDpi;
using qorzelt::test::kTwoPortType;
using qorzelt::test::linkName;
using qorzelt::test::MappedStation;
using qorzelt::test::readOf;
using qorzelt::test::RigLink;
using qorzelt::test::writeOf;

constexpr std::uint32_t kPeriodRegister = 0x01020014;
constexpr std::uint32_t kCycleRegister = 0x01020100;
constexpr std::uint32_t kStrobeRegister = 0x010201BC;
constexpr std::uint32_t kMaskRegister = 0x01020230;

constexpr std::uint32_t triggerStart(std::uint32_t n) { return 0x01020200 + 8 * n; }
constexpr std::uint32_t triggerEnd(std::uint32_t n) { return 0x01020204 + 8 * n; }
constexpr std::uint32_t lightStart(std::uint32_t n) { return 0x01020104 + 0x10 * n; }
constexpr std::uint32_t lightEnd(std::uint32_t n) { return 0x01020108 + 0x10 * n; }

// What channel n and trigger output n are given.
struct Channel {
    std::uint32_t triggerStart = 1;
    std::uint32_t triggerEnd = 1;
    std::uint32_t lightStart = 1;
    std::uint32_t lightEnd = 1;
};
constexpr Channel kDark{};

struct ProgramCase {
    std::string label;
    std::int32_t mode = 1;
    std::array<std::int32_t, 3> exposures{};
    std::uint32_t periodWord = 10000;  // what the camera's line-period register holds
    std::uint32_t cycle = 0;
    std::array<Channel, 4> channels{};
    std::int32_t triggerSource = 0;
    DeviceTypeCode type = kTwoPortType;
    int dpiIndex = kTwoPortDpi;
    std::optional<std::pair<std::int32_t, std::int32_t>> selection = std::nullopt;  // select first
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.label; }

std::vector<Access> expectedAccesses(const ProgramCase& c) {
    std::vector<Access> out;
    if (c.triggerSource == 0) out.push_back(readOf(kPeriodRegister, c.periodWord));
    out.push_back(writeOf(kCycleRegister, c.cycle));
    for (std::uint32_t n = 0; n < 4; ++n) {
        const Channel& ch = c.channels[n];
        out.push_back(writeOf(triggerStart(n), ch.triggerStart));
        out.push_back(writeOf(triggerEnd(n), ch.triggerEnd));
        out.push_back(writeOf(lightStart(n), ch.lightStart));
        out.push_back(writeOf(lightEnd(n), ch.lightEnd));
    }
    out.push_back(writeOf(kStrobeRegister, 1));
    out.push_back(writeOf(kStrobeRegister, 0));
    return out;
}

// Readies the station for the case: source, period, mode, exposures, selection.
void prepare(MappedStation& rig, const ProgramCase& c) {
    Operator& op = rig.op();
    op.m_param.m_acqTrigSource = c.triggerSource;
    op.m_param.m_ledTriggerMode = c.mode;
    op.m_param.m_exposure1 = c.exposures[0];
    op.m_param.m_exposure2 = c.exposures[1];
    op.m_param.m_exposure3 = c.exposures[2];
    rig.setWord(kPeriodRegister, c.periodWord);
    if (c.selection) {
        ASSERT_EQ(rig.camera().ledSelection.select(c.selection->first, c.selection->second), 1);
    }
    rig.clearJournal();
}

// Two network ports: the usable period is the register less 20 ticks. Minimum line width 3010
// (M = 3011) unless the case says otherwise; trigger width 20.
const ProgramCase kSingleBrightness{
    "Mode1BothExposures2000",
    1,
    {2000, 2000, 0},
    10000,
    9980,
    {{{9960, 9980, 7980, 9980}, {1, 1, 7980, 9980}, kDark, kDark}}};

const ProgramCase kSeparateFlashing{
    "Mode3Exposures2000And3000",
    3,
    {2000, 3000, 0},
    10000,
    9980,
    {{{4970, 4990, 2990, 4990}, {9960, 9980, 6980, 9980}, kDark, kDark}}};

std::vector<ProgramCase> programCases() {
    return {
        kSingleBrightness,
        kSeparateFlashing,
        // P = 10000: three phases of 3333, the cycle a multiple of three.
        {"Mode7PeriodTenThousand",
         7,
         {1000, 2000, 3000},
         10020,
         9999,
         {{{3313, 3333, 2333, 3333}, {6646, 6666, 4666, 6666}, {9979, 9999, 6999, 9999}, kDark}}},
        // Odd P: the one phase is kept even, the cycle is not.
        {"Mode4OddPeriod",
         4,
         {0, 0, 500},
         10001,
         9981,
         {{kDark, kDark, {9960, 9980, 9480, 9980}, kDark}}},
        // Exposures the phase cannot hold are cut to one tick less than it; a negative count is
        // a very large one.
        {"Mode1ExposuresCutToThePhase",
         1,
         {20000, -5, 0},
         10000,
         9980,
         {{{9960, 9980, 1, 9980}, {1, 1, 1, 9980}, kDark, kDark}}},
        // P = 2000 is below the minimum line: the phase follows the minimum (1505) while an
        // exposure is still capped at P / 2 and the cycle is at least M.
        {"Mode3ShortLineCapsAtHalfThePeriod",
         3,
         {1200, 100, 0},
         2020,
         3011,
         {{{1485, 1505, 505, 1505}, {2990, 3010, 2910, 3010}, kDark, kDark}}},
        // External source: P = minimum width + 2, whatever the period register holds (not read).
        {"IoTriggerIgnoresThePeriodRegister",
         1,
         {1000, 1500, 0},
         10000,
         3012,
         {{{2992, 3012, 2012, 3012}, {1, 1, 1512, 3012}, kDark, kDark}},
         1},
        {"EncoderTriggerIgnoresThePeriodRegister",
         4,
         {0, 0, 1000},
         10000,
         3012,
         {{kDark, kDark, {2992, 3012, 2012, 3012}, kDark}},
         2},
        // A mode without light phases lights nothing; the cycle is the period.
        {"ModeTwoLightsNothing", 2, {2000, 2000, 2000}, 10000, 9980,
         {{kDark, kDark, kDark, kDark}}},
        // Segmented types move each trigger window: end 301 before the phase end, start 601
        // before it, or two ticks into an exposure of at least 603.
        {"SegmentedMode4ShortExposure",
         4,
         {0, 0, 500},
         10000,
         9980,
         {{kDark, kDark, {9379, 9679, 9480, 9980}, kDark}},
         0,
         kSegmentedType,
         kSegmentedDpi},
        {"SegmentedMode4LongExposure",
         4,
         {0, 0, 1000},
         10000,
         9980,
         {{kDark, kDark, {8982, 9679, 8980, 9980}, kDark}},
         0,
         kSegmentedType,
         kSegmentedDpi},
        {"SegmentedMode3",
         3,
         {700, 500, 0},
         10000,
         9980,
         {{{4292, 4689, 4290, 4990}, {9379, 9679, 9480, 9980}, kDark, kDark}},
         0,
         kSegmentedType,
         kSegmentedDpi},
        // The second mode-1 channel keeps trigger window (1, 1) on a segmented type as well.
        {"SegmentedMode1",
         1,
         {2000, 2000, 0},
         10000,
         9980,
         {{{7982, 9679, 7980, 9980}, {1, 1, 7980, 9980}, kDark, kDark}},
         0,
         kSegmentedType,
         kSegmentedDpi},
        // Selections other than the defaults: rows go to the selected channels in ascending order.
        {"Mode3ChannelsOneAndThree",
         3,
         {2000, 3000, 0},
         10000,
         9980,
         {{kDark, {4970, 4990, 2990, 4990}, kDark, {9960, 9980, 6980, 9980}}},
         0,
         kTwoPortType,
         kTwoPortDpi,
         std::pair{3, 0xA}},
        {"Mode7ChannelsOneToThree",
         7,
         {1000, 2000, 3000},
         10020,
         9999,
         {{kDark, {3313, 3333, 2333, 3333}, {6646, 6666, 4666, 6666}, {9979, 9999, 6999, 9999}}},
         0,
         kTwoPortType,
         kTwoPortDpi,
         std::pair{7, 0x1E}},
        {"Mode1ChannelsZeroAndThree",
         1,
         {2000, 1000, 0},
         10000,
         9980,
         {{{9960, 9980, 7980, 9980}, kDark, kDark, {1, 1, 8980, 9980}}},
         0,
         kTwoPortType,
         kTwoPortDpi,
         std::pair{1, 0x9}},
        {"Mode4ChannelThree",
         4,
         {0, 0, 500},
         10000,
         9980,
         {{kDark, kDark, kDark, {9960, 9980, 9480, 9980}}},
         0,
         kTwoPortType,
         kTwoPortDpi,
         std::pair{4, 0x8}},
    };
}

class Program : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Program, WritesTheWholeLayout) {
    const ProgramCase& c = GetParam();
    MappedStation rig(RigLink::GigE, c.type, c.dpiIndex);
    prepare(rig, c);
    const std::uint32_t maskBefore = rig.word(kMaskRegister);

    EXPECT_EQ(rig.op().ProgramLedTiming(), QOR_SUCCESS);
    EXPECT_EQ(rig.accesses(), expectedAccesses(c));
    EXPECT_EQ(rig.word(kMaskRegister), maskBefore);  // the light mask is the mode setter's
}

INSTANTIATE_TEST_SUITE_P(Layouts, Program, ::testing::ValuesIn(programCases()),
                         [](const auto& info) { return info.param.label; });

// The same program over the serial peer.
class ProgramOverLink : public ::testing::TestWithParam<RigLink> {};

TEST_P(ProgramOverLink, WritesTheWholeLayout) {
    for (const ProgramCase& c : {kSingleBrightness, kSeparateFlashing}) {
        SCOPED_TRACE(c.label);
        MappedStation rig(GetParam(), c.type, c.dpiIndex);
        prepare(rig, c);
        EXPECT_EQ(rig.op().ProgramLedTiming(), QOR_SUCCESS);
        EXPECT_EQ(rig.accesses(), expectedAccesses(c));
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ProgramOverLink,
                         ::testing::Values(RigLink::GigE, RigLink::Serial),
                         [](const auto& info) { return linkName(info.param); });

// ---- Failures ----------------------------------------------------------------------------------

class ProgramFailure : public ::testing::TestWithParam<std::size_t> {};

// The k-th write fails: the program stops there with 61, the earlier writes stay, no strobe.
TEST_P(ProgramFailure, StopsAtTheFailedWrite) {
    const std::size_t k = GetParam();
    const ProgramCase& c = kSeparateFlashing;
    MappedStation rig(RigLink::GigE, c.type, c.dpiIndex);
    prepare(rig, c);
    std::vector<Access> expected = expectedAccesses(c);
    expected.resize(1 + k);  // the period read, then k writes
    Access& failing = expected.back();
    rig.station().registers().failWrites(failing.address);
    failing.failed = true;

    EXPECT_EQ(rig.op().ProgramLedTiming(), QOR_WRITE_FAILED);
    EXPECT_EQ(rig.accesses(), expected);
    for (std::size_t i = 1; i + 1 < expected.size(); ++i) {
        EXPECT_EQ(rig.word(expected[i].address), expected[i].value) << i;
    }
}

// Write 1 is the cycle, 2 to 17 the windows (channel 0 trigger start first, channel 3 light end
// last).
INSTANTIATE_TEST_SUITE_P(KthWrite, ProgramFailure, ::testing::Values(1u, 2u, 7u, 17u),
                         [](const auto& info) { return "Write" + std::to_string(info.param); });

TEST(ProgramRefusal, AFailedPeriodReadWritesNothing) {
    MappedStation rig(RigLink::GigE);
    prepare(rig, kSingleBrightness);
    rig.station().registers().failReads(kPeriodRegister);

    EXPECT_EQ(rig.op().ProgramLedTiming(), QOR_READ_FAILED);
    EXPECT_EQ(rig.accesses(), std::vector<Access>{readOf(kPeriodRegister, 0, true)});
}

TEST(ProgramRefusal, AStationNotOpenOrWithoutHandleIsNotTouched) {
    MappedStation rig(RigLink::GigE);
    prepare(rig, kSingleBrightness);
    rig.op().m_isOpen = false;
    EXPECT_EQ(rig.op().ProgramLedTiming(), QOR_NOT_OPEN);

    rig.op().m_isOpen = true;
    rig.detachHandle();
    EXPECT_EQ(rig.op().ProgramLedTiming(), QOR_NOT_OPEN);
    // Under an external source nothing is read, and the first write finds no handle either.
    rig.op().m_param.m_acqTrigSource = 1;
    EXPECT_EQ(rig.op().ProgramLedTiming(), QOR_NOT_OPEN);
    rig.reattachHandle();
    EXPECT_TRUE(rig.accesses().empty());
}

}  // namespace
