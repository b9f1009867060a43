// The blend-trigger items of both channels on the last station: the range checks of the
// sources, the IO mode nibbles, the end timer's ticks and its limits, the manual start and end,
// and what a camera without the function or without stations gives.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "blend_test_support.h"
#include "qorzelt/qor_result.h"

namespace {

using namespace qorzelt::test;
using qorzelt::blendRegister;

// Each test calls the accessors of a blend object on a simulated three-station camera and compares
// the result codes, the register contents and the journal of accesses with fixed expectations.
// Registers are filled and inspected directly on the simulated station, so a write is not proved
// merely by the matching read. Tests that compare accesses clear the journal first or count on a
// new fixture having no register access in it.
constexpr int kLast = 3;

class BlendItems : public ::testing::TestWithParam<CameraRig::Link> {
protected:
    // The support flag is set by hand instead of probing, because a probe would leave its own
    // reads and writes in the journal, which the IO mode test compares without clearing it first.
    BlendItems() : rig(GetParam(), kBlendModel, 3), blend(&rig.camera()) {
        blend.supported = true;  // as the probe leaves it on firmware with the function
    }
    std::uint32_t word(std::int32_t channel, std::uint32_t offset) {
        return rig.station(kLast).registers().peek(blendRegister(channel, offset));
    }
    void poke(std::int32_t channel, std::uint32_t offset, std::uint32_t value) {
        rig.station(kLast).registers().poke(blendRegister(channel, offset), value);
    }

