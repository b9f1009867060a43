#pragma once

// The application's units against the camera's register counts, for the acquisition, trigger
// and light timing commands. The camera counts time in ticks of 5 ns (200 MHz). Each conversion
// is computed in the precision the camera's SDK has always used (single precision for rates and
// exposures, double for microseconds), so the counts match what existing applications get.
// Pure functions; a value without a 64-bit whole part (NaN, infinities, huge quotients) gives a
// count of 0 instead of an undefined cast.

#include <cmath>
#include <cstdint>

#include "base/qor_zelt_numeric.h"

namespace qorzelt::units {

inline constexpr float kTicksPerLineAtOneKilohertz = 200000.0F;
inline constexpr float kTicksPerMicrosecond = 200.0F;

// A line rate in kHz as a line period: 200000 / |rate| in single precision, truncated, low 32
// bits. Rate 0 and rates above 200000 kHz give 0.
inline std::uint32_t linePeriodCount(float kHz) noexcept {
    return lowWord(truncToInt64(kTicksPerLineAtOneKilohertz / std::fabs(kHz)));
}

// The test pattern's line period keeps the sign: a negative rate gives the negative count's
// 32-bit two's complement.
inline std::uint32_t signedLinePeriodCount(float kHz) noexcept {
    return lowWord(truncToInt64(kTicksPerLineAtOneKilohertz / kHz));
}

// A delay or filter width in microseconds: |us| widened to double, x 1000 / 5, truncated, low 32
// bits.
inline std::uint32_t microsecondCount(float microseconds) noexcept {
    return lowWord(truncToInt64(std::fabs(double{microseconds}) * 1000.0 / 5.0));
}

// A line period read back as a rate in kHz (single precision); a count of 0 gives +infinity.
inline float rateOfCount(std::uint32_t count) noexcept {
    return kTicksPerLineAtOneKilohertz / static_cast<float>(count);
}

// A delay or width read back in microseconds: the count in single precision, widened, / 1000
// x 5, rounded to single precision.
inline float microsecondsOfCount(std::uint32_t count) noexcept {
    return static_cast<float>(double{static_cast<float>(count)} / 1000.0 * 5.0);
}

// An exposure in microseconds as a light window length: us x 200 in single precision,
// truncated to 64 bits, low 32 bits (a negative exposure wraps to a very long one, which the
// timing program cuts to its phase).
inline std::uint32_t exposureCount(float microseconds) noexcept {
    return lowWord(truncToInt64(microseconds * kTicksPerMicrosecond));
}

// A light window length or the timing cycle read back in microseconds.
inline float exposureMicroseconds(std::uint32_t count) noexcept {
    return static_cast<float>(count) / kTicksPerMicrosecond;
}

}  // namespace qorzelt::units
