#ifndef QORZELT_SIM_NETWORK_CONFIG_H
#define QORZELT_SIM_NETWORK_CONFIG_H

// What a simulated network is built from: in code by tests, or from the JSON file named by
// QORZELT_SIM. JSON keys (fixed; outside checks rely on them):
//   { "delivery": "fast" | "line-period",
//     "devices": [ { "model", "serial", "stations", "link": "gige" | "cameralink",
//                    "pattern": "ramp" | "flat", "height", "first_line_id", "lose_line_every",
//                    "frame_lost_every", "remove_after_frames", "scene": "none" | "lambert" } ] }
// Every key is optional; an unknown key or a value out of range makes the whole file invalid.
// A file without "devices" describes the default device; "devices": [] is an empty network.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qorzelt_sim/lambert_scene.h"
#include "qorzelt_sim/model.h"
#include "qorzelt_sim/types.h"

namespace qorzelt_sim {

inline constexpr std::uint32_t kDefaultStoredHeight = 64;
inline constexpr std::uint32_t kMaxStoredHeight = 65536;  // the FPGA keeps height - 1 in 16 bits

struct DeviceConfig {
    std::string model{kDefaultModel};  // looked up in the catalogue unless modelDescription is set
    std::string serial = "QZ000000001";   // 1..16 characters; every station reports it
    int stations = 3;                     // 1..4 (and at most the model's station count)
    Link link = Link::GigE;
    Pattern pattern = Pattern::Ramp;
    // The image height in lines every station holds at power-up (what the library reads when it
    // opens the station). 0 to kMaxStoredHeight; below the library's minimum of 64 lines the
    // library logs the height as too small and takes 64.
    std::uint32_t height = kDefaultStoredHeight;
    std::uint32_t firstLineId = 1;
    std::uint32_t loseLineEvery = 0;      // 0 or at least 2
    std::uint32_t frameLostEvery = 0;
    std::uint32_t removeAfterFrames = 0;
    // Scene::Lambert: the lines show the "lambert" scene (lambert_scene.h) instead of the
    // pattern, lit by the channels the light mask selects, from these directions.
    Scene scene = Scene::None;
    std::array<Vec3, 4> lightDirections = defaultLightDirections();

    // An explicit model for this device (a fixture's own geometry, an unknown model string).
    // Its `model` field is ignored: the device reports `model` above.
    std::optional<ModelDescription> modelDescription;

    // CameraLink only: FgOpen's board type; station p uses board index firstBoardIndex + p - 1
    // and serial device serialPorts[p - 1] ("COM<firstBoardIndex + p>" when the list is short).
    std::int32_t boardType = 1;
    std::int32_t firstBoardIndex = 0;
    std::vector<std::string> serialPorts;
};

struct NetworkConfig {
    Delivery delivery = Delivery::LinePeriod;
    std::vector<DeviceConfig> devices;
};

// The network used when QORZELT_SIM is not set: one three-station GigE device of the default
// model, serial "QZ000000001", ramp pattern.
NetworkConfig defaultNetworkConfig();

// The serial device name of a CameraLink station at the given position (1-based).
std::string serialPortOf(const DeviceConfig& config, int position);

// Checks a device configuration, its model included (catalogue or explicit description: known,
// offering its default DPI, rows that hold the trailer, a width for every station); empty when
// it is valid, else the reason.
std::string validate(const DeviceConfig& config);

// Parses the JSON text; on failure returns an empty optional and puts the reason in *error.
// Devices without "serial" get "QZ" and nine digits of their 1-based index.
std::optional<NetworkConfig> parseNetworkConfig(std::string_view json, std::string* error);

// What QORZELT_SIM asks for: unset (or empty) gives the default network; a file that cannot be
// read (a folder, a missing or unreadable file) or is invalid gives an empty network and one line
// on standard error naming the path and the reason. Never throws.
NetworkConfig networkConfigFromEnvironment();

}  // namespace qorzelt_sim

#endif
