// The height a simulated station powers up with: by default one the library accepts, so a clean
// open logs no error line; an explicit 0 still plays a camera that never had a height set, and
// the library logs it as too small and takes its minimum.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/sim/sim_camera.h"

namespace {

namespace sim = qorzelt_sim;
using qorzelt::test::LogCapture;

struct HeightCase {
    const char* name;
    std::optional<std::uint32_t> height;  // empty: the device's default
    std::int32_t opened;                  // the height each station opens with
    const char* error;                    // the error line each station logs, or null
};

void PrintTo(const HeightCase& c, std::ostream* out) { *out << c.name; }

class PowerUpHeight : public qorzelt::test::SimCameraTest,
                      public ::testing::WithParamInterface<HeightCase> {};

TEST_P(PowerUpHeight, IsWhatTheStationsOpenWith) {
    const HeightCase& c = GetParam();
    sim::DeviceConfig config;
    if (c.height) config.height = *c.height;
    LogCapture logs;
    openDevice(config);

    std::vector<std::string> errors;
    for (const auto& line : logs.newLines()) {
        if (line.level == "error") errors.push_back(line.message);
    }
    std::vector<std::string> expected;
    if (c.error != nullptr) {
        for (int station = 1; station <= config.stations; ++station) {
            expected.push_back("station:" + std::to_string(station) + ", " + c.error);
        }
    }
    EXPECT_EQ(errors, expected);
    for (const auto& op : cameraPrivate().stations) EXPECT_EQ(op->m_height, c.opened);
}

INSTANTIATE_TEST_SUITE_P(
    Heights, PowerUpHeight,
    ::testing::Values(HeightCase{"defaultIsClean", std::nullopt, 64, nullptr},
                      HeightCase{"taller", 1024, 1024, nullptr},
                      HeightCase{"largest", 65536, 65536, nullptr},
                      HeightCase{"zero", 0, 64, "height too small to 1"},
                      HeightCase{"belowMinimum", 10, 64, "height too small to 10"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
