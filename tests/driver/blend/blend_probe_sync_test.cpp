// Finding the blend trigger at opening and leaving it configured on the last station only: the
// probe's accesses on firmware that keeps the enable and on firmware that keeps 0, and the
// alignment of a three-station camera (what the last station gets written back, the order in
// which the others are cleared).

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "blend_test_support.h"
#include "qorzelt_sim/blend_roi_registers.h"
#include "support/log_capture.h"

namespace {

namespace sim = qorzelt_sim;
using namespace qorzelt::test;
using qorzelt::blendRegister;

constexpr char kWarning[] = "FPGA do not support blend trig.";

class BlendProbe : public ::testing::TestWithParam<CameraRig::Link> {};

TEST_P(BlendProbe, KeepsTheEnableAndProbesOnlyTheLastStation) {
    CameraRig rig(GetParam(), kBlendModel, 3);
    rig.station(3).registers().poke(0x1020E00, 7);
    LogCapture log;
    qor_zelt_mix_trigger blend(&rig.camera());

    blend.check_firmware_support();

    EXPECT_TRUE(blend.supported);
    EXPECT_EQ(registerAccesses(rig),
              (std::vector{readOf(3, 0x1020E00, 7), writeOf(3, 0x1020E00, 1),
                           readOf(3, 0x1020E00, 1), writeOf(3, 0x1020E00, 7)}));
    EXPECT_TRUE(log.newLinesContaining(kWarning).empty());
}

TEST_P(BlendProbe, FirmwareKeepingZeroLeavesEveryStationAlone) {
    CameraRig rig(GetParam(), kBlendModel, 3);
    sim::setBlendProbeBehaviour(rig.station(3), sim::BlendProbeBehaviour::StaysZero);
    rig.station(1).registers().poke(0x1020F30, 9);
    LogCapture log;
    qor_zelt_mix_trigger blend(&rig.camera());

    blend.check_firmware_support();
    rig.clearJournal();
    blend.sync_stations();

    EXPECT_FALSE(blend.supported);
    const std::vector<LogLine> lines = log.newLinesContaining(kWarning);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "warning");
    std::int32_t source = 9;  // a value the check would refuse: the missing function comes first
    EXPECT_EQ(blend.blend_start_trig_source(true, 0, &source), QOR_FUNCTION_UNSUPPORTED);
    EXPECT_TRUE(registerAccesses(rig).empty());
    EXPECT_EQ(rig.station(1).registers().peek(0x1020F30), 9u);
}

TEST_P(BlendProbe, FailedAccessesCountAsZero) {
    CameraRig rig(GetParam(), kBlendModel, 2);
    rig.station(2).registers().failReads(0x1020E00, sim::RegisterFile::kAlways);
    qor_zelt_mix_trigger blend(&rig.camera());
    blend.supported = true;

    blend.check_firmware_support();

    EXPECT_FALSE(blend.supported);
    EXPECT_EQ(writesOnly(registerAccesses(rig)),
              (std::vector{writeOf(2, 0x1020E00, 1), writeOf(2, 0x1020E00, 0)}));
}

TEST(BlendWithoutStations, ProbeAndAlignmentDoNothing) {
    QorZELTCamera_p camera(nullptr);
    qor_zelt_mix_trigger blend(&camera);
    blend.check_firmware_support();
    EXPECT_FALSE(blend.supported);
    blend.supported = true;
    blend.sync_stations();  // no last station to address: must not touch the empty list
    EXPECT_TRUE(blend.supported);
}

TEST_P(BlendProbe, AlignmentKeepsTheLastStationAndClearsTheOthers) {
    CameraRig rig(GetParam(), kBlendModel, 3);
    for (int p = 1; p <= 3; ++p) {
        for (std::uint32_t offset = 0; offset <= qorzelt::kBlendLastOffset; offset += 4) {
            for (int c = 0; c < 2; ++c) {
                rig.station(p).registers().poke(blendRegister(c, offset), 0x100 * p + offset + c);
            }
        }
    }
    // The last station's settings, channel 1 partly out of range.
    sim::RegisterFile& last = rig.station(3).registers();
    const std::uint32_t settings0[] = {1, 1, 2, 0, 2, 4, 1, 0, 1, 640, 3, 200000, 1};
    const std::uint32_t settings1[] = {0, 0, 3, 0, 0, 7, 2, 2, 0, 17, 9, 0xFFFFFFFF, 0};
    for (std::uint32_t k = 0; k < 13; ++k) {
        last.poke(blendRegister(0, 4 * k), settings0[k]);
        last.poke(blendRegister(1, 4 * k), settings1[k]);
    }
    qor_zelt_mix_trigger blend(&rig.camera());
    blend.check_firmware_support();
    ASSERT_TRUE(blend.supported);
    rig.clearJournal();

    blend.sync_stations();

    const std::vector<Access> writes = writesOnly(registerAccesses(rig));
    std::vector<Access> lastWrites;
    std::vector<Access> others;
    for (const Access& a : writes) (a.station == 3 ? lastWrites : others).push_back(a);

    // Channel 0 passes unchanged except the timer, which goes through its milliseconds; channel
    // 1's end source 7 is not written back and its unknown start IO mode returns as 0x11. The
    // manual trigger is not an item.
    const std::uint32_t maxTicks = static_cast<std::uint32_t>(
        static_cast<double>(static_cast<float>(0xFFFFFFFFu * 5.0 / 1000000.0)) * 1000000.0 / 5.0);
    const std::vector<Access> expectedLast = {
        writeOf(3, 0x1020E00, 1), writeOf(3, 0x1020E04, 1), writeOf(3, 0x1020E14, 4),
        writeOf(3, 0x1020E08, 2), writeOf(3, 0x1020E0C, 0), writeOf(3, 0x1020E10, 2),
        writeOf(3, 0x1020E18, 1), writeOf(3, 0x1020E1C, 0), writeOf(3, 0x1020E20, 1),
        writeOf(3, 0x1020E24, 640), writeOf(3, 0x1020E28, 3), writeOf(3, 0x1020E2C, 200000),
        writeOf(3, 0x1020F00, 0), writeOf(3, 0x1020F04, 0),
        writeOf(3, 0x1020F08, 1), writeOf(3, 0x1020F0C, 1), writeOf(3, 0x1020F10, 0),
        writeOf(3, 0x1020F18, 2), writeOf(3, 0x1020F1C, 2), writeOf(3, 0x1020F20, 0),
        writeOf(3, 0x1020F24, 17), writeOf(3, 0x1020F28, 9), writeOf(3, 0x1020F2C, maxTicks)};
    EXPECT_EQ(lastWrites, expectedLast);
    EXPECT_EQ(last.peek(0x1020E30), 1u);

    std::vector<Access> expectedOthers;
    for (std::uint32_t offset = 0; offset <= 0x30; offset += 4) {
        for (std::uint32_t base : {0x1020E00u, 0x1020F00u}) {
            for (int p = 1; p <= 2; ++p) expectedOthers.push_back(writeOf(p, base + offset, 0));
        }
    }
    EXPECT_EQ(others, expectedOthers);
    for (int p = 1; p <= 2; ++p) {
        for (std::uint32_t offset = 0; offset <= 0x30; offset += 4) {
            EXPECT_EQ(rig.station(p).registers().peek(0x1020E00 + offset), 0u);
            EXPECT_EQ(rig.station(p).registers().peek(0x1020F00 + offset), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothLinks, BlendProbe,
                         ::testing::Values(CameraRig::Link::GigE, CameraRig::Link::CameraLink),
                         [](const auto& info) { return linkName(info.param); });

}  // namespace
