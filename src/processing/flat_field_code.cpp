/*
 * Turns fitted flat-field coefficients into register codes. For the floating code the bounded
 * magnitude is written out as binary digits before and after the point; up to ten of them become
 * the mantissa, and where they end after the point gives the shift. The integer forms share one
 * helper and differ only in the bound and sign bit passed to it.
 */
#include "processing/flat_field_code.h"

#include <cmath>
#include <cstddef>

namespace qorzelt::flatfield {
namespace {

constexpr std::uint32_t kSignBit = 0x8000;
// The largest magnitude with a shift of 0 or more: ten integer digits.
constexpr float kLargestCodedMagnitude = 1023.0F;
constexpr std::size_t kMantissaDigits = 10;
constexpr std::size_t kDigitsKept = 31;
constexpr std::size_t kMaxFractionDigits = 32;

// The magnitude a code is made from: NaN counts as 0, anything from 1024 on as 1023.
float codedMagnitude(float coefficient) noexcept {
    if (std::isnan(coefficient)) return 0.0F;
    const float magnitude = std::fabs(coefficient);
    return magnitude >= 1024.0F ? kLargestCodedMagnitude : magnitude;
}

std::string integerDigits(std::uint32_t n) {
    if (n == 0) return "0";
    std::string digits;
    for (; n != 0; n >>= 1) digits.insert(digits.begin(), (n & 1U) != 0 ? '1' : '0');
    return digits;
}

// floor(|c|) bounded by `largest`, with `sign` added for a negative c (NaN: 0).
std::uint32_t signedInteger(float coefficient, std::uint32_t largest, std::uint32_t sign) noexcept {
    if (std::isnan(coefficient)) return 0;
    const float magnitude = std::fabs(coefficient);
    // The bound is tested before the cast, because converting a float beyond the integer's range
    // is undefined. -3.7 with bound 2047 gives 3 + 2048 = 2051.
    const std::uint32_t integer = magnitude >= static_cast<float>(largest)
                                      ? largest
                                      : static_cast<std::uint32_t>(magnitude);
    return integer + (coefficient < 0.0F ? sign : 0U);
}

}  // namespace

std::string fractionToBinaryString(double fraction) {
    std::string digits;
    // Doubling brings the next binary digit in front of the point: 0.625 gives "101".
    while (fraction > 0.0 && digits.size() <= kMaxFractionDigits) {
        fraction *= 2.0;
        if (fraction >= 1.0) {
            digits.push_back('1');
            fraction -= 1.0;
        } else {
            digits.push_back('0');
        }
    }
    return digits;
}

std::uint32_t floatToCoefficientCode(float coefficient) {
    const std::uint32_t sign = coefficient < 0.0F ? kSignBit : 0U;
    const float magnitude = codedMagnitude(coefficient);
    const auto whole = static_cast<std::uint32_t>(magnitude);
    const float fraction = magnitude - static_cast<float>(whole);

    const std::string integer = integerDigits(whole);
    std::string digits = integer + fractionToBinaryString(static_cast<double>(fraction));
    // At least one digit stands before the point, so 31 digits keep the shift at 30 or less,
    // within its five bits.
    if (digits.size() >= 32) digits.resize(kDigitsKept);

    const std::size_t firstOne = digits.find('1');
    // The mantissa starts one digit before the first 1 where there is one: 0.3 takes 0100110011 =
    // 307 with shift 10, read back as 307 / 1024.
    const std::size_t start = firstOne == std::string::npos || firstOne == 0 ? 0 : firstOne - 1;
    if (digits.size() < kMantissaDigits) digits.append(kMantissaDigits - digits.size(), '0');

    std::uint32_t mantissa = 0;
    std::size_t taken = 0;
    for (std::size_t i = start; i < digits.size() && taken < kMantissaDigits; ++i, ++taken) {
        mantissa = mantissa * 2 + (digits[i] == '1' ? 1U : 0U);
    }
    // 1.5 gives 1100000000 = 768 with shift 9, code 24585. A coefficient of 0 also gets shift 9,
    // so its code is 9, not 0.
    const auto shift = static_cast<std::int32_t>(start + taken) -
                       static_cast<std::int32_t>(integer.size());
    return sign + 32U * mantissa + static_cast<std::uint32_t>(shift);
}

std::uint32_t coefficientInteger12(float coefficient) {
    return signedInteger(coefficient, 2047, 2048);
}

std::uint32_t coefficientInteger10(float coefficient) {
    return signedInteger(coefficient, 511, 512);
}

}  // namespace qorzelt::flatfield
