// The conversions between the application's units and the camera's tick counts, as pure
// functions: the camera's own edge values, and inputs with no whole count (NaN, infinities,
// quotients beyond 64 bits), which must give 0 without an undefined cast (the sanitizer build
// traps on one).
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "base/qor_zelt_numeric.h"
#include "interface/qor_zelt_trigger_units.h"

namespace {

namespace units = qorzelt::units;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The one guard every float-to-count conversion of the library goes through.
TEST(TriggerUnits, WholePartExistsOnlyWithinSixtyFourBits) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    struct Case {
        double x;
        std::int64_t whole;  // 0 where there is none
        bool exists;
    };
    const Case cases[] = {
        {2.9, 2, true},
        {-2.9, -2, true},
        {-kTwoTo63, std::numeric_limits<std::int64_t>::min(), true},
        {kTwoTo63, 0, false},
        {std::nextafter(kTwoTo63, 0.0), 9223372036854774784, true},
        {std::numeric_limits<double>::quiet_NaN(), 0, false},
        {std::numeric_limits<double>::infinity(), 0, false},
        {-std::numeric_limits<double>::infinity(), 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qorzelt::wholePart(c.x).has_value(), c.exists) << c.x;
        EXPECT_EQ(qorzelt::truncToInt64(c.x), c.whole) << c.x;
    }
    EXPECT_EQ(qorzelt::lowWord(std::numeric_limits<std::int64_t>::min()), 0u);
    EXPECT_EQ(qorzelt::lowWord(-1), 0xFFFFFFFFu);
}

TEST(TriggerUnits, RatesBecomeLinePeriods) {
    struct Case {
        float kHz;
        std::uint32_t period;        // internal and IO line periods: the magnitude
        std::uint32_t signedPeriod;  // the test pattern's period keeps the sign
    };
    const Case cases[] = {
        {10.0F, 20000, 20000},
        {3.0F, 66666, 66666},
        {200000.0F, 1, 1},
        {250000.0F, 0, 0},
        {0.0F, 0, 0},
        {-10.0F, 20000, static_cast<std::uint32_t>(-20000)},
        {kNaN, 0, 0},
        {kInf, 0, 0},
        {-kInf, 0, 0},
        {1e-30F, 0, 0},   // the quotient does not fit 64 bits
        {-1e-30F, 0, 0},
        {std::ldexp(1.0F, -17), 444596224, 444596224},  // 35-bit quotient: its low 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(units::linePeriodCount(c.kHz), c.period) << c.kHz;
        EXPECT_EQ(units::signedLinePeriodCount(c.kHz), c.signedPeriod) << c.kHz;
    }
}

TEST(TriggerUnits, MicrosecondsBecomeTicks) {
    struct Case {
        float microseconds;
        std::uint32_t ticks;
    };
    const Case cases[] = {
        {1.0F, 200},   {2.5F, 500},  {-2.5F, 500},
        {0.01F, 1},    // just below 0.01 in single precision: 1.9999 ticks
        {0.005F, 0},   {kNaN, 0},    {kInf, 0},  {-kInf, 0},
        {1e30F, 0},    // beyond 64 bits
        {2147483648.0F, 0},  // 2^31 us = 2^38.6 ticks: its low 32 bits are 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(units::microsecondCount(c.microseconds), c.ticks) << c.microseconds;
    }
}

TEST(TriggerUnits, CountsReadBack) {
    EXPECT_FLOAT_EQ(units::rateOfCount(20000), 10.0F);
    EXPECT_NEAR(units::rateOfCount(66666), 3.00003F, 1e-5F);
    EXPECT_EQ(units::rateOfCount(0), std::numeric_limits<float>::infinity());
    // -20000 as the test pattern stores it reads back as a very slow rate.
    EXPECT_NEAR(units::rateOfCount(static_cast<std::uint32_t>(-20000)), 0.0000466F, 1e-7F);
    EXPECT_FLOAT_EQ(units::microsecondsOfCount(500), 2.5F);
    EXPECT_FLOAT_EQ(units::microsecondsOfCount(1), 0.005F);
    EXPECT_FLOAT_EQ(units::exposureMicroseconds(9980), 49.9F);
    EXPECT_FLOAT_EQ(units::exposureMicroseconds(20001), 100.005F);
}

TEST(TriggerUnits, ExposuresBecomeTicks) {
    struct Case {
        float microseconds;
        std::uint32_t ticks;
    };
    const Case cases[] = {
        {100.0F, 20000},
        {0.004F, 0},
        {kNaN, 0},
        {kInf, 0},
        {1e30F, 0},
        // A negative exposure wraps to a very long window, which the timing program cuts.
        {-1.0F, static_cast<std::uint32_t>(-200)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(units::exposureCount(c.microseconds), c.ticks) << c.microseconds;
    }
}

}  // namespace
