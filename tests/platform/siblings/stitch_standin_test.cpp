// The stitch stand-in: what it refuses (nothing written), and the placement by shear and
// scaling that the stitching tests of the library do not reach.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "siblings/stitch/qor_sensor_stitch.h"

namespace {

// The 64 input pixels hold the values 0 to 63, so each value tells its place: row 2, column 6
// holds 22.
constexpr int kWidth = 8;
constexpr int kRows = 8;

// Input, output and parameters for one call, set so that the output equals the input. The fill
// 0xEE is 238, a value the input never has, so an untouched output pixel can be told from a
// written one.
struct Images {
    std::vector<std::uint8_t> in = std::vector<std::uint8_t>(kWidth * kRows);
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(kWidth * kRows, 0xEE);
    QorImageStitch input{kWidth, kRows, kWidth, 1, nullptr};
    QorImageStitch output{kWidth, kRows, kWidth, 1, nullptr};
    float dx[2] = {0, 0};
    float dy[2] = {0, 0};
    float shear[2] = {0, 0};
    QorOutSitchParams result{-7, -7, -7};

    // The image records point into this object's own vectors. A copy would still point into the
    // vectors of the first object, so pass Images by reference.
    Images() {
        for (int i = 0; i < kWidth * kRows; ++i) in[i] = static_cast<std::uint8_t>(i);
        input.data = in.data();
        output.data = out.data();
    }
    // A unit of 4 splits the 8 columns into two strips, one for each entry of dx, dy and shear. A
    // smaller unit above 0 would make more strips than the arrays have entries.
    RunStatus run(float scalingY = 1.0f, float newScalingY = 1.0f, int unit = 4) {
        return RunSensorStitchMono(input, unit, dx, dy, shear, scalingY, newScalingY, output,
                                   result);
    }
    std::uint8_t at(int r, int x) const { return out[r * kWidth + x]; }
};

struct RefusedCase {
    std::string name;
    void (*spoil)(Images&);
};

class StitchStandIn : public ::testing::Test {
protected:
    // The hooks outlast a test, so without this the failure set by one case would carry over into
    // the next.
    void TearDown() override { qorzelt_stitch::resetStitchHooks(); }
};

// A case that makes the stand-in fail leaves the hook to the fixture to undo.
class StitchStandInRefuses : public StitchStandIn,
                             public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(StitchStandInRefuses, WritesNothing) {
    Images images;
    GetParam().spoil(images);
    // The unit is an argument of run and not a field, so spoil cannot change it. The case is
    // picked by its name; under another name it would run with a unit of 4.
    const int unit = GetParam().name == "UnitZero" ? 0 : 4;
    EXPECT_EQ(images.run(1.0f, 1.0f, unit), RunStatus::kFailed);
    EXPECT_EQ(images.out, std::vector<std::uint8_t>(kWidth * kRows, 0xEE));
    EXPECT_EQ(images.result.height, -7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StitchStandInRefuses,
    ::testing::Values(RefusedCase{"UnitZero", [](Images&) {}},
                      RefusedCase{"NullInput", [](Images& i) { i.input.data = nullptr; }},
                      RefusedCase{"NullOutput", [](Images& i) { i.output.data = nullptr; }},
                      RefusedCase{"ThreeChannels", [](Images& i) { i.input.channels = 3; }},
                      RefusedCase{"InputWiderThanStride", [](Images& i) { i.input.width = 9; }},
                      RefusedCase{"OutputNarrowerThanInput", [](Images& i) { i.output.width = 4; }},
                      RefusedCase{"Failing",
                                  [](Images&) { qorzelt_stitch::setStitchFails(true); }}),
    [](const auto& info) { return info.param.name; });

TEST_F(StitchStandIn, ShearMovesRowsAcrossTheStrip) {
    Images images;
    images.shear[1] = 4.0f;  // strip 1 (columns 4 to 7): u / w of 4 rows
    ASSERT_EQ(images.run(), RunStatus::kOk);
    for (int x = 4; x < 8; ++x) {
        // Columns 4 to 7 move by 0, 1, 2 and 3 rows, so row 0 of column 6 takes input row 2, the
        // value 22.
        const int shift = x - 4;  // 4 * u / 4
        EXPECT_EQ(images.at(0, x), images.in[shift * kWidth + x]) << "column " << x;
    }
    // Column 3 lies in strip 0, whose shear is 0, so it stays in place.
    EXPECT_EQ(images.at(0, 3), images.in[3]);
    // Column 7 is moved by 3, so row 7 would take row 10 of 8. Such a pixel is written as 0 and
    // does not keep the 0xEE.
    EXPECT_EQ(images.at(7, 7), 0) << "row 10 lies outside the input";
    EXPECT_EQ(images.result.firstRow, 0);
    EXPECT_EQ(images.result.height, kRows);
    EXPECT_EQ(images.result.width, kWidth);
}

TEST_F(StitchStandIn, ScalingTakesEverySecondRowAndHalvesTheHeight) {
    Images images;
    ASSERT_EQ(images.run(2.0f, 1.0f), RunStatus::kOk);
    EXPECT_EQ(images.result.height, kRows / 2);
    // The scaling ratio of 2 makes output row r take input row 2r, so row 3 comes from row 6: the
    // value 53 in column 5.
    EXPECT_EQ(images.at(3, 5), images.in[6 * kWidth + 5]);
    EXPECT_EQ(images.at(4, 0), 0xEE) << "rows past the result are not written";
}

TEST_F(StitchStandIn, NonFiniteValuesAreNeutral) {
    Images images;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    images.dx[0] = nan;
    images.dy[1] = std::numeric_limits<float>::infinity();
    images.shear[0] = nan;
    // The scaling is not a number either. Offsets and shear must count as 0 and the scaling as 1
    // for the output to equal the input.
    ASSERT_EQ(images.run(nan, 1.0f), RunStatus::kOk);
    EXPECT_EQ(images.out, images.in);
}

}  // namespace
