// The LED trigger mode: the setter's cache, light mask and strobe pulse, its refusals; the reader's
// decoding of the light mask (and its error line for masks no mode has); the single window
// writers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/led/mapped_station.h"
#include "base/qor_zelt_log.h"
#include "support/log_capture.h"

namespace {

using qorzelt::test::Access;
using qorzelt::test::kFailingTimeoutMs;
using qorzelt::test::kHealthyTimeoutMs;
using qorzelt::test::linkName;
using qorzelt::test::LogCapture;
using qorzelt::test::MappedStation;
using qorzelt::test::readOf;
using qorzelt::test::RigLink;
using qorzelt::test::writeOf;

// Pins down how an LED mode becomes a light mask in the camera and how a mask is turned back into
// a mode. Setting a mode caches its low bits, writes the mask taken from that mode's channel
// selection and then pulses the strobe; reading counts the bits of the mask and looks at no cached
// value. The window writers are tested apart from this, as single register writes addressed by an
// index. The tests compare the recorded accesses in order, so an extra, missing or swapped access
// fails them even when the result is right.
constexpr std::uint32_t kMaskRegister = 0x01020230;
constexpr std::uint32_t kStrobeRegister = 0x010201BC;
// Negative, so it cannot be confused with a mode that the tables expect.
constexpr std::int32_t kUntouched = -77;

// The strobe goes to 1 and back to 0 after the mask, and both writes are expected even when the
// mask write fails. A failed write is recorded with the value it tried to write.
std::vector<Access> maskAndStrobe(std::uint32_t mask, bool maskFails = false) {
    return {writeOf(kMaskRegister, mask, maskFails), writeOf(kStrobeRegister, 1),
            writeOf(kStrobeRegister, 0)};
}

// ---- Setter ------------------------------------------------------------------------------------

struct SetModeCase {
    std::string label;
    // The argument as the caller passes it; the cached mode can differ, as with 0x43, which is
    // stored as 3.
    std::int32_t mode;
    // When empty, the mode's default selection applies: mask 0x4 for mode 4, 0x3 for mode 3 and
    // 0x7 for mode 7.
    std::optional<std::pair<std::int32_t, std::int32_t>> selection;  // select(mode, mask) first
    std::uint32_t mask;                                               // written to the camera
    std::int32_t cached;
    RigLink link = RigLink::GigE;
};

void PrintTo(const SetModeCase& c, std::ostream* os) { *os << c.label; }

class SetMode : public ::testing::TestWithParam<SetModeCase> {};

TEST_P(SetMode, CachesTheModeWritesItsMaskAndPulsesTheStrobe) {
    const SetModeCase& c = GetParam();
    MappedStation rig(c.link);
    if (c.selection) {
        // A refused selection would leave the default mask in force and make the later comparison
        // misleading, so the test stops here.
        ASSERT_EQ(rig.camera().ledSelection.select(c.selection->first, c.selection->second), 1);
    }
    EXPECT_EQ(rig.op().Op_QorZELT_Set_LED_TriggerMode(c.mode, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(rig.op().m_param.m_ledTriggerMode, c.cached);
    EXPECT_EQ(rig.accesses(), maskAndStrobe(c.mask));
    // Checks the word the camera ends up with, besides the write that was recorded on the way.
    EXPECT_EQ(rig.word(kMaskRegister), c.mask);
}

// For modes 3, 4 and 7 the mask comes from the selection, and the mode number itself is not
// written. 0x43 is 0x40 + 3: bit 6 is dropped, then mode 3 gives its default mask 0x3. Modes 0 and
// 2 succeed with mask 0, so the strobe is pulsed there too.
INSTANTIATE_TEST_SUITE_P(
    Modes, SetMode,
    ::testing::Values(
        // Mode 1 flashes one phase: its mask is 1 whichever channels it lights.
        SetModeCase{"Mode1IsAlwaysMaskOne", 1, std::pair{1, 0x9}, 1, 1},
        SetModeCase{"Mode3TakesItsSelectionMask", 3, std::pair{3, 0x5}, 0x5, 3},
        SetModeCase{"Mode4DefaultSelection", 4, std::nullopt, 0x4, 4},
        // The selection keeps the mask as it was given, high bits included.
        SetModeCase{"Mode7WholeSelectionArgument", 7, std::pair{7, 0x1E}, 0x1E, 7},
        SetModeCase{"ModeTwoIsStoredAndLightsNothing", 2, std::nullopt, 0, 2},
        SetModeCase{"ModeZero", 0, std::nullopt, 0, 0},
        SetModeCase{"BitsAboveSixAreDropped", 0x43, std::nullopt, 0x3, 3},
        SetModeCase{"Mode3OverSerial", 3, std::pair{3, 0x6}, 0x6, 3, RigLink::Serial}),
    [](const auto& info) { return info.param.label; });

// The setter does not roll back: the cache holds the new mode while the caller gets an error, so
// after a failure cache and camera can disagree.
TEST(SetModeFailure, AFailedMaskWriteStillCachesAndPulses) {
    MappedStation rig(RigLink::GigE);
    rig.station().registers().failWrites(kMaskRegister);
    EXPECT_EQ(rig.op().Op_QorZELT_Set_LED_TriggerMode(7, kHealthyTimeoutMs), QOR_WRITE_FAILED);
    EXPECT_EQ(rig.op().m_param.m_ledTriggerMode, 7);
    EXPECT_EQ(rig.accesses(), maskAndStrobe(0x7, true));
}

TEST(SetModeFailure, RefusesWhileAcquiringOrNotOpenChangingNothing) {
    MappedStation rig(RigLink::GigE);
    // A mode other than the requested 3, so that a refused call that still caches is caught at the
    // end.
    rig.op().m_param.m_ledTriggerMode = 4;

    rig.op().m_stateWord = qorzelt::kStationAcquiring;
    EXPECT_EQ(rig.op().Op_QorZELT_Set_LED_TriggerMode(3, kHealthyTimeoutMs),
              QOR_ACQUISITION_RUNNING);
    // Back to idle, so that the second refusal can come from the closed station alone.
    rig.op().m_stateWord = qorzelt::kStationIdle;
    rig.op().m_isOpen = false;
    EXPECT_EQ(rig.op().Op_QorZELT_Set_LED_TriggerMode(3, kHealthyTimeoutMs), QOR_NOT_OPEN);

    EXPECT_EQ(rig.op().m_param.m_ledTriggerMode, 4);
    // Covers both refusals: neither may write the mask or pulse the strobe.
    EXPECT_TRUE(rig.accesses().empty());
}

// ---- Reader ------------------------------------------------------------------------------------

struct ReadModeCase {
    std::string label;
    std::uint32_t mask;
    // Equals the mask itself where no mode fits, so a caller can receive a value such as 0x1E that
    // is not a mode.
    std::int32_t mode;
    bool errorLine;  // "LED MODE ERROR:<mask>"
};

void PrintTo(const ReadModeCase& c, std::ostream* os) { *os << c.label; }

class ReadMode : public ::testing::TestWithParam<ReadModeCase> {
protected:
    // Runs before each test body, so the logger is set up before the reader may write its error
    // line.
    void SetUp() override { QorZELT_SDK::QorZELTLogger::init("HANDLE1"); }
};

// One bit gives mode 1 if it is bit 0 and mode 4 otherwise, two bits give 3 and three give 7,
// wherever they stand. With no bits or with four, the mask is passed through and an error line is
// logged, yet the call still returns success.
TEST_P(ReadMode, DecodesTheMaskByItsBitCount) {
    const ReadModeCase& c = GetParam();
    MappedStation rig(RigLink::GigE);
    rig.setWord(kMaskRegister, c.mask);
    LogCapture log;

    std::int32_t mode = kUntouched;
    EXPECT_EQ(rig.op().Op_QorZELT_GetEnable_Multi_Trig(mode, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(rig.accesses(), std::vector<Access>{readOf(kMaskRegister, c.mask)});

    const auto lines = log.newLines();
    if (c.errorLine) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, "error");
        // The mask appears in decimal: 0x1E is logged as "LED MODE ERROR:30".
        EXPECT_EQ(lines[0].message, "LED MODE ERROR:" + std::to_string(c.mask));
    } else {
        EXPECT_TRUE(lines.empty());
    }
}

// 0x80000001 has two bits set and so decodes to mode 3; a count that left out bit 31 would see one
// bit and give mode 1. For 0x80000000 it would see none and log an error instead of giving mode 4.
INSTANTIATE_TEST_SUITE_P(
    Masks, ReadMode,
    ::testing::Values(ReadModeCase{"None", 0x0, 0, true},
                      ReadModeCase{"One", 0x1, 1, false},
                      ReadModeCase{"TwoChannels", 0x3, 3, false},
                      ReadModeCase{"ThreeChannels", 0x7, 7, false},
                      ReadModeCase{"FourChannels", 0xF, 0xF, true},
                      ReadModeCase{"OneBitThatIsNotOne", 0x10, 4, false},
                      ReadModeCase{"FourBitsAboveBitZero", 0x1E, 0x1E, true},
                      // All 32 bits count.
                      ReadModeCase{"BitThirtyOneAndBitZero", 0x80000001u, 3, false},
                      ReadModeCase{"BitThirtyOneAlone", 0x80000000u, 4, false}),
    [](const auto& info) { return info.param.label; });

TEST(ReadModeFailure, LeavesTheOutputAlone) {
    MappedStation rig(RigLink::GigE);
    // A mask that would decode to mode 3, so an output of 3 would reveal that the failed read was
    // used after all.
    rig.setWord(kMaskRegister, 3);
    rig.station().registers().failReads(kMaskRegister);
    std::int32_t mode = kUntouched;
    EXPECT_EQ(rig.op().Op_QorZELT_GetEnable_Multi_Trig(mode, kHealthyTimeoutMs), QOR_READ_FAILED);
    EXPECT_EQ(mode, kUntouched);

    rig.op().m_isOpen = false;
    EXPECT_EQ(rig.op().Op_QorZELT_GetEnable_Multi_Trig(mode, kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(mode, kUntouched);
    // One access for two calls: the call on the closed station adds nothing to the list.
    EXPECT_EQ(rig.accesses(), std::vector<Access>{readOf(kMaskRegister, 0, true)});
}

// Checks the result and the output but not the list of accesses.
TEST(ReadModeFailure, OverSerialASilentCameraGivesReadFailed) {
    MappedStation rig(RigLink::Serial);
    rig.station().registers().failReads(kMaskRegister);
    std::int32_t mode = kUntouched;
    EXPECT_EQ(rig.op().Op_QorZELT_GetEnable_Multi_Trig(mode, kFailingTimeoutMs), QOR_READ_FAILED);
    EXPECT_EQ(mode, kUntouched);
}

// ---- Window writers ----------------------------------------------------------------------------

using WindowWriter = QOR_Result (Operator::*)(std::int32_t, std::uint32_t) noexcept;

struct WindowCase {
    std::string label;
    WindowWriter write;
    std::int32_t n;
    // Doubles as the switch between the two halves of the test: 0 expects a refusal, another value
    // the exact register written.
    std::uint32_t address;  // 0: no such block or output
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.label; }

class WindowWrite : public ::testing::TestWithParam<WindowCase> {};

// The writers do not look at the state word: they also work while the station acquires.
TEST_P(WindowWrite, WritesOneRegisterInEitherState) {
    const WindowCase& c = GetParam();
    MappedStation rig(RigLink::GigE);
    rig.op().m_stateWord = qorzelt::kStationAcquiring;
    if (c.address == 0) {
        // The index is checked before anything is sent, so an index out of range leaves no access
        // behind. The parentheses around the member access are needed because a call binds more
        // tightly than .* does.
        EXPECT_EQ((rig.op().*c.write)(c.n, 1234), QOR_INVALID_ARGUMENT);
        EXPECT_TRUE(rig.accesses().empty());
        return;
    }
    EXPECT_EQ((rig.op().*c.write)(c.n, 1234), QOR_SUCCESS);
    EXPECT_EQ(rig.accesses(), std::vector<Access>{writeOf(c.address, 1234)});

    rig.station().registers().failWrites(c.address);
    EXPECT_EQ((rig.op().*c.write)(c.n, 99), QOR_WRITE_FAILED);
    // The register still fails its writes, so QOR_NOT_OPEN instead of QOR_WRITE_FAILED shows that
    // the open check comes first.
    rig.op().m_isOpen = false;
    EXPECT_EQ((rig.op().*c.write)(c.n, 99), QOR_NOT_OPEN);
}

// Light windows take n from 0 to 11 in steps of 0x10: start 11 is 0x01020104 + 0xB0 = 0x010201B4.
// Trigger windows take 0 to 5 in steps of 8: end 5 is 0x01020204 + 0x28 = 0x0102022C. The cases
// take in both ends of these ranges and the first index beyond, -1 included because n is signed.
INSTANTIATE_TEST_SUITE_P(
    Registers, WindowWrite,
    ::testing::Values(WindowCase{"LightStart0", &Operator::Op_Set_LED_START, 0, 0x01020104},
                      WindowCase{"LightStart3", &Operator::Op_Set_LED_START, 3, 0x01020134},
                      WindowCase{"LightStart11", &Operator::Op_Set_LED_START, 11, 0x010201B4},
                      WindowCase{"LightStart12", &Operator::Op_Set_LED_START, 12, 0},
                      WindowCase{"LightStartMinus1", &Operator::Op_Set_LED_START, -1, 0},
                      WindowCase{"LightEnd0", &Operator::Op_Set_LED_END, 0, 0x01020108},
                      WindowCase{"LightEnd2", &Operator::Op_Set_LED_END, 2, 0x01020128},
                      WindowCase{"LightEnd11", &Operator::Op_Set_LED_END, 11, 0x010201B8},
                      WindowCase{"TriggerStart0", &Operator::Op_Set_TRIG_START, 0, 0x01020200},
                      WindowCase{"TriggerStart5", &Operator::Op_Set_TRIG_START, 5, 0x01020228},
                      WindowCase{"TriggerStart6", &Operator::Op_Set_TRIG_START, 6, 0},
                      WindowCase{"TriggerEnd1", &Operator::Op_Set_TRIG_END, 1, 0x0102020C},
                      WindowCase{"TriggerEnd5", &Operator::Op_Set_TRIG_END, 5, 0x0102022C},
                      WindowCase{"TriggerEndMinus1", &Operator::Op_Set_TRIG_END, -1, 0}),
    [](const auto& info) { return info.param.label; });

}  // namespace
