// The flat-field upload into the simulated camera: the seven words of every pixel in group and
// block order, each port's pixels on its own station, the remainder group, the progress, fillers
// of the segment upload passed over, refused geometries, and a failing station that ends the
// upload with -1 instead of a hang.
#include <cstdint>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_zelt_hw_driver.h"
#include "processing/flat_field_code.h"
#include "processing/flat_field_correction.h"
#include "qorzelt_sim/flatfield_registers.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_camera.h"
#include "support/watchdog.h"

namespace qorzelt::test {
namespace {

namespace sim = qorzelt_sim;

constexpr std::uint32_t kEnable = 0x01090100;
constexpr std::uint32_t kGroup = 0x01090104;
constexpr std::uint32_t kBlock0 = 0x01090200;

class FlatFieldUploadTest : public SimCameraTest {
protected:
    void SetUp() override {
        SimCameraTest::SetUp();
        if (HasFatalFailure()) return;
        device_ = &openDevice({});  // three ports: 7380, 7380 and 3485 pixels at 300 dpi
        for (const auto& station : cameraPrivate().stations) {
            widths_.push_back(station->GetDpiParam(Operator::kDpiStationWidth, -1));
        }
        width_ = cameraPrivate().stations.front()->GetDpiParam(Operator::kDpiWidthAll, -1);
    }

    FlatfieldCorrectBase& flat() { return *cameraPrivate().flatfield; }

    // Distinct coefficients per pixel, so a word in the wrong place shows.
    void fill(std::size_t entries) {
        flat().polynomials.clear();
        flat().polyThreshold.clear();
        for (std::size_t p = 0; p < entries; ++p) {
            const float f = static_cast<float>(p % 1000) / 1000.0F;
            flat().polynomials.push_back({{-3.7F, f, 0.001F * f}, {1.0F + f, 0.5F, 0.25F * f}});
            flat().polyThreshold.push_back(static_cast<std::int32_t>(p % 300));
        }
        flat().setProgress(10.0F);
    }

    static std::vector<std::uint32_t> wordsOf(const std::vector<std::vector<float>>& e,
                                              std::int32_t t) {
        using namespace qorzelt::flatfield;
        return {floatToCoefficientCode(e[0][2]), floatToCoefficientCode(e[0][1]),
                coefficientInteger12(e[0][0]),   floatToCoefficientCode(e[1][2]),
                floatToCoefficientCode(e[1][1]), coefficientInteger12(e[1][0]),
                static_cast<std::uint32_t>(t) & 0xFFu};
    }

    // The writes of one station, in order.
    std::vector<sim::JournalEntry> writesOf(int position) {
        std::vector<sim::JournalEntry> out;
        for (const auto& e : journal()) {
            if (e.station == position && e.operation == sim::Operation::Write) out.push_back(e);
        }
        return out;
    }

