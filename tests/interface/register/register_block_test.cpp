// Blocks of bytes behind the access code: consecutive register words on a GigE station, refused
// on a CameraLink station, and the failures the camera library reports.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

constexpr const char* kCode = "qz-factory-code-4b7e19d2a05c83f6";
constexpr std::uint32_t kBase = 0x01F00100;  // words no behaviour of the camera uses

std::uint64_t addressOf(const void* buffer) { return reinterpret_cast<std::uint64_t>(buffer); }

class BlockTest : public SimCameraTest {};

TEST_F(BlockTest, WrittenBytesAreTheRegisterWordsReadBack) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 2;
    qorzelt_sim::Device& device = openDevice(config);
    const std::uint32_t out[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    ASSERT_EQ(camera().Advanced_Permissions_Block_Write(kCode, kBase, addressOf(out), sizeof out, 2),
              QOR_SUCCESS);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(device.station(2).registers().peek(kBase + 4 * i), out[i]);
        std::uint32_t word = 0;
        EXPECT_EQ(camera().Advanced_Permissions_Register_Read(kCode, kBase + 4 * i, word, 2),
                  QOR_SUCCESS);
        EXPECT_EQ(word, out[i]);
        EXPECT_EQ(device.station(1).registers().peek(kBase + 4 * i), 0U);
    }
    std::uint32_t in[5] = {0, 0, 0, 0, 0xFEEDFACE};
    ASSERT_EQ(camera().Advanced_Permissions_Block_Read(kCode, kBase, addressOf(in), 16, 2),
              QOR_SUCCESS);
    EXPECT_EQ(std::memcmp(in, out, sizeof out), 0);
    EXPECT_EQ(in[4], 0xFEEDFACEU);
}

TEST_F(BlockTest, FailuresOfTheLibraryAndOfTheArguments) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    qorzelt_sim::Device& device = openDevice(config);
    auto& faults = network().callFaults();
    std::uint32_t words[4] = {1, 2, 3, 4};

    faults.failNext("CamDevPortRead");
    EXPECT_EQ(camera().Advanced_Permissions_Block_Read(kCode, kBase, addressOf(words), 16, 1),
              QOR_READ_FAILED);
    EXPECT_EQ(words[0], 1U);
    faults.failNext("CamDevPortWrite");
    EXPECT_EQ(camera().Advanced_Permissions_Block_Write(kCode, kBase, addressOf(words), 16, 1),
              QOR_WRITE_FAILED);
    // A register fault inside the block, and a length that is no whole number of words.
    device.station(1).registers().failReads(kBase + 8);
    EXPECT_EQ(camera().Advanced_Permissions_Block_Read(kCode, kBase, addressOf(words), 16, 1),
              QOR_READ_FAILED);
    EXPECT_EQ(camera().Advanced_Permissions_Block_Write(kCode, kBase, addressOf(words), 6, 1),
              QOR_WRITE_FAILED);
    // A block that would run past the end of the register space.
    EXPECT_EQ(camera().Advanced_Permissions_Block_Read(kCode, 0xFFFFFFF8, addressOf(words), 16, 1),
              QOR_READ_FAILED);

    // Address 0 with bytes to move is refused before the library is called.
    const auto reads = faults.calls("CamDevPortRead");
    const auto writes = faults.calls("CamDevPortWrite");
    EXPECT_EQ(camera().Advanced_Permissions_Block_Read(kCode, kBase, 0, 16, 1), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().Advanced_Permissions_Block_Write(kCode, kBase, 0, 16, 1), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(faults.calls("CamDevPortRead"), reads);
    EXPECT_EQ(faults.calls("CamDevPortWrite"), writes);
}

TEST_F(BlockTest, CameraLinkStationCarriesNoBlocks) {
    // Model 0x62111: two stations on COM61 and COM62.
    qorzelt_sim::Device& device = addDevice(cameraLinkDevice("QOR-ZELT-1590-CLM-3F", 2, 61));
    std::int32_t index = -1;
    ASSERT_EQ(registerCameraLink(device, 0x62111, index), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Open(index), QOR_SUCCESS);
    network().journal().clear();
    std::uint32_t words[4] = {1, 2, 3, 4};
    EXPECT_EQ(camera().Advanced_Permissions_Block_Read(kCode, kBase, addressOf(words), 16, 2),
              QOR_CAMERALINK_UNSUPPORTED);
    EXPECT_EQ(camera().Advanced_Permissions_Block_Write(kCode, kBase, addressOf(words), 16, 1),
              QOR_CAMERALINK_UNSUPPORTED);
    EXPECT_EQ(words[0], 1U);
    EXPECT_EQ(words[3], 4U);
    EXPECT_TRUE(journal().empty());
    // Single registers do cross the serial link, with the family's own time-out.
    std::uint32_t word = 0;
    device.station(2).registers().poke(kBase, 0xABCD);
    EXPECT_EQ(camera().Advanced_Permissions_Register_Read(kCode, kBase, word, 2), QOR_SUCCESS);
    EXPECT_EQ(word, 0xABCDU);
}

}  // namespace
}  // namespace qorzelt::test
