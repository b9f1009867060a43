// How the correction values become register words and back: the global digital gain, the
// offsets and gains of both AFE chips (values that fit, values that wrap, values that do not fit
// at all: NaN, infinities, 1e30), the enables with their cache, what the fixed registers give on
// a closed or failing station, and values surviving the round trip over both links.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/correct/correction_rig.h"
#include "qorzelt_sim/correction_registers.h"

namespace {

namespace sim = qorzelt_sim;
using qorzelt::test::Access;
using qorzelt::test::CorrectionRig;
using qorzelt::test::kHealthyTimeoutMs;
using qorzelt::test::linkName;
using qorzelt::test::RigLink;
using qorzelt::test::writeAccess;
using qorzelt::test::writesOf;

// 0x61111: quarter-step AFEs, 4 front ends of 9 channels, 36 sensors.
constexpr char kQuarterStepModel[] = "QOR-ZELT-1590-10GM-AA";
// 0x51112 (device type digit 0 = 2): whole-step AFEs, 4 front ends of 6 channels, 24 sensors.
constexpr char kWholeStepModel[] = "QOR-ZELT-1380-10GM-AA1";

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The offset cases use this channel, so the address arithmetic of front end and channel counts.
constexpr int kAfe = 1;
constexpr int kChannel = 2;

// ---- Encodings -------------------------------------------------------------------------------

enum class Item { GlobalGain, Offset, SensorGain };

struct EncodingCase {
    std::string label;
    Item item;
    const char* model;
    // Held as a double for all items; the offset and sensor gain setters get it narrowed to float.
    double input;
    // Global gain: its word. Offset: sign and magnitude (quarter step) or the word (whole step).
    // Sensor gain: the word every entry gets; none: the setter fails and writes nothing.
    std::vector<std::uint32_t> words;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label for a failing
// case instead of the struct's raw bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.label; }

// Builds the exact list of writes the journal must hold. The order counts, because the vectors are
// compared element by element: the sign goes out before the magnitude, and the sensor gains go out
// in ascending sensor order. An extra, missing or swapped write fails the case.
std::vector<Access> expectedWrites(const EncodingCase& c, const sim::ModelDescription& model) {
    const bool whole = sim::afeChipOf(model.model) == sim::AfeChip::WholeStep;
    switch (c.item) {
        case Item::GlobalGain:
            return {writeAccess(sim::kGlobalDigitalGainRegister, c.words[0])};
        case Item::Offset:
            if (whole) return {writeAccess(sim::wholeStepOffsetAddress(kAfe, kChannel), c.words[0])};
            return {writeAccess(sim::offsetSignAddress(kAfe, kChannel), c.words[0]),
                    writeAccess(sim::offsetMagnitudeAddress(kAfe, kChannel), c.words[1])};
        case Item::SensorGain: {
            std::vector<Access> writes;
            // No words means the setter refuses the input, and then not even the first sensors may
            // have been written.
            if (c.words.empty()) return writes;
            for (int j = 0; j < model.sensors; ++j) {
                // Sensors are numbered through the front ends: with 9 channels each, sensor 11 is
                // front end 1, channel 2; with 6 channels each, it is front end 1, channel 5.
                const int a = j / model.channelsPerAfe;
                const int ch = j % model.channelsPerAfe;
                writes.push_back(writeAccess(whole ? sim::wholeStepGainAddress(a, ch)
                                                   : sim::quarterStepGainAddress(a, ch),
                                             c.words[0]));
            }
            return writes;
        }
    }
    // Each Item value returns inside the switch; this covers only a value outside the enum.
    return {};
}

class Encoding : public ::testing::TestWithParam<EncodingCase> {};

// Runs one setter on a new rig and compares everything it wrote. The rig clears its journal at the
// end of construction, so no setup access can appear among the writes.
TEST_P(Encoding, WritesTheRegisterWords) {
    const EncodingCase& c = GetParam();
    CorrectionRig rig(RigLink::GigE, {.model = c.model});
    Operator& op = rig.op();

    switch (c.item) {
        case Item::GlobalGain:
            EXPECT_EQ(op.Op_QorZELT_Set_Global_User_DGain(c.input, kHealthyTimeoutMs), QOR_SUCCESS);
            break;
        case Item::Offset:
            EXPECT_EQ(op.Op_Set_AFE_Offset(kAfe, kChannel, static_cast<float>(c.input)),
                      QOR_SUCCESS);
            break;
        case Item::SensorGain: {
            Operator::SensorValues values;
            values.fill(static_cast<float>(c.input));
            // The setter's answer must agree with the table: true when a word is expected, false
            // for an empty list such as the one for -0.5.
            EXPECT_EQ(op.Op_QorZELT_Set_Sensor_Dgain(values), !c.words.empty());
            break;
        }
    }
    EXPECT_EQ(writesOf(rig.journal()), expectedWrites(c, rig.station().model()));
}

// The prefix keeps test names unique, which GoogleTest requires within a suite: "NaN" and "Huge"
// occur for several items. Labels end up in test names, so keep them to letters and digits.
EncodingCase globalGain(std::string label, double gain, std::uint32_t word) {
    return {"GlobalGain" + label, Item::GlobalGain, kQuarterStepModel, gain, {word}};
}
EncodingCase quarterOffset(std::string label, double offset, std::uint32_t sign,
                           std::uint32_t magnitude) {
    // The order of the two words matters: expectedWrites() takes the first as the sign and the
    // second as the magnitude.
    return {"QuarterOffset" + label, Item::Offset, kQuarterStepModel, offset, {sign, magnitude}};
}
EncodingCase wholeOffset(std::string label, double offset, std::uint32_t word) {
    return {"WholeOffset" + label, Item::Offset, kWholeStepModel, offset, {word}};
}
// Takes a list instead of a single word so that a case can pass {} for an input the setter must
// refuse.
EncodingCase quarterGain(std::string label, double gain, std::vector<std::uint32_t> word) {
    return {"QuarterGain" + label, Item::SensorGain, kQuarterStepModel, gain, std::move(word)};
}
EncodingCase wholeGain(std::string label, double gain, std::vector<std::uint32_t> word) {
    return {"WholeGain" + label, Item::SensorGain, kWholeStepModel, gain, std::move(word)};
}

INSTANTIATE_TEST_SUITE_P(
    Values, Encoding,
    ::testing::Values(
        // Sixteenths, truncated; no range check, so a negative gain keeps its low 32 bits.
        globalGain("OneAndAHalf", 1.5, 24), globalGain("OneStep", 0.0625, 1),
        globalGain("Truncated", 2.99, 47), globalGain("Large", 4096.0, 65536),
        globalGain("Negative", -1.5, 0xFFFFFFE8u), globalGain("NaN", kNaN, 0),
        globalGain("Infinity", kInf, 0), globalGain("MinusInfinity", -kInf, 0),
        globalGain("Huge", 1e30, 0),
        // Quarter steps: a sign and the magnitude |trunc(offset x 4)|, in 8 bits.
        quarterOffset("MinusOne", -1.0, 1, 4), quarterOffset("TwoPointThree", 2.3, 0, 9),
        quarterOffset("Largest", 63.75, 0, 255), quarterOffset("MostNegative", -63.75, 1, 255),
        quarterOffset("Wraps", 64.0, 0, 0), quarterOffset("SmallNegative", -0.2, 0, 0),
        quarterOffset("NaN", kNaN, 0, 0), quarterOffset("Infinity", kInf, 0, 0),
        quarterOffset("MinusInfinity", -kInf, 0, 0), quarterOffset("Huge", 1e30, 0, 0),
        quarterOffset("HugeNegative", -1e30, 0, 0),
        // Whole steps in 6 bits.
        wholeOffset("Truncated", 5.9, 5), wholeOffset("Masked", 100.0, 36),
        wholeOffset("Negative", -1.5, 63), wholeOffset("NaN", kNaN, 0),
        wholeOffset("Infinity", kInf, 0), wholeOffset("Huge", 1e30, 0),
        // u2.6: rounded up only above one half; 4.0 and more wrap.
        quarterGain("Unity", 1.0, {64}), quarterGain("ExactHalfStep", 1.0078125, {64}),
        quarterGain("AboveHalfStep", 1.01, {65}), quarterGain("FourWraps", 4.0, {0}),
        quarterGain("Largest", 3.984375, {255}), quarterGain("Zero", 0.0, {0}),
        quarterGain("NaN", kNaN, {0}), quarterGain("Infinity", kInf, {0}),
        quarterGain("Huge", 1e30, {0}), quarterGain("Negative", -0.5, {}),
        // Whole numbers, written without a mask.
        wholeGain("Truncated", 3.7, {3}), wholeGain("Largest", 127.0, {127}),
        wholeGain("Unmasked", 200.0, {200}), wholeGain("NaN", kNaN, {0}),
        wholeGain("Huge", 1e30, {0}), wholeGain("Negative", -0.5, {})),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return info.param.label; });

// ---- Decodings -------------------------------------------------------------------------------

struct DecodingCase {
    std::string label;
    Item item;
    const char* model;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> words;  // put straight into registers
    QOR_Result result;
    double value;  // when the result is 0
};

void PrintTo(const DecodingCase& c, std::ostream* os) { *os << c.label; }

class Decoding : public ::testing::TestWithParam<DecodingCase> {};

// The opposite direction of the Encoding test: the words are placed in the registers without the
// setters, so a getter is checked alone and also against words that no setter would write, such as
// a sign of 3.
TEST_P(Decoding, ReadsTheRegisterWords) {
    const DecodingCase& c = GetParam();
    CorrectionRig rig(RigLink::GigE, {.model = c.model});
    Operator& op = rig.op();
    for (const auto& [address, word] : c.words) rig.station().registers().poke(address, word);

    // A whole number that float holds exactly, so it survives the trip through the float offset
    // below and still compares equal at the end.
    constexpr double kUntouched = -12345.0;
    double value = kUntouched;
    QOR_Result result = QOR_FAILED;
    switch (c.item) {
        case Item::GlobalGain:
            result = op.Op_QorZELT_Get_Global_User_DGain(value, kHealthyTimeoutMs);
            break;
        case Item::Offset: {
            float offset = static_cast<float>(kUntouched);
            result = op.Op_QorZELT_Get_Sensor_Offset(kAfe, kChannel, offset);
            value = offset;
            break;
        }
        case Item::SensorGain: {
            Operator::SensorValues gains;
            result = op.Op_QorZELT_Get_Sensor_Dgain(gains) ? QOR_SUCCESS : QOR_FAILED;
            // The getter fills the gains of all sensors; this picks the poked one, index 1 x 9 + 2
            // = 11 on the quarter-step model and 1 x 6 + 2 = 8 on the whole-step model.
            value = gains[static_cast<std::size_t>(
                kAfe * rig.station().model().channelsPerAfe + kChannel)];
            break;
        }
    }
    EXPECT_EQ(result, c.result);
    // When an error is expected, the case's value is ignored and the output must still hold its
    // start value.
    EXPECT_EQ(value, c.result == QOR_SUCCESS ? c.value : kUntouched);
}

// Worked values: global gain 40 / 16 = 2.5, and 0xFFFFFFFF / 16 = 268435455.9375 shows that the
// word is read unsigned and without a mask. Offset magnitude 0x1FF keeps its low byte, 255 / 4 =
// 63.75. A whole-step offset of 0x7F keeps 6 bits, 63. Gain 0x41 is 65 / 64 = 1.015625, and a
// whole-step gain of 0xFF keeps 7 bits, 127. All these results are exact in binary, so the test
// can compare with plain equality.
INSTANTIATE_TEST_SUITE_P(
    Words, Decoding,
    ::testing::Values(
        DecodingCase{"GlobalGain", Item::GlobalGain, kQuarterStepModel,
                     {{sim::kGlobalDigitalGainRegister, 40}}, QOR_SUCCESS, 2.5},
        DecodingCase{"GlobalGainWholeWord", Item::GlobalGain, kQuarterStepModel,
                     {{sim::kGlobalDigitalGainRegister, 0xFFFFFFFFu}}, QOR_SUCCESS,
                     268435455.9375},
        DecodingCase{"QuarterOffset", Item::Offset, kQuarterStepModel,
                     {{sim::offsetSignAddress(kAfe, kChannel), 0},
                      {sim::offsetMagnitudeAddress(kAfe, kChannel), 9}},
                     QOR_SUCCESS, 2.25},
        DecodingCase{"QuarterOffsetNegative", Item::Offset, kQuarterStepModel,
                     {{sim::offsetSignAddress(kAfe, kChannel), 1},
                      {sim::offsetMagnitudeAddress(kAfe, kChannel), 4}},
                     QOR_SUCCESS, -1.0},
        DecodingCase{"QuarterOffsetLowByte", Item::Offset, kQuarterStepModel,
                     {{sim::offsetSignAddress(kAfe, kChannel), 0},
                      {sim::offsetMagnitudeAddress(kAfe, kChannel), 0x1FF}},
                     QOR_SUCCESS, 63.75},
        DecodingCase{"QuarterOffsetBadSign", Item::Offset, kQuarterStepModel,
                     {{sim::offsetSignAddress(kAfe, kChannel), 3}}, QOR_AFE_OUT_OF_RANGE, 0},
        DecodingCase{"WholeOffsetMasked", Item::Offset, kWholeStepModel,
                     {{sim::wholeStepOffsetAddress(kAfe, kChannel), 0x7F}}, QOR_SUCCESS, 63.0},
        DecodingCase{"QuarterGain", Item::SensorGain, kQuarterStepModel,
                     {{sim::quarterStepGainAddress(kAfe, kChannel), 0x41}}, QOR_SUCCESS,
                     1.015625},
        DecodingCase{"WholeGainMasked", Item::SensorGain, kWholeStepModel,
                     {{sim::wholeStepGainAddress(kAfe, kChannel), 0xFF}}, QOR_SUCCESS, 127.0}),
    [](const ::testing::TestParamInfo<DecodingCase>& info) { return info.param.label; });

// ---- Round trips over both links -------------------------------------------------------------

class RoundTrip : public ::testing::TestWithParam<RigLink> {};

// A negative offset is sent as sign 1 and its magnitude, and read back as minus that magnitude,
// so every offset in quarter steps comes back as it went.
TEST_P(RoundTrip, QuarterStepOffsetsComeBackAsWritten) {
    // No model is named, so this test needs the rig's default model to have quarter-step AFEs with
    // a channel 8 on front end 3.
    CorrectionRig rig(GetParam());
    // One rig takes all the offsets in turn, so each write must replace both words of the one
    // before. If the sign 1 of -0.25 were left behind, 0.25 would come back as -0.25.
    for (const float offset : {-63.75f, -32.0f, -1.0f, -0.25f, 0.0f, 0.25f, 2.25f, 63.75f}) {
        ASSERT_EQ(rig.op().Op_Set_AFE_Offset(3, 8, offset), QOR_SUCCESS) << offset;
        // The start value is none of the offsets, so a getter that reports success without storing
        // a result fails the comparison.
        float back = 99.0f;
        ASSERT_EQ(rig.op().Op_QorZELT_Get_Sensor_Offset(3, 8, back), QOR_SUCCESS) << offset;
        EXPECT_EQ(back, offset);
    }
}

TEST_P(RoundTrip, GainsComeBackInTheirSteps) {
    for (const char* model : {kQuarterStepModel, kWholeStepModel}) {
        SCOPED_TRACE(model);
        // The rig lives for one pass of the loop, so the first model's network is gone before the
        // second one is built.
        CorrectionRig rig(GetParam(), {.model = model});
        // The comparison goes through std::string because two const char pointers would compare
        // addresses, not text.
        const bool whole = std::string(model) == kWholeStepModel;
        Operator::SensorValues gains{};
        for (std::size_t j = 0; j < gains.size(); ++j) {
            // The steps keep each sensor's gain inside the range that reads back: at most 23 x 3 =
            // 69 of 127 for the 24 whole-step sensors, and 35 / 10 = 3.5, below the wrap at 4.0,
            // for the 36 quarter-step sensors.
            gains[j] = whole ? static_cast<float>(j * 3) : static_cast<float>(j) / 10.0f;
        }
        ASSERT_TRUE(rig.op().Op_QorZELT_Set_Sensor_Dgain(gains));

        // Given no values here, so the zeros expected past the last sensor have to come from the
        // getter.
        Operator::SensorValues back;
        ASSERT_TRUE(rig.op().Op_QorZELT_Get_Sensor_Dgain(back));
        const auto sensors = static_cast<std::size_t>(rig.station().model().sensors);
        for (std::size_t j = 0; j < back.size(); ++j) {
            // Whole steps are exact, u2.6 within half a step; entries past the sensors stay 0.
            if (j >= sensors) {
                EXPECT_EQ(back[j], 0.0f) << j;
            } else {
                // Half a step of u2.6 is 1/128 = 0.0078125. For example, 0.1 x 64 = 6.4 is stored
                // as 6 and reads back as 0.09375, which is 0.00625 off.
                EXPECT_NEAR(back[j], gains[j], whole ? 0.0f : 1.0f / 128.0f) << j;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, RoundTrip, ::testing::Values(RigLink::GigE, RigLink::Serial),
                         [](const ::testing::TestParamInfo<RigLink>& info) {
                             return linkName(info.param);
                         });

// ---- Fixed registers: enables, cache, failures ---------------------------------------------------

struct FixedRegister {
    std::string label;
    std::uint32_t address;
    double setTo;  // what the setter is given
    std::uint32_t setWord;  // and writes
    // Values pass as double in both directions, so the integer enables and the fractional gain can
    // share the same tests; the lambdas below convert where the Operator's method takes an
    // integer.
    std::function<QOR_Result(Operator&, double)> set;
    std::function<QOR_Result(Operator&, double&)> get;
    // Reads the Operator's stored parameter directly, with no register access, so looking at the
    // cache adds nothing to the journal.
    std::function<double(const Operator&)> cached;
};

void PrintTo(const FixedRegister& c, std::ostream* os) { *os << c.label; }

// The argument 3 differs from the word it produces, 3 & 1 = 1, so the test can tell whether the
// cache holds the argument or the word.
const FixedRegister kGamma{
    "GammaEnable", sim::kGammaEnableRegister, 3, 1,
    [](Operator& op, double v) {
        return op.Op_QorZELT_Set_Gamma_Enable(static_cast<std::int32_t>(v), kHealthyTimeoutMs);
    },
    [](Operator& op, double& v) {
        // Seeded with the caller's value, so that if the getter fails and leaves its output alone,
        // the copy back below returns that same value. A start at 0 would make an untouched output
        // look changed.
        std::int32_t out = static_cast<std::int32_t>(v);
        const QOR_Result r = op.Op_QorZELT_Get_Gamma_Enable(out, kHealthyTimeoutMs);
        v = out;
        return r;
    },
    [](const Operator& op) { return static_cast<double>(op.m_param.m_gammaEnable); }};

// The argument 6 is not zero, yet its word is 6 & 1 = 0: the low bit decides, not whether the
// value is nonzero.
const FixedRegister kPixelCorrect{
    "PixelCorrectEnable", sim::kPixelCorrectEnableRegister, 6, 0,
    [](Operator& op, double v) {
        return op.Op_QorZELT_Set_Pix_Correct_Enable(static_cast<std::int32_t>(v),
                                                    kHealthyTimeoutMs);
    },
    [](Operator& op, double& v) {
        std::int32_t out = static_cast<std::int32_t>(v);
        const QOR_Result r = op.Op_QorZELT_Get_Pix_Correct_Enable(out, kHealthyTimeoutMs);
        v = out;
        return r;
    },
    [](const Operator& op) { return static_cast<double>(op.m_param.m_pixelCorrectEnable); }};

// The gain is already a double, so no conversion is needed; 1.5 x 16 gives the word 24.
const FixedRegister kGlobalGain{
    "GlobalGain", sim::kGlobalDigitalGainRegister, 1.5, 24,
    [](Operator& op, double v) { return op.Op_QorZELT_Set_Global_User_DGain(v, kHealthyTimeoutMs); },
    [](Operator& op, double& v) { return op.Op_QorZELT_Get_Global_User_DGain(v, kHealthyTimeoutMs); },
    [](const Operator& op) { return op.m_param.m_userDigitalGain; }};

class FixedRegisters : public ::testing::TestWithParam<FixedRegister> {};

// The setter writes its word and caches its argument as given; the getter masks the word.
TEST_P(FixedRegisters, WriteTheWordAndCacheTheArgument) {
    const FixedRegister& c = GetParam();
    CorrectionRig rig(RigLink::GigE);
    ASSERT_EQ(c.set(rig.op(), c.setTo), QOR_SUCCESS);
    // Compares the full list of writes, so a second write to any register of the station fails as
    // well.
    EXPECT_EQ(writesOf(rig.journal()), std::vector<Access>{writeAccess(c.address, c.setWord)});
    EXPECT_EQ(c.cached(rig.op()), c.setTo);

    // Poked past the setter, so the getter has to read the register and cannot answer from the
    // cache. The word 3 masked to its low bit gives 1 for the enables, and 3 / 16 = 0.1875 for the
    // gain.
    rig.station().registers().poke(c.address, 3);
    double value = -1;
    ASSERT_EQ(c.get(rig.op(), value), QOR_SUCCESS);
    EXPECT_EQ(value, c.address == sim::kGlobalDigitalGainRegister ? 0.1875 : 1.0);
}

// Closed, or open without the handle of its link: 26 without any access. A failed access: 61
// with the cache kept, 60 with the output untouched.
TEST_P(FixedRegisters, RefuseOrFailWithoutChangingAnything) {
    const FixedRegister& c = GetParam();
    CorrectionRig rig(RigLink::GigE);
    // Puts a known 1 in the cache. The setTo values 3, 6 and 1.5 all differ from it, so a refused
    // call that still updated the cache would show below.
    ASSERT_EQ(c.set(rig.op(), 1), QOR_SUCCESS);
    // Drops the access of that first set, so the empty journal expected below speaks only for the
    // refused calls.
    rig.clearJournal();
    constexpr double kUntouched = -7;
    double value = kUntouched;

    rig.op().m_isOpen = false;
    EXPECT_EQ(c.set(rig.op(), c.setTo), QOR_NOT_OPEN);
    EXPECT_EQ(c.get(rig.op(), value), QOR_NOT_OPEN);
    // Open again, so the next two refusals can come only from the missing handle.
    rig.op().m_isOpen = true;
    rig.detachHandle();
    EXPECT_EQ(c.set(rig.op(), c.setTo), QOR_NOT_OPEN);
    EXPECT_EQ(c.get(rig.op(), value), QOR_NOT_OPEN);
    EXPECT_TRUE(rig.journal().empty());
    EXPECT_EQ(c.cached(rig.op()), 1);
    EXPECT_EQ(value, kUntouched);
}

TEST_P(FixedRegisters, ReportFailedAccesses) {
    const FixedRegister& c = GetParam();
    CorrectionRig rig(RigLink::GigE);
    ASSERT_EQ(c.set(rig.op(), 1), QOR_SUCCESS);
    constexpr double kUntouched = -7;
    double value = kUntouched;

    // Set only after the first write went through, so the cache holds 1 when the failing write is
    // tried.
    rig.station().registers().failWrites(c.address);
    EXPECT_EQ(c.set(rig.op(), c.setTo), QOR_WRITE_FAILED);
    // The cache may change only after the write succeeds; otherwise it would report a value the
    // register never took.
    EXPECT_EQ(c.cached(rig.op()), 1);
    // The write failure stays in force, but the getter only reads, so its result depends on this
    // line alone.
    rig.station().registers().failReads(c.address);
    EXPECT_EQ(c.get(rig.op(), value), QOR_READ_FAILED);
    EXPECT_EQ(value, kUntouched);
}

INSTANTIATE_TEST_SUITE_P(Registers, FixedRegisters,
                         ::testing::Values(kGamma, kPixelCorrect, kGlobalGain),
                         [](const ::testing::TestParamInfo<FixedRegister>& info) {
                             return info.param.label;
                         });

}  // namespace
