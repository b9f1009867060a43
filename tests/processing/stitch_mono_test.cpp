// The stitch ring and the stitching of delivered images on the segmented device types, with
// our own stitch library stand-in: the ring's size and failures, the strips placed by their
// offsets, the parameter set of the first station's DPI, interleaved planes, the requested
// height against the buffer, and every case that delivers the composite unstitched.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/qor_zelt_log.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "siblings/stitch/qor_sensor_stitch.h"
#include "support/log_capture.h"

namespace qorzelt::test {
namespace {

using qorzelt_stitch::lastStitchCall;

// Columns of one sensor's strip. Four sensors make a station 4 * 2048 = 8192 columns wide.
constexpr std::int64_t kUnit = 2048;  // 1800 dpi
// 64 bytes more than the 8192 columns of a station, so row pitch and composite stride differ in
// these tests.
constexpr std::int64_t kPitch = 8256;

// The last term tells columns 256 apart from each other: 7 * 256 is a multiple of 256 and would
// vanish in the byte. Column 0 of row 0 gives 0, column 256 gives 1792 + 1, which is 1 as a byte.
std::uint8_t pixel(std::int64_t row, std::int64_t column) {
    return static_cast<std::uint8_t>(row * 31 + column * 7 + (column >> 8));
}

// With zero offsets and unit scalings the stitch is a plain copy. dy0 marks a set so that a test
// can tell two sets apart; entries must be at least 1, because dy[0] is written without a check.
SensorStitchParam neutralSet(std::size_t entries, float dy0 = 0.0f) {
    SensorStitchParam set;
    set.dx.assign(entries, 0.0f);
    set.dy.assign(entries, 0.0f);
    set.shear.assign(entries, 0.0f);
    set.dy[0] = dy0;
    set.scalingY = 1.0f;
    set.scalingNewY = 1.0f;
    return set;
}

class StitchMono : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QorZELT_SDK::QorZELTLogger::init("HANDLE1"); }
    // The hooks are shared by all tests in the process. They are reset before and after each test
    // so that a forced failure or result does not reach the next one.
    void SetUp() override { qorzelt_stitch::resetStitchHooks(); }
    void TearDown() override { qorzelt_stitch::resetStitchHooks(); }

    // Stations of a segmented type at 1800 dpi with frames of `height` rows, and a composite
    // of `height` rows of width x stride bytes delivered in `buffer`.
    void open(int stations, std::int32_t height, std::int64_t width, std::int64_t stride,
              std::int32_t type = 0x2001153) {
        for (int p = 1; p <= stations; ++p) {
            auto op = std::make_unique<Operator>(camera);
            op->m_station = p;
            op->m_deviceType = type;
            op->m_param.m_dpiIndex = 4;
            op->m_rowPitch = static_cast<std::int32_t>(kPitch);
            op->m_height = height;
            camera.stations.push_back(std::move(op));
        }
        camera.stationCount = stations;
        const auto entries = static_cast<std::size_t>(stations) * 4;
        // The set must have four entries for each station. One of another length makes
        // stitchMono1800() deliver the image unstitched, as the case SetOfOtherStationCount shows.
        camera.sensorStitch->workParam1800 = neutralSet(entries);
        // The 5.0 makes this set differ from the 1800 one, so taking it by mistake at 1800 dpi
        // would shift strip 0 by five rows and break the pixel checks.
        camera.sensorStitch->workParam900 = neutralSet(entries, 5.0f);
        // The stations must be in place before this call, because the ring is sized from them. It
        // reports success for device types without a ring too. A failed ASSERT leaves open() only;
        // the calling test goes on.
        ASSERT_EQ(camera.InitializeMemory_1800_dpi(), QOR_SUCCESS);

        composite.resize(static_cast<std::size_t>(height * stride));
        for (std::int64_t r = 0; r < height; ++r) {
            // The columns between width and stride are filled as well, so padding holds pattern
            // bytes and not zeros.
            for (std::int64_t x = 0; x < stride; ++x) composite[r * stride + x] = pixel(r, x);
        }
        delivered = QorZELT_Buffer{};
        delivered.Image = composite.data();
        delivered.Width = static_cast<std::int32_t>(width);
        delivered.Height = height;
        delivered.Stride = static_cast<std::int32_t>(stride);
        // buffer is what the stitching changes in place; delivered stays as the record of what
        // went in.
        buffer = delivered;
    }
    Operator& first() { return *camera.stations.front(); }
    void expectUnstitched() {
        EXPECT_EQ(buffer.Image, delivered.Image);
        EXPECT_EQ(buffer.Image2, delivered.Image2);
        EXPECT_EQ(buffer.Width, delivered.Width);
        EXPECT_EQ(buffer.Height, delivered.Height);
        EXPECT_EQ(buffer.Stride, delivered.Stride);
        // An unstitched image must not use up a ring buffer. This holds only in tests without an
        // earlier successful stitch, since each of those moves the index.
        EXPECT_EQ(camera.stitchRing.index, 0);
    }
    bool inStitchRing(const std::uint8_t* p) const {
        const std::uint8_t* block = camera.stitchRing.block.get();
        // Tests against the whole block and not one buffer, with the end excluded.
        return p >= block &&
               p < block + camera.stitchRing.bufferBytes * camera.stitchRing.bufferCount;
    }

