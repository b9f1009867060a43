// The flat-field fit of an opened simulated camera against the fitting stand-in: which pixels
// and runs the library gets, the per-sensor variant, the progress and the success tests, the
// result file byte for byte, the merge of three colour channels, malformed library results, and
// a real fit whose polynomials map every pixel's response back onto the level.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "driver/qor_zelt_hw_driver.h"
#include "processing/flat_field_correction.h"
#include "siblings/flatfield/qor_flatfield_fit.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

namespace ff = qorzelt_flatfield;
using Runs = std::vector<std::vector<int>>;

class FlatFieldFitTest : public SimCameraTest {
protected:
    void SetUp() override {
        SimCameraTest::SetUp();
        if (HasFatalFailure()) return;
        openDevice({});
        ff::resetFitHooks();
        std::filesystem::create_directories("logs");
        // Result files of earlier cases in this process would count as this case's.
        for (const auto& entry : std::filesystem::directory_iterator("logs")) {
            if (entry.path().filename().string().rfind("Correct_", 0) == 0) {
                std::filesystem::remove(entry.path());
            }
        }
    }
    void TearDown() override {
        ff::resetFitHooks();
        SimCameraTest::TearDown();
    }

    FlatfieldCorrectBase& flat() { return *cameraPrivate().flatfield; }
    std::int32_t widthAll() {
        return cameraPrivate().stations.front()->GetDpiParam(Operator::kDpiWidthAll, -1);
    }

    // One PNG per level in `folder`: pixel p of level L reads round(L * gain(p)) + offset(p).
    static void writeImages(const std::string& folder, int width, const std::vector<int>& levels) {
        std::filesystem::create_directories(folder);
        for (std::size_t k = 0; k < levels.size(); ++k) {
            cv::Mat image(4, width, CV_8UC1);
            for (int p = 0; p < width; ++p) {
                const double gain = 1.0 + 0.08 * std::sin(0.37 * p);
                const double offset = 3.0 * std::cos(0.11 * p);
                const double value = std::round(levels[k] * gain + offset);
                for (int r = 0; r < image.rows; ++r) {
                    image.at<std::uint8_t>(r, p) = cv::saturate_cast<std::uint8_t>(value);
                }
            }
            cv::imwrite(folder + "level" + std::to_string(k) + ".png", image);
        }
    }

    // The first recorded call of the library function `name`.
    static std::optional<ff::FitCall> call(const std::string& name) {
        for (const auto& c : ff::fitCalls()) {
            if (c.name == name) return c;
        }
        return std::nullopt;
    }
};

std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) out.push_back(i);
    return out;
}

struct SelectionCase {
    const char* name;
    std::int32_t pixels;
    std::int32_t block;
    Runs runs;
};

class IndexSelection : public FlatFieldFitTest, public ::testing::WithParamInterface<SelectionCase> {};

// Every block without its first and last pixel; the last kept index joins the run before it.
TEST_P(IndexSelection, GivesTheLibraryTheInnerPixelsOfEveryBlockAsRuns) {
    const SelectionCase& c = GetParam();
    flat().pixelCount = c.pixels;
    flat().fitParameter = 2;
    EXPECT_FALSE(flat().calcaute("missing/", c.block));  // no images: rejected, then no results
    const auto set = call("SetFlatFieldCorrectionParameters");
    const auto run = call("RunFlatFieldCorrectionTool_autosegment");
    ASSERT_TRUE(set.has_value());
    EXPECT_FALSE(run.has_value());  // a rejected parameter set is not run
    std::vector<int> flatRuns;
    for (const auto& r : c.runs) flatRuns.insert(flatRuns.end(), r.begin(), r.end());
    EXPECT_EQ(set->pixelIndices, flatRuns);
    EXPECT_EQ(flat().indexRuns, c.runs);
    EXPECT_EQ(flat().readProgress(), -1.0F);
}

