// Reading a network configuration from JSON (the file QORZELT_SIM names). Every key is checked:
// an unknown key, a wrong type or a value out of range rejects the whole file, so a typo never
// silently gives a different network.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <iterator>

#include <nlohmann/json.hpp>

#include "qorzelt_sim/model.h"
#include "qorzelt_sim/network_config.h"

namespace qorzelt_sim {

namespace {

using nlohmann::json;

struct Invalid {
    std::string reason;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw Invalid{where + ": " + what};
}

std::string text(const json& value, const std::string& where) {
    if (!value.is_string()) fail(where, "must be a string");
    return value.get<std::string>();
}

std::uint64_t unsignedValue(const json& value, const std::string& where, std::uint64_t max) {
    if (!value.is_number_integer()) fail(where, "must be a whole number");
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v <= max) return v;
    }
    fail(where, value.dump() + " is out of range (0.." + std::to_string(max) + ")");
}

std::uint32_t word(const json& value, const std::string& where) {
    return static_cast<std::uint32_t>(
        unsignedValue(value, where, std::numeric_limits<std::uint32_t>::max()));
}

template <class Enum>
Enum choice(const json& value, const std::string& where,
            std::initializer_list<std::pair<const char*, Enum>> choices) {
    const std::string v = text(value, where);
    std::string allowed;
    for (const auto& [name, e] : choices) {
        if (v == name) return e;
        allowed += allowed.empty() ? name : std::string(", ") + name;
    }
    fail(where, "\"" + v + "\" is not one of " + allowed);
}

DeviceConfig parseDevice(const json& j, std::size_t index) {
    const std::string where = "devices[" + std::to_string(index) + "]";
    if (!j.is_object()) fail(where, "must be an object");
    DeviceConfig d;
    char serial[16];
    std::snprintf(serial, sizeof serial, "QZ%09zu", (index + 1) % 1000000000u);
    d.serial = serial;
    bool stationsGiven = false;
    for (const auto& [key, value] : j.items()) {
        const std::string at = where + "." + key;
        if (key == "model") {
            d.model = text(value, at);
        } else if (key == "serial") {
            d.serial = text(value, at);
        } else if (key == "stations") {
            d.stations = static_cast<int>(unsignedValue(value, at, 4));
            if (d.stations < 1) fail(at, "must be 1 to 4");
            stationsGiven = true;
        } else if (key == "link") {
            d.link = choice<Link>(value, at, {{"gige", Link::GigE}, {"cameralink", Link::CameraLink}});
        } else if (key == "pattern") {
            d.pattern = choice<Pattern>(value, at, {{"ramp", Pattern::Ramp}, {"flat", Pattern::Flat}});
        } else if (key == "scene") {
            d.scene = choice<Scene>(value, at, {{"none", Scene::None}, {"lambert", Scene::Lambert}});
        } else if (key == "first_line_id") {
            d.firstLineId = word(value, at);
        } else if (key == "lose_line_every") {
            d.loseLineEvery = word(value, at);
        } else if (key == "frame_lost_every") {
            d.frameLostEvery = word(value, at);
        } else if (key == "remove_after_frames") {
            d.removeAfterFrames = word(value, at);
        } else {
            fail(at, "unknown key");
        }
    }
    // Without "stations" a device has every station its model has.
    if (!stationsGiven) {
        if (const auto model = findModel(d.model)) d.stations = model->maxStations();
    }
    if (std::string reason = validate(d); !reason.empty()) fail(where, reason);
    return d;
}

NetworkConfig parseTop(const json& j) {
    if (!j.is_object()) fail("file", "must hold a JSON object");
    NetworkConfig config;
    for (const auto& [key, value] : j.items()) {
        if (key == "delivery") {
            config.delivery = choice<Delivery>(value, key, {{"fast", Delivery::Fast},
                                                  {"line-period", Delivery::LinePeriod}});
        } else if (key == "devices") {
            if (!value.is_array()) fail(key, "must be an array");
            for (std::size_t i = 0; i < value.size(); ++i) {
                config.devices.push_back(parseDevice(value[i], i));
            }
        } else {
            fail(key, "unknown key");
        }
    }
    return config;
}

}  // namespace

std::optional<NetworkConfig> parseNetworkConfig(std::string_view jsonText, std::string* error) {
    std::string reason;
    try {
        const json j = json::parse(jsonText.begin(), jsonText.end());
        return parseTop(j);
    } catch (const Invalid& e) {
        reason = e.reason;
    } catch (const std::exception& e) {
        reason = std::string("not valid JSON (") + e.what() + ")";
    }
    if (error != nullptr) *error = reason;
    return std::nullopt;
}

NetworkConfig networkConfigFromEnvironment() {
    const char* path = std::getenv("QORZELT_SIM");
    if (path == nullptr || *path == '\0') return defaultNetworkConfig();

    std::string reason;
    std::ifstream file(path, std::ios::binary);
    std::string content;
    if (file) content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file.is_open() || file.bad()) {
        reason = "cannot be read";
    } else if (auto config = parseNetworkConfig(content, &reason)) {
        return *std::move(config);
    }
    std::cerr << "qorzelt_sim: QORZELT_SIM file " << path << ": " << reason
              << "; the simulated network is empty\n";
    return NetworkConfig{};
}

}  // namespace qorzelt_sim