    QorZELTCamera_p camera{nullptr};
    std::vector<std::uint8_t> composite;
    QorZELT_Buffer delivered{};
    QorZELT_Buffer buffer{};
};

TEST_F(StitchMono, RingHoldsFiveBuffersOfTheFirstStationsGeometry) {
    open(2, 1000, 4 * kUnit, 4 * kUnit);
    // Only station 1 is changed and station 2 keeps 8256, which shows whose pitch counts. The ring
    // made by open() still has the old size, hence the second InitializeMemory_1800_dpi().
    camera.stations[0]->m_rowPitch = 8192;
    LogCapture log;
    ASSERT_EQ(camera.InitializeMemory_1800_dpi(), QOR_SUCCESS);
    // 20021248 is 2444 rows of 8192 bytes, the pitch just given to the first station.
    EXPECT_EQ(camera.stitchRing.bufferBytes, 20021248);
    ASSERT_EQ(camera.stitchRing.buffers.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        // The five buffers lie back to back in one block, so buffer 4 starts at 4 * 20021248 with
        // no gap before it.
        EXPECT_EQ(camera.stitchRing.buffers[i], camera.stitchRing.block.get() + i * 20021248);
    }
    const std::uint8_t* block = camera.stitchRing.block.get();
    // The fresh ring is filled with ones, not zeros, over all five buffers.
    EXPECT_TRUE(std::all_of(block, block + 5 * 20021248, [](std::uint8_t b) { return b == 1; }));
    EXPECT_EQ(log.newLinesContaining("init 1800 memory begin").size(), 1u);
    EXPECT_EQ(log.newLinesContaining("init memory end").size(), 1u);

    // Pixel format 1 doubles it.
    camera.stations[0]->m_param.m_pixelFormat = 1;
    ASSERT_EQ(camera.InitializeMemory_1800_dpi(), QOR_SUCCESS);
    EXPECT_EQ(camera.stitchRing.bufferBytes, 2 * 20021248);
}

// Has the signature of allocateImageBlock and throws for any size, which brings on the
// out-of-memory path without using up memory.
std::unique_ptr<std::uint8_t[]> failingAllocator(std::size_t) { throw std::bad_alloc(); }

TEST_F(StitchMono, RingThatCannotBeHadGives38AndNoRing) {
    // open() builds a working ring first, so the checks below also show that a failed attempt
    // drops the earlier ring and its buffer pointers.
    open(1, 8, 4 * kUnit, 4 * kUnit);
    // Replaced after open(), whose own allocation has to succeed.
    camera.allocateImageBlock = &failingAllocator;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(camera.InitializeMemory_1800_dpi(), QOR_OUT_OF_MEMORY);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Memory allocation failed: std::bad_alloc\n");
    EXPECT_EQ(camera.stitchRing.block, nullptr);
    EXPECT_TRUE(camera.stitchRing.buffers.empty());
    // Without a ring the image goes out unstitched.
    camera.stitchMono1800(&buffer);
    expectUnstitched();
}

TEST_F(StitchMono, OtherDeviceTypesHaveNoRingAndNoStitch) {
    open(1, 8, 4 * kUnit, 4 * kUnit, 0x11111);
    EXPECT_EQ(camera.stitchRing.block, nullptr);
    camera.stitchMono1800(&buffer);
    expectUnstitched();
    // The result alone could also come from a failed stitch; the call count shows that the library
    // was not even asked.
    EXPECT_EQ(lastStitchCall().calls, 0);
}

