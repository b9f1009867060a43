// Photometric-stereo fusion end to end: a simulated two-station camera shows the lambert scene,
// lit line by line by its channels (LED trigger mode 7 or 3), deals the rows into light images,
// and every acquisition fuses them. The normals and albedo come back from the scene itself; the
// ROI narrows the fusion; a refused light image gives 58 without stopping the callback thread;
// and a camera with fusion and ROI on closes and opens again cleanly. Narrow ROIs are acquired
// too (under AddressSanitizer they show any write outside the ring).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "interface/qor_zelt_led_selection.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/computer.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/lambert_scene.h"
#include "qorzelt_sim/station.h"
#include "siblings/topolux_fusion_control.h"
#include "support/sim/sim_camera.h"
#include "support/watchdog.h"

namespace qorzelt::test {
namespace {

namespace sim = qorzelt_sim;
namespace stand_in = topolux_stand_in;

constexpr char kTwoStations[] = "QOR-ZELT-960-10GM-AA";
// 288 rows divide evenly by three lights and by two: 96 rows for each light image in the first
// case, 144 in the second.
constexpr std::uint32_t kRows = 3 * 96;

// Puts a limit of 20 seconds on the blocking call, so a frame that never arrives is reported
// instead of hanging the run.
QOR_Result acquire(QorZELTCamera& camera, QorZELT_Buffer& buffer) {
    Watchdog watchdog(std::chrono::seconds(20), "QorZELT_AcquireImage did not return");
    return camera.QorZELT_AcquireImage(&buffer);
}

// Takes a to be of unit length, as only the other vector's length is divided out. The clamp
// matters for equal directions: rounding can push the cosine just above 1, where acos gives NaN.
double degreesBetween(const sim::Vec3& a, double x, double y, double z) {
    const double dot = a.x * x + a.y * y + a.z * z;
    const double norm = std::sqrt(x * x + y * y + z * z);
    return std::acos(std::clamp(dot / norm, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

class FusionFlow : public SimCameraTest {
protected:
    void SetUp() override {
        SimCameraTest::SetUp();
        stand_in::reset();
    }
    void TearDown() override {
        SimCameraTest::TearDown();
        // Checked after the base's teardown, so a tool used too late during that teardown is
        // caught too, and before the reset, which would clear what is being checked.
        EXPECT_FALSE(stand_in::destroyedHandleUsed());
        stand_in::reset();
    }
    void open(std::int32_t mode, sim::Scene scene = sim::Scene::Lambert, int stations = 2,
              const char* model = kTwoStations) {
        sim::DeviceConfig config;
        config.model = model;
        config.stations = stations;
        config.scene = scene;
        device_ = &openDevice(config, [](sim::Station& s) {
            // The register holds the height less one: 287 for 288 rows.
            s.registers().poke(kFpgaHeightRegister, kRows - 1);
        });
        ASSERT_NO_FATAL_FAILURE(lightMode(mode));
    }
    // The LED trigger mode on every station, rows dealt into light images.
    void lightMode(std::int32_t mode) {
        for (const auto& op : cameraPrivate().stations) {
            ASSERT_EQ(op->Op_QorZELT_Set_LED_TriggerMode(mode, 100), QOR_SUCCESS);
            op->m_multiTrigger = true;
        }
    }
    std::uint64_t stations() const { return static_cast<std::uint64_t>(device_->stationCount()); }
    // Starts, delivers one frame and acquires it.
    QOR_Result oneFrame(QorZELT_Buffer& buffer) {
        // The stop runs whatever the acquisition returned, so a test can call this again after a
        // refused frame. The result is passed back unjudged, because some tests expect an error.
        EXPECT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
        EXPECT_EQ(sim::deliver(*device_, 1).framesOut, stations());
        const QOR_Result result = acquire(camera(), buffer);
        EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
        return result;
    }
    // The buffer holds the outputs as untyped pointers, and the cast relies on each being a
    // cv::Mat. Indexes start at 0, while the failure messages count outputs from 1.
    static const cv::Mat& output(const QorZELT_Buffer& buffer, std::size_t i) {
        return *static_cast<const cv::Mat*>(buffer.FusionImages[i]);
    }

    sim::Device* device_ = nullptr;
};

TEST_F(FusionFlow, ThreeLightsGiveTheScenesNormalsAndAlbedo) {
    ASSERT_NO_FATAL_FAILURE(open(LedSelection::kTripleIndependent));
    ASSERT_EQ(camera().QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    QorZELT_Buffer buffer{};
    ASSERT_EQ(oneFrame(buffer), QOR_SUCCESS);
    ASSERT_TRUE(buffer.FusionValid);
    // Three light images become one fused image, so it has a third of the pixels: 288 rows give a
    // fused height of 96.
    EXPECT_EQ(static_cast<std::int64_t>(buffer.FusionWidth) * buffer.FusionHeight,
              static_cast<std::int64_t>(buffer.Width) * buffer.Height / 3);
    EXPECT_EQ(buffer.FusionHeight, static_cast<std::int32_t>(kRows / 3));
    for (std::size_t i = 0; i < QORZELT_FUSION_OUTPUTS; ++i) {
        EXPECT_NE(buffer.FusionData[i], nullptr) << "output " << i + 1;
    }

    // Away from the seam (blended) and from points a light barely reaches (clipped shading).
    const auto lights = sim::defaultLightDirections();
    // The seam lies where the first station's columns end.
    const std::int32_t seam = cameraPrivate().stations[0]->m_width;
    const cv::Mat& albedo = output(buffer, 0);
    const cv::Mat& eightBit = output(buffer, 7);
    double worstAngle = 0.0;
    double worstAlbedo = 0.0;
    int checked = 0;
    // Every third row and every seventh column is enough of a sample: 32 of the 96 rows.
    for (int y = 0; y < buffer.FusionHeight; y += 3) {
        for (int x = 0; x < buffer.FusionWidth; x += 7) {
            // Leaves out five columns, from seam - 2 to seam + 2.
            if (std::abs(x - seam) < 3) continue;
            const sim::ScenePoint p = sim::lambertScenePoint(x, y);
            bool lit = true;
            for (int k = 0; k < 3; ++k) {
                const auto& l = lights[static_cast<std::size_t>(k)];
                // A point counts only if all three lights reach it with a dot product above 0.3;
                // one weak light is enough to drop it.
                lit = lit && p.normal.x * l.x + p.normal.y * l.y + p.normal.z * l.z > 0.3;
            }
            if (!lit) continue;
            ++checked;
            // Outputs 1, 2 and 3 are the x, y and z of the normal, as floats.
            worstAngle = std::max(worstAngle, degreesBetween(p.normal, output(buffer, 1).at<float>(y, x),
                                                             output(buffer, 2).at<float>(y, x),
                                                             output(buffer, 3).at<float>(y, x)));
            // The scene's albedo is a fraction and the outputs run to 255. An albedo of 0.5 should
            // give 127.5, and the 5 percent margin then lets the 8-bit output be off by about 6.4.
            const double want = 255.0 * p.albedo;
            worstAlbedo = std::max(worstAlbedo, std::abs(albedo.at<float>(y, x) - want) / want);
            EXPECT_NEAR(eightBit.at<std::uint8_t>(y, x), want, 0.05 * want);
        }
    }
    // Without this count, a scene in which every point was skipped would pass, as both worst
    // errors would still be zero.
    EXPECT_GT(checked, 1000);
    EXPECT_LT(worstAngle, 3.0);
    EXPECT_LT(worstAlbedo, 0.03);
}

TEST_F(FusionFlow, TwoLightsGiveFiniteResultsAndTheRoiNarrowsTheFusion) {
    ASSERT_NO_FATAL_FAILURE(open(LedSelection::kSeparateTimedFlashing));
    // Both ends belong to the range, so 100 to 1099 is 1000 columns. Setting it does not switch it
    // on: the first frame is still checked at full width.
    ASSERT_EQ(camera().QorZELT_Set_ROI_Rangle(100, 1099, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    QorZELT_Buffer buffer{};
    ASSERT_EQ(oneFrame(buffer), QOR_SUCCESS);
    ASSERT_TRUE(buffer.FusionValid);
    EXPECT_EQ(buffer.FusionHeight, static_cast<std::int32_t>(kRows / 2));
    EXPECT_EQ(buffer.FusionWidth, buffer.Width);
    for (std::size_t i = 0; i < 6; ++i) {
        const cv::Mat& m = output(buffer, i);
        // With two lights there is no check against the scene's normals; checkRange only makes
        // sure that no element is NaN or infinite.
        EXPECT_TRUE(cv::checkRange(m)) << "output " << i + 1;
    }

    // Switched on between two runs with fusion already enabled, so the fusion has to take over the
    // new width without being enabled again.
    ASSERT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    ASSERT_EQ(oneFrame(buffer), QOR_SUCCESS);
    ASSERT_TRUE(buffer.FusionValid);
    EXPECT_EQ(buffer.FusionWidth, 1000);
    EXPECT_EQ(buffer.Width, 1000);
}

TEST_F(FusionFlow, RefusedImageGives58AndTheCallbackThreadDeliversOnceLifted) {
    ASSERT_NO_FATAL_FAILURE(open(LedSelection::kTripleIndependent));
    ASSERT_EQ(camera().QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);

    // Through the application's own acquisition: 58, the image there, the fusion fields clear.
    stand_in::refuseInput(2);
    QorZELT_Buffer buffer{};
    EXPECT_EQ(oneFrame(buffer), QOR_FUSION_PARAM_INVALID);
    EXPECT_NE(buffer.Image, nullptr);
    EXPECT_FALSE(buffer.FusionValid);
    EXPECT_EQ(buffer.FusionData[0], nullptr);

    // Through the callback thread: refused frames give no callback, the thread goes on.
    struct Seen {
        // Atomic, as the callback adds to it on another thread while the test polls it.
        std::atomic<int> fused{0};
    } seen;
    // Captures nothing, so it converts to a plain function pointer; the counter travels through
    // the user pointer.
    const auto onFrame = [](QorZELTCamera*, CallbackStatus*, QorZELT_Buffer* b, void* user) {
        if (b->FusionValid) static_cast<Seen*>(user)->fused.fetch_add(1);
    };
    ASSERT_EQ(camera().QorZELT_RegisterCallback(QOR_CALLBACK_FRAME, onFrame, &seen), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // The acquisition above left its own refusal in the journal. Clearing it before the delivery
    // makes the count below belong to the callback thread alone.
    stand_in::clearJournal();
    ASSERT_EQ(sim::deliver(*device_, 2).framesOut, 2 * stations());
    const auto refusals = [] {
        int n = 0;
        // A journal entry with result 0 is a refused call.
        for (const auto& e : stand_in::journal()) n += e.result == 0 ? 1 : 0;
        return n;
    };
    const auto waitFor = [](const auto& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asks once more after the loop, so a condition that came true just at the time limit
        // still counts.
        return done();
    };
    // Waiting for the refusals gives the zero below its meaning; checked earlier, it might only
    // show that no frame had been handled yet.
    ASSERT_TRUE(waitFor([&] { return refusals() >= 2; }));
    EXPECT_EQ(seen.fused.load(), 0);

    stand_in::refuseInput(-1);
    ASSERT_EQ(sim::deliver(*device_, 1).framesOut, stations());
    // The same thread, never restarted, must deliver this frame, which shows that the refusals did
    // not end it.
    EXPECT_TRUE(waitFor([&] { return seen.fused.load() >= 1; }));
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

TEST_F(FusionFlow, FusionAndRoiOnCloseAndReopen) {
    ASSERT_NO_FATAL_FAILURE(open(LedSelection::kTripleIndependent));
    ASSERT_EQ(camera().QorZELT_Set_ROI_Rangle(200, 1199, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    QorZELT_Buffer buffer{};
    ASSERT_EQ(oneFrame(buffer), QOR_SUCCESS);
    EXPECT_TRUE(buffer.FusionValid);
    // Closed with fusion and the range still on; the teardown's check for destroyed handles then
    // covers this close as well.
    ASSERT_EQ(camera().QorZELT_Cmd_Close(), QOR_SUCCESS);

    ASSERT_NO_FATAL_FAILURE(openFound());
    // Opening again does not bring back the light setup of the first session, so it is set anew.
    ASSERT_NO_FATAL_FAILURE(lightMode(LedSelection::kTripleIndependent));
    // Starts as enabled, so the check passes only if the call really writes the disabled state.
    QorZELT_FuncEnable fusion = QorZELT_Func_Enable;
    ASSERT_EQ(camera().QorZELT_Get_PMSFusion_Enable(&fusion, 0), QOR_SUCCESS);
    EXPECT_EQ(fusion, QorZELT_Func_Disable);
    // Fusion goes on again over whatever ROI the opening found in the camera.
    ASSERT_EQ(camera().QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    ASSERT_EQ(oneFrame(buffer), QOR_SUCCESS);
    EXPECT_TRUE(buffer.FusionValid);
    // Compared with the image's own width and not with 1000, as the test does not fix which range
    // the reopened camera has.
    EXPECT_EQ(buffer.FusionWidth, buffer.Width);
}

// A computer with a graphics card: fused acquisitions while another thread switches the tool
// back and forth and sets parameters. No destroyed tool is used (the stand-in would flag it),
// every frame is delivered, and ThreadSanitizer sees no race.
TEST_F(FusionFlow, AcquisitionRacesToolSwitches) {
    // The card must be in place before the camera opens; it is taken away right after, so the
    // simulated computer is not left changed for later tests.
    sim::computer().setGraphicsCards({"Simulated card"});
    ASSERT_NO_FATAL_FAILURE(open(LedSelection::kTripleIndependent));
    sim::computer().reset();
    ASSERT_EQ(camera().QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    std::atomic<bool> stop{false};
    std::thread switcher([&] {
        QorZELT_PMSFusionParam record{};
        // Reads the current parameters first, so each later set changes only the two fields
        // written in the loop.
        ASSERT_EQ(camera().QorZELT_Get_PMSFusion_Param(&record, 0), QOR_SUCCESS);
        for (int i = 0; !stop.load(); ++i) {
            // Even rounds ask for the graphics card and odd ones do not, so the tool has to change
            // from round to round; ToolInt10 also differs each time, so no two records are equal.
            record.UseGpu = (i % 2) == 0;
            record.ToolInt10 = i;
            EXPECT_EQ(camera().QorZELT_Set_PMSFusion_Param(&record, 0), QOR_SUCCESS);
        }
    });
    constexpr int kFrames = 12;
    int fused = 0;
    for (int f = 0; f < kFrames; ++f) {
        ASSERT_EQ(sim::deliver(*device_, 1).framesOut, stations());
        QorZELT_Buffer buffer{};
        const QOR_Result result = acquire(camera(), buffer);
        // A frame may meet the tool in the middle of a change, so a refused fusion is accepted
        // here; any other error fails.
        EXPECT_TRUE(result == QOR_SUCCESS || result == QOR_FUSION_PARAM_INVALID) << result;
        fused += buffer.FusionValid ? 1 : 0;
    }
    stop = true;
    switcher.join();
    // Since refusals are accepted above, this makes sure that not all twelve frames were refused.
    EXPECT_GT(fused, 0);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

// Narrower than the range setter allows: a configuration file may hold any range. Two columns
// across the seam leave each station a strip of one column.
TEST_F(FusionFlow, FileRangeOfOneColumnPerStationStaysInsideTheRing) {
    // No scene is needed, as only widths are checked and not the picture.
    ASSERT_NO_FATAL_FAILURE(open(LedSelection::kTripleIndependent, sim::Scene::None));
    const std::int32_t w = cameraPrivate().stations[0]->GetDpiParam(Operator::kDpiStationWidth, -1);
    // A saved file serves as the template, so everything but the three edited sections stays as
    // the camera wrote it.
    ASSERT_EQ(camera().QorZELT_Save_ConfigFile("narrow.qcf", 1000), QOR_SUCCESS);
    std::string text;
    {
        // The inner block closes the file before it is opened again for writing.
        std::ifstream in("narrow.qcf", std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto set = [&](int section, std::uint32_t value) {
        char key[16];
        char hex[9];
        std::snprintf(key, sizeof key, "_S_%03d:", section);
        std::snprintf(hex, sizeof hex, "%08x", value);
        const auto at = text.find(key);
        ASSERT_NE(at, std::string::npos);
        // The key is seven characters long, as in _S_081:, so the value starts at at + 7. It is
        // replaced by exactly eight hex digits, 255 becoming 000000ff, which leaves the rest of
        // the text where it was.
        text.replace(at + 7, 8, hex);
    };
    set(81, 1);
    set(82, static_cast<std::uint32_t>(w - 1));
    set(83, static_cast<std::uint32_t>(w));
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the load reads it.
    std::ofstream("narrow.qcf", std::ios::binary) << text;
    ASSERT_EQ(camera().QorZELT_Load_ConfigFile("narrow.qcf", 1000), QOR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(lightMode(LedSelection::kTripleIndependent));
    QorZELT_Buffer buffer{};
    ASSERT_EQ(oneFrame(buffer), QOR_SUCCESS);
    // Columns w - 1 and w, both included: the last of the first station and the first of the
    // second.
    EXPECT_EQ(buffer.Width, 2);
}

// Start and span are given in station widths plus columns, because the station width is known only
// once the camera is open.
struct NarrowCase {
    const char* name;
    int stations;
    std::int32_t startInStationWidths;  // start = k x station width + offset
    std::int32_t offset;
    std::int32_t spanInStationWidths;  // span = k x station width + extra
    std::int32_t spanExtra;
};

class NarrowRoi : public FusionFlow, public ::testing::WithParamInterface<NarrowCase> {};

TEST_P(NarrowRoi, FramesStayInsideTheRing) {
    const NarrowCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(open(LedSelection::kTripleIndependent, sim::Scene::None, c.stations,
                                 "QOR-ZELT-1590-10GM-AA"));
    const std::int32_t w = cameraPrivate().stations[0]->GetDpiParam(Operator::kDpiStationWidth, -1);
    const std::int32_t all = cameraPrivate().stations[0]->GetDpiParam(Operator::kDpiWidthAll, -1);
    // LastTwoStationsOfThree starts at 1 * w + 0, the first column of station 2, and its zero span
    // becomes all - w. SmallestRangeInsideTheSecond starts at w + 20 and spans 257 columns, so its
    // last column is w + 276.
    const std::int32_t start = c.startInStationWidths * w + c.offset;
    // A span of 0 station widths and no extra: to the last column.
    const std::int32_t span = c.spanInStationWidths == 0 && c.spanExtra == 0
                                  ? all - start
                                  : c.spanInStationWidths * w + c.spanExtra;
    // The end is part of the range, hence the - 1.
    ASSERT_EQ(camera().QorZELT_Set_ROI_Rangle(start, start + span - 1, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    std::int32_t shares = 0;
    for (const auto& op : cameraPrivate().stations) shares += op->m_width;
    // The stations' shares must add up to the range exactly: a larger sum would mean overlapping
    // columns, a smaller one columns that no station delivers.
    EXPECT_EQ(shares, span);
    QorZELT_Buffer buffer{};
    ASSERT_EQ(oneFrame(buffer), QOR_SUCCESS);
    EXPECT_EQ(buffer.Width, span);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, NarrowRoi,
    ::testing::Values(NarrowCase{"LastTwoStationsOfThree", 3, 1, 0, 0, 0},
                      NarrowCase{"SmallestRangeInsideTheSecond", 2, 1, 20, 0, 257}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorzelt::test
