#pragma once

// The data rate of a camera's image links, as the callback status and the bandwidth read-out
// report it: bytes per row (metadata included) x lines per second x 8 bits, in mebibits per
// second, times the device's network ports.

#include <cstdint>

namespace qorzelt {

constexpr double linkDataRate(std::int32_t rowPitch, double lineRate, std::int32_t ports) noexcept {
    return static_cast<double>(rowPitch) * lineRate * 8.0 / 1024.0 / 1024.0 *
           static_cast<double>(ports);
}

}  // namespace qorzelt
