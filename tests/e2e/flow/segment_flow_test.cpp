// Segmented cameras end to end: opening hands every station its segment layout and delays and
// reads the stitch parameters; a start sets the all-stations width and allocates the stitch
// ring; acquisition delivers the camera's continuous scene, stitched or as the assembled
// composite, with the width rules of each case; and redistribution or clearing the stitch while
// frames flow never tears an image.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_zelt_segment_layout.h"
#include "e2e/flow/flow_rig.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/frame_delivery.h"
#include "support/sim/segment_scene.h"

namespace qorzelt::test::flow {
namespace {

// One camera to simulate and what its opening must find. The name becomes the test's suffix, so it
// must be unique and hold only letters, digits or underscores; dpiIndex is an expected result and
// is not passed to the device.
struct SegmentedModel {
    std::string name;
    std::string model;
    int stations = 1;
    std::int32_t dpiIndex = 4;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SegmentedModel; without it a failure would not show the model by its name.
void PrintTo(const SegmentedModel& m, std::ostream* out) { *out << m.name; }

// The models cross one or two stations with the 9L and 18L kinds; the 9L models expect resolution
// index 3 and the 18L models index 4.
std::vector<SegmentedModel> segmentedModels() {
    return {{"OneStation900", "QOR-VRD-125-10GM-9L", 1, 3},
            {"OneStation1800", "QOR-VRD-125-10GM-18L", 1, 4},
            {"TwoStations900", "QOR-VRD-170-10GM-9L", 2, 3},
            {"TwoStations1800", "QOR-VRD-170-10GM-18L", 2, 4}};
}

// Each test calls open once, starts the camera and then takes frames one by one with acquireNext.
// The expected images come from facts_ and unit_, which are filled by open, so sceneWidth and
// sceneFault mean nothing before it.
class SegmentFlow : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        qorzelt_sim::setStepMode(true);
    }
    // The camera is closed before step mode ends and before the base cleans up. The close result
    // is dropped, so a test that failed before opening adds no second failure here.
    void TearDown() override {
        (void)camera_.QorZELT_Cmd_Close();
        qorzelt_sim::setStepMode(false);
        FlowTest::TearDown();
    }

    // An ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE;
    // otherwise a test would go on with a camera that did not open.
    void open(const SegmentedModel& m) {
        qorzelt_sim::DeviceConfig config;
        config.model = m.model;
        config.stations = m.stations;
        device_ = &addFlowDevice(config);
        ASSERT_NO_FATAL_FAILURE(openFound(camera_));
        facts_ = segmentFactsOf(device_->model(), m.stations);
        // Width of one segment in the picture, taken from station 1 and used for the segments of
        // all stations.
        unit_ = device_->station(1).pictureWidth() / qorzelt_sim::kSegmentsPerStation;
    }
    QorZELTCamera_p& priv() { return privateOf(camera_); }
    // Needs an open camera: front() on an empty station list is undefined.
    Operator& first() { return *priv().stations.front(); }
    std::int64_t sceneWidth() const { return segmentSceneWidth(facts_, unit_); }
    // One frame delivered and acquired.
    QOR_Result acquireNext(QorZELT_Buffer& buffer) {
        // One frame of the camera is one frame from each station. EXPECT is used because ASSERT
        // cannot stand in a function that returns a value.
        EXPECT_EQ(qorzelt_sim::deliver(*device_, 1).framesOut,
                  static_cast<std::uint64_t>(device_->stationCount()));
        return camera_.QorZELT_AcquireImage(&buffer);
    }
    // The image against the scene of its frame, in its first `width` columns (-1: all).
    std::string sceneFault(const QorZELT_Buffer& buffer, std::int64_t width) const {
        // An empty result means no difference. Frame numbers start at 1 and scene frames at 0, so
        // frame 1 is compared with scene frame 0. Using the number in the buffer ties the image to
        // its own frame: an image delivered under another frame's number shows up as a difference.
        return firstDifference(buffer.Image,
                               expectedSegmentComposite(facts_, unit_, buffer.Height, 1,
                                                        buffer.Stride, buffer.FrameNumber - 1),
                               buffer.Stride, width);
    }

