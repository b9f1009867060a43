// The software corrections end to end on simulated single-station cameras sending the flat
// picture: frames flow while the requests wait for them (a delivering clock), the requests write
// offsets, gains and pixel tables, and the picture the camera then sends shows that they reached
// their targets. The flat picture's truth comes from the simulation's own model of it.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/qor_zelt_clock.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/acquisition_registers.h"
#include "qorzelt_sim/clock_registers.h"
#include "qorzelt_sim/correction_registers.h"
#include "qorzelt_sim/flat_pattern.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/frame_row.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "support/sim/delivering_clock.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

constexpr std::uint32_t kRows = 2048;
constexpr std::uint32_t kFramesPerWait = 8;
constexpr std::int32_t kExposureTicks = 1400;  // 7 us: a raw level of about 150
constexpr std::uint32_t kTimeoutMs = 1000;

struct ModelCase {
    const char* name;
    const char* model;
    int dpiIndex;          // 0 300 dpi, 1 600 dpi
    std::uint32_t blockWidth;  // columns per channel at that DPI
    int sensors;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class SoftwareCorrectTest : public SimCameraTest, public ::testing::WithParamInterface<ModelCase> {
protected:
    void openFlat() {
        const ModelCase& c = GetParam();
        qorzelt_sim::DeviceConfig config;
        config.model = c.model;
        config.stations = 1;
        config.pattern = qorzelt_sim::Pattern::Flat;
        device_ = &addDevice(config);
        setFrameRows(*device_, kRows);
        // Without the flat-field function: the pixel tables are the pixel correction's.
        qorzelt_sim::setFeatureProbeWritable(device_->station(1), false);
        ASSERT_NO_FATAL_FAILURE(openFound());
        if (c.dpiIndex != station().dpiIndex()) {
            ASSERT_EQ(op().Op_QorZELT_Set_Img_DPI(c.dpiIndex, kTimeoutMs), QOR_SUCCESS);
        }
    }
    // Internal lines at 5 kHz (room for the exposure), both lights of LED mode 1 on, started.
    void startLit(std::int32_t ticks = kExposureTicks) {
        ASSERT_EQ(camera().QorZELT_Set_Acq_Intern_TrigPeriod(5.0f, kTimeoutMs), QOR_SUCCESS);
        ASSERT_EQ(op().m_param.m_ledTriggerMode, 1);
        op().m_param.m_exposure1 = ticks;
        op().m_param.m_exposure2 = ticks;
        ASSERT_EQ(op().ProgramLedTiming(), QOR_SUCCESS);
        ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    }

    Operator& op() { return *cameraPrivate().stations.front(); }
    qorzelt_sim::Station& station() { return device_->station(1); }
    std::uint32_t pictureBytes() { return qorzelt_sim::rowLayoutOf(station()).pictureBytes; }

    // The picture the station sends now, or with its lights off.
    std::vector<std::uint8_t> picture() {
        std::vector<std::uint8_t> row;
        qorzelt_sim::flatPictureRow(station(), pictureBytes(), row);
        return row;
    }
    std::vector<std::uint8_t> darkPicture() {
        qorzelt_sim::RegisterFile& r = station().registers();
        const std::uint32_t mask = r.peek(qorzelt_sim::kLightMaskRegister);
        r.poke(qorzelt_sim::kLightMaskRegister, 0);
        std::vector<std::uint8_t> row = picture();
        r.poke(qorzelt_sim::kLightMaskRegister, mask);
        return row;
    }
    // The columns of sensor block i inside the picture, less the given margins.
    std::vector<std::uint8_t> block(const std::vector<std::uint8_t>& row, int i,
                                    std::uint32_t left, std::uint32_t right) {
        const std::uint32_t w = GetParam().blockWidth;
        const std::uint32_t first = i * w + left;
        const std::uint32_t end = std::min<std::uint32_t>((i + 1) * w - right, row.size());
        return {row.begin() + first, row.begin() + std::max(first, end)};
    }

    qorzelt_sim::Device* device_ = nullptr;
};

TEST_P(SoftwareCorrectTest, DarkRaisesEveryBlockMinimumToTheTarget) {
    ASSERT_NO_FATAL_FAILURE(openFlat());
    ASSERT_NO_FATAL_FAILURE(startLit());
    constexpr std::uint32_t kTarget = 20;
    ASSERT_EQ(camera().QorZELT_Set_Correct_Dark_TarVal(kTarget, kTimeoutMs), QOR_SUCCESS);
    DeliveringClock clock(*device_, kFramesPerWait);
    const qorzelt::ScopedClock guard(clock);

    ASSERT_EQ(camera().QorZELT_Req_Dark_Correct(kTimeoutMs, nullptr), QOR_SUCCESS);

    const std::vector<std::uint8_t> dark = darkPicture();
    for (int i = 0; i < GetParam().sensors; ++i) {
        const std::vector<std::uint8_t> b = block(dark, i, i == 0 ? 200 : 0,
                                                  i == GetParam().sensors - 1 ? 200 : 0);
        ASSERT_FALSE(b.empty());
        const int minimum = *std::min_element(b.begin(), b.end());
        EXPECT_GE(minimum, static_cast<int>(kTarget)) << "block " << i;
        EXPECT_LE(minimum, static_cast<int>(kTarget) + 1) << "block " << i;
    }
    // The lights are back at the count they had (the window read back is one longer).
    EXPECT_EQ(op().m_param.m_exposure1, kExposureTicks);
    EXPECT_EQ(op().m_param.m_exposure2, kExposureTicks);
}

TEST_P(SoftwareCorrectTest, BrightBringsEveryBlockMeanToTheTarget) {
    ASSERT_NO_FATAL_FAILURE(openFlat());
    ASSERT_NO_FATAL_FAILURE(startLit());
    constexpr std::uint32_t kTarget = 200;
    ASSERT_EQ(camera().QorZELT_Set_Correct_Bright_TarVal(kTarget, kTimeoutMs), QOR_SUCCESS);
    DeliveringClock clock(*device_, kFramesPerWait);
    const qorzelt::ScopedClock guard(clock);

    ASSERT_EQ(camera().QorZELT_Req_Bright_Correct(kTimeoutMs, nullptr), QOR_SUCCESS);

    const std::vector<std::uint8_t> lit = picture();
    for (int i = 0; i < GetParam().sensors; ++i) {
        const std::vector<std::uint8_t> b = block(lit, i, 25, 25);
        const double mean =
            std::accumulate(b.begin(), b.end(), 0.0) / static_cast<double>(b.size());
        // The gain register keeps 1/64 steps.
        EXPECT_NEAR(mean, kTarget, 2.5) << "block " << i;
    }
}

TEST_P(SoftwareCorrectTest, PixelMakesThePictureFlatAtTheTarget) {
    ASSERT_NO_FATAL_FAILURE(openFlat());
    ASSERT_NO_FATAL_FAILURE(startLit());
    constexpr std::uint32_t kTarget = 180;
    ASSERT_EQ(camera().QorZELT_Set_Correct_Pix_TarVal(kTarget, kTimeoutMs), QOR_SUCCESS);
    DeliveringClock clock(*device_, kFramesPerWait);
    const qorzelt::ScopedClock guard(clock);

    ASSERT_EQ(camera().QorZELT_Req_Correct_Pix(kTimeoutMs), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_Pix_Correct_Enable(QorZELT_Func_Enable, kTimeoutMs),
              QOR_SUCCESS);

    const std::vector<std::uint8_t> before = darkPicture();  // not flat: the dark ripple shows
    EXPECT_NE(*std::min_element(before.begin(), before.end()),
              *std::max_element(before.begin(), before.end()));
    const std::vector<std::uint8_t> lit = picture();
    for (std::size_t c = 0; c < lit.size(); ++c) {
        ASSERT_NEAR(lit[c], kTarget, 2) << "column " << c;
    }
    EXPECT_EQ(op().m_param.m_exposure1, kExposureTicks);
}

TEST_P(SoftwareCorrectTest, FramesThatStopEndTheRequestWithATimeOutAndTheLightsBack) {
    ASSERT_NO_FATAL_FAILURE(openFlat());
    ASSERT_NO_FATAL_FAILURE(startLit());
    qorzelt_sim::setFrameFaults(station(), {.stallAfterFrames = 1});
    DeliveringClock clock(*device_, kFramesPerWait);
    const qorzelt::ScopedClock guard(clock);
    const std::int64_t start = clock.nowNs();

    EXPECT_EQ(camera().QorZELT_Req_Dark_Correct(kTimeoutMs, nullptr), QOR_CORRECT_TIMEOUT);
    EXPECT_EQ(camera().QorZELT_Req_Correct_Pix(kTimeoutMs), QOR_CORRECT_TIMEOUT);

    // Each request gives up after ten seconds without a frame (the dark one after the frame
    // its gate let pass).
    const std::int64_t waited = clock.nowNs() - start;
    EXPECT_GE(waited, 20'000'000'000);
    EXPECT_LE(waited, 31'000'000'000);
    EXPECT_EQ(op().m_param.m_exposure1, kExposureTicks);
    EXPECT_FALSE(cameraPrivate().darkCorrect->frameBuffer) << "the buffer is released";
    EXPECT_FALSE(cameraPrivate().pixelCorrect->frameBuffer);
}

TEST_P(SoftwareCorrectTest, AnUnreadableTargetWritesNoOffsetAndGivesTheReadFailure) {
    ASSERT_NO_FATAL_FAILURE(openFlat());
    ASSERT_NO_FATAL_FAILURE(startLit());
    DeliveringClock clock(*device_, kFramesPerWait);
    const qorzelt::ScopedClock guard(clock);
    station().registers().failReads(qorzelt_sim::kDarkTargetRegister, 1000);
    network().journal().clear();

    EXPECT_EQ(camera().QorZELT_Req_Dark_Correct(kTimeoutMs, nullptr), QOR_READ_FAILED);

    for (const auto& e : journal()) {
        const bool afe = e.address >= 0x02000000 && e.address < 0x03000000;
        EXPECT_FALSE(e.operation == qorzelt_sim::Operation::Write && afe)
            << "AFE write to 0x" << std::hex << e.address;
    }
    station().registers().clearFaults();
}

TEST_P(SoftwareCorrectTest, ColourCamerasSwitchTheirCorrectionEnableAroundTheCapture) {
    ASSERT_NO_FATAL_FAILURE(openFlat());
    ASSERT_NO_FATAL_FAILURE(startLit());
    // Each write of the enable, with whether the station's lines were flowing at that moment.
    std::vector<std::pair<std::uint32_t, bool>> writes;
    qorzelt_sim::Station& st = station();
    st.registers().setHook(qorzelt_sim::kCorrectEnableRegister,
                           qorzelt_sim::sideEffectHook([&](std::uint32_t, std::uint32_t value) {
                               writes.emplace_back(value, st.cameraOutputting());
                           }));
    DeliveringClock clock(*device_, kFramesPerWait);
    const qorzelt::ScopedClock guard(clock);

    // The dark request switches it around its passes itself (the cheapest capture).
    ASSERT_EQ(camera().QorZELT_Req_Dark_Correct(kTimeoutMs, nullptr), QOR_SUCCESS);

    using W = std::pair<std::uint32_t, bool>;
    if (std::string(GetParam().model).find("GC") != std::string::npos) {
        // 0 before the capture, 1 after it, each while the stream is paused.
        EXPECT_EQ(writes, (std::vector<W>{{0, false}, {1, false}}));
    } else {
        EXPECT_TRUE(writes.empty()) << "mono cameras have no such switch";
    }
    EXPECT_TRUE(st.cameraOutputting()) << "the stream runs again";
}

// The whole calibration on the software path: the exposure loop on the statistics of the flat
// picture, then the software bright, dark and pixel corrections, which leave it flat.
TEST_P(SoftwareCorrectTest, CalibrationLeavesAFlatPicture) {
    if (GetParam().dpiIndex != 0 || GetParam().sensors != 11) GTEST_SKIP() << "one model is enough";
    ASSERT_NO_FATAL_FAILURE(openFlat());
    ASSERT_NO_FATAL_FAILURE(startLit());
    DeliveringClock clock(*device_, kFramesPerWait);
    const qorzelt::ScopedClock guard(clock);

    ASSERT_EQ(camera().QorZELT_Calibrate_Camera(150, 20, 0, 150, 0), QOR_SUCCESS);

    EXPECT_EQ(station().registers().peek(qorzelt_sim::kPixelCorrectEnableRegister) & 1u, 1u);
    const std::vector<std::uint8_t> lit = picture();
    const auto [low, high] = std::minmax_element(lit.begin(), lit.end());
    EXPECT_LE(*high - *low, 4) << "between " << int{*low} << " and " << int{*high};
    EXPECT_NEAR(*low, 150 + 5, 25) << "near the pixel target the calibration chose";
    EXPECT_TRUE(cameraPrivate().acquisitionStarted.load());
}

// The first form of the flat picture: its level follows the exposure of the lit channels.
TEST_P(SoftwareCorrectTest, ALongerExposureRaisesTheFlatLevel) {
    ASSERT_NO_FATAL_FAILURE(openFlat());
    ASSERT_NO_FATAL_FAILURE(startLit(400));
    const auto meanOfNextFrame = [&] {
        QorZELT_Buffer buffer{};
        EXPECT_EQ(qorzelt_sim::deliver(*device_, 1).framesOut, 1u);
        EXPECT_EQ(camera().QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
        double sum = 0.0;
        for (std::uint32_t c = 0; c < pictureBytes(); ++c) sum += buffer.Image[c];
        return sum / pictureBytes();
    };
    const double shorter = meanOfNextFrame();
    op().m_param.m_exposure1 = 1200;
    op().m_param.m_exposure2 = 1200;
    ASSERT_EQ(op().ProgramLedTiming(), QOR_SUCCESS);
    const double longer = meanOfNextFrame();
    EXPECT_GT(longer, shorter + 50.0);
    EXPECT_GT(shorter, 30.0);
}

INSTANTIATE_TEST_SUITE_P(
    Models, SoftwareCorrectTest,
    ::testing::Values(ModelCase{"Mono170At300", "QOR-ZELT-170-10GM-AA", 0, 205, 11},
                      ModelCase{"Mono170At600", "QOR-ZELT-170-10GM-BB", 1, 409, 11},
                      ModelCase{"Colour340At300", "QOR-ZELT-340-10GC-AA", 0, 409, 27}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorzelt::test
