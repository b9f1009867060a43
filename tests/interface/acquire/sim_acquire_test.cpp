// Frames of a simulated device acquired through the camera class: every station's strip carries
// the camera's ramp at its columns, the seams between the strips are blended from it (metadata
// off) or the whole rows arrive untouched (metadata on), and the record fields describe the
// frame.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/acquire/composite_rig.h"
#include "interface/acquire/guarded_acquire.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

constexpr std::int32_t kHeight = 64;

struct FrameCase {
    const char* name;
    int stations;
    std::int32_t metaData;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class SimFrames : public SimCameraTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(SimFrames, StripsCarryTheRampAndSeamsAreBlended) {
    const FrameCase& c = GetParam();
    qorzelt_sim::DeviceConfig config;
    config.stations = c.stations;
    qorzelt_sim::Device& device = openDevice(
        config, [](qorzelt_sim::Station& s) { s.registers().poke(kFpgaHeightRegister, kHeight - 1); });
    for (const auto& op : cameraPrivate().stations) op->m_param.m_metaDataState = c.metaData;
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    ASSERT_EQ(qorzelt_sim::deliver(device, 1).framesOut, static_cast<std::uint64_t>(c.stations));

    QorZELT_Buffer buffer{};
    ASSERT_EQ(acquireWithin(camera(), buffer), QOR_SUCCESS);

    // Where the camera puts each station: its own picture width (or whole rows), side by side
    // in station order.
    std::vector<std::int64_t> column;
    std::vector<std::int64_t> width;
    std::int64_t stride = 0;
    for (int s = 1; s <= c.stations; ++s) {
        const std::int64_t picture = device.station(s).pictureWidth();
        const std::int64_t pitch = device.station(s).geometry().rowPitch;
        column.push_back(stride);
        width.push_back(picture);
        stride += c.metaData == 0 ? picture : pitch;
    }
    EXPECT_EQ(buffer.Width, stride);
    EXPECT_EQ(buffer.Stride, stride);
    EXPECT_EQ(buffer.Height, kHeight);
    EXPECT_EQ(buffer.FrameNumber, 1u);
    EXPECT_EQ(buffer.PixelFormat, 0);
    EXPECT_EQ(buffer.Image2, nullptr);
    EXPECT_FALSE(buffer.FusionValid);
    ASSERT_NE(buffer.Image, nullptr);

    // A seam's two bytes, blended from the ramp next to them.
    const auto expected = [&](int s, std::int64_t x, std::int64_t lineId) {
        const std::int64_t w = width[static_cast<std::size_t>(s - 1)];
        if (c.metaData == 0 && s > 1 && x == 0) {
            return blendedByte(rampByte(1, lineId, s), rampByte(width[s - 2] - 2, lineId, s - 1));
        }
        if (c.metaData == 0 && s < c.stations && x == w - 1) {
            return blendedByte(rampByte(w - 2, lineId, s), rampByte(1, lineId, s + 1));
        }
        return rampByte(x, lineId, s);
    };
    std::int64_t wrong = 0;
    const std::int64_t firstLine = buffer.Image[0];  // station 1, column 0: the line id mod 256
    for (std::int64_t y = 0; y < kHeight; ++y) {
        const std::uint8_t* row = buffer.Image + y * stride;
        for (int s = 1; s <= c.stations; ++s) {
            for (std::int64_t x = 0; x < width[static_cast<std::size_t>(s - 1)]; ++x) {
                const std::uint8_t want = expected(s, x, firstLine + y);
                const std::uint8_t got = row[column[static_cast<std::size_t>(s - 1)] + x];
                if (got != want && wrong++ < 8) {
                    ADD_FAILURE() << "row " << y << " station " << s << " column " << x << ": "
                                  << int(got) << ", expected " << int(want);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);

    // The slot is free again: the next frame is the next one.
    ASSERT_EQ(qorzelt_sim::deliver(device, 1).framesOut, static_cast<std::uint64_t>(c.stations));
    ASSERT_EQ(acquireWithin(camera(), buffer), QOR_SUCCESS);
    EXPECT_EQ(buffer.FrameNumber, 2u);
    EXPECT_EQ(buffer.Image[0], static_cast<std::uint8_t>(firstLine + kHeight));
    std::uint32_t total = 99;
    char text[64];
    EXPECT_EQ(camera().QorZELT_AcquireError(total, text, sizeof text), QOR_SUCCESS);
    EXPECT_EQ(total, 0u);
    EXPECT_STREQ(text, "");
}

INSTANTIATE_TEST_SUITE_P(Acquire, SimFrames,
                         ::testing::Values(FrameCase{"TwoStations", 2, 0},
                                           FrameCase{"ThreeStations", 3, 0},
                                           FrameCase{"OneStation", 1, 0},
                                           FrameCase{"WholeRows", 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorzelt::test