    // Must stay above the blend object: members are built in this order, and the blend object
    // takes a pointer to the rig's camera.
    CameraRig rig;
    qor_zelt_mix_trigger blend;
};

TEST_P(BlendItems, SourcesAreCheckedAsUnsignedBeforeAnyWrite) {
    struct Case {
        bool start;
        std::int32_t value;
        QOR_Result expected;
    };
    // The start source takes 0 and 1, the end source goes up to 4. Read as unsigned, -1 becomes
    // 4294967295, so an upper limit alone is enough to refuse it.
    for (const Case c : {Case{true, 0, QOR_SUCCESS}, Case{true, 1, QOR_SUCCESS},
                         Case{true, 2, QOR_INVALID_ARGUMENT}, Case{true, -1, QOR_INVALID_ARGUMENT},
                         Case{false, 4, QOR_SUCCESS}, Case{false, 5, QOR_INVALID_ARGUMENT},
                         Case{false, -1, QOR_INVALID_ARGUMENT}}) {
        SCOPED_TRACE((c.start ? "start " : "end ") + std::to_string(c.value));
        rig.clearJournal();
        std::int32_t value = c.value;
        const std::uint32_t offset = c.start ? qorzelt::kBlendStartSource : qorzelt::kBlendEndSource;
        const QOR_Result result = c.start ? blend.blend_start_trig_source(true, 1, &value)
                                          : blend.blend_end_trig_source(true, 1, &value);
        EXPECT_EQ(result, c.expected);
        if (c.expected == QOR_SUCCESS) {
            EXPECT_EQ(registerAccesses(rig),
                      (std::vector{writeOf(kLast, blendRegister(1, offset),
                                           static_cast<std::uint32_t>(c.value))}));
            std::int32_t back = -7;
            EXPECT_EQ(c.start ? blend.blend_start_trig_source(false, 1, &back)
                              : blend.blend_end_trig_source(false, 1, &back),
                      QOR_SUCCESS);
            EXPECT_EQ(back, c.value);
        } else {
            EXPECT_TRUE(registerAccesses(rig).empty());
        }
    }
}

TEST_P(BlendItems, PlainItemsGoToTheirRegisterOfTheLastStation) {
    std::int32_t enable = 1;
    std::uint32_t width = 0xDEADBEEF;
    std::uint32_t count = 12345;
    ASSERT_EQ(blend.blend_enable(true, 0, &enable), QOR_SUCCESS);
    ASSERT_EQ(blend.blend_end_encoder_width(true, 1, &width), QOR_SUCCESS);
    ASSERT_EQ(blend.blend_end_trigger_num(true, 0, &count), QOR_SUCCESS);
    EXPECT_EQ(word(0, qorzelt::kBlendEnable), 1u);
    EXPECT_EQ(word(1, qorzelt::kBlendEndEncoderWidth), 0xDEADBEEFu);
    EXPECT_EQ(word(0, qorzelt::kBlendEndTriggerNum), 12345u);
    for (int p = 1; p < kLast; ++p) {
        EXPECT_EQ(rig.station(p).registers().peek(blendRegister(0, qorzelt::kBlendEnable)), 0u);
    }

    // Channel 0 still holds 12345 from the write above, so a read of the wrong channel would not
    // give 77.
    poke(1, qorzelt::kBlendEndTriggerNum, 77);
    count = 0;
    EXPECT_EQ(blend.blend_end_trigger_num(false, 1, &count), QOR_SUCCESS);
    EXPECT_EQ(count, 77u);
}

TEST_P(BlendItems, IoModeIsWrittenNibbleByNibble) {
    // 0x101 splits into low 1, middle 0 and high 1, each with a register of its own, 4 bytes
    // apart. The zero is written too, otherwise an old middle nibble would survive.
    std::uint32_t code = 0x101;
    ASSERT_EQ(blend.blend_start_io_mode(true, 1, &code), QOR_SUCCESS);
    EXPECT_EQ(registerAccesses(rig), (std::vector{writeOf(kLast, 0x1020F08, 1),
                                                  writeOf(kLast, 0x1020F0C, 0),
                                                  writeOf(kLast, 0x1020F10, 1)}));

    // A failing middle register stops the write; the low nibble stays written.
    rig.clearJournal();
    rig.station(kLast).registers().failWrites(blendRegister(0, qorzelt::kBlendEndIoMode + 4));
    code = 0x202;
    EXPECT_EQ(blend.blend_end_io_mode(true, 0, &code), QOR_WRITE_FAILED);
    // The failed write is journaled as well, so the middle register is in the list. The high
    // register, 0x1020E20, must be missing, and the mode stays half written until the next
    // complete write.
    EXPECT_EQ(writesOnly(registerAccesses(rig)),
              (std::vector{writeOf(kLast, 0x1020E18, 2), writeOf(kLast, 0x1020E1C, 0)}));
    EXPECT_EQ(word(0, qorzelt::kBlendEndIoMode), 2u);
}

TEST_P(BlendItems, IoModeReadsOnlyTheFourCodes) {
    struct Case {
        std::uint32_t low, middle, high;
        bool failHigh;
        QOR_Result result;
        std::uint32_t code;
    };
    // The code is low + 16 * middle + 256 * high, so 2, 0, 2 gives 0x202. Other combinations give
    // 0x11 along with the error. Merely adding up the registers would turn the row with 0x11 in
    // the low one into a valid code.
    const Case cases[] = {
        {1, 1, 0, false, QOR_SUCCESS, 0x11},
        {2, 2, 0, false, QOR_SUCCESS, 0x22},
        {1, 0, 1, false, QOR_SUCCESS, 0x101},
        {2, 0, 2, false, QOR_SUCCESS, 0x202},
        {3, 0, 0, false, QOR_BLEND_IO_MODE_UNKNOWN, 0x11},
        {0, 0, 0, false, QOR_BLEND_IO_MODE_UNKNOWN, 0x11},
        {0x11, 0, 0, false, QOR_BLEND_IO_MODE_UNKNOWN, 0x11},  // a word is no nibble
        {2, 0, 2, true, QOR_BLEND_IO_MODE_UNKNOWN, 0x11},      // the failed read counts as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + "," + std::to_string(c.middle) + "," +
                     std::to_string(c.high) + (c.failHigh ? " high read fails" : ""));
        poke(0, qorzelt::kBlendStartIoMode, c.low);
        poke(0, qorzelt::kBlendStartIoMode + 4, c.middle);
        poke(0, qorzelt::kBlendStartIoMode + 8, c.high);
        // With the high read failing, 2, 0, 2 is seen as 2, 0, 0, which is none of the four codes.
        // The caller therefore gets the unknown-mode result and no read error.
        if (c.failHigh) {
            rig.station(kLast).registers().failReads(blendRegister(0, qorzelt::kBlendStartIoMode + 8));
        }
        std::uint32_t code = 0xFFFF;
        EXPECT_EQ(blend.blend_start_io_mode(false, 0, &code), c.result);
        EXPECT_EQ(code, c.code);
    }
}

