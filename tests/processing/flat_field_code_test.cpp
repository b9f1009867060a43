// The flat-field coefficient codes: the worked values of the register layout, truncation of the
// mantissa, the shorter mantissa of fractions with few digits, and the saturation of every float
// the layout cannot hold (large, infinite, NaN), for the floating code and both integer forms.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "processing/flat_field_code.h"

namespace qorzelt::flatfield {
namespace {

// One float and the exact register word expected for it.
struct CodeCase {
    const char* name;
    float coefficient;
    std::uint32_t code;
};

class CoefficientCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CoefficientCode, MatchesTheRegisterLayout) {
    EXPECT_EQ(floatToCoefficientCode(GetParam().coefficient), GetParam().code)
        << std::hex << floatToCoefficientCode(GetParam().coefficient);
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// The sign is bit 15, a ten-bit mantissa m fills bits 5 to 14 and an exponent e the low five, for
// a value of m / 2^e. 3.0 is 768 / 2^8, so 0x6000 + 8 = 0x6008; 0.1 * 2^12 = 409.6 is cut to 409,
// giving 0x332C. Short fractions stay at e = 9: 0.375 is 192 / 512. Negative zero loses its sign,
// and 1e-10 is below the smallest step of 2^-30 and becomes zero.
INSTANTIATE_TEST_SUITE_P(
    Values, CoefficientCode,
    ::testing::Values(CodeCase{"one", 1.0F, 0x4009}, CodeCase{"half", 0.5F, 0x2009},
                      CodeCase{"minusQuarter", -0.25F, 0x9009},
                      CodeCase{"fewFractionDigits", 0.375F, 0x1809},
                      CodeCase{"tenDigitsExactly", 0.150390625F, 0x09A9},
                      CodeCase{"tenth", 0.1F, 0x332C}, CodeCase{"three", 3.0F, 0x6008},
                      CodeCase{"thousandth", 0.001F, 0x20D2},
                      CodeCase{"thousand", 1000.0F, 0x7D00}, CodeCase{"zero", 0.0F, 0x0009},
                      CodeCase{"negativeZero", -0.0F, 0x0009},
                      CodeCase{"belowTwoToMinus30", 1e-10F, 0x0009},
                      CodeCase{"nanosecond", 1e-9F, 0x003E},
                      CodeCase{"truncatedNotRounded", -1.2345F, 0xCF09},
                      CodeCase{"largestCoded", 1023.0F, 0x7FE0},
                      CodeCase{"saturates1024", 1024.0F, 0x7FE0},
                      CodeCase{"saturates2000", 2000.0F, 0x7FE0},
                      CodeCase{"saturatesNegative", -2000.0F, 0xFFE0},
                      CodeCase{"infinity", kInf, 0x7FE0},
                      CodeCase{"negativeInfinity", -kInf, 0xFFE0},
                      CodeCase{"notANumber", std::numeric_limits<float>::quiet_NaN(), 0x0009}),
    [](const auto& info) { return std::string(info.param.name); });

// 0.375 is 1/4 + 1/8, hence 011. 0.1 has no finite binary expansion, so its length shows where the
// digits are cut off.
TEST(FractionDigits, AreTheBinaryExpansionUpToItsLimit) {
    EXPECT_EQ(fractionToBinaryString(0.0), "");
    EXPECT_EQ(fractionToBinaryString(0.375), "011");
    EXPECT_EQ(fractionToBinaryString(0.1).size(), 33u);
}

// One float with the expected results of both integer widths.
struct IntegerCase {
    float coefficient;
    std::uint32_t twelveBit;
    std::uint32_t tenBit;
};

// The fraction is dropped and the sign is the top bit, not two's complement: -3.7 gives 2048 + 3 =
// 2051 in twelve bits and 512 + 3 = 515 in ten. Magnitudes stop at 2047 and 511, so -5000 sets
// every bit, and NaN becomes 0.
TEST(CoefficientIntegers, CarryTheSignAboveTheMagnitudeAndSaturate) {
    const IntegerCase cases[] = {
        {-3.7F, 2051, 515},  {0.9F, 0, 0},         {3.7F, 3, 3},
        {5000.0F, 2047, 511}, {-5000.0F, 4095, 1023}, {kInf, 2047, 511},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(coefficientInteger12(c.coefficient), c.twelveBit) << c.coefficient;
        EXPECT_EQ(coefficientInteger10(c.coefficient), c.tenBit) << c.coefficient;
    }
}

}  // namespace
}  // namespace qorzelt::flatfield