TEST_F(StitchMono, ZeroOffsetsCopyTheImageIntoTheNextStitchBuffer) {
    // The image is 40 columns narrower than its stride, so Width and Stride must each be carried
    // over on their own. The row comparison stops at Width and says nothing about the padding.
    open(1, 6, 4 * kUnit - 40, 4 * kUnit);
    // Six images for five buffers: the images use buffers 0, 1, 2, 3, 4 and 0 again, and the index
    // after them reads 1, 2, 3, 4, 0, 1.
    for (int image = 0; image < 6; ++image) {
        // Restored every round because stitchMono1800() points Image into the ring; otherwise the
        // next round would stitch its own output.
        buffer = delivered;
        camera.stitchMono1800(&buffer);
        EXPECT_EQ(buffer.Image, camera.stitchRing.buffers[static_cast<std::size_t>(image % 5)]);
        EXPECT_EQ(camera.stitchRing.index, (image + 1) % 5);
    }
    EXPECT_EQ(buffer.Width, delivered.Width);
    EXPECT_EQ(buffer.Height, 6);
    EXPECT_EQ(buffer.Stride, delivered.Stride);
    EXPECT_EQ(buffer.Image2, nullptr);
    for (std::int64_t r = 0; r < 6; ++r) {
        EXPECT_TRUE(std::equal(buffer.Image + r * buffer.Stride,
                               buffer.Image + r * buffer.Stride + buffer.Width,
                               composite.begin() + r * delivered.Stride))
            << "row " << r;
    }
    EXPECT_EQ(lastStitchCall().unit, kUnit);
}

TEST_F(StitchMono, OffsetsMoveTheirStrip) {
    open(1, 6, 4 * kUnit, 4 * kUnit);
    SensorStitchParam& set = camera.sensorStitch->workParam1800;
    set.dy[1] = 2.0f;  // strip 1 shows the rows two below
    set.dx[2] = 3.0f;  // strip 2 shows the columns three to the right
    camera.stitchMono1800(&buffer);
    const std::int64_t s = buffer.Stride;
    for (std::int64_t r = 0; r < 6; ++r) {
        for (std::int64_t x = 0; x < 4 * kUnit; ++x) {
            // sr and sc are the source position of an output pixel. In strip 1, output row 3 shows
            // row 5; in strip 2, output column 4096 shows column 4099.
            std::int64_t sr = r;
            std::int64_t sc = x;
            if (x >= kUnit && x < 2 * kUnit) sr += 2;
            if (x >= 2 * kUnit && x < 3 * kUnit) sc += 3;
            // Rows past the composite come out as 0: rows 4 and 5 of strip 1 would need rows 6 and
            // 7 of a six-row image. Columns need no such test, since strip 2 reads at most column
            // 6146 of 8192.
            const std::uint8_t want = sr < 6 ? pixel(sr, sc) : 0;
            // ASSERT stops at the first wrong pixel; EXPECT could print up to 6 * 8192 = 49152
            // failures.
            ASSERT_EQ(buffer.Image[r * s + x], want) << "row " << r << " column " << x;
        }
    }
}

TEST_F(StitchMono, SetFollowsTheDpiAndHoldsEverySensorFirstStationFirst) {
    open(2, 6, 8 * kUnit, 8 * kUnit);
    // Each set gets its own recognisable run, dy 0 to 7 in the 900 set and dx 10 to 17 in the 1800
    // set, so both the choice of set and the order of sensors can be read from the recorded call.
    for (std::size_t j = 0; j < 8; ++j) {
        camera.sensorStitch->workParam900.dy[j] = static_cast<float>(j);
        camera.sensorStitch->workParam1800.dx[j] = static_cast<float>(10 + j);
    }
    camera.stitchMono1800(&buffer);
    auto call = lastStitchCall();
    ASSERT_EQ(call.strips, 8);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(call.dx[j], 10.0f + j);

    for (const auto& op : camera.stations) op->m_param.m_dpiIndex = 3;  // 900 dpi: 1024 a strip
    buffer = delivered;
    // Eight strips of 1024 columns fill half of the stride, which stays at 16384.
    buffer.Width = static_cast<std::int32_t>(8 * 1024);
    camera.stitchMono1800(&buffer);
    call = lastStitchCall();
    EXPECT_EQ(call.unit, 1024);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(call.dy[j], static_cast<float>(j));
}