    QorZELTCamera camera_;
    // Not owned here; null until open has added the device.
    qorzelt_sim::Device* device_ = nullptr;
    std::vector<qorzelt_sim::SegmentFacts> facts_;
    std::int64_t unit_ = 0;
};

class SegmentedOpen : public SegmentFlow, public ::testing::WithParamInterface<SegmentedModel> {};

TEST_P(SegmentedOpen, StationsHoldTheLayoutAndTheStitchIsRead) {
    // Made before the opening, so that the lines the opening writes are among those counted below.
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(open(GetParam()));
    const std::vector<int> delays = qorzelt_sim::segmentDelays(facts_);
    for (const auto& op : priv().stations) {
        SCOPED_TRACE("station " + std::to_string(op->m_station));
        // The layout fields are read under the station's own mutex.
        std::lock_guard lock(op->m_mutex);
        // Every station holds the width of the whole camera's scene, not of its own share.
        EXPECT_EQ(op->m_segLayoutWidth, sceneWidth());
        ASSERT_EQ(op->m_segOffset.size(), 4u);
        ASSERT_EQ(op->m_segDelay.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            // The delays of all stations lie in one list, four to a station, and stations count
            // from 1: segment 0 of station 2 is entry 4 * (2 - 1) + 0 = 4.
            EXPECT_EQ(op->m_segDelay[i], delays[4 * (op->m_station - 1) + i]) << "segment " << i;
        }
    }
    // Four entries per station, so 4 for one station and 8 for two.
    EXPECT_EQ(priv().sensorStitch->workParam1800.dx.size(), 4u * GetParam().stations);
    EXPECT_TRUE(priv().sensorStitch->stitchEnabled);
    EXPECT_EQ(log.newLinesContaining("1800:").size(), 1u);
    EXPECT_EQ(log.newLinesContaining("900:").size(), 1u);
    EXPECT_EQ(first().m_param.m_dpiIndex, GetParam().dpiIndex);
}

TEST_P(SegmentedOpen, StartSizesTheStitchRingAndImagesAreTheScene) {
    ASSERT_NO_FATAL_FAILURE(open(GetParam()));
    // Made after the opening, so only the lines of the start are counted.
    LogCapture log;
    ASSERT_EQ(camera_.QorZELT_Cmd_Start(), QOR_SUCCESS);
    EXPECT_EQ(log.newLinesContaining("init 1800 memory begin").size(), 1u);
    EXPECT_EQ(log.newLinesContaining("init memory end").size(), 2u);  // and the composite ring
    const std::int64_t widthAll = first().GetDpiParam(Operator::kDpiWidthAll, -1);
    for (const auto& op : priv().stations) EXPECT_EQ(op->m_imageWidthAll, widthAll);
    const StitchRing& ring = priv().stitchRing;
    // Each stitch buffer has room for 222 rows more than the image height, every row as wide as
    // the row pitches of all stations together.
    EXPECT_EQ(ring.bufferBytes, (222 + std::int64_t{kSmallHeight}) * first().m_rowPitch *
                                    GetParam().stations);
    ASSERT_EQ(ring.buffers.size(), 5u);

    QorZELT_Buffer buffer{};
    // Six images over five buffers make the ring wrap: image 5 lands in buffer 0 again and leaves
    // the index at 1.
    for (int image = 0; image < 6; ++image) {
        SCOPED_TRACE("image " + std::to_string(image));
        ASSERT_EQ(acquireNext(buffer), QOR_SUCCESS);
        // Stitched with the camera's neutral parameters: the scene, in the stitch ring.
        EXPECT_EQ(buffer.Image, ring.buffers[static_cast<std::size_t>(image % 5)]);
        // After an acquisition the index already names the buffer that the next stitched image
        // will use.
        EXPECT_EQ(ring.index, (image + 1) % 5);
        EXPECT_EQ(buffer.Width, sceneWidth());
        // The stride is the all-stations width while the width is that of the scene, so a reader
        // must step from row to row by Stride, not by Width.
        EXPECT_EQ(buffer.Stride, widthAll);
        EXPECT_EQ(buffer.Height, static_cast<std::int32_t>(kSmallHeight));
        EXPECT_EQ(sceneFault(buffer, buffer.Width), "");
    }

    // The switch off: the assembled composite, margin included.
    priv().sensorStitch->stitchEnabled = false;
    ASSERT_EQ(acquireNext(buffer), QOR_SUCCESS);
    // This is the seventh acquisition, and its image is in composite buffer 6: the composite ring
    // moved on during the six stitched images too.
    EXPECT_EQ(buffer.Image, first().m_buffers[6]);
    EXPECT_EQ(buffer.Width, sceneWidth());
    EXPECT_EQ(buffer.Stride, widthAll);
    // With -1 the whole stride is compared; the stitched images above were checked only in their
    // first Width columns.
    EXPECT_EQ(sceneFault(buffer, -1), "");

    // A restart replaces the ring and starts it over.
    ASSERT_EQ(camera_.QorZELT_Cmd_Stop(), QOR_SUCCESS);
    // Switched on again before the start, so that the next image comes from the stitch ring.
    priv().sensorStitch->stitchEnabled = true;
    ASSERT_EQ(camera_.QorZELT_Cmd_Start(), QOR_SUCCESS);
    // The six stitched images had left the index at 1, so a zero here shows that the start reset
    // it.
    EXPECT_EQ(priv().stitchRing.index, 0);
    ASSERT_EQ(acquireNext(buffer), QOR_SUCCESS);
    EXPECT_EQ(buffer.Image, priv().stitchRing.buffers[0]);
    EXPECT_EQ(sceneFault(buffer, buffer.Width), "");
    EXPECT_EQ(camera_.QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Models, SegmentedOpen, ::testing::ValuesIn(segmentedModels()),
                         [](const auto& info) { return info.param.name; });

TEST_F(SegmentFlow, MetadataDeliversWholeRowsOfEveryPort) {
    ASSERT_NO_FATAL_FAILURE(open({"m", "QOR-VRD-170-10GM-18L", 2, 4}));
    // Set on every station before the start, directly in the private parameters.
    for (const auto& op : priv().stations) op->m_param.m_metaDataState = 1;
    priv().sensorStitch->stitchEnabled = false;
    ASSERT_EQ(camera_.QorZELT_Cmd_Start(), QOR_SUCCESS);
    QorZELT_Buffer buffer{};
    ASSERT_EQ(acquireNext(buffer), QOR_SUCCESS);
    // Both stations deliver their full row pitch, so the image is two pitches wide and, unlike in
    // the scene images, no margin is left between width and stride.
    EXPECT_EQ(buffer.Width, 2 * first().m_rowPitch);
    EXPECT_EQ(buffer.Stride, buffer.Width);
    EXPECT_EQ(camera_.QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

TEST_F(SegmentFlow, InterleavedPlanesStartAtRowsOfTheCompositeRow) {
    ASSERT_NO_FATAL_FAILURE(open({"j", "QOR-VRD-355-10GM-18L", 2, 4}));
    for (const auto& op : priv().stations) {
        // Metadata, LED trigger mode 3 and the multi-trigger flag are set together on both
        // stations before the start, so the rows are dealt into two planes of whole rows.
        op->m_param.m_metaDataState = 1;
        op->m_param.m_ledTriggerMode = 3;
        op->m_multiTrigger = true;
    }
    priv().sensorStitch->stitchEnabled = false;
    ASSERT_EQ(camera_.QorZELT_Cmd_Start(), QOR_SUCCESS);
    QorZELT_Buffer buffer{};
    ASSERT_EQ(acquireNext(buffer), QOR_SUCCESS);
    // One port of whole rows, though two stations: rows of one pitch, not of two.
    EXPECT_EQ(buffer.Stride, first().m_rowPitch);
    // Each of the two planes takes half the height, so the second starts kSmallHeight / 2 rows
    // below the first. Counting those rows with a two-station pitch would put Image2 twice as far
    // away.
    EXPECT_EQ(buffer.Image2 - buffer.Image, std::int64_t{kSmallHeight} / 2 * buffer.Stride);
    EXPECT_EQ(camera_.QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

// The size that is to fail. It sits outside the test because the allocator below receives nothing
// but a byte count.
std::int64_t g_failBytes = 0;
// Throws for exactly one size and really allocates every other, so the start gets through its
// other allocations and fails at the stitch ring.
std::unique_ptr<std::uint8_t[]> failStitchSize(std::size_t bytes) {
    if (static_cast<std::int64_t>(bytes) == g_failBytes) throw std::bad_alloc();
    return std::make_unique<std::uint8_t[]>(bytes);
}

TEST_F(SegmentFlow, StitchRingThatCannotBeHadFailsTheStartWith38) {
    ASSERT_NO_FATAL_FAILURE(open({"a", "QOR-VRD-125-10GM-18L", 1, 4}));
    // The ring is asked for as one block of five buffers: 5 * (222 + height) * pitch, with a
    // station factor of 1 for this camera. The pitch is read from the open camera, so this cannot
    // move above open. If the ring's size changes, this must follow, or nothing fails.
    g_failBytes = 5 * (222 + std::int64_t{kSmallHeight}) * first().m_rowPitch;
    // Replaced after the opening and before the start, so only allocations from here on go through
    // it.
    priv().allocateImageBlock = &failStitchSize;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(camera_.QorZELT_Cmd_Start(), QOR_OUT_OF_MEMORY);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Memory allocation failed: std::bad_alloc\n");
    // A failed start leaves no buffers in the ring, not even some of the five.
    EXPECT_TRUE(priv().stitchRing.buffers.empty());
}

// Frames on the grabbers' threads while another thread redistributes the layout and delays
// and flips the stitch switch: no race (ThreadSanitizer), and every image is the whole scene of
// its frame, stitched or not.
TEST_F(SegmentFlow, RedistributionAndSwitchWhileFramesFlow) {
    ASSERT_NO_FATAL_FAILURE(open({"t", "QOR-VRD-170-10GM-18L", 2, 4}));
    // Ends the test if the redistribution and the frames block each other, which would otherwise
    // hang it.
    Watchdog watchdog(std::chrono::seconds(60), "segment redistribution under flow");
    ASSERT_EQ(camera_.QorZELT_Cmd_Start(), QOR_SUCCESS);
    std::atomic<bool> done{false};
    std::thread redistribute([&] {
        bool on = false;
        while (!done) {
            priv().distributeSegmentLayout();
            priv().distributeSegmentValues(-1);
            priv().distributeSegmentValues(1);
            // The first round switches the stitch off and each later round flips it, so images of
            // both kinds can occur in the loop below.
            priv().sensorStitch->stitchEnabled = on;
            on = !on;
        }
    });
    for (int image = 0; image < 12; ++image) {
        QorZELT_Buffer buffer{};
        ASSERT_EQ(acquireNext(buffer), QOR_SUCCESS);
        // The width is the same stitched or not, so the check holds whichever way the switch stood
        // for this image. Only the scene's columns are compared, as the margin beyond them is not
        // checked for stitched images.
        EXPECT_EQ(buffer.Width, sceneWidth());
        EXPECT_EQ(sceneFault(buffer, buffer.Width), "") << "image " << image;
    }
    // Must come before the join, as the thread loops until it sees the flag.
    done = true;
    redistribute.join();
    EXPECT_EQ(camera_.QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test::flow
