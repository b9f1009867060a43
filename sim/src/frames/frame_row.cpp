/*
 * Derives the layout of a station's rows and converts the trailer's clock and line identifier to
 * and from big-endian bytes. Working byte by byte makes the result independent of host byte order
 * and lets the fields sit at unaligned offsets.
 */
#include "qorzelt_sim/frame_row.h"

#include <algorithm>
#include <cstddef>

#include "qorzelt_sim/station.h"

namespace qorzelt_sim {

RowLayout rowLayoutOf(const Station& station) {
    const DpiGeometry& g = station.geometry();
    RowLayout layout;
    layout.rowPitch = g.rowPitch;
    // Capping the picture at the pitch keeps the padding length, pitch minus picture bytes, from
    // wrapping below zero.
    layout.pictureBytes = std::min(station.pictureWidth(), g.rowPitch);
    layout.clockOffset = g.clockOffset;
    layout.lineIdOffset = g.lineIdOffset;
    layout.station = station.position();
    return layout;
}

void storeBigEndian32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) {
        // The lowest byte goes last: 0x01020304 is stored as 01 02 03 04.
        at[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

void storeBigEndian64(std::uint8_t* at, std::uint64_t value) {
    for (int i = 7; i >= 0; --i) {
        at[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

std::uint32_t loadBigEndian32(const std::uint8_t* at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | at[i];
    return value;
}

std::uint64_t loadBigEndian64(const std::uint8_t* at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | at[i];
    return value;
}

std::uint32_t rowLineId(const std::uint8_t* row, const RowLayout& layout) {
    // A layout without the field gives 0, which looks the same as a stored 0.
    return layout.hasLineId() ? loadBigEndian32(row + layout.lineIdOffset) : 0;
}

std::uint64_t rowClock(const std::uint8_t* row, const RowLayout& layout) {
    return layout.hasClock() ? loadBigEndian64(row + layout.clockOffset) : 0;
}

}  // namespace qorzelt_sim
