// The composite image ring: its size from the stations' geometry (equal and unequal stations,
// pixel formats, ring sizes), where every station's slots point, a second allocation replacing
// the first, and the failures (no station, no slot, no memory, a size beyond 64 bits) leaving no
// list that points into released memory.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "support/log_capture.h"

namespace {

using qorzelt::test::LogCapture;
using qorzelt::test::LogLine;

// The size inputs of one station. The pitch counts one byte a pixel; a pixel format of 1 doubles
// the bytes, the other formats tested here do not.
struct Geometry {
    std::int32_t rowPitch;
    std::int32_t height;
    std::int32_t pixelFormat = 0;
};

// Works on a bare camera object with no device behind it: the stations are Operators that hold
// only a number and a geometry, which is all these tests give InitializeMemory() to work from.
class ImageRing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QorZELT_SDK::QorZELTLogger::init("HANDLE1"); }

    // Numbers the stations on from those already in the list and sets stationCount to match it, so
    // the two must not be changed separately.
    void addStations(const std::vector<Geometry>& stations) {
        for (const Geometry& g : stations) {
            auto op = std::make_unique<Operator>(camera);
            op->m_station = static_cast<std::int32_t>(camera.stations.size()) + 1;
            op->m_rowPitch = g.rowPitch;
            op->m_height = g.height;
            op->m_param.m_pixelFormat = g.pixelFormat;
            camera.stations.push_back(std::move(op));
        }
        camera.stationCount = static_cast<std::int32_t>(camera.stations.size());
    }

    // Every station's slot j points at composite buffer j of a block of stations x share bytes
    // per buffer, and the block reads 1 throughout.
    void expectRing(std::int32_t slots, std::int64_t share) {
        // With two stations, a share of 64 and 10 slots the block has 1280 bytes, and slot 3 of
        // both stations starts at byte 3 x 2 x 64 = 384. The expected address has no station term:
        // all stations hold the same pointer for a slot.
        const auto count = static_cast<std::int64_t>(camera.stations.size());
        // Must stay a fatal assertion, because the block is dereferenced below. It ends this
        // helper only; the calling test goes on.
        ASSERT_NE(camera.imageBlock, nullptr);
        EXPECT_EQ(camera.ringSlots, slots);
        EXPECT_EQ(camera.stationBytes, share);
        EXPECT_EQ(camera.imageBlockBytes, share * slots * count);
        const std::uint8_t* block = camera.imageBlock.get();
        for (const auto& station : camera.stations) {
            ASSERT_EQ(station->m_buffers.size(), static_cast<std::size_t>(slots))
                << "station " << station->m_station;
            for (std::int32_t j = 0; j < slots; ++j) {
                EXPECT_EQ(station->m_buffers[static_cast<std::size_t>(j)],
                          block + j * count * share)
                    << "station " << station->m_station << " slot " << j;
            }
        }
        const auto bytes = static_cast<std::size_t>(camera.imageBlockBytes);
        EXPECT_TRUE(std::all_of(block, block + bytes, [](std::uint8_t b) { return b == 1; }));
    }

    // Null block, zero slots and empty lists belong together: a list that kept its pointers after
    // the block was released would dangle.
    void expectNoRing() {
        EXPECT_EQ(camera.imageBlock, nullptr);
        EXPECT_EQ(camera.ringSlots, 0);
        for (const auto& station : camera.stations) {
            EXPECT_TRUE(station->m_buffers.empty()) << "station " << station->m_station;
        }
    }

    QorZELTCamera_p camera{nullptr};
};

struct SizeCase {
    std::string name;
    std::vector<Geometry> stations;
    std::int32_t ringSize;
    std::int64_t share;  // bytes of one station in one composite buffer
};

// Pitch, height and bytes a pixel are each maximised over the stations on their own. Stations of
// 24 x 2 and 8 x 5 thus need 24 x 5 = 120 bytes each, more than the 48 and 40 they fill
// themselves, and one two-byte station doubles the share of all.
TEST_F(ImageRing, SizedForTheLargestStationAtItsPixelFormat) {
    const SizeCase cases[] = {
        {"equal stations", {{16, 4}, {16, 4}}, 10, 16 * 4},
        {"one station, three slots", {{24, 3}}, 3, 24 * 3},
        {"a taller second station", {{16, 4}, {16, 6}}, 10, 16 * 6},
        {"a wider second station", {{16, 4}, {24, 4}, {16, 4}}, 10, 24 * 4},
        {"pitch of one, height of another", {{24, 2}, {8, 5}}, 2, 24 * 5},
        {"two bytes a pixel", {{16, 4, 1}, {16, 4, 1}}, 10, 2 * 16 * 4},
        {"two bytes on one station", {{16, 4, 0}, {16, 4, 1}}, 4, 2 * 16 * 4},
        {"pixel format -1 keeps one byte", {{16, 4, -1}}, 10, 16 * 4},
        {"pixel format 7 keeps one byte", {{16, 4, 7}}, 10, 16 * 4},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one camera, so the stations of the last case must go first. Its block
        // stays until InitializeMemory() replaces it, which makes each later case a reallocation
        // too.
        camera.stations.clear();
        addStations(c.stations);
        camera.ringSize = c.ringSize;
        ASSERT_EQ(camera.InitializeMemory(), QOR_SUCCESS);
        expectRing(c.ringSize, c.share);
    }
}

