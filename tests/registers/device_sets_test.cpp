// The named device-type sets and digit decoders, checked against every code of the model table.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "registers/qor_zelt_device_sets.h"
#include "registers/qor_zelt_register_tables.h"

namespace qorzelt::test {
namespace {

// A set, so that a code listed for several models is tested once.
std::set<DeviceTypeCode> allCodes() {
    std::set<DeviceTypeCode> codes;
    for (const ModelTypePair& p : modelTypePairs()) codes.insert(p.code);
    return codes;
}

TEST(DeviceSets, MembershipOverEveryCode) {
    const std::set<DeviceTypeCode> segmented = {0x1001143, 0x1001153, 0x2001143, 0x2001153,
                                                0x3001143, 0x3001153, 0x3001243, 0x3001253};
    std::set<DeviceTypeCode> software = {0x91111, 0x91121, 0xA1111, 0xA1121,
                                         0xD1211, 0xD1221, 0xE1211, 0xE1221};
    // The software-corrected types include all segmented ones: 8 + 8 gives the 16 checked at the
    // end of this test.
    software.insert(segmented.begin(), segmented.end());
    const std::set<DeviceTypeCode> group395 = {0x71111, 0x71121, 0x71131, 0x72131};

    for (DeviceTypeCode code : allCodes()) {
        SCOPED_TRACE(testing::Message() << "0x" << std::hex << code);
        // Comparing with count() tests both directions: a missing member fails, and so does a code
        // wrongly taken in.
        EXPECT_EQ(isSegmentedDeviceType(code), segmented.count(code) == 1);
        EXPECT_EQ(isSoftwareCorrectDeviceType(code), software.count(code) == 1);
        EXPECT_EQ(isGroup71111DeviceType(code), group395.count(code) == 1);
        // Series digit 7 marks the same models, for every code the table yields.
        EXPECT_EQ(codeDigit(code, 4) == 7, isGroup71111DeviceType(code));
    }
    // Codes outside the table belong to no set. 0x71141 has the 7 in digit 4 that marks the group
    // above but is still refused, so the digit may replace the set only for codes from the table.
    for (DeviceTypeCode code : {-1, 0, 0x71141, 0x1001144}) {
        EXPECT_FALSE(isSegmentedDeviceType(code) || isSoftwareCorrectDeviceType(code) ||
                     isGroup71111DeviceType(code))
            << std::hex << code;
    }
    EXPECT_EQ(kSoftwareCorrectDeviceTypes.size(), 16u);
}

TEST(DeviceSets, ColourModeFollowsTheModelName) {
    for (const ModelTypePair& p : modelTypePairs()) {
        const bool colour = std::string(p.model).find("-10GC-") != std::string::npos;
        EXPECT_EQ(colourModeOf(p.code), colour ? kColourModeColour : kColourModeMono) << p.model;
        EXPECT_EQ(isColourDeviceType(p.code), colour) << p.model;
    }
}

TEST(DeviceSets, OpenResolutionFromDigitOne) {
    struct Case {
        DeviceTypeCode code;
        std::int32_t index;
    };
    // Digit 1 is the second hex digit from the right, and 1 to 5 give index 0 to 4: 0x71131 has a
    // 3 and gives 2. Other digits fall back to 1, as 0 in 0x11101, 6 in 0x11161 and F in -1 do.
    for (const Case& c :
         {Case{0x11111, 0}, Case{0x11121, 1}, Case{0x71131, 2}, Case{0x1001143, 3},
          Case{0x3001253, 4}, Case{0x11101, 1}, Case{0x11161, 1}, Case{-1, 1}, Case{0, 1}}) {
        EXPECT_EQ(openResolutionIndex(c.code), c.index) << std::hex << c.code;
    }
}

TEST(DeviceSets, SubTypeTwoMarksTheBaAndAa1Models) {
    for (const ModelTypePair& p : modelTypePairs()) {
        const std::string model(p.model);
        const bool marked = model.ends_with("-BA") || model.ends_with("-AA1");
        // Compared for equality, so a model without either suffix must not carry the sub-type.
        EXPECT_EQ(hasSubType2(p.code), marked) << model;
    }
}

TEST(DeviceSets, VariantFromDeviceTypeMain) {
    EXPECT_EQ(kDeviceTypeMainRegister, 0x1000008u);
    EXPECT_EQ(registerVariantFromDeviceTypeMain(0x31333830u), 1);
    EXPECT_EQ(registerVariantFromDeviceTypeMain(77u), 1);
    // 78 gives 0 while 77 and the far larger 0x31333830 give 1, so the variant does not follow
    // from a simple limit; single values count.
    EXPECT_EQ(registerVariantFromDeviceTypeMain(78u), 0);
    EXPECT_EQ(registerVariantFromDeviceTypeMain(0u), 0);
    EXPECT_EQ(registerVariantFromDeviceTypeMain(0x30383331u), 0);  // the same bytes reversed
}

TEST(DeviceSets, LedInterleaveCount) {
    EXPECT_EQ(ledInterleaveCount(3), 2);
    EXPECT_EQ(ledInterleaveCount(7), 3);
    // The count is not the number of set bits: 5 and 6 have two and 15 has four, yet each gives 1.
    // Only 3 and 7 interleave, and negative modes are accepted.
    for (std::int32_t mode : {-1, 0, 1, 2, 4, 5, 6, 8, 15})
        EXPECT_EQ(ledInterleaveCount(mode), 1) << mode;
}

}  // namespace
}  // namespace qorzelt::test
