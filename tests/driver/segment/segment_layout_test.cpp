// The segment map: where each segment's bytes go in the composite row, from the stations'
// overlaps and overlap sides, with and without the flip; and the distribution of the layout and
// of the line delays to the stations.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_zelt_segment_layout.h"
#include "interface/qor_zelt_ctrl_private.h"

namespace qorzelt::test {
namespace {

using List = std::vector<std::int32_t>;

struct LayoutCase {
    std::string name;
    std::int32_t flip = 0;
    std::int32_t unit = 2048;
    SegmentLists overlaps;
    SegmentLists sides;
    SegmentLists offsets;
    SegmentLists skips;
    SegmentLists lengths;
    std::int32_t width = 0;
};

std::vector<LayoutCase> layoutCases() {
    const List o16(4, 16);
    return {
        // The later segment drops each overlap at its start.
        {"TwoStationsSideZero", 0, 2048, {o16, o16}, {List(4, 0), List(4, 0)},
         {{0, 2048, 4080, 6112}, {8144, 10176, 12208, 14240}},
         {{0, 16, 16, 16}, {16, 16, 16, 16}},
         {{2048, 2032, 2032, 2032}, {2032, 2032, 2032, 2032}}, 16272},
        // The earlier segment drops it at its end; the last keeps all of its unit.
        {"TwoStationsSideOne", 0, 2048, {o16, o16}, {List(4, 1), List(4, 1)},
         {{0, 2032, 4064, 6096}, {8128, 10160, 12192, 14224}},
         {{0, 0, 0, 0}, {0, 0, 0, 0}},
         {{2032, 2032, 2032, 2032}, {2032, 2032, 2032, 2048}}, 16272},
        // Mixed sides and unequal overlaps on one station: the first seam value is never used
        // at the device's edge.
        {"OneStationMixed", 0, 2048, {{5, 10, 20, 30}}, {{1, 0, 0x800000, 0}},
         {{0, 2048, 4066, 6114}}, {{0, 10, 0, 30}}, {{2048, 2018, 2048, 2018}}, 8132},
        // Reversed device: the last station takes the first entries; the sides swap.
        {"FlipTwoStations", 1, 100, {{0, 1, 2, 3}, {4, 5, 6, 7}}, {List(4, 0), List(4, 0)},
         {{378, 475, 573, 672}, {0, 93, 187, 282}},
         {{0, 0, 0, 0}, {0, 0, 0, 0}},
         {{97, 98, 99, 100}, {93, 94, 95, 96}}, 772},
        // An overlap larger than the unit never gives a negative length.
        {"OverlapAboveUnit", 0, 10, {{0, 50, 3, 0}}, {{0, 0, 1, 0}},
         {{0, 10, 10, 20}}, {{0, 50, 0, 0}}, {{10, 0, 10, 10}}, 30},
        // A missing key gives unit 0: every length is 0.
        {"UnitZero", 0, 0, {{0, 4, 4, 4}}, {{0, 0, 0, 0}},
         {{0, 0, 0, 0}}, {{0, 4, 4, 4}}, {{0, 0, 0, 0}}, 0},
        // Short and empty lists: each station takes as many entries as it has overlaps, a
        // missing side counts as 0.
        {"ShortLists", 0, 100, {{0, 10}, {}, {20}}, {{1}},
         {{0, 100}, {}, {190}}, {{0, 10}, {}, {20}}, {{100, 90}, {}, {80}}, 270},
    };
}

class BuildSegmentLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BuildSegmentLayoutTest, PlacesEverySegment) {
    const LayoutCase& c = GetParam();
    SegmentLists offsets;
    SegmentLists skips;
    SegmentLists lengths;
    std::int32_t width = -1;
    BuildSegmentLayout(c.flip, c.unit, c.overlaps, c.sides, offsets, skips, lengths, width);
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(skips, c.skips);
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(width, c.width);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildSegmentLayoutTest, ::testing::ValuesIn(layoutCases()),
                         [](const auto& info) { return info.param.name; });

// A private camera object with stations of a segmented type and given raw delays; no link.
class SegmentValuesTest : public ::testing::Test {
protected:
    void addStations(const SegmentLists& raw, std::int32_t invert, std::int32_t type = 0x2001153) {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            auto op = std::make_unique<Operator>(camera);
            op->m_station = static_cast<std::int32_t>(i + 1);
            op->m_deviceType = type;
            op->m_segDelayRaw = raw[i];
            op->m_segDelay = {-9};  // what the distribution has not touched
            camera.stations.push_back(std::move(op));
        }
        camera.stations.front()->m_segDelayInvert = invert;
    }
    SegmentLists delays() {
        SegmentLists all;
        for (const auto& op : camera.stations) all.push_back(op->m_segDelay);
        return all;
    }

