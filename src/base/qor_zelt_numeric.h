#pragma once

// Floating-point values turned into register words without undefined behaviour: a value that
// has no 64-bit whole part (NaN, the infinities, magnitudes from 2^63 on) never reaches an
// integer cast. Every conversion of a caller's unit into a register count goes through here,
// and so do the driver's own encodings.

#include <cstdint>
#include <optional>

namespace qorzelt {

// x truncated toward zero as a signed 64-bit integer; nothing for NaN, the infinities and values
// outside the 64-bit range.
constexpr std::optional<std::int64_t> wholePart(double x) noexcept {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (!(x >= -kTwoTo63 && x < kTwoTo63)) return std::nullopt;  // NaN fails both comparisons
    return static_cast<std::int64_t>(x);
}

// The same with 0 for what has no whole part. (-2^63 itself gives -2^63, whose low 32 bits are
// 0 as well, so a 32-bit register sees 0 for every magnitude from 2^63 on.)
constexpr std::int64_t truncToInt64(double x) noexcept {
    return wholePart(x).value_or(0);
}

// The low 32 bits of a 64-bit count (modular), as a register takes it.
constexpr std::uint32_t lowWord(std::int64_t v) noexcept {
    return static_cast<std::uint32_t>(v);
}

}  // namespace qorzelt
