// The flat-field correction end to end on a simulated three-station camera sending the flat
// picture (columns that differ in dark level and response): calibration images captured
// through the SDK at five exposures, the fit and upload, the correction switched on, and the
// picture that comes back flat. Then the coefficients saved and deleted on the camera's
// handshake.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "processing/flat_field_correction.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

constexpr std::uint32_t kRows = 8;
constexpr std::uint32_t kTimeoutMs = 1000;

class FlatFieldFlowTest : public SimCameraTest {
protected:
    void SetUp() override {
        SimCameraTest::SetUp();
        if (HasFatalFailure()) return;
        qorzelt_sim::DeviceConfig config;
        config.pattern = qorzelt_sim::Pattern::Flat;
        device_ = &addDevice(config);
        setFrameRows(*device_, kRows);
        ASSERT_NO_FATAL_FAILURE(openFound());
        ASSERT_EQ(camera().QorZELT_Set_Acq_Intern_TrigPeriod(5.0f, kTimeoutMs), QOR_SUCCESS);
    }

    // One composite frame at this exposure (both lights of LED mode 1), as column means.
    std::vector<double> capture(float microseconds, const std::string& png = {}) {
        EXPECT_EQ(camera().QorZELT_Set_LED_ExposureTime1(microseconds, kTimeoutMs), QOR_SUCCESS);
        EXPECT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
        qorzelt_sim::deliver(*device_, 1);
        QorZELT_Buffer buffer{};
        std::vector<double> means;
        if (camera().QorZELT_AcquireImage(&buffer) == QOR_SUCCESS) {
            const cv::Mat image(buffer.Height, buffer.Width, CV_8UC1, buffer.Image,
                                static_cast<std::size_t>(buffer.Stride));
            if (!png.empty()) cv::imwrite(png, image);
            means.assign(static_cast<std::size_t>(buffer.Width), 0.0);
            for (int r = 0; r < image.rows; ++r) {
                for (int c = 0; c < image.cols; ++c) means[static_cast<std::size_t>(c)] += image.at<std::uint8_t>(r, c);
            }
            for (double& m : means) m /= image.rows;
        }
        EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
        return means;
    }

    // The largest distance of a column from the picture's median.
    static double spread(std::vector<double> columns) {
        if (columns.empty()) return 1e9;
        std::vector<double> sorted = columns;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double median = sorted[sorted.size() / 2];
        double worst = 0.0;
        for (double c : columns) worst = std::max(worst, std::abs(c - median));
        return worst;
    }

    qorzelt_sim::Device* device_ = nullptr;
};

TEST_F(FlatFieldFlowTest, CalibrationImagesThroughTheSdkMakeTheUniformSceneFlat) {
    ASSERT_EQ(camera().QorZELT_Cmd_FlatfieldCorrect_Initialize(), QOR_SUCCESS);
    std::filesystem::create_directories("cal");
    const float exposures[] = {2.0f, 3.5f, 5.0f, 6.5f, 8.0f};  // levels of about 55 to 215
    std::int32_t width = 0;
    for (std::size_t k = 0; k < std::size(exposures); ++k) {
        const auto means = capture(exposures[k], "cal/level" + std::to_string(k) + ".png");
        ASSERT_FALSE(means.empty());
        width = static_cast<std::int32_t>(means.size());
    }
    const double before = spread(capture(5.0f));
    EXPECT_GT(before, 8.0) << "the scene as the camera sees it is far from flat";

    ASSERT_EQ(camera().QorZELT_Cmd_FlatfieldCorrect_Calcaute("cal/", 4, width, 2), QOR_SUCCESS);
    EXPECT_EQ(cameraPrivate().flatfield->readProgress(), 100.0F);
    ASSERT_EQ(camera().QorZELT_Set_FlatfieldCorrect_Enable(QorZELT_Func_Enable, kTimeoutMs),
              QOR_SUCCESS);
    for (const float exposure : {3.0f, 5.0f, 7.0f}) {
        EXPECT_LE(spread(capture(exposure)), 2.0) << exposure << " us";
    }

    EXPECT_EQ(camera().QorZELT_Save_FlatfieldCorrect_Param(5000), QOR_SUCCESS);
    EXPECT_EQ(camera().QorZELT_Delete_FlatfieldCorrect_Param(kTimeoutMs), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test
