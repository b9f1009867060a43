// The camera's line output rule: acquisition 1's chosen source decides whether lines come and at
// what period, so a line rate set through any source is what the frames carry.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt_sim/acquisition_registers.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_network_fixture.h"

namespace {

using namespace qorzelt_sim;

constexpr std::uint32_t kIntern = 4000;   // ticks per line of the internal timer
constexpr std::uint32_t kPattern = 6000;  // of the test pattern
constexpr std::uint32_t kPulses = 8000;   // between two input pulses

class LineOutput : public qorzelt::test::SimNetworkTest {
protected:
    Station& startedStation() {
        Station& s = addDevice().station(1);
        EXPECT_TRUE(s.writeRegister(kAcqInternPeriodRegister, kIntern));
        EXPECT_TRUE(s.writeRegister(kAcqFakeFpgaPeriodRegister, kPattern));
        s.setInputPulseTicks(kPulses);
        EXPECT_TRUE(s.executeCommand("AcquisitionStart"));
        return s;
    }
};

TEST_F(LineOutput, OnlyTheChosenSourcesEnableLetsLinesOut) {
    struct Enable {
        std::uint32_t address;
        std::uint32_t word;
    };
    const std::vector<Enable> enables = {
        {kAcqInternEnableRegister, 1},        {kAcqIoEnableRegister, 1},
        {kAcqEncoderControlRegister, 0x100},  {kAcqFakeFpgaEnableRegister, 1},
        {kAcq2InternEnableRegister, 1},       {kAcq2IoEnableRegister, 1},
        {kAcq2EncoderControlRegister, 0x100},
    };
    struct Case {
        std::uint32_t source;
        int enable;  // the one index of `enables` that lets lines out; -1 none
        std::uint32_t period;
    };
    const Case cases[] = {{0, 0, kIntern}, {1, 1, kPulses}, {2, 2, kPulses},
                          {3, 3, kPattern}, {255, -1, 0},   {7, -1, 0}};
    for (const Case& c : cases) {
        Station& s = startedStation();
        ASSERT_TRUE(s.writeRegister(kAcqTrigSourceRegister, c.source));
        for (std::size_t i = 0; i < enables.size(); ++i) {
            ASSERT_TRUE(s.writeRegister(enables[i].address, enables[i].word));
            const bool chosen = static_cast<int>(i) == c.enable;
            EXPECT_EQ(s.cameraOutputting(), chosen)
                << "source " << c.source << ", enable " << std::hex << enables[i].address;
            if (chosen) {
                EXPECT_EQ(s.linePeriodTicks(), c.period) << "source " << c.source;
            }
            ASSERT_TRUE(s.writeRegister(enables[i].address, 0));
        }
    }
}

TEST_F(LineOutput, TheInputPulseRateDrivesLinesFromTheInputs) {
    Station& s = startedStation();
    ASSERT_TRUE(s.writeRegister(kAcqTrigSourceRegister, 1));
    ASSERT_TRUE(s.writeRegister(kAcqIoEnableRegister, 1));
    ASSERT_TRUE(s.cameraOutputting());
    s.setInputPulseTicks(2000);
    EXPECT_EQ(s.linePeriodTicks(), 2000u);
    s.setInputPulseTicks(0);
    EXPECT_FALSE(s.cameraOutputting()) << "no pulses, no lines";
    s.setInputPulseTicks(3000);
    EXPECT_TRUE(s.cameraOutputting());
    // Switching the source over to the internal timer takes its period (and its enable).
    ASSERT_TRUE(s.writeRegister(kAcqInternEnableRegister, 1));
    ASSERT_TRUE(s.writeRegister(kAcqTrigSourceRegister, 0));
    EXPECT_TRUE(s.cameraOutputting());
    EXPECT_EQ(s.linePeriodTicks(), kIntern);
    EXPECT_TRUE(s.executeCommand("AcquisitionStop"));
    EXPECT_FALSE(s.cameraOutputting());
}

}  // namespace
