#ifndef QORZELT_SIM_FLATFIELD_REGISTERS_H
#define QORZELT_SIM_FLATFIELD_REGISTERS_H

// The flat-field coefficient memory of a station. While the upload enable 0x01090100 holds 1, the
// seven words of block k (0x01090200 + 0x100 k ... + 0x18) are stored as station pixel
// 8 x group + k once the block's last word arrives, the group being what 0x01090104 holds. On a
// colour camera (front-end select 0x01090108 non-zero) the words are kept by front end, group and
// block instead. The camera decodes them with its own decoder: a 16-bit code is sign (bit 15),
// mantissa m (bits 14..5) and shift s (bits 4..0), worth m / 2^s; the constant is a 12-bit sign
// and magnitude (bit 11 the sign).
//
// While 0x1040060 holds 1 the station corrects each column x of its picture that has stored
// coefficients: out = c0 + c1 x + c2 x^2 of segment 0 when x <= the threshold, else segment 1,
// clamped to 0..255.

#include <cstdint>
#include <optional>

namespace qorzelt_sim {

class Station;

inline constexpr std::uint32_t kFlatFieldUploadRegister = 0x01090100;
inline constexpr std::uint32_t kFlatFieldGroupRegister = 0x01090104;
inline constexpr std::uint32_t kFlatFieldFrontEndRegister = 0x01090108;
inline constexpr std::uint32_t kFlatFieldBlockRegister = 0x01090200;
inline constexpr std::uint32_t kFlatFieldBlockStride = 0x100;

// The decoded coefficients of one stored pixel.
struct FlatFieldCoefficients {
    double segment0[3] = {};
    double segment1[3] = {};
    std::uint32_t threshold = 0;
};

double decodeCoefficientCode(std::uint32_t code);
double decodeCoefficientInteger(std::uint32_t word);

void installFlatFieldRegisters(Station& station);

// What the station stored for its pixel (mono memory); empty when nothing was uploaded there.
std::optional<FlatFieldCoefficients> storedFlatField(Station& station, std::uint32_t pixel);
// The raw word w (0..6) the colour memory keeps for (front-end select, group, block); 0 when none.
std::uint32_t storedColourWord(Station& station, std::uint32_t frontEndSelect, std::uint32_t group,
                               std::uint32_t block, std::uint32_t word);

// The corrected value of picture column `pixel` whose raw value is `raw`, when the correction is
// on and the pixel has coefficients; raw otherwise.
double applyFlatField(Station& station, std::uint32_t pixel, double raw);

}  // namespace qorzelt_sim

#endif
