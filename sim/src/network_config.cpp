// Device configurations: the default network and the checks every device passes before it is
// built (from code or from the QORZELT_SIM file).
#include "qorzelt_sim/network_config.h"

#include <set>

namespace qorzelt_sim {

namespace {

constexpr std::size_t kMaxModelLength = 32;   // eight identity words
constexpr std::size_t kMaxSerialLength = 16;  // four identity words
// parseDevice in network_json.cpp has its own literal 4 for this limit; change both together.
constexpr int kMaxStations = 4;

// Returns the first problem found, or an empty string when the geometry fits; checkModel and
// validate report the same way.
std::string checkGeometry(const DpiGeometry& g, int stations) {
    const std::string dpi = "DPI index " + std::to_string(g.dpiIndex);
    if (g.dpiIndex < 0 || g.dpiIndex >= kDpiCount) return dpi + " is not a DPI index";
    if (g.rowPitch == 0) return dpi + ": row pitch 0";
    // Surplus widths are accepted, but the loop below checks them too.
    if (g.pictureWidths.size() < static_cast<std::size_t>(stations)) {
        return dpi + ": widths for " + std::to_string(g.pictureWidths.size()) + " stations, " +
               std::to_string(stations) + " needed";
    }
    for (std::uint32_t w : g.pictureWidths) {
        if (w == 0 || w > g.rowPitch) return dpi + ": picture width " + std::to_string(w) +
                                              " does not fit the row pitch";
    }
    // The clock takes 8 and the line id 4 from its offset: with a row pitch of 100, a clock offset
    // of 92 fits and 93 does not. The sums are 64-bit because in 32 bits 4294967290 + 8 would wrap
    // to 2 and pass.
    if (std::uint64_t{g.clockOffset} + 8 > g.rowPitch ||
        std::uint64_t{g.lineIdOffset} + 4 > g.rowPitch) {
        return dpi + ": clock or line id outside the row";
    }
    return {};
}

std::string checkModel(const ModelDescription& m, int stations) {
    if (m.geometry(m.defaultDpiIndex) == nullptr) return "the model does not offer its default DPI";
    std::set<int> seen;
    for (const DpiGeometry& g : m.dpis) {
        if (!seen.insert(g.dpiIndex).second) {
            return "DPI index " + std::to_string(g.dpiIndex) + " given twice";
        }
        if (std::string reason = checkGeometry(g, stations); !reason.empty()) return reason;
    }
    return {};
}

}  // namespace

NetworkConfig defaultNetworkConfig() {
    NetworkConfig config;
    config.devices.push_back(DeviceConfig{});
    return config;
}

// Positions count from 1. Listed ports are used first, and the rest get the board index plus one:
// with first board index 2 and one listed port, position 2 sits on board 3 and gets COM4.
std::string serialPortOf(const DeviceConfig& config, int position) {
    const auto i = static_cast<std::size_t>(position - 1);
    if (i < config.serialPorts.size()) return config.serialPorts[i];
    return "COM" + std::to_string(config.firstBoardIndex + position);
}

// addDevice relies on this for the station count and for a model that can be found, so loosening a
// check here affects it.
std::string validate(const DeviceConfig& config) {
    if (config.model.empty() || config.model.size() > kMaxModelLength) {
        return "model must have 1 to " + std::to_string(kMaxModelLength) + " characters";
    }
    if (config.serial.empty() || config.serial.size() > kMaxSerialLength) {
        return "serial must have 1 to " + std::to_string(kMaxSerialLength) + " characters";
    }
    if (config.stations < 1 || config.stations > kMaxStations) {
        return "stations must be 1 to " + std::to_string(kMaxStations);
    }
    if (config.height > kMaxStoredHeight) {
        return "height must be 0 to " + std::to_string(kMaxStoredHeight);
    }
    // 0 passes here, as does 2 or more.
    if (config.loseLineEvery == 1) return "lose_line_every 1 would lose every line";
    // These two checks apply to Camera Link alone; a GigE device may carry any first board index.
    if (config.link == Link::CameraLink) {
        if (config.firstBoardIndex < 0) return "board index below 0";
        for (const std::string& port : config.serialPorts) {
            if (port.empty()) return "empty serial port name";
        }
    }
    // A description given with the device wins over the catalogue, so its model name need not be
    // known there. addDevice makes the same choice, and both must agree or the model checked is
    // not the one built.
    std::optional<ModelDescription> model = config.modelDescription;
    if (!model) model = findModel(config.model);
    if (!model) return "unknown model " + config.model;
    return checkModel(*model, config.stations);
}

}  // namespace qorzelt_sim
