#pragma once

// The codes the camera's flat-field coefficient registers take: the linear and quadratic
// coefficient of a pixel as a 16-bit floating code (bit 15 sign, bits 14..5 a 10-bit mantissa m,
// bits 4..0 a shift s; the coded magnitude is m / 2^s, truncated, never rounded), and the constant
// coefficient as a sign-magnitude integer of 12 bits (the register) or 10 bits (the result file).
//
// Every float has a code: magnitudes the layout cannot hold saturate (1023 for the floating code,
// 2047 and 511 for the integer forms), and NaN counts as 0. Pure functions; any thread.

#include <cstdint>
#include <string>

namespace qorzelt::flatfield {

// The binary digits of a fraction 0 <= f < 1 after the point, at most 33; "" for 0.
std::string fractionToBinaryString(double fraction);

// The 16-bit floating code of a coefficient (upper 16 bits zero).
std::uint32_t floatToCoefficientCode(float coefficient);

// The integer forms: floor(|c|) with the sign in bit 11 (12-bit form) or bit 9 (10-bit form).
std::uint32_t coefficientInteger12(float coefficient);
std::uint32_t coefficientInteger10(float coefficient);

}  // namespace qorzelt::flatfield