TEST_P(BlendItems, EndTimerInTicksOfFiveNanoseconds) {
    float ms = 1.0f;
    ASSERT_EQ(blend.blend_end_timer_ms(true, 0, &ms), QOR_SUCCESS);
    EXPECT_EQ(word(0, qorzelt::kBlendEndTimer), 200000u);
    ms = 0.0f;
    ASSERT_EQ(blend.blend_end_timer_ms(false, 0, &ms), QOR_SUCCESS);
    EXPECT_EQ(ms, 1.0f);

    // The largest time whose count fits 32 bits, and the next float above it.
    float largest = 21474.836475f;
    // Floats of this size lie 1/512 ms apart, so the literal becomes 21474.8359375, which is
    // 4294967187.5 ticks. That is already below 2^32 and the loop does not run; it steps down only
    // for a literal that rounds past the limit. A float product would be too coarse for this
    // comparison, hence the double.
    while (static_cast<double>(largest) * 200000.0 >= 4294967296.0) {
        largest = std::nextafter(largest, 0.0f);
    }
    ms = largest;
    ASSERT_EQ(blend.blend_end_timer_ms(true, 1, &ms), QOR_SUCCESS);
    // The fraction is cut off, not rounded: 4294967187.5 ticks are stored as 4294967187, or
    // 0xFFFFFF93.
    EXPECT_EQ(word(1, qorzelt::kBlendEndTimer),
              static_cast<std::uint32_t>(static_cast<double>(largest) * 1000000.0 / 5.0));
    EXPECT_GT(word(1, qorzelt::kBlendEndTimer), 0xFFFFFF00u);

    // The first value, 21474.837890625 ms, would need about 4294967578 ticks, more than 32 bits
    // hold. NaN has its own row because it compares false with both limits, so a check for too
    // small or too large alone would let it through.
    const float refused[] = {std::nextafter(largest, 1e9f), -1.0f, -0.001f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()};
    for (float value : refused) {
        SCOPED_TRACE(value);
        rig.clearJournal();
        ms = value;
        EXPECT_EQ(blend.blend_end_timer_ms(true, 1, &ms), QOR_INVALID_ARGUMENT);
        EXPECT_TRUE(registerAccesses(rig).empty());
    }

    rig.station(kLast).registers().failReads(blendRegister(1, qorzelt::kBlendEndTimer));
    ms = 5.0f;
    EXPECT_EQ(blend.blend_end_timer_ms(false, 1, &ms), QOR_READ_FAILED);
    EXPECT_EQ(ms, 0.0f);
}

TEST_P(BlendItems, ManualStartHoldsOnlyForAManualEndSource) {
    struct Case {
        std::uint32_t startSource, endSource;
        std::vector<std::uint32_t> startWrites, endWrites;
    };
    // Each command looks at the source of the other end. The start leaves the trigger at 1 when
    // the end source is 0 and otherwise writes 1, 0. The end writes a single 0 when the start
    // source is 0 and otherwise writes 1, 0, even if the start already holds the trigger.
    const Case cases[] = {
        {0, 0, {1}, {0}},        // manual to manual: held from start to end
        {0, 1, {1, 0}, {0}},
        {0, 4, {1, 0}, {0}},
        {1, 0, {1}, {1, 0}},
        {1, 3, {1, 0}, {1, 0}},
    };
    const std::uint32_t manual = blendRegister(1, qorzelt::kBlendManualTrigger);
    // Emptying the journal here keeps the start's writes out of the list for the end. Reads of the
    // two sources are filtered out, so the driver may read them in any order.
    auto manualWrites = [&] {
        std::vector<std::uint32_t> values;
        for (const Access& a : writesOnly(registerAccesses(rig))) {
            EXPECT_EQ(a.address, manual);
            values.push_back(a.value);
        }
        rig.clearJournal();
        return values;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("start source " + std::to_string(c.startSource) + ", end source " +
                     std::to_string(c.endSource));
        poke(1, qorzelt::kBlendStartSource, c.startSource);
        poke(1, qorzelt::kBlendEndSource, c.endSource);
        rig.clearJournal();
        EXPECT_EQ(blend.blend_start_manual_start(1), QOR_SUCCESS);
        EXPECT_EQ(manualWrites(), c.startWrites);
        EXPECT_EQ(blend.blend_end_manual_end(1), QOR_SUCCESS);
        EXPECT_EQ(manualWrites(), c.endWrites);
        EXPECT_EQ(word(1, qorzelt::kBlendManualTrigger), 0u);
    }
}

