// Device parameter 0x1000004 reaches the frame callbacks: once it is set, a frame with lost lines
// is written as an image.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "interface/qor_zelt_devprm_ids.h"
#include "qorzelt_sim/frame_delivery.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

// Counts the .png files directly inside logs/LossImages; the test compares this count before and
// after one parameter write. The error_code overload gives an empty range when the folder cannot
// be opened, so a missing folder counts as 0.
std::size_t savedImages() {
    std::size_t images = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("logs/LossImages", error)) {
        if (entry.path().extension() == ".png") ++images;
    }
    return images;
}

class LostImageSaving : public SimCameraTest {};

TEST_F(LostImageSaving, WritesFramesWithLostLinesOnceSet) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    config.model = "QOR-ZELT-392-10GM-AA";
    config.loseLineEvery = 50;
    qorzelt_sim::Device& device = openDevice(config);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    ASSERT_EQ(qorzelt_sim::deliver(device, 2).framesOut, 2u);
    EXPECT_EQ(savedImages(), 0u);
    // The parameter is set between Start and Stop, so both counts come from one acquisition: two
    // frames leave 0 images, and the next frame makes it 1.
    ASSERT_EQ(camera().QorZELT_Set_DevPrm(devprm::kSaveLostImages, 1), QOR_SUCCESS);
    ASSERT_EQ(qorzelt_sim::deliver(device, 1).framesOut, 1u);
    EXPECT_EQ(savedImages(), 1u);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test