Runs joined(std::vector<Runs> parts) {
    Runs out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexSelection,
    ::testing::Values(
        SelectionCase{"threeBlocks", 1000, 409, {range(1, 407), range(410, 816), range(819, 999)}},
        SelectionCase{"lastIndexJoinsTheRunBefore", 411, 409,
                      joined({{[] {
                          auto r = range(1, 407);
                          r.push_back(410);
                          return r;
                      }()}})},
        SelectionCase{"singleIndex", 2, 409, {{1}}}, SelectionCase{"nothingKept", 1, 409, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlatFieldFitTest, PerSensorFitGetsEverySensorsInnerPixelsAsRunsAndEveryPixelAsIndex) {
    flat().pixelCount = 8;
    flat().fitParameter = 2;
    EXPECT_FALSE(flat().calcaute("missing/", 409, {3, 1, 4}));
    const auto set = call("SetFlatFieldCorrectionParameters");
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->pixelIndices, range(0, 7));
    EXPECT_EQ(flat().indexRuns, (Runs{{1}, {5, 6}}));
    EXPECT_EQ(flat().readProgress(), -1.0F);
}

TEST_F(FlatFieldFitTest, PerSensorWidthsThatMissThePixelCountStopBeforeTheLibrary) {
    LogCapture log;
    flat().pixelCount = 8;
    EXPECT_FALSE(flat().calcaute("missing/", 409, {3, 1}));
    EXPECT_TRUE(ff::fitCalls().empty());
    EXPECT_EQ(flat().readProgress(), -1.0F);
    EXPECT_EQ(log.newLinesContaining("REAL:").at(0).message, "REAL:8 != PARAM:4");
}

TEST_F(FlatFieldFitTest, ABlockSizeBelowOneFailsInsteadOfDividing) {
    flat().pixelCount = 100;
    EXPECT_FALSE(flat().calcaute("missing/", 0));
    EXPECT_TRUE(ff::fitCalls().empty());
    EXPECT_EQ(flat().readProgress(), -1.0F);
}

// The stand-in's real fit: each pixel's polynomial maps what it saw back to the level of the
// reference pixels, within a grey level or two.
TEST_F(FlatFieldFitTest, ARealFitFlattensThePixelsResponse) {
    const int width = widthAll();
    writeImages("cal/", width, {60, 110, 160, 210});
    flat().pixelCount = width;
    flat().fitParameter = 2;
    ASSERT_TRUE(flat().calcaute("cal/", 409));
    EXPECT_EQ(flat().readProgress(), 10.0F);
    ASSERT_EQ(flat().polynomials.size(), static_cast<std::size_t>(width));
    const std::vector<double> reference = {60, 110, 160, 210};
    for (int p = 0; p < width; p += 97) {
        const double gain = 1.0 + 0.08 * std::sin(0.37 * p);
        const double offset = 3.0 * std::cos(0.11 * p);
        const auto& entry = flat().polynomials[static_cast<std::size_t>(p)];
        for (double level : reference) {
            const double x = std::round(level * gain + offset);
            const auto& s = x <= flat().polyThreshold[static_cast<std::size_t>(p)] ? entry[0]
                                                                                     : entry[1];
            EXPECT_NEAR(s[0] + s[1] * x + s[2] * x * x, level, 4.0) << "pixel " << p;
        }
    }
}

// Two entries through the result file: coefficients, then their register codes, each followed
// by two spaces, the threshold last, "\n" after the first line and "\r\n" after the second.
TEST_F(FlatFieldFitTest, TheResultFileHoldsTwoLinesPerEntry) {
    writeImages("two/", 2, {50, 150});
    cameraPrivate().flatfieldColourFit = true;
    flat().pixelCount = 2;
    flat().fitParameter = 2;
    ff::queueFitResult({{{-3.7F, 0.5F, 0.25F}, {1.0F, 1.0F, 0.0F}},
                        {{0.0F, 0.1F, 0.0F}, {2.0F, 3.0F, 0.375F}}},
                       {300, 7});
    EXPECT_FALSE(flat().calcaute("two/", 409));  // two entries are not the camera's width
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator("logs")) {
        if (entry.path().filename().string().rfind("Correct_", 0) == 0) files.push_back(entry);
    }
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "0.25  0.5  -3.7  0  1  1  300\n"
              "4105  8201  515  2051  9  16393  1  1  300\r\n"
              "0  0.1  0  0.375  3  2  7\n"
              "9  13100  0  0  6153  24584  2  2  7\r\n");
}

TEST_F(FlatFieldFitTest, NoResultFileWithoutTheOptionYetTheFitGoesOn) {
    const int width = widthAll();
    writeImages("cal/", width, {80, 200});
    flat().pixelCount = width;
    flat().fitParameter = 1;
    LogCapture log;
    ASSERT_TRUE(flat().calcaute("cal/", 409));
    EXPECT_EQ(log.newLinesContaining("Correct file saved successfully!").size(), 1u);
    for (const auto& entry : std::filesystem::directory_iterator("logs")) {
        EXPECT_NE(entry.path().filename().string().rfind("Correct_", 0), 0u) << entry.path();
    }
}

struct MalformedCase {
    const char* name;
    ff::FitFault fault;
};

class MalformedResults : public FlatFieldFitTest,
                         public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedResults, FailTheFitLikeAWrongSize) {
    const int width = widthAll();
    writeImages("cal/", width, {80, 200});
    flat().pixelCount = width;
    flat().fitParameter = 2;
    ff::setFitFault(GetParam().fault);
    EXPECT_FALSE(flat().calcaute("cal/", 409));
    EXPECT_EQ(flat().readProgress(), -1.0F);
}

INSTANTIATE_TEST_SUITE_P(Faults, MalformedResults,
                         ::testing::Values(MalformedCase{"rejected", ff::FitFault::Reject},
                                           MalformedCase{"oneTooFew", ff::FitFault::OneTooFew},
                                           MalformedCase{"oneTooMany", ff::FitFault::OneTooMany},
                                           MalformedCase{"wrongShape", ff::FitFault::WrongShape},
                                           MalformedCase{"unequalLists", ff::FitFault::Unequal}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each channel's fit is a third of the line and must give a third of the camera's width.
TEST_F(FlatFieldFitTest, EachColourChannelIsTestedAgainstAThirdOfTheWidth) {
    flat().pixelCount = 3000;
    flat().fitParameter = 2;
    for (const char channel : {'R', 'G', 'B'}) {
        writeImages(std::string("rgb/") + channel + "/", 1000, {60, 180});
        FlatFieldPolynomials polys(1000, {{0.0F, 1.0F, 0.0F}, {0.0F, 1.0F, 0.0F}});
        ff::queueFitResult(polys, std::vector<int>(1000, channel));
    }
    // Each channel must be a third of the camera's width to pass its own test; the default
    // model's is not, so the fit stops after R with the channel's size error.
    LogCapture log;
    EXPECT_FALSE(flat().calcaute_color("rgb/", 409));
    EXPECT_EQ(log.newLinesContaining("size:").at(0).message,
              "size:1000 != width:" + std::to_string(widthAll() / 3));
}

}  // namespace
}  // namespace qorzelt::test
