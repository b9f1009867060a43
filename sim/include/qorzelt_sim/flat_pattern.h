#ifndef QORZELT_SIM_FLAT_PATTERN_H
#define QORZELT_SIM_FLAT_PATTERN_H

// The "flat" picture of a station: every row the same, each column lit by the camera's state at
// the time the frame is made, so that corrections and calibration converge against it.
//
//   raw(c) = clamp(gain_s x (dark(c) + offset_s + response(c) x kLightPerTick x exposure), 0, 255)
//
// s is column c's sensor (columns / channel width, the channel width being the image area over
// the model's front ends x channels; sensors in the entry order front end x channels + channel),
// offset_s and gain_s are what its AFE registers hold (quarter-step chip: ±magnitude / 4 and
// gain / 64; whole-step chip: the offset word and the gain word over the unity word), exposure is
// the sum of the light windows (end - start ticks) of the channels the light mask 0x1020230
// selects (0 when the lights are off), and dark(c) and response(c) are the fixed column ripples
// below. While 0x1040060 holds bit 0 the pixel tables apply: out = off + (raw - off) x gain, with
// off = offset code / 4 and gain = gain code / 64 of the column's channel and position, rounded
// to the nearest grey level and clamped. Not thread-safe: a delivery thread's own buffer.

#include <cstdint>
#include <vector>

namespace qorzelt_sim {

class Station;

// Grey levels a column gains per tick (5 ns) of lit exposure, at response 1.
inline constexpr double kFlatLightPerTick = 0.1;

// The column ripples: dark level 8 to 12 and response 0.9 to 1.1 around the picture.
constexpr double flatDarkLevel(std::uint32_t column) {
    return 8.0 + static_cast<double>((column * 7u) % 5u);
}
constexpr double flatResponse(std::uint32_t column) {
    return 0.9 + 0.05 * static_cast<double>((column * 3u) % 5u);
}

// Total lit exposure of the station now, in ticks.
std::uint32_t flatExposureTicks(Station& station);

// One picture row of `pictureBytes` bytes for the station's current state.
void flatPictureRow(Station& station, std::uint32_t pictureBytes, std::vector<std::uint8_t>& row);

}  // namespace qorzelt_sim

#endif
