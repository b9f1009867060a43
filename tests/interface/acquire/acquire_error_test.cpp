// The acquisition's error report: the total of lost lines and time-outs, the text naming the
// stations and kinds of trouble, the buffer it must fit, and a station that is not open.
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/acquire/composite_rig.h"
#include "support/log_capture.h"

namespace qorzelt::test {
namespace {

// What one station has counted before the report is asked for.
struct Counts {
    std::int32_t lost;
    std::int32_t timeouts;
};

struct ErrorCase {
    const char* name;
    std::vector<Counts> stations;
    // The size told to the call, which may be smaller than the 64 bytes the test really provides.
    std::uint64_t size;
    QOR_Result result;
    // Expected even when the text does not fit.
    std::uint32_t total;
    const char* text;  // what the buffer holds afterwards ("untouched" is the prefill)
};

// GoogleTest finds this by argument lookup and prints the row's name in place of its raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kPrefill = "untouched";

class AcquireErrorReport : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(AcquireErrorReport, TotalAndText) {
    const ErrorCase& c = GetParam();
    // The row's list of counts sets the number of stations; entry i goes to station i + 1.
    std::vector<StationShape> shapes(c.stations.size(), StationShape{.width = 4, .height = 1});
    CompositeRig rig(shapes);
    for (std::size_t i = 0; i < c.stations.size(); ++i) {
        rig.station(static_cast<int>(i) + 1).m_lostCount = c.stations[i].lost;
        rig.station(static_cast<int>(i) + 1).m_timeoutCount = c.stations[i].timeouts;
    }
    char text[64];
    // The prefill shows whether a refused call wrote into the buffer.
    std::strcpy(text, kPrefill);
    // No row expects 99, so a total that was never set is noticed.
    std::uint32_t total = 99;
    EXPECT_EQ(rig.camera().acquireError(total, text, c.size), c.result);
    EXPECT_EQ(total, c.total);
    EXPECT_STREQ(text, c.text);
}

// In the first row the total is 3 + 1 + 2 = 6. "1:FrameLost:" has 12 characters, the separator 1
// and "2:TimeOut:FrameLost:" 20, which makes 33, so 34 bytes suffice and 33 do not. Within a
// station the time-out is named before the lost lines. Even an empty report needs one byte, for
// its zero.
INSTANTIATE_TEST_SUITE_P(
    Acquire, AcquireErrorReport,
    ::testing::Values(
        // 33 characters and the zero byte.
        ErrorCase{"TwoStationsInTrouble", {{3, 0}, {1, 2}}, 34, QOR_SUCCESS, 6,
                  "1:FrameLost:;2:TimeOut:FrameLost:"},
        ErrorCase{"NoRoomForTheZeroByte", {{3, 0}, {1, 2}}, 33, QOR_BUFFER_TOO_SMALL, 6, kPrefill},
        ErrorCase{"FarTooSmall", {{3, 0}, {1, 2}}, 10, QOR_BUFFER_TOO_SMALL, 6, kPrefill},
        ErrorCase{"OnlyTheTroubledStationIsNamed", {{0, 0}, {0, 4}, {0, 0}}, 64, QOR_SUCCESS, 4,
                  "2:TimeOut:"},
        ErrorCase{"SeparatorOnlyBetweenParts", {{1, 0}, {0, 0}, {2, 0}}, 64, QOR_SUCCESS, 3,
                  "1:FrameLost:;3:FrameLost:"},
        ErrorCase{"NoTrouble", {{0, 0}, {0, 0}}, 1, QOR_SUCCESS, 0, ""},
        ErrorCase{"NoTroubleNoRoom", {{0, 0}}, 0, QOR_BUFFER_TOO_SMALL, 0, kPrefill}),
    [](const auto& info) { return std::string(info.param.name); });

// The 3 lost lines of station 1 are added before closed station 2 ends the walk, and the 5
// time-outs of station 3 are never reached. The text stays as it was, even for the station already
// counted.
TEST(AcquireErrorRefusals, StationNotOpenEndsTheReport) {
    CompositeRig rig({{.width = 4, .height = 1}, {.width = 4, .height = 1},
                      {.width = 4, .height = 1}});
    rig.station(1).m_lostCount = 3;
    rig.station(2).m_isOpen = false;
    rig.station(3).m_timeoutCount = 5;
    LogCapture log;
    char text[64] = "untouched";
    std::uint32_t total = 99;
    EXPECT_EQ(rig.camera().acquireError(total, text, sizeof text), QOR_NOT_OPEN);
    EXPECT_EQ(total, 3u) << "the sum up to the closed station";
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(log.newLinesContaining("AcquireError 2 failed:26.").size(), 1u);
}

TEST(AcquireErrorRefusals, NoStationOrNoText) {
    // An object without stations is refused as not open, although the buffer is valid.
    QorZELTCamera_p empty(nullptr);
    std::uint32_t total = 99;
    char text[8] = "x";
    EXPECT_EQ(empty.acquireError(total, text, sizeof text), QOR_NOT_OPEN);

    CompositeRig rig({{.width = 4, .height = 1}});
    rig.station(1).m_lostCount = 1;
    EXPECT_EQ(rig.camera().acquireError(total, nullptr, 64), QOR_INVALID_ARGUMENT);
    // The total is set to 1 although the null text is refused, so the counts are summed regardless
    // of the buffer.
    EXPECT_EQ(total, 1u);
}

}  // namespace
}  // namespace qorzelt::test
