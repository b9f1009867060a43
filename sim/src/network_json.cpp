// Reading a network configuration from JSON (the file QORZELT_SIM names). Every key is checked:
// an unknown key, a wrong type or a value out of range rejects the whole file, so a typo never
// silently gives a different network.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "qorzelt_sim/model.h"
#include "qorzelt_sim/network_config.h"

namespace qorzelt_sim {

namespace {

using nlohmann::json;

// Not derived from std::exception, so parseNetworkConfig can tell a rejected value from an error
// raised by the JSON library.
struct Invalid {
    std::string reason;
};

// Because this never returns, unsignedValue and choice can end in a call to it without a return
// value.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw Invalid{where + ": " + what};
}

std::string text(const json& value, const std::string& where) {
    if (!value.is_string()) fail(where, "must be a string");
    return value.get<std::string>();
}

// The library stores a parsed non-negative integer as unsigned, so -1 skips the inner block and is
// reported as out of range. A value such as 2.0 is a float and fails the first test, even though
// it is whole.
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

// The match is exact, including case. The list of allowed names grows while searching, so it is
// complete once nothing has matched: "GigE" as a link gives the message that it is not one of
// gige, cameralink.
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
    // The first device gets QZ000000001. The remainder keeps the number at nine digits, so the
    // text is 11 characters plus the terminator and fits both the buffer and the 16 characters
    // validate allows. It is set before the loop so that a "serial" key replaces it.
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
            // The limit of 4 makes the cast to int lossless; 0 gets through unsignedValue and is
            // caught on the next line.
            d.stations = static_cast<int>(unsignedValue(value, at, 4));
            if (d.stations < 1) fail(at, "must be 1 to 4");
            stationsGiven = true;
        } else if (key == "link") {
            d.link = choice<Link>(value, at, {{"gige", Link::GigE}, {"cameralink", Link::CameraLink}});
        } else if (key == "pattern") {
            d.pattern = choice<Pattern>(value, at, {{"ramp", Pattern::Ramp}, {"flat", Pattern::Flat}});
        } else if (key == "height") {
            d.height = static_cast<std::uint32_t>(unsignedValue(value, at, kMaxStoredHeight));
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
        // Done after the loop because it needs the final model name. An unknown name leaves the
        // count alone, and validate then reports the unknown model.
        if (const auto model = findModel(d.model)) d.stations = model->maxStations();
    }
    // addDevice validates again, but checking here puts the place in the file, such as devices[0],
    // into the message.
    if (std::string reason = validate(d); !reason.empty()) fail(where, reason);
    return d;
}

NetworkConfig parseTop(const json& j) {
    if (!j.is_object()) fail("file", "must hold a JSON object");
    NetworkConfig config;
    bool devicesGiven = false;
    for (const auto& [key, value] : j.items()) {
        if (key == "delivery") {
            config.delivery = choice<Delivery>(value, key, {{"fast", Delivery::Fast},
                                                  {"line-period", Delivery::LinePeriod}});
        } else if (key == "devices") {
            if (!value.is_array()) fail(key, "must be an array");
            // Set even for an empty array, so "devices": [] gives a network with no devices, while
            // leaving the key out gives the default one.
            devicesGiven = true;
            for (std::size_t i = 0; i < value.size(); ++i) {
                config.devices.push_back(parseDevice(value[i], i));
            }
        } else {
            fail(key, "unknown key");
        }
    }
    // A file that only sets, say, the delivery still has the default device to deliver from.
    if (!devicesGiven) config.devices = defaultNetworkConfig().devices;
    return config;
}

// Reads the file at path into content; false with the reason when it cannot be read. A folder
// opens like a file on Linux and fails only at the first read, so it is named as such first.
bool readWholeFile(const char* path, std::string& content, std::string& reason) {
    // With the error code this call does not throw. A missing path counts as no folder and goes on
    // to fopen, whose errno supplies the reason.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        reason = "cannot be read (it is a folder)";
        return false;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        reason = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, n);
    // fread returns 0 both at the end and on an error, and ferror tells them apart. errno is saved
    // before fclose, which may overwrite it.
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) reason = std::string("cannot be read (") + std::strerror(readError) + ")";
    return !failed;
}

}  // namespace

// On failure the result is empty and the reason goes to error, which may be null; on success error
// is left untouched.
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

// An unset or empty variable gives the default network. A file that cannot be read or is rejected
// gives a message and a configuration without the default device, so tests meant for that file do
// not run against another network by mistake.
NetworkConfig networkConfigFromEnvironment() {
    const char* path = std::getenv("QORZELT_SIM");
    if (path == nullptr || *path == '\0') return defaultNetworkConfig();

    std::string reason;
    try {
        std::string content;
        if (readWholeFile(path, content, reason)) {
            // Both steps write to the same reason, so the message below names whichever failed.
            // The catch covers exceptions that leave either step, such as a failed allocation.
            if (auto config = parseNetworkConfig(content, &reason)) return *std::move(config);
        }
    } catch (const std::exception& e) {
        reason = e.what();
    }
    std::cerr << "qorzelt_sim: QORZELT_SIM file " << path << ": " << reason
              << "; the simulated network is empty\n";
    return NetworkConfig{};
}

}  // namespace qorzelt_sim
