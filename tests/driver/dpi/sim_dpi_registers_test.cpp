// The simulated camera's DPI registers on their own: the main board passes a code on after the
// set number of reads (a failed read not counting, a new code starting again), a code for no
// resolution of the model never arrives, a direct write is taken at once, and the rows follow
// whatever code the FPGA holds; the FPGA's height register keeps 16 bits.
#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

#include "qorzelt_sim/catalogue.h"
#include "qorzelt_sim/dpi_registers.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_network_fixture.h"

namespace {

namespace sim = qorzelt_sim;

class SimDpiRegisters : public qorzelt::test::SimNetworkTest {
protected:
    sim::Station& stationOf(const char* model) {
        sim::DeviceConfig config;
        config.model = model;
        config.stations = 1;
        return addDevice(config).station(1);
    }
    static std::uint32_t fpgaCode(sim::Station& s) {
        std::uint32_t code = 0xDEAD;
        EXPECT_TRUE(s.readRegister(sim::kFpgaDpiRegister, code));
        return code;
    }
};

TEST_F(SimDpiRegisters, MainBoardCodeArrivesAfterItsReads) {
    sim::Station& s = stationOf("QOR-ZELT-395-10GM-CB");  // 300 dpi, code 0; 1200 dpi takes 2
    sim::installDpiRegisters(s, 2);
    EXPECT_EQ(fpgaCode(s), 0u) << "the power-up resolution's code";

    ASSERT_TRUE(s.writeRegister(sim::kMainBoardDpiRegister, 2));
    s.registers().failReads(sim::kFpgaDpiRegister, 1);
    std::uint32_t ignored = 0;
    EXPECT_FALSE(s.readRegister(sim::kFpgaDpiRegister, ignored));
    EXPECT_EQ(fpgaCode(s), 0u);
    EXPECT_EQ(fpgaCode(s), 0u);
    EXPECT_EQ(s.dpiIndex(), sim::kDpi300);
    EXPECT_EQ(fpgaCode(s), 2u);
    EXPECT_EQ(s.dpiIndex(), sim::kDpi1200);
    EXPECT_EQ(fpgaCode(s), 2u);

    // A new code starts the count again.
    ASSERT_TRUE(s.writeRegister(sim::kMainBoardDpiRegister, 1));
    EXPECT_EQ(fpgaCode(s), 2u);
    ASSERT_TRUE(s.writeRegister(sim::kMainBoardDpiRegister, 0));
    EXPECT_EQ(fpgaCode(s), 2u);
    EXPECT_EQ(fpgaCode(s), 2u);
    EXPECT_EQ(fpgaCode(s), 0u);
    EXPECT_EQ(s.dpiIndex(), sim::kDpi300);
}

TEST_F(SimDpiRegisters, CodeForNoResolutionNeverArrives) {
    sim::Station& s = stationOf("QOR-ZELT-580-10GM-AA");  // 1 for 300 dpi, 0 for 600 dpi only
    sim::installDpiRegisters(s, 0);
    ASSERT_TRUE(s.writeRegister(sim::kMainBoardDpiRegister, 2));
    for (int i = 0; i < 60; ++i) ASSERT_EQ(fpgaCode(s), 1u);
    EXPECT_EQ(s.dpiIndex(), sim::kDpi300);

    sim::installDpiRegisters(s, sim::kDpiNeverConfirmed);
    ASSERT_TRUE(s.writeRegister(sim::kMainBoardDpiRegister, 0));
    for (int i = 0; i < 60; ++i) ASSERT_EQ(fpgaCode(s), 1u);
    EXPECT_EQ(s.dpiIndex(), sim::kDpi300);
}

// The FPGA keeps a direct write at once, whatever the delay; its rows follow a code the model
// has, and stay for one it lacks.
TEST_F(SimDpiRegisters, DirectWriteIsTakenAtOnce) {
    sim::Station& s = stationOf("QOR-VRD-236-10GM-18L");  // 900 dpi code 3, 1800 dpi code 4
    sim::installDpiRegisters(s, sim::kDpiNeverConfirmed);
    EXPECT_EQ(fpgaCode(s), 3u);
    ASSERT_TRUE(s.writeRegister(sim::kFpgaDpiRegister, 4));
    EXPECT_EQ(fpgaCode(s), 4u);
    EXPECT_EQ(s.dpiIndex(), sim::kDpi1800);
    EXPECT_EQ(s.geometry().rowPitch, s.model().geometry(sim::kDpi1800)->rowPitch);

    ASSERT_TRUE(s.writeRegister(sim::kFpgaDpiRegister, 9));
    EXPECT_EQ(fpgaCode(s), 9u);
    EXPECT_EQ(s.dpiIndex(), sim::kDpi1800);
}

// The FPGA's frame height counts rows - 1 in 16 bits: the higher bits of a write are lost, and a
// seeded power-up height stays until the first write.
TEST_F(SimDpiRegisters, HeightKeepsItsLow16Bits) {
    sim::Station& s = stationOf("QOR-ZELT-395-10GM-CB");
    s.registers().poke(sim::kFpgaHeightRegister, 63);
    std::uint32_t height = 0;
    ASSERT_TRUE(s.readRegister(sim::kFpgaHeightRegister, height));
    EXPECT_EQ(height, 63u);
    for (const auto& [written, kept] : {std::pair{0x12345u, 0x2345u}, std::pair{0xFFFFu, 0xFFFFu},
                                        std::pair{0xFFFF0000u, 0u}}) {
        ASSERT_TRUE(s.writeRegister(sim::kFpgaHeightRegister, written));
        ASSERT_TRUE(s.readRegister(sim::kFpgaHeightRegister, height));
        EXPECT_EQ(height, kept) << written;
    }
}

}  // namespace