TEST_F(ImageRing, LogsBeginAndEnd) {
    addStations({{16, 4}});
    LogCapture log;
    ASSERT_EQ(camera.InitializeMemory(), QOR_SUCCESS);
    std::vector<std::string> messages;
    for (const LogLine& line : log.newLines()) messages.push_back(line.message);
    // The whole list is compared, so an additional log line between begin and end fails as well.
    EXPECT_EQ(messages, (std::vector<std::string>{"init memory begin", "init memory end"}));
}

// Goes from the default 10 slots to 4. Lists that were appended to instead of rebuilt would hold
// 14 entries and fail the size check.
TEST_F(ImageRing, SecondAllocationReplacesTheFirst) {
    addStations({{16, 4}, {16, 4}});
    ASSERT_EQ(camera.InitializeMemory(), QOR_SUCCESS);
    camera.ringSize = 4;
    ASSERT_EQ(camera.InitializeMemory(), QOR_SUCCESS);
    expectRing(4, 64);
}

TEST_F(ImageRing, KeepsTheSlotCountItAllocated) {
    // The frame path indexes by the slots allocated, whatever the ring size says until the next
    // start.
    addStations({{16, 4}});
    camera.ringSize = 3;
    ASSERT_EQ(camera.InitializeMemory(), QOR_SUCCESS);
    camera.ringSize = 12;
    EXPECT_EQ(camera.ringSlots, 3);
    EXPECT_EQ(camera.stations.front()->m_buffers.size(), 3u);
}

// The empty log shows that the station check comes before the "init memory begin" line.
TEST_F(ImageRing, WithoutStationsNothingHappens) {
    LogCapture log;
    EXPECT_EQ(camera.InitializeMemory(), QOR_NOT_OPEN);
    EXPECT_TRUE(log.newLines().empty());
    expectNoRing();
}

// The ring size has to be checked before the old block is released, since the ring of 10 slots
// must survive both refused calls with its pointers and contents.
TEST_F(ImageRing, RingWithoutSlotsIsRefusedAndKeepsTheRing) {
    addStations({{16, 4}, {16, 4}});
    ASSERT_EQ(camera.InitializeMemory(), QOR_SUCCESS);
    for (const std::int32_t ringSize : {0, -1}) {
        SCOPED_TRACE(ringSize);
        camera.ringSize = ringSize;
        EXPECT_EQ(camera.InitializeMemory(), QOR_INVALID_ARGUMENT);
        expectRing(10, 64);
    }
}

// Stands in for the camera's allocation function and fails whatever size is asked for, so the
// error path runs without using up real memory.
std::unique_ptr<std::uint8_t[]> failingAllocator(std::size_t) {
    throw std::bad_alloc();
}

// The first call succeeds so that the stations hold pointers into a real block; only then can the
// failing second call show that they are cleared.
TEST_F(ImageRing, FailedAllocationLeavesNoListIntoReleasedMemory) {
    addStations({{16, 4}, {16, 4}});
    ASSERT_EQ(camera.InitializeMemory(), QOR_SUCCESS);
    camera.allocateImageBlock = &failingAllocator;

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(camera.InitializeMemory(), QOR_OUT_OF_MEMORY);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Memory allocation failed: std::bad_alloc\n");
    expectNoRing();
}

// One share, 2 x (2^31 - 1)^2, is just below 2^63 and still fits a signed 64-bit integer.
// Multiplying by the slots and the two stations takes it to about 2^95, so the overflow check has
// to cover those products too. The allocator is not replaced here: the size itself must cause the
// failure.
TEST_F(ImageRing, SizeBeyondSixtyFourBitsFailsLikeAnAllocation) {
    constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
    addStations({{kLargest, kLargest, 1}, {kLargest, kLargest, 1}});
    camera.ringSize = kLargest;

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(camera.InitializeMemory(), QOR_OUT_OF_MEMORY);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Memory allocation failed: std::bad_array_new_length\n");
    expectNoRing();
}

}  // namespace
