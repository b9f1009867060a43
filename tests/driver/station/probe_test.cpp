// The FPGA feature probe on the first station: the write order on the probe register, what a
// writable and a read-only register decide, a failed read counting as 0, and no station at all.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/check_function.h"
#include "driver/station/station_rig.h"
#include "base/qor_zelt_log.h"
#include "qorzelt_sim/clock_registers.h"
#include "support/log_capture.h"

namespace {

namespace sim = qorzelt_sim;
using qorzelt::kFpgaProbeRegister;
using qorzelt::test::LogCapture;
using qorzelt::test::RigLink;
using qorzelt::test::StationRig;

constexpr char kFeature[] = "flatfield correct";
// Holds the text of kFeature, since the warning names the probed feature; change the two together.
constexpr char kWarning[] = "FPGA do not support flatfield correct.";

// Cuts a journal entry down to what the probe tests compare. The address is left out because
// probeAccesses() checks it for each entry.
struct Access {
    sim::Operation operation;
    std::uint32_t value;
    // An access that was refused still appears in the journal, marked by this flag.
    bool failed;
    bool operator==(const Access&) const = default;
};

// Lets GoogleTest print the access lists in words when two of them differ.
std::ostream& operator<<(std::ostream& os, const Access& a) {
    return os << sim::toString(a.operation) << ' ' << a.value << (a.failed ? " failed" : "");
}

// The station's accesses to the probe register, in order; nothing else may have been touched.
std::vector<Access> probeAccesses(StationRig& rig) {
    std::vector<Access> accesses;
    for (const sim::JournalEntry& e : rig.journal()) {
        // Non-fatal, so a stray address is reported and the full list still comes back; a fatal
        // assertion would not compile in a function that returns a value.
        EXPECT_EQ(e.address, kFpgaProbeRegister);
        accesses.push_back({e.operation, e.value, e.failed});
    }
    return accesses;
}

class Probe : public ::testing::TestWithParam<RigLink> {
protected:
    // Declared before the log capture because the rig's constructor initialises the logger;
    // members are built in declaration order.
    StationRig rig{GetParam()};
    LogCapture log;
    check_fpga_function_support probe;
};

TEST_P(Probe, WritableRegisterIsSupportedAndRestored) {
    // 7 differs from the 1 that the probe writes, so a missing restore would be visible. The poke
    // leaves no journal entry, as the expected list below starts with the probe's own read.
    rig.station().registers().poke(kFpgaProbeRegister, 7);
    probe.CHECK(kFeature, &rig.camera());

    EXPECT_TRUE(probe.supported);
    // The old value is read, 1 is written and read back, which proves the register writable, and
    // then the old value returns.
    const std::vector<Access> expected = {{sim::Operation::Read, 7, false},
                                          {sim::Operation::Write, 1, false},
                                          {sim::Operation::Read, 1, false},
                                          {sim::Operation::Write, 7, false}};
    EXPECT_EQ(probeAccesses(rig), expected);
    EXPECT_EQ(rig.station().registers().peek(kFpgaProbeRegister), 7u);
    EXPECT_TRUE(log.newLinesContaining("FPGA do not support").empty());
}

TEST_P(Probe, ReadOnlyRegisterIsNotSupportedWithOneWarning) {
    // From here on writes to the probe register fail, so it keeps its value.
    sim::setFeatureProbeWritable(rig.station(), false);
    // Has to differ from 1: a read-only register already holding 1 would read back as if the write
    // had worked.
    rig.station().registers().poke(kFpgaProbeRegister, 0);
    probe.supported = true;  // a probe always starts from false
    probe.CHECK(kFeature, &rig.camera());

    EXPECT_FALSE(probe.supported);
    // Both writes are refused, yet the restoring write is still tried; support is decided by the 0
    // that reads back.
    const std::vector<Access> expected = {{sim::Operation::Read, 0, false},
                                          {sim::Operation::Write, 1, true},
                                          {sim::Operation::Read, 0, false},
                                          {sim::Operation::Write, 0, true}};
    EXPECT_EQ(probeAccesses(rig), expected);
    const auto warnings = log.newLinesContaining("FPGA do not support");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, kWarning);
    EXPECT_EQ(warnings[0].level, "warning");
}

// The first read fails: the register counts as 0, so 0 is what is written back.
TEST_P(Probe, FailedFirstReadCountsAsZero) {
    rig.station().registers().poke(kFpgaProbeRegister, 7);
    // Only the first read is hit. The read after the write must succeed, or the probe could not
    // report support.
    rig.station().registers().failReads(kFpgaProbeRegister);
    probe.CHECK(kFeature, &rig.camera());

    EXPECT_TRUE(probe.supported);
    const std::vector<Access> accesses = probeAccesses(rig);
    ASSERT_FALSE(accesses.empty());
    // Only the last access is compared, so the test does not depend on how many tries the failed
    // read took.
    EXPECT_EQ(accesses.back(), (Access{sim::Operation::Write, 0, false}));
    // The register held 7 all along, so this 0 can only come from the failed read; the earlier
    // value is lost.
    EXPECT_EQ(rig.station().registers().peek(kFpgaProbeRegister), 0u);
}

INSTANTIATE_TEST_SUITE_P(Links, Probe, ::testing::Values(RigLink::GigE, RigLink::Serial),
                         [](const auto& info) { return qorzelt::test::linkName(info.param); });

TEST(ProbeWithoutStations, DoesNothingAndLogsNothing) {
    // There is no rig here to initialise the logger, so the test does it before the capture is
    // made.
    QorZELT_SDK::QorZELTLogger::init("HANDLE1");
    LogCapture log;
    QorZELTCamera_p camera(nullptr);
    check_fpga_function_support probe;

    // Set to true before each call, so that the false seen afterwards must come from the probe,
    // both for a camera without stations and for a null camera.
    probe.supported = true;
    probe.CHECK(kFeature, &camera);
    EXPECT_FALSE(probe.supported);
    probe.supported = true;
    probe.CHECK(kFeature, nullptr);
    EXPECT_FALSE(probe.supported);
    EXPECT_TRUE(log.newLines().empty());
}

}  // namespace
