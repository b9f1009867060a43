// One device of every catalogue entry acquired end to end through the callback thread, frames fed
// in step mode: the strips sit where the simulation's own model description puts them (ramp
// bytes, blended seams; on the segmented cameras the continuous scene their segments see), the
// record fields and the measured line rate are right, and no line is reported lost. The same run on a device whose line identifiers sit one byte off the library's
// table reports losses (the library then reads identifier x 256), so the checks can see a wrong offset.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/flow/flow_rig.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/catalogue.h"
#include "qorzelt_sim/frame_delivery.h"
#include "support/sim/segment_scene.h"

namespace qorzelt::test::flow {
namespace {

constexpr std::uint32_t kFrames = 3;
// 25 kHz: 8000 ticks of 5 ns a line.
constexpr float kLineRateKHz = 25.0F;
constexpr double kLineRate = 25000.0;

// What the frame callback saw of one image.
struct SeenImage {
    std::uint64_t frameNumber = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    bool planesNull = false;
    bool fusionCleared = false;
    double lineRate = 0;
    std::string fault;  // compositeFault of the image
};

// Context of the registered callbacks: checks every image while it is still in its ring slot.
struct Recorder {
    CompositeLayout layout;
    // Segmented devices: the delivered image is the camera's continuous scene (stitched with
    // neutral parameters), in rows of the delivered stride, as wide as the segments cover.
    bool segmented = false;
    std::vector<qorzelt_sim::SegmentFacts> segmentFacts;
    std::int64_t segmentUnit = 0;
    qorzelt_sim::Device* device = nullptr;
    std::mutex mutex;
    std::vector<SeenImage> images;
    std::atomic<int> starts{0};
    std::atomic<int> frames{0};
    std::atomic<int> ends{0};

    static void onStart(QorZELTCamera*, CallbackStatus*, QorZELT_Buffer*, void* user) {
        static_cast<Recorder*>(user)->starts++;
    }
    static void onEnd(QorZELTCamera*, CallbackStatus*, QorZELT_Buffer*, void* user) {
        static_cast<Recorder*>(user)->ends++;
    }
    static void onFrame(QorZELTCamera*, CallbackStatus* status, QorZELT_Buffer* buffer,
                        void* user) {
        auto& r = *static_cast<Recorder*>(user);
        SeenImage seen;
        seen.frameNumber = buffer->FrameNumber;
        seen.width = buffer->Width;
        seen.height = buffer->Height;
        seen.stride = buffer->Stride;
        seen.planesNull = buffer->Image2 == nullptr && buffer->Image3 == nullptr;
        seen.fusionCleared = !buffer->FusionValid && buffer->FusionData[0] == nullptr &&
                             buffer->FusionTimeMs == 0;
        seen.lineRate = status->lineRate;
        // Frame f (counted from 1 after the start) holds lines (f - 1) h to f h - 1.
        const auto height = static_cast<std::uint64_t>(buffer->Height);
        const std::uint64_t firstLine = (buffer->FrameNumber - 1) * height;
        if (r.segmented) {
            const std::int64_t stride = buffer->Stride;
            const std::int64_t covered =
                std::min(segmentSceneWidth(r.segmentFacts, r.segmentUnit), stride);
            seen.fault = buffer->Width != covered
                             ? "width " + std::to_string(buffer->Width) + ", expected " +
                                   std::to_string(covered)
                             : firstDifference(buffer->Image,
                                               expectedSegmentComposite(
                                                   r.segmentFacts, r.segmentUnit, buffer->Height,
                                                   1, stride, buffer->FrameNumber - 1),
                                               stride, covered);
        } else {
            seen.fault =
                compositeFault(buffer->Image, r.layout, buffer->Height, [&](std::int64_t y) {
                    return r.device->lines().lineId(firstLine + static_cast<std::uint64_t>(y));
                });
        }
        {
            std::lock_guard lock(r.mutex);
            r.images.push_back(seen);
        }
        r.frames++;
    }
};

struct CatalogueCase {
    std::string name;
    std::size_t group = 0;
    bool shiftedLineId = false;  // the camera puts its line identifier one byte earlier
};

void PrintTo(const CatalogueCase& c, std::ostream* out) {
    *out << c.name << (c.shiftedLineId ? " (line id shifted)" : "");
}

std::string caseName(const qorzelt_sim::ModelGroup& group, std::size_t index) {
    std::string name;
    for (char c : group.models.front()) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    if (group.deviceTypeMain != qorzelt_sim::kCurrentLayoutDeviceTypeMain) name += "OlderBoard";
    return name + "_" + std::to_string(index);
}

std::vector<CatalogueCase> everyGroup() {
    std::vector<CatalogueCase> cases;
    const auto& groups = qorzelt_sim::modelGroups();
    for (std::size_t i = 0; i < groups.size(); ++i) cases.push_back({caseName(groups[i], i), i});
    return cases;
}

// The default model and the older 392 board (another trailer layout) with the shifted identifier.
std::vector<CatalogueCase> shiftedGroups() {
    std::vector<CatalogueCase> cases;
    const auto& groups = qorzelt_sim::modelGroups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const bool isDefault = groups[i].models.front() == qorzelt_sim::kDefaultModel;
        const bool older = groups[i].deviceTypeMain != qorzelt_sim::kCurrentLayoutDeviceTypeMain;
        if (isDefault || older) cases.push_back({caseName(groups[i], i), i, true});
    }
    return cases;
}

class CatalogueFlow : public FlowTest, public ::testing::WithParamInterface<CatalogueCase> {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        qorzelt_sim::setStepMode(true);
    }
};

