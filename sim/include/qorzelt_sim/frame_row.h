#ifndef QORZELT_SIM_FRAME_ROW_H
#define QORZELT_SIM_FRAME_ROW_H

// The layout of one row as a station sends it, and the helpers to write and read its parts:
// the image bytes at the start of the row, a 64-bit big-endian clock stamp and a 32-bit
// big-endian line identifier at the model's offsets, zeros elsewhere.

#include <cstdint>

namespace qorzelt_sim {

class Station;

struct RowLayout {
    std::uint32_t rowPitch = 0;      // bytes per row, trailer included
    std::uint32_t pictureBytes = 0;  // the station's image bytes, from column 0
    std::uint32_t clockOffset = 0;   // 8 bytes, big-endian, 5 ns ticks
    std::uint32_t lineIdOffset = 0;  // 4 bytes, big-endian
    int station = 1;                 // station position, 1-based (the ramp depends on it)

    bool operator==(const RowLayout&) const = default;

    // A trailer field that does not fit in the row is not written (a model description with
    // a bad offset then shows as wrong data, never as memory damage).
    bool hasClock() const { return clockOffset <= rowPitch && rowPitch - clockOffset >= 8; }
    bool hasLineId() const { return lineIdOffset <= rowPitch && rowPitch - lineIdOffset >= 4; }
};

// The station's rows at its current DPI (picture bytes capped at the row pitch).
RowLayout rowLayoutOf(const Station& station);

// Ramp pattern: the image byte at column c of station s in the row with line identifier L.
constexpr std::uint8_t rampByte(std::uint32_t column, std::uint32_t lineId, int station) {
    return static_cast<std::uint8_t>(column + lineId + 32u * static_cast<std::uint32_t>(station - 1));
}

void storeBigEndian32(std::uint8_t* at, std::uint32_t value);
void storeBigEndian64(std::uint8_t* at, std::uint64_t value);
std::uint32_t loadBigEndian32(const std::uint8_t* at);
std::uint64_t loadBigEndian64(const std::uint8_t* at);

// The trailer of a row (0 when the layout has no room for the field).
std::uint32_t rowLineId(const std::uint8_t* row, const RowLayout& layout);
std::uint64_t rowClock(const std::uint8_t* row, const RowLayout& layout);

}  // namespace qorzelt_sim

#endif