TEST_F(StitchMono, InterleavedPlanesFollowTheRowPacking) {
    open(1, 1001, 4 * kUnit, 4 * kUnit);
    first().m_multiTrigger = true;
    // Mode 3 means two interleaved planes, provided m_multiTrigger is set as well.
    first().m_param.m_ledTriggerMode = 3;
    camera.stitchMono1800(&buffer);
    const auto call = lastStitchCall();
    // The recorded call is the last one, that of plane 1. With 1001 rows, plane 0 takes the extra
    // one, 501, so plane 1 starts at row 501 and has 500.
    EXPECT_EQ(call.input.data, composite.data() + 501 * delivered.Stride);
    EXPECT_EQ(call.input.height, 500);
    ASSERT_NE(buffer.Image2, nullptr);
    EXPECT_EQ(buffer.Image3, nullptr);
    // The planes share one ring buffer, each with an equal slice, so plane 1 starts at half the
    // buffer and not right behind the last row of plane 0.
    const std::int64_t slice = camera.stitchRing.bufferBytes / 2;
    EXPECT_EQ(buffer.Image2 - buffer.Image, slice);
    // Plane 0 holds rows 0 to 500 of the composite, plane 1 rows 501 to 1000.
    const std::int64_t s = delivered.Stride;
    // First and last row of the plane; a split one row off would show at one of them.
    for (const std::int64_t r : {0, 500}) {
        EXPECT_EQ(buffer.Image[r * s + 5], pixel(r, 5)) << "plane 0 row " << r;
    }
    for (const std::int64_t r : {0, 499}) {
        EXPECT_EQ(buffer.Image2[r * s + 5], pixel(501 + r, 5)) << "plane 1 row " << r;
    }
    // The height asked for is the rows of the plane's slice, never more.
    EXPECT_EQ(call.output.height, slice / s);
    // Plane 1 has the last slice, so its end must not pass the end of the ring buffer. Dividing
    // the slice by the stride rounds down, which keeps this true when they don't divide evenly.
    EXPECT_LE(call.output.data + std::int64_t{call.output.height} * s,
              camera.stitchRing.buffers[0] + camera.stitchRing.bufferBytes);
    EXPECT_TRUE(inStitchRing(buffer.Image2));
}

TEST_F(StitchMono, ThreePlanesLieOneThirdOfTheBufferApart) {
    open(1, 30, 4 * kUnit, 4 * kUnit);
    first().m_multiTrigger = true;
    first().m_param.m_ledTriggerMode = 7;
    // Mode 7 gives three planes, so the 30 rows split into 10 each, which is the height the caller
    // gets back.
    camera.stitchMono1800(&buffer);
    const std::int64_t third = camera.stitchRing.bufferBytes / 3;
    EXPECT_EQ(buffer.Image2 - buffer.Image, third);
    EXPECT_EQ(buffer.Image3 - buffer.Image, 2 * third);
    EXPECT_EQ(buffer.Height, 10);
}

struct UnstitchedCase {
    std::string name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*arrange)(QorZELTCamera_p& camera);
};

std::vector<UnstitchedCase> unstitchedCases() {
    // The override triples are first row, row count and width. {220, 20, 100} ends at row 240 of a
    // 228-row slice, and 9000 columns exceed the stride of 8192. The set of 8 entries belongs to
    // two stations while the camera has one. The names become test names, so they may hold only
    // letters and digits.
    return {
        {"SwitchOff", [](QorZELTCamera_p& c) { c.sensorStitch->stitchEnabled = false; }},
        {"EmptySet", [](QorZELTCamera_p& c) { c.sensorStitch->workParam1800 = {}; }},
        {"SetOfOtherStationCount",
         [](QorZELTCamera_p& c) { c.sensorStitch->workParam1800 = neutralSet(8); }},
        {"DpiWithoutSet",
         [](QorZELTCamera_p& c) { c.stations.front()->m_param.m_dpiIndex = 1; }},
        {"LibraryFails", [](QorZELTCamera_p&) { qorzelt_stitch::setStitchFails(true); }},
        {"ResultBelowTheBuffer",
         [](QorZELTCamera_p&) { qorzelt_stitch::setStitchResultOverride(true, {220, 20, 100}); }},
        {"ResultNegativeRow",
         [](QorZELTCamera_p&) { qorzelt_stitch::setStitchResultOverride(true, {-1, 5, 100}); }},
        {"ResultWiderThanStride",
         [](QorZELTCamera_p&) { qorzelt_stitch::setStitchResultOverride(true, {0, 5, 9000}); }},
        {"ResultWithoutRows",
         [](QorZELTCamera_p&) { qorzelt_stitch::setStitchResultOverride(true, {0, 0, 100}); }},
    };
}

class StitchUnstitched : public StitchMono, public ::testing::WithParamInterface<UnstitchedCase> {};

TEST_P(StitchUnstitched, DeliversTheComposite) {
    open(1, 6, 4 * kUnit, 4 * kUnit);  // slices of 228 rows
    // Must follow open(), which fills the parameter sets and the DPI index and would undo the
    // change.
    GetParam().arrange(camera);
    camera.stitchMono1800(&buffer);
    // One check serves all cases: the caller gets its own composite back, whatever kept the stitch
    // from being used.
    expectUnstitched();
}

INSTANTIATE_TEST_SUITE_P(Cases, StitchUnstitched, ::testing::ValuesIn(unstitchedCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qorzelt::test