    QorZELTCamera_p camera{nullptr};
};

TEST_F(SegmentValuesTest, InvertCountsFromTheLargestDelayAndFlipReverses) {
    addStations({{2, 5, 0, 7}, {1, 1, 1, 1}}, 1);
    camera.distributeSegmentValues(-1);
    EXPECT_EQ(delays(), (SegmentLists{{5, 2, 7, 0}, {6, 6, 6, 6}}));
    camera.flipEnabled = 1;
    camera.distributeSegmentValues(-1);
    EXPECT_EQ(delays(), (SegmentLists{{0, 7, 2, 5}, {6, 6, 6, 6}}));
    // Any other flip value changes nothing.
    camera.stations[0]->m_segDelayRaw = {0, 0, 0, 0};
    camera.flipEnabled = 2;
    camera.distributeSegmentValues(-1);
    EXPECT_EQ(delays(), (SegmentLists{{0, 7, 2, 5}, {6, 6, 6, 6}}));
}

TEST_F(SegmentValuesTest, OneStationsChangeStoresThatStationUnlessInverted) {
    addStations({{1, 2, 3, 4}, {4, 3, 2, 1}}, 0);
    camera.distributeSegmentValues(1);
    EXPECT_EQ(delays(), (SegmentLists{{-9}, {4, 3, 2, 1}}));

    // Inverted: station 0's change raises the maximum, so station 1's delays move as well.
    camera.stations[0]->m_segDelayInvert = 1;
    camera.stations[0]->m_segDelayRaw = {9, 0, 0, 0};
    camera.distributeSegmentValues(0);
    EXPECT_EQ(delays(), (SegmentLists{{0, 9, 9, 9}, {5, 6, 7, 8}}));
}

TEST_F(SegmentValuesTest, IndexOutsideTheStationsOrOtherTypesChangeNothing) {
    addStations({{1, 2, 3, 4}}, 0);
    for (const std::int32_t index : {1, -2, 7}) camera.distributeSegmentValues(index);
    EXPECT_EQ(delays(), (SegmentLists{{-9}}));

    QorZELTCamera_p other{nullptr};
    auto op = std::make_unique<Operator>(other);
    op->m_deviceType = 0x11111;
    op->m_segDelayRaw = {1, 2, 3, 4};
    op->m_segOverlap = {1, 2, 3, 4};
    other.stations.push_back(std::move(op));
    other.distributeSegmentValues(-1);
    other.distributeSegmentLayout();
    EXPECT_TRUE(other.stations[0]->m_segDelay.empty());
    EXPECT_TRUE(other.stations[0]->m_segOffset.empty());
}

TEST_F(SegmentValuesTest, LayoutGoesToEveryStationWithTheFirstStationsUnit) {
    addStations({{}, {}}, 0);
    for (const auto& op : camera.stations) {
        op->m_segOverlap = {16, 16, 16, 16};
        op->m_segOverlapSide = {0, 0, 0, 0};
        op->m_param.m_dpiIndex = 4;  // 2048 bytes a segment
    }
    camera.distributeSegmentLayout();
    EXPECT_EQ(camera.stations[0]->m_segOffset, (List{0, 2048, 4080, 6112}));
    EXPECT_EQ(camera.stations[1]->m_segSkip, (List{16, 16, 16, 16}));
    for (const auto& op : camera.stations) EXPECT_EQ(op->m_segLayoutWidth, 16272);
}

}  // namespace
}  // namespace qorzelt::test
