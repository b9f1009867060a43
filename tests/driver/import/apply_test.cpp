// The copy of station 1's parameters onto station 2: both caches and both cameras equal
// afterwards, the encoder modes against the trigger-mode setter's check, the LED trigger mode with
// or without its exposures and timing, and a DPI switch.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "driver/import/import_test_support.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/station.h"

namespace {

namespace reg = qorzelt::test::reg;
using qorzelt::test::distinctParameters;
using qorzelt::test::ImportRig;
using qorzelt::test::kImportTimeoutMs;
using qorzelt::test::RigLink;
using qorzelt::test::writesTo;

// Both stations imported from their own (different) cameras.
class Apply : public ::testing::Test {
protected:
    void importBoth() {
        ASSERT_EQ(rig_.op(1).QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
        ASSERT_EQ(rig_.op(2).QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
        rig_.clearJournal();
    }

    ImportRig rig_{RigLink::GigE, 2};
};

// Every item differs; afterwards the target's cache equals the source's, and a fresh import of the
// target from its camera gives that cache again (the registers were written, not only the cache).
TEST_F(Apply, MakesStation2EqualToStation1) {
    qorzelt::test::poke(rig_.station(1), distinctParameters(5));
    qorzelt::test::poke(rig_.station(2), distinctParameters(0));
    rig_.station(2).registers().poke(reg::kLedMask, 0x3);  // mode 3 against the source's 7
    rig_.station(2).registers().poke(reg::kFpgaHeight, 799);
    importBoth();
    Operator& source = rig_.op(1);
    Operator& target = rig_.op(2);
    source.m_param.m_metaDataState = 1;
    const OperatorParamCache wanted = source.m_param;

    EXPECT_EQ(source.ApplyDeviceParams(target), QOR_SUCCESS);
    // The acquisition-1 input-multiple copies are not imported (the source's stay 0); the
    // one setter of both copies gives the target the source's acquisition-2 values there.
    OperatorParamCache copied = target.m_param;
    EXPECT_EQ(copied.m_acqEncoderInputMultiple, wanted.m_acq2EncoderInputMultiple);
    copied.m_acqEncoderMultipleEnable = wanted.m_acqEncoderMultipleEnable;
    copied.m_acqEncoderInputMultiple = wanted.m_acqEncoderInputMultiple;
    EXPECT_EQ(copied, wanted);
    EXPECT_EQ(target.m_height, source.m_height);
    EXPECT_FALSE(target.m_isOpen);
    EXPECT_TRUE(rig_.journal(1).empty());  // the source is only read from its cache

    ASSERT_EQ(target.QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
    OperatorParamCache reimported = target.m_param;
    reimported.m_metaDataState = wanted.m_metaDataState;  // kept by the cache alone
    // The light windows now hold what the target's timing laid out from the copied exposures
    // (read back one tick longer); the acquisition-1 input-multiple copies are not imported.
    EXPECT_NEAR(reimported.m_exposure1, wanted.m_exposure1, 1);
    EXPECT_NEAR(reimported.m_exposure2, wanted.m_exposure2, 1);
    EXPECT_NEAR(reimported.m_exposure3, wanted.m_exposure3, 1);
    reimported.m_exposure1 = wanted.m_exposure1;
    reimported.m_exposure2 = wanted.m_exposure2;
    reimported.m_exposure3 = wanted.m_exposure3;
    reimported.m_acqEncoderMultipleEnable = wanted.m_acqEncoderMultipleEnable;
    reimported.m_acqEncoderInputMultiple = wanted.m_acqEncoderInputMultiple;
    EXPECT_EQ(reimported, wanted);
}

// Count 2 / trigger 1 onto count 0 / trigger 0, and the reverse: the trigger-mode setter refuses
// the mode while the counts disagree, so it runs again after the count mode.
TEST_F(Apply, EncoderModesArriveWhateverTheTargetCounted) {
    struct Case {
        std::uint32_t source;
        std::uint32_t target;
    };
    for (const Case c : {Case{0x21, 0x00}, Case{0x00, 0x21}}) {
        SCOPED_TRACE(c.source);
        ImportRig rig(RigLink::GigE, 2);
        qorzelt::test::poke(rig.station(1), distinctParameters(0));
        qorzelt::test::poke(rig.station(2), distinctParameters(0));
        for (const std::uint32_t address : {reg::kEncoderControl, reg::kAcq2EncoderControl}) {
            rig.station(1).registers().poke(address, c.source);
            rig.station(2).registers().poke(address, c.target);
        }
        ASSERT_EQ(rig.op(1).QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
        ASSERT_EQ(rig.op(2).QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);

        EXPECT_EQ(rig.op(1).ApplyDeviceParams(rig.op(2)), QOR_SUCCESS);
        for (const std::uint32_t address : {reg::kEncoderControl, reg::kAcq2EncoderControl}) {
            EXPECT_EQ(rig.word(address, 2) & 0xFF, c.source) << std::hex << address;
        }
        const OperatorParamCache& t = rig.op(2).m_param;
        const auto trigger = static_cast<std::int32_t>(c.source & 0xF);
        const auto count = static_cast<std::int32_t>(c.source >> 4);
        EXPECT_EQ(t.m_acqEncoderTriggerMode, trigger);
        EXPECT_EQ(t.m_acqEncoderCountMode, count);
        EXPECT_EQ(t.m_acq2EncoderTriggerMode, trigger);
        EXPECT_EQ(t.m_acq2EncoderCountMode, count);
    }
}

// Station 1's light windows are longer than station 2's; nothing else differs.
void lengthenWindows(qorzelt_sim::Station& station) {
    for (std::uint32_t k = 0; k < 4; ++k) {
        station.registers().poke(reg::lightEnd(k), station.registers().peek(reg::lightEnd(k)) + 50);
    }
}

// Only the exposures differ: nothing reaches the target.
TEST_F(Apply, EqualLedModeCopiesNoExposure) {
    qorzelt::test::poke(rig_.station(1), distinctParameters(0));
    qorzelt::test::poke(rig_.station(2), distinctParameters(0));
    lengthenWindows(rig_.station(1));
    importBoth();
    ASSERT_NE(rig_.op(2).m_param.m_exposure1, rig_.op(1).m_param.m_exposure1);
    const OperatorParamCache before = rig_.op(2).m_param;

    rig_.op(1).ApplyDeviceParams(rig_.op(2));
    EXPECT_EQ(rig_.op(2).m_param, before);
    EXPECT_TRUE(rig_.journal(2).empty());
}

// The target's new mode decides which exposures it takes; its timing is laid out once.
TEST_F(Apply, DifferingLedModeCopiesExposuresAndProgramsTiming) {
    struct Case {
        std::uint32_t sourceMask;
        std::int32_t mode;
    };
    for (const Case c : {Case{0x1, 1}, Case{0x3, 3}, Case{0x4, 4}, Case{0x7, 7}}) {
        SCOPED_TRACE(c.mode);
        ImportRig rig(RigLink::GigE, 2);
        qorzelt::test::poke(rig.station(1), distinctParameters(0));
        qorzelt::test::poke(rig.station(2), distinctParameters(0));
        lengthenWindows(rig.station(1));
        rig.station(1).registers().poke(reg::kLedMask, c.sourceMask);
        rig.station(2).registers().poke(reg::kLedMask, 0x7);
        ASSERT_EQ(rig.op(1).QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
        ASSERT_EQ(rig.op(2).QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
        if (c.mode == 7) rig.op(2).m_param.m_ledTriggerMode = 3;  // some mode that differs
        const OperatorParamCache from = rig.op(1).m_param;
        const OperatorParamCache before = rig.op(2).m_param;
        rig.clearJournal();

        rig.op(1).ApplyDeviceParams(rig.op(2));
        const OperatorParamCache& to = rig.op(2).m_param;
        EXPECT_EQ(to.m_ledTriggerMode, c.mode);
        const bool lights12 = c.mode != 4;
        EXPECT_EQ(to.m_exposure1, lights12 ? from.m_exposure1 : before.m_exposure1);
        EXPECT_EQ(to.m_exposure2, c.mode == 1 ? from.m_exposure1
                                  : lights12  ? from.m_exposure2
                                              : before.m_exposure2);
        EXPECT_EQ(to.m_exposure3, c.mode == 4 || c.mode == 7 ? from.m_exposure3
                                                             : before.m_exposure3);
        const std::int32_t mask = c.mode == 1 ? 1 : rig.camera().ledSelection.maskOf(c.mode);
        EXPECT_EQ(rig.word(reg::kLedMask, 2), static_cast<std::uint32_t>(mask));
        EXPECT_EQ(writesTo(rig.journal(2), reg::kTimingCycle), 1);
    }
}

TEST_F(Apply, DifferingDpiSwitchesTheTarget) {
    qorzelt::test::poke(rig_.station(1), distinctParameters(0));
    qorzelt::test::poke(rig_.station(2), distinctParameters(0));
    importBoth();
    Operator& target = rig_.op(2);
    rig_.op(1).m_param.m_dpiIndex = qorzelt_sim::kDpi600;

    rig_.op(1).ApplyDeviceParams(target);
    EXPECT_EQ(target.m_param.m_dpiIndex, qorzelt_sim::kDpi600);
    EXPECT_EQ(target.m_rowPitch, target.GetDpiParam(Operator::kDpiRowPitch, qorzelt_sim::kDpi600));
    EXPECT_EQ(rig_.station(2).dpiIndex(), qorzelt_sim::kDpi600);
}

}  // namespace