TEST_P(BlendItems, ManualCommandsReportTheirWrites) {
    // The end source cannot be read: the trigger is pulsed back.
    rig.station(kLast).registers().failReads(blendRegister(0, qorzelt::kBlendEndSource));
    EXPECT_EQ(blend.blend_start_manual_start(0), QOR_SUCCESS);
    EXPECT_EQ(word(0, qorzelt::kBlendManualTrigger), 0u);

    rig.station(kLast).registers().failWrites(blendRegister(0, qorzelt::kBlendManualTrigger));
    EXPECT_EQ(blend.blend_start_manual_start(0), QOR_WRITE_FAILED);
    // Armed again so that the end command meets a failure of its own.
    rig.station(kLast).registers().failWrites(blendRegister(0, qorzelt::kBlendManualTrigger));
    EXPECT_EQ(blend.blend_end_manual_end(0), QOR_WRITE_FAILED);
}

TEST_P(BlendItems, RefusedWithoutTheFunctionOrAUsableLastStation) {
    std::int32_t i = 2;  // out of range too: the missing function is told first
    std::uint32_t u = 0;
    float f = 1.0f;
    // Reads and writes on both channels are mixed, so a guard missing from one of these ten calls
    // breaks the loops below.
    auto all = [&](qor_zelt_mix_trigger& b) {
        return std::vector<QOR_Result>{
            b.blend_enable(true, 0, &i),           b.blend_start_trig_source(true, 0, &i),
            b.blend_end_trig_source(false, 1, &i), b.blend_start_io_mode(false, 0, &u),
            b.blend_end_io_mode(true, 1, &u),      b.blend_end_encoder_width(false, 0, &u),
            b.blend_end_trigger_num(true, 1, &u),  b.blend_end_timer_ms(false, 0, &f),
            b.blend_start_manual_start(0),         b.blend_end_manual_end(1)};
    };
    blend.supported = false;
    for (QOR_Result r : all(blend)) EXPECT_EQ(r, QOR_FUNCTION_UNSUPPORTED);
    EXPECT_TRUE(registerAccesses(rig).empty());

    QorZELTCamera_p empty(nullptr);
    qor_zelt_mix_trigger none(&empty);
    // Without this the missing function would be reported first and the empty station list would
    // not be reached.
    none.supported = true;
    for (QOR_Result r : all(none)) EXPECT_EQ(r, QOR_NOT_OPEN);

    blend.supported = true;
    std::int32_t value = 0;
    EXPECT_EQ(blend.blend_enable(false, 2, &value), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(blend.blend_enable(true, -1, &value), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(blend.blend_start_manual_start(2), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(blend.blend_end_trigger_num(false, 0, nullptr), QOR_INVALID_ARGUMENT);
    EXPECT_TRUE(registerAccesses(rig).empty());

    // A last station without link: 26 from the transport.
    Operator& last = *rig.camera().stations.back();
    const std::int32_t link = last.mTransLayerType;
    // Here the station is in the list but has no link type; reading and writing give the same
    // result as a camera without stations.
    last.mTransLayerType = 0;
    EXPECT_EQ(blend.blend_enable(false, 0, &value), QOR_NOT_OPEN);
    EXPECT_EQ(blend.blend_enable(true, 0, &value), QOR_NOT_OPEN);
    last.mTransLayerType = link;
    EXPECT_TRUE(registerAccesses(rig).empty());
}

INSTANTIATE_TEST_SUITE_P(BothLinks, BlendItems,
                         ::testing::Values(CameraRig::Link::GigE, CameraRig::Link::CameraLink),
                         [](const auto& info) { return linkName(info.param); });

}  // namespace
