#pragma once

// The device-type sets and digit decoders that several parts of the SDK switch on, defined once.
// A device type code names a model group; apart from the three digits decoded here, every
// model-dependent decision compares whole codes.

#include <algorithm>
#include <array>
#include <cstdint>

namespace qorzelt {

// Signed 32-bit device type code of a model; -1 for a model string the model table lacks.
using DeviceTypeCode = std::int32_t;
inline constexpr DeviceTypeCode kUnknownDeviceType = -1;

// The eight codes of the 1800/900-dpi models: four sensors per station, segmented frames, their
// own frame callback, flat-field upload and sensor stitch.
inline constexpr std::array<DeviceTypeCode, 8> kSegmentedDeviceTypes = {
    0x1001143, 0x1001153, 0x2001143, 0x2001153, 0x3001143, 0x3001153, 0x3001243, 0x3001253};

// The sixteen codes whose dark, bright and pixel corrections run in the SDK rather than in the
// camera: eight ZELT codes and the eight segmented ones.
inline constexpr std::array<DeviceTypeCode, 16> kSoftwareCorrectDeviceTypes = {
    0x91111,   0x91121,   0xA1111,   0xA1121,   0xD1211,   0xD1221,   0xE1211,   0xE1221,
    0x1001143, 0x1001153, 0x2001143, 0x2001153, 0x3001143, 0x3001153, 0x3001243, 0x3001253};

// The 395 models (group 0x71111): their own DPI codes, 1200 dpi and wider mono segments.
inline constexpr std::array<DeviceTypeCode, 4> kGroup71111DeviceTypes = {0x71111, 0x71121, 0x71131,
                                                                         0x72131};

template <std::size_t N>
constexpr bool containsCode(const std::array<DeviceTypeCode, N>& set,
                            DeviceTypeCode code) noexcept {
    return std::find(set.begin(), set.end(), code) != set.end();
}

constexpr bool isSegmentedDeviceType(DeviceTypeCode code) noexcept {
    return containsCode(kSegmentedDeviceTypes, code);
}
constexpr bool isSoftwareCorrectDeviceType(DeviceTypeCode code) noexcept {
    return containsCode(kSoftwareCorrectDeviceTypes, code);
}
constexpr bool isGroup71111DeviceType(DeviceTypeCode code) noexcept {
    return containsCode(kGroup71111DeviceTypes, code);
}

// Hexadecimal digit n of the code, digit 0 being bits 0-3.
constexpr std::int32_t codeDigit(DeviceTypeCode code, int n) noexcept {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(code) >> (4 * n)) & 0xFu);
}

// Digit 2: the colour mode, 1 mono, 2 colour.
inline constexpr std::int32_t kColourModeMono = 1;
inline constexpr std::int32_t kColourModeColour = 2;
constexpr std::int32_t colourModeOf(DeviceTypeCode code) noexcept { return codeDigit(code, 2); }
constexpr bool isColourDeviceType(DeviceTypeCode code) noexcept {
    return colourModeOf(code) == kColourModeColour;
}

// Digit 1: the resolution index a camera is opened at (the index one below the digit); any digit
// outside 1 to 5 opens at 600 dpi.
constexpr std::int32_t openResolutionIndex(DeviceTypeCode code) noexcept {
    const std::int32_t digit = codeDigit(code, 1);
    return (digit >= 1 && digit <= 5) ? digit - 1 : 1;
}

// Digit 0 equal to 2: the "BA" and "AA1" models, which have their own AFE gain and offset
// registers and some row constants of their own.
constexpr bool hasSubType2(DeviceTypeCode code) noexcept { return codeDigit(code, 0) == 2; }

// Register DEVICE TYPE MAIN of a station. Its value selects the register-map variant of the
// 0x11111 group: 1 for the current row layout, 0 otherwise (a failed read counts as 0).
inline constexpr std::uint32_t kDeviceTypeMainRegister = 0x1000008;
constexpr std::int32_t registerVariantFromDeviceTypeMain(std::uint32_t deviceTypeMain) noexcept {
    return (deviceTypeMain == 0x31333830u || deviceTypeMain == 77u) ? 1 : 0;
}

// Number of line-interleaved light images of an LED trigger mode: 2 in mode 3, 3 in mode 7,
// else 1.
constexpr std::int32_t ledInterleaveCount(std::int32_t ledTriggerMode) noexcept {
    switch (ledTriggerMode) {
        case 3:
            return 2;
        case 7:
            return 3;
        default:
            return 1;
    }
}

}  // namespace qorzelt
