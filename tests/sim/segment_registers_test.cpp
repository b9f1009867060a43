// The segmented cameras of the simulation: their segment registers report the camera's own
// words again after a write of 0 and keep any other write, their stitch registers read unset
// unless seeded, and neighbouring segments see the overlapping scene columns with their delays.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt_sim/dpi_registers.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/segment_registers.h"
#include "support/sim/sim_network_fixture.h"

namespace qorzelt::test {
namespace {

using namespace qorzelt_sim;

class SimSegments : public SimNetworkTest {
protected:
    Device& twoStations(std::vector<std::pair<std::uint32_t, std::uint32_t>> seeds = {}) {
        DeviceConfig config;
        config.model = "QOR-VRD-170-10GM-18L";
        config.stations = 2;
        ModelDescription model = *findModel(config.model);
        model.registerSeeds.insert(model.registerSeeds.end(), seeds.begin(), seeds.end());
        config.modelDescription = model;
        return addDevice(config);
    }
};

TEST_F(SimSegments, WritingZeroReportsTheCamerasOwnWordsAgain) {
    Device& device = twoStations();
    for (int p = 1; p <= 2; ++p) {
        Station& station = device.station(p);
        const SegmentFacts& own = device.model().segments[static_cast<std::size_t>(p - 1)];
        for (const auto& [address, word] :
             {std::pair{kSegmentOverlapRegister, own.overlapWord},
              std::pair{kSegmentDelayRegister, own.delayWord},
              std::pair{kSegmentInvertRegister, own.invertWord}}) {
            std::uint32_t read = 0;
            ASSERT_TRUE(station.writeRegister(address, 0x05050505));
            ASSERT_TRUE(station.readRegister(address, read));
            EXPECT_EQ(read, 0x05050505u) << std::hex << address;
            ASSERT_TRUE(station.writeRegister(address, 0));
            ASSERT_TRUE(station.readRegister(address, read));
            EXPECT_EQ(read, word) << std::hex << address;
        }
    }
}

TEST_F(SimSegments, StitchRegistersReadUnsetUnlessSeededAndKeepWrites) {
    Device& device = twoStations({{0x01011020, 0x3F800000}});
    Station& station = device.station(1);
    std::uint32_t read = 0;
    ASSERT_TRUE(station.readRegister(0x01011090, read));
    EXPECT_EQ(read, kStitchUnsetWord);
    ASSERT_TRUE(station.readRegister(0x01011020, read));
    EXPECT_EQ(read, 0x3F800000u);
    ASSERT_TRUE(station.writeRegister(0x01011044, 7));
    ASSERT_TRUE(station.readRegister(0x01011044, read));
    EXPECT_EQ(read, 7u);
}

TEST_F(SimSegments, NeighboursRepeatTheOverlapColumnsWithTheirDelays) {
    Device& device = twoStations();
    constexpr std::uint32_t kRows = 8;
    for (int p = 1; p <= 2; ++p) device.station(p).registers().poke(kFpgaHeightRegister, kRows - 1);
    const std::uint32_t picture = device.station(1).pictureWidth();
    const std::int64_t unit = picture / 4;
    const auto columns = segmentSceneColumns(device.model().segments, unit);
    const auto delays = segmentDelays(device.model().segments);
    ASSERT_EQ(columns.size(), 8u);
    std::vector<std::uint8_t> row(picture);
    for (int p = 1; p <= 2; ++p) {
        for (std::uint64_t line = 0; line < kRows; ++line) {
            writeSegmentPicture(device.station(p), line, row.data(), picture);
            for (int i = 0; i < 4; ++i) {
                const std::size_t g = static_cast<std::size_t>(4 * (p - 1) + i);
                const auto y = static_cast<std::int64_t>((line + delays[g]) % kRows);
                // The segment's first and last byte: its first scene column and the last.
                EXPECT_EQ(row[i * unit], segmentSceneByte(columns[g], y, 0, 0));
                EXPECT_EQ(row[(i + 1) * unit - 1], segmentSceneByte(columns[g] + unit - 1, y, 0, 0));
            }
        }
    }
    // Station 2's first segment starts its overlap's width before station 1's last one ends.
    const int overlap = segmentFields(device.model().segments[1].overlapWord)[0];
    EXPECT_EQ(columns[4], columns[3] + unit - overlap);
}

}  // namespace
}  // namespace qorzelt::test
