// What an acquisition makes of a finished ring slot: the seams it blends (where the strips really
// meet, only between strips of at least two columns, never with metadata or on segmented
// devices), the interleaved planes it finds, the record fields, the slot hand-back, and a
// failing fusion run that still delivers the image.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>
#include <ostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/qor_zelt_clock.h"
#include "interface/acquire/composite_rig.h"
#include "siblings/topolux_fusion_control.h"
#include "support/watchdog.h"
#include "support/log_capture.h"

namespace qorzelt::test {
namespace {

// Acquires slot k after marking it ready; the composite bytes before the acquisition are kept
// in `before`.
struct Acquired {
    QOR_Result result = QOR_SUCCESS;
    QorZELT_Buffer buffer{};
    std::vector<std::uint8_t> before;
};

Acquired acquireSlot(CompositeRig& rig, std::int32_t k) {
    Acquired out;
    out.before.assign(rig.slot(k), rig.slot(k) + rig.slotBytes());
    rig.markReady(k);
    out.result = rig.camera().acquireImage(&out.buffer);
    return out;
}

// Every byte of the first `rows` rows equals the byte before the acquisition, except the two of
// each listed seam column c (bytes c - 1 and c), which are blended from bytes c - 2 and c + 1.
void expectSeams(const Acquired& got, const std::uint8_t* image, std::int64_t stride,
                 std::int64_t rows, const std::set<std::int64_t>& seams) {
    std::int64_t wrong = 0;
    for (std::int64_t y = 0; y < rows; ++y) {
        const std::uint8_t* was = got.before.data() + y * stride;
        const std::uint8_t* row = image + y * stride;
        for (std::int64_t x = 0; x < stride; ++x) {
            std::uint8_t expected = was[x];
            if (seams.count(x + 1) != 0) expected = blendedByte(was[x - 1], was[x + 2]);
            if (seams.count(x) != 0) expected = blendedByte(was[x + 1], was[x - 2]);
            if (row[x] != expected && wrong++ < 8) {
                ADD_FAILURE() << "row " << y << " column " << x << ": " << int(row[x])
                              << ", expected " << int(expected);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

struct SeamCase {
    const char* name;
    std::vector<std::int32_t> widths;
    std::int32_t flip;
    std::set<std::int64_t> seams;  // first column right of each blended seam
};

void PrintTo(const SeamCase& c, std::ostream* os) { *os << c.name; }

class SeamBlending : public ::testing::TestWithParam<SeamCase> {};

TEST_P(SeamBlending, BlendsWhereTheStripsMeet) {
    const SeamCase& c = GetParam();
    std::vector<StationShape> shapes;
    for (const std::int32_t w : c.widths) shapes.push_back({.width = w, .height = 6});
    const auto ports = static_cast<std::int32_t>(c.widths.size());
    CompositeRig rig(shapes, c.flip != 0 ? deviceTypeWithPorts(ports) : kUnknownDeviceType,
                     c.flip);
    rig.writeRamp(0, 40);

    const Acquired got = acquireSlot(rig, 0);
    ASSERT_EQ(got.result, QOR_SUCCESS);
    EXPECT_EQ(got.buffer.Image, rig.slot(0));
    expectSeams(got, rig.slot(0), rig.stride(), 6, c.seams);
}

INSTANTIATE_TEST_SUITE_P(
    Composite, SeamBlending,
    ::testing::Values(
        SeamCase{"OneStation", {100}, 0, {}},
        SeamCase{"TwoStations", {100, 100}, 0, {100}},
        SeamCase{"ThreeStations", {100, 100, 90}, 0, {100, 200}},
        // Flipped, station 3 is leftmost: the seams lie at 90 and 190, not at 100 and 200.
        SeamCase{"FlipThreeUnequal", {100, 100, 90}, 1, {90, 190}},
        SeamCase{"FlipTwoUnequal", {100, 60}, 1, {60}},
        // A strip of the ROI that is empty or one column wide has no outer neighbour.
        SeamCase{"RoiEmptyFirstStrip", {0, 11}, 0, {}},
        SeamCase{"RoiOneColumnLastStrip", {50, 1}, 0, {}},
        SeamCase{"RoiOneColumnFirstStrip", {1, 50}, 0, {}},
        SeamCase{"RoiEmptyLastStrip", {11, 0}, 0, {}},
        SeamCase{"NarrowestBlendedStrips", {2, 2}, 0, {2}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SeamValueCase {
    std::uint8_t left;   // byte c - 2
    std::uint8_t right;  // byte c + 1
    std::uint8_t newLeft;
    std::uint8_t newRight;
};

TEST(SeamValues, TwoThirdsOwnSideOneThirdOtherSide) {
    const SeamValueCase cases[] = {
        {30, 90, 50, 70}, {0, 255, 85, 170}, {255, 0, 170, 85}, {255, 255, 255, 255}};
    for (const SeamValueCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.left) << "," << int(c.right));
        CompositeRig rig({{.width = 4, .height = 2}, {.width = 4, .height = 2}});
        std::uint8_t* image = rig.slot(0);
        for (std::int64_t y = 0; y < 2; ++y) {
            image[y * 8 + 2] = c.left;
            image[y * 8 + 5] = c.right;
        }
        QorZELT_Buffer buffer{};
        rig.markReady(0);
        ASSERT_EQ(rig.camera().acquireImage(&buffer), QOR_SUCCESS);
        for (std::int64_t y = 0; y < 2; ++y) {
            EXPECT_EQ(image[y * 8 + 3], c.newLeft) << "row " << y;
            EXPECT_EQ(image[y * 8 + 4], c.newRight) << "row " << y;
            EXPECT_EQ(image[y * 8 + 2], c.left);
            EXPECT_EQ(image[y * 8 + 5], c.right);
        }
    }
}

TEST(SeamBlendingSkipped, WholeRowsWithMetadataAndSegmentedDevices) {
    struct Case {
        const char* name;
        std::int32_t metaData;
        DeviceTypeCode type;
    };
    const Case cases[] = {{"metadata on", 1, kUnknownDeviceType},
                          {"segmented", 0, kSegmentedDeviceTypes.front()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompositeRig rig({{.width = 100, .rowPitch = 120, .height = 4, .metaData = c.metaData},
                          {.width = 100, .rowPitch = 120, .height = 4, .metaData = c.metaData}},
                         c.type);
        rig.writeRamp(0, 1);
        const Acquired got = acquireSlot(rig, 0);
        ASSERT_EQ(got.result, QOR_SUCCESS);
        expectSeams(got, rig.slot(0), rig.stride(), 4, {});
        if (c.metaData == 1) {
            EXPECT_EQ(got.buffer.Width, 240);
            EXPECT_EQ(got.buffer.Stride, 240);
        }
    }
}

TEST(CompositeRecord, FieldsOfTheDeliveredFrame) {
    struct Case {
        const char* name;
        std::int32_t pixelFormat;
        std::int32_t metaData;
        std::int32_t width;         // expected Width and Stride
        std::int32_t pixelField;    // expected PixelFormat (prefilled with 77)
    };
    const Case cases[] = {{"one byte per pixel", 0, 0, 290, 0},
                          {"two bytes per pixel", 1, 0, 580, 1},
                          {"two bytes, whole rows", 1, 1, 720, 1},
                          {"unknown pixel format", 5, 0, 0, 77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompositeRig rig({{.width = 100, .rowPitch = 120, .height = 5, .metaData = c.metaData},
                          {.width = 100, .rowPitch = 120, .height = 5, .metaData = c.metaData},
                          {.width = 90, .rowPitch = 120, .height = 5, .metaData = c.metaData}});
        rig.station(1).m_param.m_pixelFormat = c.pixelFormat;

        QorZELT_Buffer buffer{};
        buffer.PixelFormat = 77;
        buffer.Image2 = buffer.Image3 = reinterpret_cast<std::uint8_t*>(&buffer);
        buffer.FusionValid = true;
        buffer.FusionWidth = buffer.FusionHeight = 9;
        buffer.FusionTimeMs = 9;
        for (int i = 0; i < QORZELT_FUSION_OUTPUTS; ++i) {
            buffer.FusionData[i] = reinterpret_cast<std::uint8_t*>(&buffer);
            buffer.FusionImages[i] = &buffer;
        }
        rig.markReady(0);
        // The frame counts the stations recorded with the slot, not their counters now; no
        // line rate is known, so the disagreement is handed out at once.
        const std::uint64_t recorded[] = {12, 11, 13};
        for (int s = 1; s <= 3; ++s) {
            rig.station(s).m_slotRecords[0].frame = recorded[s - 1];
            rig.station(s).m_frameCount = 40;
        }
        ASSERT_EQ(rig.camera().acquireImage(&buffer), QOR_SUCCESS);
        EXPECT_EQ(buffer.Image, rig.slot(0));
        EXPECT_EQ(buffer.Image2, nullptr);
        EXPECT_EQ(buffer.Image3, nullptr);
        EXPECT_EQ(buffer.Width, c.width);
        EXPECT_EQ(buffer.Stride, c.width);
        EXPECT_EQ(buffer.Height, 5);
        EXPECT_EQ(buffer.FrameNumber, 11u);
        EXPECT_EQ(buffer.PixelFormat, c.pixelField);
        EXPECT_FALSE(buffer.FusionValid);
        EXPECT_EQ(buffer.FusionWidth, 0);
        EXPECT_EQ(buffer.FusionHeight, 0);
        EXPECT_EQ(buffer.FusionTimeMs, 0);
        for (int i = 0; i < QORZELT_FUSION_OUTPUTS; ++i) {
            EXPECT_EQ(buffer.FusionData[i], nullptr);
            EXPECT_EQ(buffer.FusionImages[i], nullptr);
        }
    }
}

struct PlaneCase {
    const char* name;
    std::int32_t ledMode;
    bool multiTrigger;
    std::int32_t height;
    std::int32_t metaData;
    std::int64_t image2;  // offset from Image, -1: null
    std::int64_t image3;
};

void PrintTo(const PlaneCase& c, std::ostream* os) { *os << c.name; }

class InterleavedPlanes : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(InterleavedPlanes, StartWhereTheFrameCallbacksPackThem) {
    const PlaneCase& c = GetParam();
    const StationShape shape{.width = 1000, .rowPitch = 1100, .height = c.height,
                             .metaData = c.metaData};
    CompositeRig rig({shape, shape}, kUnknownDeviceType, 0, 1);
    rig.station(1).m_param.m_ledTriggerMode = c.ledMode;
    rig.station(1).m_multiTrigger = c.multiTrigger;

    QorZELT_Buffer buffer{};
    rig.markReady(0);
    ASSERT_EQ(rig.camera().acquireImage(&buffer), QOR_SUCCESS);
    ASSERT_EQ(buffer.Image, rig.slot(0));
    const auto offset = [&](const std::uint8_t* plane) -> std::int64_t {
        return plane == nullptr ? -1 : plane - buffer.Image;
    };
    EXPECT_EQ(offset(buffer.Image2), c.image2);
    EXPECT_EQ(offset(buffer.Image3), c.image3);
}

INSTANTIATE_TEST_SUITE_P(
    Composite, InterleavedPlanes,
    ::testing::Values(
        PlaneCase{"ThreeLights3000Rows", 7, true, 3000, 0, 2'000'000, 4'000'000},
        PlaneCase{"TwoLights", 3, true, 3000, 0, 3'000'000, -1},
        // 1000 rows in three images of 334, 333 and 333 rows.
        PlaneCase{"ThreeLightsUneven", 7, true, 1000, 0, 334 * 2000, 667 * 2000},
        PlaneCase{"TwoLightsOddHeight", 3, true, 9, 0, 5 * 2000, -1},
        PlaneCase{"WholeRowsUseThePitch", 3, true, 10, 1, 5 * 2200, -1},
        PlaneCase{"NotInterleaved", 7, false, 30, 0, -1, -1},
        PlaneCase{"OneLight", 1, true, 30, 0, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlotHandBack, FreesTheSlotAndWrapsAtTheAllocatedSlotCount) {
    CompositeRig rig({{.width = 8, .height = 2}, {.width = 8, .height = 2}});
    ASSERT_EQ(rig.camera().ringSlots, 10);
    // A device parameter may change the ring size at any time; the indices keep the ring
    // that was allocated.
    for (const std::int32_t ringSize : {3, 0}) {
        SCOPED_TRACE(ringSize);
        rig.camera().ringSize = ringSize;
        for (const auto& op : rig.camera().stations) op->m_readIndex = 9;
        QorZELT_Buffer buffer{};
        rig.markReady(9);
        ASSERT_EQ(rig.camera().acquireImage(&buffer), QOR_SUCCESS);
        EXPECT_EQ(buffer.Image, rig.slot(9));
        for (const auto& op : rig.camera().stations) {
            EXPECT_EQ(op->m_readIndex, 0);
            EXPECT_EQ(*op->m_readyFlags[9], 0);
        }
    }
    EXPECT_EQ(rig.camera().acquireCount, 2u);
}

// A slot whose stations recorded different frames while the one behind writes it next: the
// acquisition waits for that station's frame, but no longer than two frame periods after the
// hand-over (here 2 rows at 10 lines per second: 400 ms).
TEST(SlotHandBack, StationsOfDifferentFramesWaitForTheOneBehindUpToTheirBound) {
    using namespace std::chrono_literals;
    constexpr auto kBound = 400ms;
    for (const bool behindCatchesUp : {true, false}) {
        SCOPED_TRACE(behindCatchesUp ? "the station behind writes its frame" : "it never does");
        CompositeRig rig({{.width = 8, .height = 2}, {.width = 8, .height = 2}});
        rig.station(1).m_lineRate = 10.0;
        rig.markReady(0);
        rig.station(1).m_slotRecords[0].frame = 2;  // station 2 holds frame 1 and writes slot 0 next
        QorZELTCamera_p& camera = rig.camera();
        std::thread behind;
        if (behindCatchesUp) {
            behind = std::thread([&] {
                std::this_thread::sleep_for(20ms);
                {
                    std::lock_guard lock(camera.frameMutex);
                    rig.station(2).m_slotRecords[0] = {2, qorzelt::nowNs()};
                    rig.station(2).m_writeIndex = 1;
                }
                camera.frameReady.notify_all();
            });
        }
        QorZELT_Buffer buffer{};
        const auto begin = std::chrono::steady_clock::now();
        {
            Watchdog watchdog(std::chrono::seconds(20), "a slot of two frames");
            ASSERT_EQ(camera.acquireImage(&buffer), QOR_SUCCESS);
        }
        const auto waited = std::chrono::steady_clock::now() - begin;
        if (behind.joinable()) behind.join();
        if (behindCatchesUp) {
            EXPECT_EQ(buffer.FrameNumber, 2u);
            EXPECT_LT(waited, kBound);
        } else {
            EXPECT_EQ(buffer.FrameNumber, 1u) << "the smallest count recorded";
            EXPECT_GE(waited, kBound - 50ms);
        }
    }
}

TEST(SlotHandBack, StationsOutOfStepDeliverNothing) {
    CompositeRig rig({{.width = 8, .height = 2}, {.width = 8, .height = 2}});
    rig.station(2).m_readIndex = 1;
    rig.markReady(0);
    rig.markReady(1);
    QorZELT_Buffer buffer{};
    EXPECT_EQ(rig.camera().acquireImage(&buffer), QOR_FAILED);
    EXPECT_EQ(buffer.Image, nullptr);
    EXPECT_EQ(*rig.station(1).m_readyFlags[0], 1);
    EXPECT_EQ(*rig.station(2).m_readyFlags[1], 1);
    EXPECT_EQ(rig.station(1).m_readIndex, 0);
    EXPECT_EQ(rig.station(2).m_readIndex, 1);
}

TEST(SlotHandBack, RefusesWithoutRingOrBuffer) {
    CompositeRig rig({{.width = 8, .height = 2}});
    QorZELT_Buffer buffer{};
    EXPECT_EQ(rig.camera().acquireImage(nullptr), QOR_INVALID_ARGUMENT);
    // A read index past the slots that were allocated has no ring buffer.
    rig.station(1).m_readIndex = rig.camera().ringSlots;
    EXPECT_EQ(rig.camera().acquireImage(&buffer), QOR_RESOURCE_MISSING);
    rig.station(1).m_readIndex = 0;
    rig.station(1).m_buffers.clear();
    EXPECT_EQ(rig.camera().acquireImage(&buffer), QOR_RESOURCE_MISSING);
    EXPECT_EQ(rig.camera().acquireCount, 0u);
}

TEST(FusionFailure, DeliversTheImageWithoutFusionAndFreesTheLock) {
    const StationShape shape{.width = 16, .height = 6};
    CompositeRig rig({shape, shape});
    QorZELTCamera_p& camera = rig.camera();
    camera.fusion = std::make_unique<qor_zelt_photometricstereo>();
    camera.fusionEnabled = 1;
    rig.station(1).m_param.m_ledTriggerMode = 3;
    rig.station(1).m_multiTrigger = true;
    camera.refreshFusionGeometry(32);
    rig.writeRamp(0, 1);
    // The fusion tool refuses the second light image.
    topolux_stand_in::reset();
    topolux_stand_in::refuseInput(1);
    LogCapture log;

    QorZELT_Buffer buffer{};
    buffer.FusionValid = true;
    buffer.FusionTimeMs = 5;
    buffer.FusionImages[0] = &buffer;
    rig.markReady(0);
    EXPECT_EQ(camera.acquireImage(&buffer), QOR_FUSION_PARAM_INVALID);
    EXPECT_EQ(buffer.Image, rig.slot(0));
    EXPECT_EQ(buffer.Image2, rig.slot(0) + 3 * 32);
    EXPECT_EQ(buffer.Width, 32);
    EXPECT_EQ(buffer.Height, 6);
    EXPECT_FALSE(buffer.FusionValid);
    EXPECT_EQ(buffer.FusionTimeMs, 0);
    EXPECT_EQ(buffer.FusionImages[0], nullptr);
    // The frame was taken, and the lock is free.
    EXPECT_EQ(rig.station(1).m_readIndex, 1);
    EXPECT_TRUE(camera.frameMutex.try_lock());
    camera.frameMutex.unlock();
    const auto lines = log.newLines(LogFile::Operation);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LogLine& line) {
        return line.level == "error" && line.message == "set image 1 error!";
    }));
    topolux_stand_in::reset();

    // Fusion off, or a height the lights do not divide, never reaches the fusion run.
    camera.fusionEnabled = 0;
    rig.markReady(1);
    EXPECT_EQ(camera.acquireImage(&buffer), QOR_SUCCESS);
    camera.fusionEnabled = 1;
    rig.station(1).m_height = 5;
    rig.markReady(2);
    EXPECT_EQ(camera.acquireImage(&buffer), QOR_SUCCESS);
    EXPECT_EQ(buffer.Height, 5);
}

}  // namespace
}  // namespace qorzelt::test
