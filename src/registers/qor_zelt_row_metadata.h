#pragma once

// Reading the per-row trailer of a station's frames: the big-endian 32-bit line identifier and
// 64-bit real-time clock (5 ns ticks) at the offsets of the station's register map, and the line
// rate of a frame from its first and last clock. The offsets of the older row layout are odd, so
// every read goes byte-wise through memcpy; nothing here allocates or locks.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace qorzelt {

inline constexpr std::size_t kLineIdBytes = 4;
inline constexpr std::size_t kRowClockBytes = 8;

// Big-endian values at any byte address.
inline std::uint32_t readBigEndian32(const std::uint8_t* at) noexcept {
    std::uint8_t b[4];
    std::memcpy(b, at, sizeof b);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}
inline std::uint64_t readBigEndian64(const std::uint8_t* at) noexcept {
    std::uint8_t b[8];
    std::memcpy(b, at, sizeof b);
    std::uint64_t v = 0;
    for (std::uint8_t byte : b) v = (v << 8) | byte;
    return v;
}

// True when both trailer fields lie inside a row of rowPitch bytes; callers check this once per
// geometry, then read every row without further checks.
constexpr bool rowMetadataFits(std::size_t rowPitch, std::size_t lineIdOffset,
                               std::size_t clockOffset) noexcept {
    return lineIdOffset <= rowPitch && rowPitch - lineIdOffset >= kLineIdBytes &&
           clockOffset <= rowPitch && rowPitch - clockOffset >= kRowClockBytes;
}

// The line identifier and clock of one row; row points at the row's first byte.
inline std::uint32_t readRowLineId(const std::uint8_t* row, std::size_t lineIdOffset) noexcept {
    return readBigEndian32(row + lineIdOffset);
}
inline std::uint64_t readRowClock(const std::uint8_t* row, std::size_t clockOffset) noexcept {
    return readBigEndian64(row + clockOffset);
}

// Lines per second of a frame of `rows` rows whose first and last rows carry the clocks t0 and
// t1: 10^9 / (5 D) with D = (t1 - t0) / (rows - 1) ticks per line, in unsigned integers. There
// is no rate for a single row, a clock that did not advance, or a step below one tick; the
// caller then keeps its previous rate.
constexpr std::optional<double> lineRateFromClocks(std::uint64_t firstClock,
                                                   std::uint64_t lastClock,
                                                   std::uint64_t rows) noexcept {
    if (rows < 2 || lastClock <= firstClock) return std::nullopt;
    const std::uint64_t ticksPerLine = (lastClock - firstClock) / (rows - 1);
    if (ticksPerLine < 1) return std::nullopt;
    return 1e9 / (5.0 * static_cast<double>(ticksPerLine));
}

// The same rule read from a frame of `rows` rows of rowPitch bytes; the caller has checked
// rowMetadataFits and that the frame holds rows * rowPitch bytes.
inline std::optional<double> frameLineRate(const std::uint8_t* frame, std::size_t rowPitch,
                                           std::uint32_t rows, std::size_t clockOffset) noexcept {
    if (rows < 2) return std::nullopt;
    const std::uint64_t first = readRowClock(frame, clockOffset);
    const std::uint64_t last = readRowClock(frame + (rows - 1) * rowPitch, clockOffset);
    return lineRateFromClocks(first, last, rows);
}

}  // namespace qorzelt