    sim::Device* device_ = nullptr;
    std::vector<std::int32_t> widths_;
    std::int32_t width_ = 0;
};

TEST_F(FlatFieldUploadTest, EveryPortWritesItsPixelsGroupByGroupToItsOwnStation) {
    fill(static_cast<std::size_t>(width_));
    flat().enable_mono();
    EXPECT_EQ(flat().readProgress(), 100.0F);
    std::size_t firstPixel = 0;
    for (int position = 1; position <= 3; ++position) {
        const auto writes = writesOf(position);
        const auto width = static_cast<std::size_t>(widths_[static_cast<std::size_t>(position - 1)]);
        const std::size_t groups = width / 8;
        const std::size_t rest = width % 8;
        // enable, (group, 8 x 7 words) per full group, the remainder group, disable
        ASSERT_EQ(writes.size(), 2 + groups * (1 + 56) + 1 + rest * 7) << position;
        EXPECT_EQ(writes.front().address, kEnable);
        EXPECT_EQ(writes.front().value, 1u);
        EXPECT_EQ(writes.back().address, kEnable);
        EXPECT_EQ(writes.back().value, 0u);
        // The first group: pixel k's seven words at block k.
        EXPECT_EQ(writes[1].address, kGroup);
        EXPECT_EQ(writes[1].value, 0u);
        for (std::size_t k = 0; k < 8; ++k) {
            const auto expected = wordsOf(flat().polynomials[firstPixel + k],
                                          flat().polyThreshold[firstPixel + k]);
            for (std::size_t w = 0; w < 7; ++w) {
                const auto& e = writes[2 + 7 * k + w];
                EXPECT_EQ(e.address, kBlock0 + 0x100 * k + 4 * w);
                EXPECT_EQ(e.value, expected[w]) << "station " << position << " pixel " << k;
            }
        }
        // The remainder group carries the last group number, also without pixels.
        const auto& last = writes[1 + groups * 57];
        EXPECT_EQ(last.address, kGroup);
        EXPECT_EQ(last.value, groups);
        firstPixel += width;
    }
}

// The camera keeps each station's pixels from its port's first pixel on, as its decoder reads
// the codes (truncated mantissas, integer constants).
TEST_F(FlatFieldUploadTest, TheCameraKeepsEveryPixelOfItsPort) {
    fill(static_cast<std::size_t>(width_));
    flat().enable_mono();
    std::size_t first = 0;
    for (int position = 1; position <= 3; ++position) {
        const auto width = static_cast<std::size_t>(widths_[static_cast<std::size_t>(position - 1)]);
        for (const std::size_t pixel : {std::size_t{0}, std::size_t{5}, width - 1}) {
            const auto stored = sim::storedFlatField(device_->station(position),
                                                     static_cast<std::uint32_t>(pixel));
            ASSERT_TRUE(stored.has_value()) << position << " " << pixel;
            const auto& entry = flat().polynomials[first + pixel];
            EXPECT_NEAR(stored->segment0[1], entry[0][1], 0.01) << position << " " << pixel;
            EXPECT_NEAR(stored->segment1[2], entry[1][2], 0.001) << position << " " << pixel;
            EXPECT_EQ(stored->segment0[0], -3.0);
            EXPECT_EQ(stored->threshold,
                      static_cast<std::uint32_t>(flat().polyThreshold[first + pixel]) & 0xFFu);
        }
        EXPECT_FALSE(sim::storedFlatField(device_->station(position),
                                          static_cast<std::uint32_t>(width))
                         .has_value());
        first += width;
    }
}

// One worker per port: each station is written by one thread of its own, none of them the
// caller's.
TEST_F(FlatFieldUploadTest, EachPortIsWrittenByAWorkerOfItsOwn) {
    fill(static_cast<std::size_t>(width_));
    flat().enable_mono();
    std::map<int, std::set<std::thread::id>> threads;
    for (const auto& e : journal()) {
        if (e.operation == sim::Operation::Write) threads[e.station].insert(e.thread);
    }
    ASSERT_EQ(threads.size(), 3u);
    std::set<std::thread::id> all;
    for (const auto& [station, ids] : threads) {
        EXPECT_EQ(ids.size(), 1u) << station;
        all.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.count(std::this_thread::get_id()), 0u);
}

TEST_F(FlatFieldUploadTest, AFailingStationEndsTheUploadWithMinusOneAndNoHang) {
    fill(static_cast<std::size_t>(width_));
    device_->station(2).registers().failNthWrite(100);
    {
        Watchdog watchdog(std::chrono::seconds(30), "flat-field upload");
        flat().enable_mono();
    }
    EXPECT_EQ(flat().readProgress(), -1.0F);
    // The other ports ran to their end.
    EXPECT_EQ(writesOf(1).back().value, 0u);
    EXPECT_EQ(writesOf(3).back().value, 0u);
}

TEST_F(FlatFieldUploadTest, WrongGeometriesAreRefusedBeforeAnyWrite) {
    fill(static_cast<std::size_t>(width_) - 1);
    flat().enable_mono();
    EXPECT_EQ(flat().readProgress(), -1.0F);
    EXPECT_TRUE(journal().empty());

    // A port without an open station: the workers would index past the open ones.
    fill(static_cast<std::size_t>(width_));
    cameraPrivate().stations.back()->m_isOpen = false;
    flat().enable_mono();
    cameraPrivate().stations.back()->m_isOpen = true;
    EXPECT_EQ(flat().readProgress(), -1.0F);
    EXPECT_TRUE(journal().empty());
}

// Five segments of one block of 3649 each fill the width of 18245: 3640 entries without offset
// get 9 trailing fillers, 3640 with offset 5 get 5 before and 4 after, 3644 with offset 5 get 5
// before; fillers are never written.
TEST_F(FlatFieldUploadTest, SegmentsArePaddedToBlocksAndFillersAreNotWritten) {
    ASSERT_EQ(width_, 5 * 3649);
    const std::vector<std::int32_t> widths = {3649, 3640, 3640, 3644, 3649};
    const std::vector<std::int32_t> offsets = {0, 0, 5, 5, 0};
    fill(3649 + 3640 + 3640 + 3644 + 3649);
    flat().blockSize = 3649;
    flat().enable_sensor(widths, offsets);
    EXPECT_EQ(flat().readProgress(), 100.0F);
    ASSERT_EQ(flat().polyThreshold.size(), static_cast<std::size_t>(width_));
    EXPECT_EQ(flat().polyThreshold[3649 + 3640], -1);
    EXPECT_EQ(flat().polyThreshold[2 * 3649], -1);
    // The third segment's first entry (entry 7289 of the fit) follows its 5 leading fillers.
    EXPECT_EQ(flat().polyThreshold[2 * 3649 + 4], -1);
    EXPECT_EQ(flat().polyThreshold[2 * 3649 + 5], 7289 % 300);
    std::size_t pixelWords = 0;
    for (const auto& e : journal()) {
        if (e.operation == sim::Operation::Write && e.address >= kBlock0) ++pixelWords;
    }
    EXPECT_EQ(pixelWords, 7u * (3649 + 3640 + 3640 + 3644 + 3649));
}

TEST_F(FlatFieldUploadTest, ASegmentThatDoesNotFitItsBlockIsRefused) {
    fill(3650 + 4 * 3649);
    flat().blockSize = 3649;
    flat().enable_sensor({3650, 3649, 3649, 3649, 3649}, {0, 0, 0, 0, 0});
    EXPECT_EQ(flat().readProgress(), -1.0F);
    EXPECT_TRUE(journal().empty());
}

}  // namespace
}  // namespace qorzelt::test
