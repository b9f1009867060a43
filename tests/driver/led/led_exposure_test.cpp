// Exposure limits and read-backs: the longest exposure that fits a light phase, from cached
// values only; the exposure counts read back from the light windows of the selected channels.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/led/mapped_station.h"

namespace {

using qorzelt::DeviceTypeCode;
using qorzelt::test::Access;
using qorzelt::test::kHealthyTimeoutMs;
using qorzelt::test::kSegmentedDpi;
using qorzelt::test::kSegmentedType;
using qorzelt::test::kTwoPortDpi;
using qorzelt::test::kTwoPortType;
using qorzelt::test::linkName;
using qorzelt::test::MappedStation;
using qorzelt::test::readOf;
using qorzelt::test::RigLink;

// Holds the exposure limit and the exposure read-backs to exact numbers and to the exact register
// traffic they cause. The limit works on the operator's cached parameters and must touch no
// register, while the read-backs turn a channel's light window into a count, end - start + 1. Each
// test builds its own rig, seeds cache fields or camera words, calls the operator and compares
// result, outputs and recorded accesses. Words set through the rig are not recorded, so the list
// shows what the operator did. Outputs start at marker values, which shows whether a failed call
// wrote to them.
constexpr std::uint32_t kMaskRegister = 0x01020230;
constexpr std::uint32_t kPeriodRegister = 0x01020014;
// Channel windows lie 0x10 apart, with the end word 4 bytes after the start: channel 2 starts at
// 0x01020124 and ends at 0x01020128.
constexpr std::uint32_t lightStart(std::uint32_t n) { return 0x01020104 + 0x10 * n; }
constexpr std::uint32_t lightEnd(std::uint32_t n) { return 0x01020108 + 0x10 * n; }

// Matches no expected limit in the table, so a failing call that writes its output is noticed.
constexpr float kUntouchedUs = 123.0f;
// Lies outside the counts the seeded windows give, 101 to 401, and is not the one-tick result
// either.
constexpr std::uint32_t kUntouchedCount = 0xDEAD;

// ---- Maximum exposure --------------------------------------------------------------------------

struct TimeLineCase {
    // Becomes part of the test's name, so it must be unique in the table and hold no spaces or
    // punctuation.
    std::string label;
    std::function<void(OperatorParamCache&)> cache;  // on top of: internal source, 10000 ticks
    QOR_Result result;
    float microseconds;  // expected when the result is 0
    // Comes last with a default, so that a case on the two-port type can leave it out.
    DeviceTypeCode type = kTwoPortType;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the raw
// bytes of the struct.
void PrintTo(const TimeLineCase& c, std::ostream* os) { *os << c.label; }

void mode(OperatorParamCache& p, std::int32_t m) { p.m_ledTriggerMode = m; }

// The expected values follow one sum: ticks / 200 gives microseconds, divided by the light phases
// of a line (2 in mode 3, 3 in mode 7, otherwise 1), less a margin of 0.1, or 6.1 on the segmented
// type. So 10000 ticks in mode 3 give 50 / 2 - 0.1 = 24.9. The line is that of the active source,
// or of acquisition 2 where that is enabled, not on the encoder and faster: 8000 ticks in mode 3
// give 40 / 2 - 0.1 = 19.9. Nothing clamps the result, so it can be negative.
std::vector<TimeLineCase> timeLineCases() {
    return {
        {"Mode1", [](auto& p) { mode(p, 1); }, QOR_SUCCESS, 49.9f},
        {"Mode4", [](auto& p) { mode(p, 4); }, QOR_SUCCESS, 49.9f},
        {"Mode3HalfALine", [](auto& p) { mode(p, 3); }, QOR_SUCCESS, 24.9f},
        {"Mode7AThirdOfALine", [](auto& p) { mode(p, 7); }, QOR_SUCCESS, 50.0f / 3.0f - 0.1f},
        // A mode the setter stored unchecked counts one phase per line.
        {"OtherModeOnePhase", [](auto& p) { mode(p, 2); }, QOR_SUCCESS, 49.9f},
        {"SegmentedType", [](auto& p) { mode(p, 1); }, QOR_SUCCESS, 43.9f, kSegmentedType},
        {"IoSourceUsesTheIoPeriod",
         [](auto& p) {
             mode(p, 1);
             p.m_acqTrigSource = 1;
             p.m_acqIoTrigPeriod = 20000;
         },
         QOR_SUCCESS, 99.9f},
        {"TestPatternUsesItsPeriod",
         [](auto& p) {
             mode(p, 1);
             p.m_acqTrigSource = 3;
             p.m_fakeFpgaPeriod = 4000;
         },
         QOR_SUCCESS, 19.9f},
        // A faster acquisition 2 beside it shortens the line.
        {"FasterInternalAcquisition2",
         [](auto& p) {
             mode(p, 1);
             p.m_acq2Enable = 1;
             p.m_acq2TrigSource = 0;
             p.m_acq2InternTrigPeriod = 5000;
         },
         QOR_SUCCESS, 24.9f},
        {"FasterIoAcquisition2",
         [](auto& p) {
             mode(p, 3);
             p.m_acq2Enable = 1;
             p.m_acq2TrigSource = 1;
             p.m_acq2IoTrigPeriod = 8000;
         },
         QOR_SUCCESS, 19.9f},
        {"SlowerAcquisition2Ignored",
         [](auto& p) {
             mode(p, 1);
             p.m_acq2Enable = 1;
             p.m_acq2TrigSource = 0;
             p.m_acq2InternTrigPeriod = 40000;
         },
         QOR_SUCCESS, 49.9f},
        {"Acquisition2EnableMustBeExactlyOne",
         [](auto& p) {
             mode(p, 1);
             p.m_acq2Enable = 3;
             p.m_acq2TrigSource = 0;
             p.m_acq2InternTrigPeriod = 5000;
         },
         QOR_SUCCESS, 49.9f},
        {"Acquisition2OnTheEncoderIgnored",
         [](auto& p) {
             mode(p, 1);
             p.m_acq2Enable = 1;
             p.m_acq2TrigSource = 2;
             p.m_acq2InternTrigPeriod = 5000;
         },
         QOR_SUCCESS, 49.9f},
        // Kept as the camera's own software reports it: a zero period leaves only the margins.
        {"ZeroPeriod",
         [](auto& p) {
             mode(p, 1);
             p.m_acqInternTrigPeriod = 0;
         },
         QOR_SUCCESS, -0.1f},
        {"ZeroPeriodSegmented",
         [](auto& p) {
             mode(p, 1);
             p.m_acqInternTrigPeriod = 0;
         },
         QOR_SUCCESS, -6.1f, kSegmentedType},
        {"EncoderSourceFails", [](auto& p) { p.m_acqTrigSource = 2; }, QOR_FAILED, 0.0f},
        {"NoSourceFails", [](auto& p) { p.m_acqTrigSource = 255; }, QOR_FAILED, 0.0f},
    };
}

class TimeLineMax : public ::testing::TestWithParam<TimeLineCase> {};

TEST_P(TimeLineMax, FromCachedValuesOnly) {
    const TimeLineCase& c = GetParam();
    const int dpi = c.type == kSegmentedType ? kSegmentedDpi : kTwoPortDpi;
    MappedStation rig(RigLink::GigE, c.type, dpi);
    OperatorParamCache& p = rig.op().m_param;
    // The baseline must be in place before the case's function runs, as that function overwrites
    // just the fields its case is about.
    p.m_acqTrigSource = 0;
    p.m_acqInternTrigPeriod = 10000;
    c.cache(p);
    rig.setWord(kPeriodRegister, 1);  // never read

    float us = kUntouchedUs;
    EXPECT_EQ(rig.op().Op_QorZELT_Get_TimeLine_Max(us), c.result);
    if (c.result == QOR_SUCCESS) {
        // The mode 7 limit, 50 / 3 - 0.1, has no exact float value, so the comparison allows a
        // small tolerance.
        EXPECT_NEAR(us, c.microseconds, 1e-4f);
    } else {
        EXPECT_EQ(us, kUntouchedUs);
    }
    // Together with the misleading period of 1 in the camera, this proves that the limit came from
    // the cache: a read would show up here even if its value were then ignored.
    EXPECT_TRUE(rig.accesses().empty());

    // This runs for the failing sources too, where not open has to win over QOR_FAILED, so the
    // open check comes before the look at the source.
    rig.op().m_isOpen = false;
    EXPECT_EQ(rig.op().Op_QorZELT_Get_TimeLine_Max(us), QOR_NOT_OPEN);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeLineMax, ::testing::ValuesIn(timeLineCases()),
                         [](const auto& info) { return info.param.label; });

// ---- Read-back after programming -------------------------------------------------------------

class ExposureRoundTrip : public ::testing::TestWithParam<RigLink> {};

// 2000 ticks programmed in mode 1 read back as 2001: the window's end - start + 1.
TEST_P(ExposureRoundTrip, Mode1ReadsOneTickMore) {
    MappedStation rig(GetParam());
    Operator& op = rig.op();
    op.m_param.m_acqTrigSource = 0;
    op.m_param.m_exposure1 = 2000;
    op.m_param.m_exposure2 = 2000;
    // The period goes into the camera's register here and not into the cached period that the
    // limit tests use.
    rig.setWord(kPeriodRegister, 10000);
    // The mode has to be set first: the read-back finds the mode in the camera's mask, and this
    // call writes mask 1 there. The timing programmed next fills the window that is read.
    ASSERT_EQ(op.Op_QorZELT_Set_LED_TriggerMode(1, kHealthyTimeoutMs), QOR_SUCCESS);
    ASSERT_EQ(op.ProgramLedTiming(), QOR_SUCCESS);

    std::uint32_t count = kUntouchedCount;
    EXPECT_EQ(op.Op_QorZELT_Get_LED_ExposureTime1(count, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(count, 2001u);
}

INSTANTIATE_TEST_SUITE_P(Links, ExposureRoundTrip,
                         ::testing::Values(RigLink::GigE, RigLink::Serial),
                         [](const auto& info) { return linkName(info.param); });

// ---- Read-back of the selected channels ---------------------------------------------------------

// Light windows of channels 0 to 3 whose counts tell them apart: 101, 201, 301, 401 ticks.
void seedWindows(MappedStation& rig) {
    for (std::uint32_t n = 0; n < 4; ++n) {
        // Channel 2, for example, runs from 2000 to 2300 and counts 2300 - 2000 + 1 = 301. The
        // starts differ as well, so a start paired with another channel's end gives a wrong count.
        rig.setWord(lightStart(n), 1000 * n);
        rig.setWord(lightEnd(n), 1000 * n + 100 * (n + 1));
    }
}

// Expects start before end and the channels in the order given. The values repeat the sums of
// seedWindows, so the two must change together.
std::vector<Access> windowReads(std::initializer_list<std::uint32_t> channels) {
    std::vector<Access> out;
    for (const std::uint32_t n : channels) {
        out.push_back(readOf(lightStart(n), 1000 * n));
        out.push_back(readOf(lightEnd(n), 1000 * n + 100 * (n + 1)));
    }
    return out;
}

struct Exposure1Case {
    std::string label;
    std::uint32_t cameraMask;
    std::int32_t selectMode;  // 0: default selection
    std::int32_t selectMask;
    std::uint32_t count;
    // Empty where the mode read from the camera leads to no window being read.
    std::vector<Access> windowAccesses;
};

void PrintTo(const Exposure1Case& c, std::ostream* os) { *os << c.label; }

class Exposure1 : public ::testing::TestWithParam<Exposure1Case> {};

// Two sources decide the result: the mask in the camera gives the mode, and the channel selection
// for that mode gives the channel whose window is read.
TEST_P(Exposure1, ReadsTheChannelOfTheCamerasMode) {
    const Exposure1Case& c = GetParam();
    MappedStation rig(RigLink::GigE);
    seedWindows(rig);
    rig.setWord(kMaskRegister, c.cameraMask);
    if (c.selectMode != 0) {
        ASSERT_EQ(rig.camera().ledSelection.select(c.selectMode, c.selectMask), 1);
    }
    // Drops what the setup may have recorded, so that the list below starts with the read-back's
    // own first access.
    rig.clearJournal();

    std::uint32_t count = kUntouchedCount;
    EXPECT_EQ(rig.op().Op_QorZELT_Get_LED_ExposureTime1(count, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(count, c.count);
    // The mask read has to come first, since which window follows, or none, depends on it.
    std::vector<Access> expected{readOf(kMaskRegister, c.cameraMask)};
    expected.insert(expected.end(), c.windowAccesses.begin(), c.windowAccesses.end());
    EXPECT_EQ(rig.accesses(), expected);
}

// A selection mask of 0xC has bits 2 and 3 set; mode 1 takes the lowest, channel 2, hence 301.
// Camera mask 0x8 is a single bit other than bit 0 and so means mode 4, but its selection 0x2
// sends the read to channel 1, hence 201, and not to channel 3. In the last three cases the count
// is 1 without a window read.
INSTANTIATE_TEST_SUITE_P(
    Modes, Exposure1,
    ::testing::Values(
        Exposure1Case{"Mode1FirstDefaultChannel", 0x1, 0, 0, 101, windowReads({0})},
        Exposure1Case{"Mode1FirstSelectedChannel", 0x1, 1, 0xC, 301, windowReads({2})},
        Exposure1Case{"Mode4DefaultChannel", 0x4, 0, 0, 301, windowReads({2})},
        // The camera's mask names the mode; the channel comes from the selection.
        Exposure1Case{"Mode4SelectedChannel", 0x8, 4, 0x2, 201, windowReads({1})},
        Exposure1Case{"Mode3GivesOneTick", 0x3, 0, 0, 1, {}},
        Exposure1Case{"Mode7GivesOneTick", 0x7, 0, 0, 1, {}},
        Exposure1Case{"UndecodableMaskGivesOneTick", 0xF, 0, 0, 1, {}}),
    [](const auto& info) { return info.param.label; });

TEST(ExposureReadBack, TwoAndThreeChannelsWhateverTheCamerasMode) {
    MappedStation rig(RigLink::GigE);
    seedWindows(rig);
    // Mask 1 stands for mode 1, which disagrees with both calls below. They must neither follow it
    // nor read it, as the access lists show.
    rig.setWord(kMaskRegister, 0x1);
    // Bits 0 and 2 choose channels 0 and 2, so the outputs skip channel 1's count of 201.
    ASSERT_EQ(rig.camera().ledSelection.select(3, 0x5), 1);
    rig.clearJournal();

    std::uint32_t a = kUntouchedCount;
    std::uint32_t b = kUntouchedCount;
    std::uint32_t c = kUntouchedCount;
    EXPECT_EQ(rig.op().Op_QorZELT_Get_LED_ExposureTime2(a, b, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(a, 101u);
    EXPECT_EQ(b, 301u);
    EXPECT_EQ(rig.accesses(), windowReads({0, 2}));

    rig.clearJournal();
    // Bits 1 to 3 move all three outputs one channel up from the default 0, 1 and 2.
    ASSERT_EQ(rig.camera().ledSelection.select(7, 0xE), 1);
    EXPECT_EQ(rig.op().Op_QorZELT_Get_LED_ExposureTime3(a, b, c, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(a, 201u);
    EXPECT_EQ(b, 301u);
    EXPECT_EQ(c, 401u);
    EXPECT_EQ(rig.accesses(), windowReads({1, 2, 3}));
}

TEST(ExposureReadBack, StopsAtTheFirstFailedReadKeepingEarlierCounts) {
    MappedStation rig(RigLink::GigE);
    seedWindows(rig);
    // The start of channel 2 still reads well; its end is the sixth and last access of the call.
    rig.station().registers().failReads(lightEnd(2));  // the third channel of mode 7

    std::uint32_t a = kUntouchedCount;
    std::uint32_t b = kUntouchedCount;
    std::uint32_t c = kUntouchedCount;
    EXPECT_EQ(rig.op().Op_QorZELT_Get_LED_ExposureTime3(a, b, c, kHealthyTimeoutMs),
              QOR_READ_FAILED);
    // Each count is stored as soon as its own window is complete, so after a failure a caller can
    // hold new values in the first outputs and an old one in the last.
    EXPECT_EQ(a, 101u);
    EXPECT_EQ(b, 201u);
    EXPECT_EQ(c, kUntouchedCount);
    EXPECT_EQ(rig.accesses().size(), 6u);  // nothing read after the failure

    // The mode read of the single read-back fails first: nothing more is read.
    rig.clearJournal();
    rig.setWord(kMaskRegister, 0x1);
    // The camera holds a valid mask of 1, so the failure comes from the read itself and not from
    // decoding.
    rig.station().registers().failReads(kMaskRegister);
    EXPECT_EQ(rig.op().Op_QorZELT_Get_LED_ExposureTime1(c, kHealthyTimeoutMs), QOR_READ_FAILED);
    EXPECT_EQ(c, kUntouchedCount);
    // A failed read is recorded with value 0, not with the word the camera holds.
    EXPECT_EQ(rig.accesses(), std::vector<Access>{readOf(kMaskRegister, 0, true)});

    // The mask read is still set to fail, so QOR_NOT_OPEN here shows that the open check comes
    // before any access.
    rig.op().m_isOpen = false;
    EXPECT_EQ(rig.op().Op_QorZELT_Get_LED_ExposureTime1(c, kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(rig.op().Op_QorZELT_Get_LED_ExposureTime2(a, c, kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(c, kUntouchedCount);
}

}  // namespace
