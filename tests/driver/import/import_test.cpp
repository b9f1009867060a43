// The parameter import of a station over both links: the cache equals the camera afterwards, the
// corrections and what they write back, the height checks and the "tmp.qcf" dump, a failing read
// at an item leaving the items after it, the segment registers, the exposures of the light mask's
// own channels, and the pixel format's defined bit.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/import/import_test_support.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/register_file.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;
namespace reg = qorzelt::test::reg;
using qorzelt::test::distinctParameters;
using qorzelt::test::expectedCache;
using qorzelt::test::ImportRig;
using qorzelt::test::kImportTimeoutMs;
using qorzelt::test::linkName;
using qorzelt::test::LogCapture;
using qorzelt::test::RigLink;
using qorzelt::test::writesTo;

std::string linkCase(const ::testing::TestParamInfo<RigLink>& info) {
    return linkName(info.param);
}

class Import : public ::testing::TestWithParam<RigLink> {};

TEST_P(Import, CacheEqualsCameraAndStationEndsNotOpen) {
    ImportRig rig(GetParam());
    qorzelt::test::poke(rig.station(), distinctParameters(3));
    Operator& op = rig.op();

    ASSERT_EQ(op.QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(op.m_param, expectedCache(3, qorzelt_sim::kDpi300));
    EXPECT_FALSE(op.m_isOpen);
    EXPECT_EQ(op.m_height, 600);
    EXPECT_EQ(op.m_rowPitch, op.GetDpiParam(Operator::kDpiRowPitch, -1));
    EXPECT_EQ(op.m_width, op.GetDpiParam(Operator::kDpiStationWidth, -1));
    EXPECT_EQ(op.m_lineIdOffset, op.GetDpiParam(Operator::kDpiLineIdOffset, -1));
    EXPECT_EQ(op.m_rtcOffset, op.GetDpiParam(Operator::kDpiRtcOffset, -1));
    EXPECT_EQ(rig.word(0x01020404),
              static_cast<std::uint32_t>(op.GetDpiParam(Operator::kDpiLimit, -1)));
    // Nothing was corrected, and the light timing was not laid out from half-read values.
    for (const std::uint32_t address : {reg::kLinePeriod, reg::kIoDiv, reg::kEncoderControl,
                                        reg::kInputMultiple, reg::kTimingCycle}) {
        EXPECT_EQ(writesTo(rig.journal(), address), 0) << std::hex << address;
    }
}

struct CorrectionCase {
    const char* label;
    std::vector<qorzelt::test::RegisterValue> camera;  // over distinctParameters(0)
    std::vector<qorzelt::test::RegisterValue> after;   // the camera's words afterwards
    void (*expect)(const OperatorParamCache&);
};

TEST_P(Import, CorrectsWhatTheCameraMustNotKeep) {
    const std::vector<CorrectionCase> cases = {
        {"period 300000", {{reg::kLinePeriod, 300000}}, {{reg::kLinePeriod, 200000}},
         [](const OperatorParamCache& c) { EXPECT_EQ(c.m_acqInternTrigPeriod, 200000u); }},
        {"period 200000", {{reg::kLinePeriod, 200000}}, {{reg::kLinePeriod, 200000}},
         [](const OperatorParamCache& c) { EXPECT_EQ(c.m_acqInternTrigPeriod, 200000u); }},
        {"period 0", {{reg::kLinePeriod, 0}}, {{reg::kLinePeriod, 0}},
         [](const OperatorParamCache& c) { EXPECT_EQ(c.m_acqInternTrigPeriod, 0u); }},
        {"four dividers 0",
         {{reg::kIoDiv, 0}, {reg::kEncoderDiv, 0}, {reg::kAcq2IoDiv, 0}, {reg::kAcq2EncoderDiv, 0}},
         {{reg::kIoDiv, 1}, {reg::kEncoderDiv, 1}, {reg::kAcq2IoDiv, 1}, {reg::kAcq2EncoderDiv, 1}},
         [](const OperatorParamCache& c) {
             EXPECT_EQ(c.m_acqIoInputDiv, 1);
             EXPECT_EQ(c.m_acqEncoderInputDiv, 1);
             EXPECT_EQ(c.m_acq2IoInputDiv, 1);
             EXPECT_EQ(c.m_acq2EncoderInputDiv, 1);
         }},
        // Count 2 with trigger 0 gets trigger 1; count 0 with trigger 3 gets trigger 0. Other
        // bits of the control words stay.
        {"encoder 2/0 and 0/3",
         {{reg::kEncoderControl, 0x120}, {reg::kAcq2EncoderControl, 0x203}},
         {{reg::kEncoderControl, 0x121}, {reg::kAcq2EncoderControl, 0x200}},
         [](const OperatorParamCache& c) {
             EXPECT_EQ(c.m_acqEncoderCountMode, 2);
             EXPECT_EQ(c.m_acqEncoderTriggerMode, 1);
             EXPECT_EQ(c.m_acq2EncoderCountMode, 0);
             EXPECT_EQ(c.m_acq2EncoderTriggerMode, 0);
         }},
        // The register holds multiple - 1: 0xFFFFFFFF reads as 0 and is written as 1 (word 0).
        {"input multiple 0", {{reg::kInputMultiple, 0xFFFFFFFF}}, {{reg::kInputMultiple, 0}},
         [](const OperatorParamCache& c) {
             EXPECT_EQ(c.m_acqEncoderInputMultiple, 1u);
             EXPECT_EQ(c.m_acq2EncoderInputMultiple, 1u);
         }},
    };
    for (const CorrectionCase& c : cases) {
        SCOPED_TRACE(c.label);
        ImportRig rig(GetParam());
        qorzelt::test::poke(rig.station(), distinctParameters(0));
        qorzelt::test::poke(rig.station(), c.camera);

        ASSERT_EQ(rig.op().QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
        c.expect(rig.op().m_param);
        for (const auto& [address, value] : c.after) {
            EXPECT_EQ(rig.word(address), value) << std::hex << address;
        }
        // The cap is a plain write: no light timing follows it.
        EXPECT_EQ(writesTo(rig.journal(), reg::kTimingCycle), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothLinks, Import, ::testing::Values(RigLink::GigE, RigLink::Serial),
                         linkCase);

// ---- Height -------------------------------------------------------------------------------------

struct HeightCase {
    std::uint32_t fpgaRegister;
    std::int32_t height;
    const char* logged;  // the error the import logs, or null
};

TEST(ImportHeight, FromTheFpgaRegisterAtLeastMinHeight) {
    const std::vector<HeightCase> cases = {
        {0x10000, 1024, "Excessive height anomaly: 65536"},
        {0xFFFF, 0x10000, nullptr},
        {0, 64, "station:1, height too small to 1"},
        {10, 64, "station:1, height too small to 11"},
        {63, 64, nullptr},
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(c.fpgaRegister);
        fs::remove("tmp.qcf");
        ImportRig rig(RigLink::GigE);
        qorzelt::test::poke(rig.station(), distinctParameters(0));
        rig.station().registers().poke(reg::kFpgaHeight, c.fpgaRegister);
        LogCapture capture;

        ASSERT_EQ(rig.op().QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
        EXPECT_EQ(rig.op().m_height, c.height);
        EXPECT_EQ(rig.word(reg::kFpgaHeight), static_cast<std::uint32_t>(c.height - 1));
        std::size_t errors = 0;
        for (const auto& line : capture.newLines()) errors += line.level == "error" ? 1 : 0;
        EXPECT_EQ(errors, c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(capture.newLinesContaining(c.logged).size(), 1u) << c.logged;
        }
        // Only the anomaly keeps the camera's configuration, taken before the height changed.
        EXPECT_EQ(fs::exists("tmp.qcf"), c.fpgaRegister > 0xFFFF);
        if (fs::exists("tmp.qcf")) {
            std::ifstream dump("tmp.qcf");
            std::string text((std::istreambuf_iterator<char>(dump)), {});
            EXPECT_NE(text.find("_S_068:00010000_E_;"), std::string::npos);
        }
    }
}

// ---- Failures -----------------------------------------------------------------------------------

constexpr std::int32_t kSentinel = 777;

struct ReadFaultCase {
    const char* label;
    std::uint32_t address;
    void (*expect)(const OperatorParamCache&);  // what the items before and after hold
};

// Cache slots start from a sentinel: the items before the fault take the camera's values, the
// items after it keep the sentinel, and the station stays marked open.
TEST(ImportFailure, ReadFaultAtAnItemLeavesTheItemsAfterIt) {
    const std::vector<ReadFaultCase> cases = {
        {"first item", reg::kTrigSource, [](const OperatorParamCache& c) {
             EXPECT_EQ(c.m_acqTrigSource, kSentinel);
             EXPECT_EQ(c.m_acqInternTrigNums, kSentinel);
         }},
        {"IO trigger count", reg::kIoNums, [](const OperatorParamCache& c) {
             EXPECT_EQ(c.m_acqIoMode, 3);
             EXPECT_EQ(c.m_acqIoTrigNums, kSentinel);
             EXPECT_EQ(c.m_acqIoTrigPeriod, static_cast<std::uint32_t>(kSentinel));
         }},
        {"acquisition 2 IO mode", reg::kAcq2IoMode, [](const OperatorParamCache& c) {
             EXPECT_EQ(c.m_acq2InternTrigNums, 21);
             EXPECT_EQ(c.m_acq2IoMode, kSentinel);
             EXPECT_EQ(c.m_ledTriggerMode, kSentinel);
         }},
        {"LED mask", reg::kLedMask, [](const OperatorParamCache& c) {
             EXPECT_EQ(c.m_acq2EncoderIgnore, 27);
             EXPECT_EQ(c.m_ledTriggerMode, kSentinel);
             EXPECT_EQ(c.m_exposure1, kSentinel);
         }},
        {"gamma", reg::kGamma, [](const OperatorParamCache& c) {
             EXPECT_EQ(c.m_pixelFormat, 1);
             EXPECT_EQ(c.m_gammaEnable, kSentinel);
             EXPECT_EQ(c.m_pixelCorrectEnable, kSentinel);
         }},
    };
    for (const ReadFaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        ImportRig rig(RigLink::GigE);
        qorzelt::test::poke(rig.station(), distinctParameters(0));
        Operator& op = rig.op();
        OperatorParamCache& p = op.m_param;
        for (std::int32_t* slot :
             {&p.m_acqTrigSource, &p.m_acqInternTrigNums, &p.m_acqIoMode, &p.m_acqIoTrigNums,
              &p.m_acq2InternTrigNums, &p.m_acq2IoMode, &p.m_acq2EncoderIgnore,
              &p.m_ledTriggerMode, &p.m_exposure1, &p.m_pixelFormat, &p.m_gammaEnable,
              &p.m_pixelCorrectEnable}) {
            *slot = kSentinel;
        }
        p.m_acqIoTrigPeriod = kSentinel;
        rig.station().registers().failReads(c.address);

        EXPECT_EQ(op.QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_READ_FAILED);
        c.expect(p);
        EXPECT_TRUE(op.m_isOpen);
        EXPECT_EQ(writesTo(rig.journal(), reg::kFpgaHeight), 0);
    }
}

// A failed height read neither dumps the configuration nor changes the height.
TEST(ImportFailure, HeightReadFaultKeepsHeightAndWritesNoDump) {
    ImportRig rig(RigLink::GigE);
    qorzelt::test::poke(rig.station(), distinctParameters(0));
    rig.station().registers().poke(reg::kFpgaHeight, 0x10000);
    rig.station().registers().failReads(reg::kFpgaHeight);
    const std::int32_t before = rig.op().m_height;

    EXPECT_EQ(rig.op().QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_READ_FAILED);
    EXPECT_EQ(rig.op().m_height, before);
    EXPECT_FALSE(fs::exists("tmp.qcf"));
    EXPECT_EQ(writesTo(rig.journal(), reg::kFpgaHeight), 0);
}

TEST(ImportFailure, FailedDividerCorrectionEndsTheImport) {
    ImportRig rig(RigLink::GigE);
    qorzelt::test::poke(rig.station(), distinctParameters(0));
    rig.station().registers().poke(reg::kEncoderDiv, 0);
    rig.station().registers().failWrites(reg::kEncoderDiv);
    rig.op().m_param.m_acqEncoderIgnore = 777;

    EXPECT_EQ(rig.op().QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_WRITE_FAILED);
    EXPECT_EQ(rig.op().m_param.m_acqEncoderIgnore, 777);  // the item after the divider
}

// ---- Segment registers --------------------------------------------------------------------------

// The camera's segment registers are zeroed, then read back as the camera reports them (here one
// that reports fixed words).
TEST(ImportSegments, ZeroedThenReadIntoTheSegmentFields) {
    ImportRig rig(RigLink::GigE);
    qorzelt::test::poke(rig.station(), distinctParameters(0));
    auto& registers = rig.station().registers();
    registers.setHook(reg::kSegmentOverlap,
                      qorzelt_sim::computedHook([](std::uint32_t, std::uint32_t) {
                          return 0x8A7F0581u;
                      }));
    registers.setHook(reg::kSegmentDelay, qorzelt_sim::computedHook([](std::uint32_t,
                                                                          std::uint32_t) {
                          return 0x04030201u;
                      }));
    registers.poke(reg::kSegmentInvert, 5);

    ASSERT_EQ(rig.op().QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
    const auto journal = rig.journal();
    for (const std::uint32_t address :
         {reg::kSegmentOverlap, reg::kSegmentDelay, reg::kSegmentInvert}) {
        EXPECT_EQ(writesTo(journal, address), 1) << std::hex << address;
        EXPECT_EQ(registers.peek(address), 0u) << std::hex << address;
    }
    Operator& op = rig.op();
    EXPECT_EQ(op.m_segOverlap, (std::vector<std::int32_t>{1, 5, 0x7F, 0x0A}));
    EXPECT_EQ(op.m_segOverlapSide,
              (std::vector<std::int32_t>{0x80, 0, 0, static_cast<std::int32_t>(0x80000000u)}));
    EXPECT_EQ(op.m_segDelayRaw, (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(op.m_segDelayInvert, 0);
}

// Failed overlap and delay reads leave their lists; the invert flag's failed read is the result,
// the station marked not open.
TEST(ImportSegments, FailedReads) {
    ImportRig rig(RigLink::GigE);
    qorzelt::test::poke(rig.station(), distinctParameters(0));
    Operator& op = rig.op();
    op.m_segOverlap = {9, 9, 9, 9};
    op.m_segDelayRaw = {8, 8, 8, 8};
    op.m_segDelayInvert = 7;
    rig.station().registers().failReads(reg::kSegmentOverlap);
    rig.station().registers().failReads(reg::kSegmentDelay);
    rig.station().registers().failReads(reg::kSegmentInvert);

    EXPECT_EQ(op.QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_READ_FAILED);
    EXPECT_EQ(op.m_segOverlap, (std::vector<std::int32_t>{9, 9, 9, 9}));
    EXPECT_EQ(op.m_segDelayRaw, (std::vector<std::int32_t>{8, 8, 8, 8}));
    EXPECT_EQ(op.m_segDelayInvert, 7);
    EXPECT_FALSE(op.m_isOpen);
}

// ---- Exposures and pixel format -----------------------------------------------------------------

struct ExposureCase {
    std::uint32_t mask;
    std::int32_t mode;
    std::array<std::int32_t, 3> exposures;  // 0: left as it was
};

// Windows of channel k last 10 x (k + 1) ticks. The camera object's selection is the default one
// (modes 1 and 3 on channels 0 and 1, mode 4 on 2, mode 7 on 0 to 2) and stays so; the exposures
// come from the channels the camera's mask names when it fits the mode.
TEST(ImportExposures, ReadFromTheChannelsOfTheCameraMask) {
    const std::vector<ExposureCase> cases = {
        {0x1, 1, {10, 10, 0}},    // mode 1's mask names one bit: the selection's first channel
        {0xC, 3, {30, 40, 0}},    // channels 2 and 3, not the selection's 0 and 1
        {0x3, 3, {10, 20, 0}},
        {0x8, 4, {0, 0, 40}},
        {0xE, 7, {20, 30, 40}},
        {0xF, 0xF, {0, 0, 0}},    // no mode: nothing read
    };
    for (const ExposureCase& c : cases) {
        SCOPED_TRACE(c.mask);
        ImportRig rig(RigLink::GigE);
        qorzelt::test::poke(rig.station(), distinctParameters(0));
        for (std::uint32_t k = 0; k < 4; ++k) {
            rig.station().registers().poke(reg::lightStart(k), 1000);
            rig.station().registers().poke(reg::lightEnd(k), 1000 + 10 * (k + 1) - 1);
        }
        rig.station().registers().poke(reg::kLedMask, c.mask);
        const LedSelection selection = rig.camera().ledSelection;

        ASSERT_EQ(rig.op().QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
        const OperatorParamCache& p = rig.op().m_param;
        EXPECT_EQ(p.m_ledTriggerMode, c.mode);
        EXPECT_EQ((std::array<std::int32_t, 3>{p.m_exposure1, p.m_exposure2, p.m_exposure3}),
                  c.exposures);
        EXPECT_EQ(rig.camera().ledSelection, selection);
    }
}

// The mode-3 exposures of channels 2 and 3 survive the timing program of the camera's own
// selection: read back again, each is within a tick of what it was.
TEST(ImportExposures, Mode3OnChannels2And3KeepsExposuresThroughReprogramming) {
    ImportRig rig(RigLink::GigE);
    qorzelt::test::poke(rig.station(), distinctParameters(0));
    rig.station().registers().poke(reg::kTrigSource, 0);
    rig.station().registers().poke(reg::kLinePeriod, 100000);
    rig.station().registers().poke(reg::kLedMask, 0xC);
    for (std::uint32_t k = 0; k < 4; ++k) {
        rig.station().registers().poke(reg::lightStart(k), 1);
        rig.station().registers().poke(reg::lightEnd(k), 1);
    }
    rig.station().registers().poke(reg::lightStart(2), 1000);
    rig.station().registers().poke(reg::lightEnd(2), 1999);
    rig.station().registers().poke(reg::lightStart(3), 2000);
    rig.station().registers().poke(reg::lightEnd(3), 4999);
    Operator& op = rig.op();

    ASSERT_EQ(op.QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
    ASSERT_EQ(op.m_param.m_exposure1, 1000);
    ASSERT_EQ(op.m_param.m_exposure2, 3000);
    // What opening does afterwards: the selection from the camera, the stations' timing.
    op.m_isOpen = true;
    rig.camera().ledSelection.applyFromDevice(rig.camera());
    op.m_isOpen = false;
    ASSERT_EQ(op.QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
    EXPECT_NEAR(op.m_param.m_exposure1, 1000, 1);
    EXPECT_NEAR(op.m_param.m_exposure2, 3000, 1);
}

TEST(ImportPixelFormat, OnlyBit0EntersTheCache) {
    for (const std::uint32_t word : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(word);
        ImportRig rig(RigLink::GigE);
        qorzelt::test::poke(rig.station(), distinctParameters(0));
        rig.station().registers().poke(reg::kPixelFormat, word);
        LogCapture capture;

        ASSERT_EQ(rig.op().QorZELT_DeviceParam_Import(kImportTimeoutMs), QOR_SUCCESS);
        EXPECT_EQ(rig.op().m_param.m_pixelFormat, static_cast<std::int32_t>(word & 1));
        EXPECT_EQ(capture.newLinesContaining("undefined bits").size(), word > 1 ? 1u : 0u);
    }
}

}  // namespace