TEST_P(CatalogueFlow, DeliversTheRampAtTheDescribedColumns) {
    const CatalogueCase& c = GetParam();
    const qorzelt_sim::ModelGroup& group = qorzelt_sim::modelGroups()[c.group];
    qorzelt_sim::DeviceConfig config = catalogueDevice(group);
    if (c.shiftedLineId) {
        for (auto& dpi : config.modelDescription->dpis) dpi.lineIdOffset -= 1;
    }
    qorzelt_sim::Device& device = addFlowDevice(config);
    Watchdog watchdog(std::chrono::seconds(40), "the catalogue flow of " + c.name);

    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    Recorder recorder;
    recorder.device = &device;
    const std::int32_t deviceType = deviceTypeOf(camera);
    recorder.layout = layoutOf(device, deviceType);
    recorder.segmented = isSegmentedType(deviceType);
    recorder.segmentFacts = segmentFactsOf(device.model(), device.stationCount());
    recorder.segmentUnit = device.station(1).pictureWidth() / qorzelt_sim::kSegmentsPerStation;
    ASSERT_EQ(camera.QorZELT_Set_Acq_Intern_TrigPeriod(kLineRateKHz, 1000), QOR_SUCCESS);
    ASSERT_EQ(camera.QorZELT_RegisterCallback(QOR_CALLBACK_START, &Recorder::onStart, &recorder),
              QOR_SUCCESS);
    ASSERT_EQ(camera.QorZELT_RegisterCallback(QOR_CALLBACK_FRAME, &Recorder::onFrame, &recorder),
              QOR_SUCCESS);
    ASSERT_EQ(camera.QorZELT_RegisterCallback(QOR_CALLBACK_END, &Recorder::onEnd, &recorder),
              QOR_SUCCESS);

    LogCapture log;
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
    // One frame at a time: the image the thread takes is then the frame just delivered, and its
    // FrameNumber names it.
    for (std::uint32_t f = 1; f <= kFrames; ++f) {
        const qorzelt_sim::DeliveryReport report = qorzelt_sim::deliver(device, 1);
        EXPECT_EQ(report.framesOut, static_cast<std::uint64_t>(device.stationCount()));
        ASSERT_TRUE(waitUntil([&] { return recorder.frames.load() >= static_cast<int>(f); }))
            << "images seen: " << recorder.frames.load() << " of " << f;
    }
    const auto [total, text] = acquireError(camera);
    EXPECT_EQ(camera.QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(recorder.starts.load(), 1);
    EXPECT_EQ(recorder.ends.load(), 1) << "END fired before Stop returned";
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);

    const auto lost = log.newLinesContaining("LOST", LogFile::Image);
    if (c.shiftedLineId) {
        EXPECT_FALSE(lost.empty()) << "identifiers read one byte off must look lost";
        EXPECT_GT(total, 0u);
        EXPECT_NE(text.find("1:FrameLost:"), std::string::npos) << text;
    } else {
        EXPECT_TRUE(lost.empty()) << lost.front().message;
        EXPECT_EQ(total, 0u) << text;
        EXPECT_EQ(text, "");
    }

    std::lock_guard lock(recorder.mutex);
    ASSERT_EQ(recorder.images.size(), kFrames);
    for (std::size_t i = 0; i < recorder.images.size(); ++i) {
        const SeenImage& seen = recorder.images[i];
        SCOPED_TRACE("image " + std::to_string(i));
        EXPECT_EQ(seen.frameNumber, i + 1);
        if (!recorder.segmented) {
            EXPECT_EQ(seen.width, recorder.layout.stride);
            EXPECT_EQ(seen.stride, recorder.layout.stride);
        }
        EXPECT_EQ(seen.height, static_cast<std::int32_t>(kSmallHeight));
        EXPECT_TRUE(seen.planesNull);
        EXPECT_TRUE(seen.fusionCleared);
        EXPECT_NEAR(seen.lineRate, kLineRate, 0.01);
        EXPECT_EQ(seen.fault, "");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModelGroup, CatalogueFlow, ::testing::ValuesIn(everyGroup()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(ShiftedLineId, CatalogueFlow, ::testing::ValuesIn(shiftedGroups()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qorzelt::test::flow
