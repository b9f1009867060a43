#pragma once

// Size arithmetic that reports overflow instead of wrapping, for buffer sizes computed from
// camera geometry.

#include <cstdint>

namespace qorzelt {

// product *= factor; false when the result does not fit (product is then unspecified).
inline bool multiplyChecked(std::int64_t& product, std::int64_t factor) noexcept {
    return !__builtin_mul_overflow(product, factor, &product);
}

}  // namespace qorzelt
