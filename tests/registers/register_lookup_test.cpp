// RegisterManager::getAddress as the stations see it: table selection by code and variant, hits,
// misses with and without their warning, spot values of the row layout, first-wins loading, and
// the key texts of the per-resolution fields.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "register_test_support.h"
#include "registers/qor_zelt_register_keys.h"
#include "registers/qor_zelt_register_tables.h"
#include "registers/qor_zelt_register_type.h"

namespace qorzelt::test {
namespace {

// The value alone cannot tell a stored zero from a miss, so the warning column separates them. It
// is nullopt for hits and also for misses that stay silent. The text in what only labels a
// failure.
struct LookupCase {
    const char* what;
    DeviceTypeCode type;
    std::int32_t variant;
    std::string_view key;
    std::uint32_t expected;
    std::optional<std::string_view> warning;  // the exact text, when the miss is logged
};

// A zero can come about in four ways: a key missing from a table that warns, a key missing from a
// table that stays silent, a code that selects no table, and a stored zero. Only the first one
// logs. The warning prints the code in decimal, so 0x11111 appears as 69905. Keys match exactly,
// including case and blanks, and an empty key is an ordinary miss. The variant counts as zero or
// nonzero, so 7 selects the same table as 1, and codes outside the 0x11111 group ignore it.
TEST(RegisterLookup, SelectsByCodeAndVariantAndWarnsOnMisses) {
    const LookupCase cases[] = {
        {"0x11111 without variant lacks the second status word", 0x11111, 0,
         "DARK_CORRECT_STATUS_2", 0, "DeviceType=69905, Addr not found: DARK_CORRECT_STATUS_2"},
        {"0x11111 with variant holds it", 0x11111, 1, "DARK_CORRECT_STATUS_2", 0x1040074,
         std::nullopt},
        {"0x11111 variant 0", 0x11111, 0, "DARK_CORRECT_STATUS", 0x1040030, std::nullopt},
        {"0x11111 variant 1", 0x11111, 1, "DARK_CORRECT_STATUS", 0x1040070, std::nullopt},
        {"any nonzero variant selects the newer table", 0x11111, 7, "DARK_CORRECT_STATUS",
         0x1040070, std::nullopt},
        {"0x12121 variant 0", 0x12121, 0, "DARK_CORRECT_STATUS", 0x1040030, std::nullopt},
        {"0x12121 variant 1", 0x12121, 1, "DARK_CORRECT_STATUS", 0x1040070, std::nullopt},
        {"0x11121 variant 1 row", 0x11121, 1, "METADATA_600DPI_WIDTH", 11112, std::nullopt},
        {"0x12111 variant 0 row", 0x12111, 0, "METADATA_600DPI_WIDTH", 8656, std::nullopt},
        {"variant ignored outside the 0x11111 group", 0x21111, 1, "METADATA_600DPI_WIDTH", 14792,
         std::nullopt},
        {"variant ignored for correction keys", 0x21111, 0, "DARK_CORRECT_STATUS", 0x1040070,
         std::nullopt},
        {"395 trigger pulse", 0x72131, 0, "TRIGGER_WIDTH", 100, std::nullopt},
        {"392 trigger pulse", 0x11111, 0, "TRIGGER_WIDTH", 20, std::nullopt},
        {"no 1200 dpi outside the 395 group", 0x21111, 0, "Line_MinWidth_1200DPI", 0,
         "DeviceType=135441, Addr not found: Line_MinWidth_1200DPI"},
        {"1200 dpi of the 395 group", 0x71131, 0, "Line_MinWidth_1200DPI", 18170, std::nullopt},
        {"segmented tables miss silently", 0x1001143, 0, "METADATA_1800DPI_IMAGE1_START", 0,
         std::nullopt},
        {"segmented colour table misses silently", 0x3001253, 1, "METADATA_300DPI_WIDTH", 0,
         std::nullopt},
        {"a start key no table holds", 0x11111, 0, "METADATA_300DPI_IMAGE1_START", 0,
         "DeviceType=69905, Addr not found: METADATA_300DPI_IMAGE1_START"},
        {"unknown model", -1, 0, "NETWORK_PORTS", 0, std::nullopt},
        {"code 0", 0, 0, "NETWORK_PORTS", 0, std::nullopt},
        {"code one digit off", 0x11114, 0, "NETWORK_PORTS", 0, std::nullopt},
        {"unknown code with variant", 0x11110, 1, "DARK_CORRECT_STATUS", 0, std::nullopt},
        {"wrong case", 0x21111, 0, "network_ports", 0,
         "DeviceType=135441, Addr not found: network_ports"},
        {"trailing blank", 0x21111, 0, "NETWORK_PORTS ", 0,
         "DeviceType=135441, Addr not found: NETWORK_PORTS "},
        {"empty key", 0x21111, 0, "", 0, "DeviceType=135441, Addr not found: "},
        {"colour code warns as a signed decimal", 0xD1221, 0, "METADATA_1200DPI_WIDTH", 0,
         "DeviceType=856609, Addr not found: METADATA_1200DPI_WIDTH"},
        {"a stored zero is a hit", 0x21111, 0, "METADATA_300DPI_IMAGE_START", 0, std::nullopt},
        {"IMAGE2 of a one-station table is a stored zero", 0x11111, 0,
         "METADATA_600DPI_IMAGE2_WIDTH", 0, std::nullopt},
        {"ports of a four-station model", 0x51122, 0, "NETWORK_PORTS", 4, std::nullopt},
        {"pinned port count of the table", 0x3001153, 0, "NETWORK_PORTS", 1, std::nullopt},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.what);
        OperationLogRecorder log;
        // The variant comes before the type. Both are integers, so swapped values would compile
        // and select the wrong table or none.
        const RegisterManager manager{c.variant, c.type};
        EXPECT_EQ(manager.getAddress(c.key), c.expected);
        expectWarningOrNothing(log.take(), c.warning);
    }
}

// A miss warns in the 22 ZELT tables and stays silent in the four of the 1800/900-dpi models.
TEST(RegisterLookup, MissesWarnForEveryCodeButTheSegmentedOnes) {
    // These are the VRD codes whose second digit from the right is 4 or 5, the "9L" and "18L"
    // models. Other VRD models still warn.
    const std::set<DeviceTypeCode> silent = {0x1001143, 0x1001153, 0x2001143, 0x2001153,
                                             0x3001143, 0x3001153, 0x3001243, 0x3001253};
    std::set<DeviceTypeCode> codes;
    for (const ModelTypePair& p : modelTypePairs()) codes.insert(p.code);
    // Stops the test when the model list is short or empty, since the loop below would then pass
    // without checking much.
    ASSERT_EQ(codes.size(), 64u);
    for (DeviceTypeCode code : codes) {
        // Both variants are tried because a code may select a different table for each. That makes
        // 128 lookups, of which 16 must stay silent.
        for (std::int32_t variant : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "0x" << std::hex << code << " variant " << variant);
            OperationLogRecorder log;
            EXPECT_EQ((RegisterManager{variant, code}.getAddress("NO_SUCH_KEY")), 0u);
            if (silent.count(code)) {
                expectNoLines(log.take());
            } else {
                expectOneLine(
                    log.take(), spdlog::level::warn,
                    "DeviceType=" + std::to_string(code) + ", Addr not found: NO_SUCH_KEY");
            }
        }
    }
}

// Misses are neither remembered nor limited: three equal lookups give three lines. Suppressing
// repeats would break this, and a caller that asks for a missing key in a loop gets a line each
// time.
TEST(RegisterLookup, EveryMissInAWarningTableIsLoggedAgain) {
    OperationLogRecorder log;
    const RegisterManager manager{0, 0x41121};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(manager.getAddress("MAX_PERIOD_900DPI"), 0u);
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines)
        EXPECT_EQ(line.message, "DeviceType=266529, Addr not found: MAX_PERIOD_900DPI");
}

// Covers a miss, a hit and an unknown code while the logger is absent. A miss must check for the
// missing logger before it writes, and the hit shows that the tables do not depend on it.
TEST(RegisterLookup, MissesWithoutOperationLogGiveZeroAndDropTheLine) {
    spdlog::drop(QorZELT_SDK::kOperationLog);
    ASSERT_EQ(spdlog::get(QorZELT_SDK::kOperationLog), nullptr);
    EXPECT_EQ((RegisterManager{0, 0x11111}.getAddress("DARK_CORRECT_STATUS_2")), 0u);
    EXPECT_EQ((RegisterManager{1, 0x11111}.getAddress("DARK_CORRECT_STATUS_2")), 0x1040074u);
    EXPECT_EQ((RegisterManager{0, -1}.getAddress("NETWORK_PORTS")), 0u);
}

// Has no warning column: these cases compare values only, and nothing records the log.
struct SpotValue {
    DeviceTypeCode type;
    std::int32_t variant;
    std::string_view key;
    std::uint32_t expected;
};

TEST(RegisterLookup, SpotValuesOfTheRowLayout) {
    // In the newer layout the padding comes before the trailer and rounds the image up to a
    // multiple of 8. For 0x21111, 14724 + 4 = 14728, and a 64-byte trailer gives the width 14792.
    // At 300 dpi, 7380 + 4 + 64 = 7448. In the older layout the padding ends the row: it starts at
    // 8652 and the row is 8656 wide. The colour VRD has 64 + 128 = 192 trailer bytes, so 24576
    // becomes 24768.
    const SpotValue spots[] = {
        // 580 mono at 600 dpi: aligned trailer after 14724 image bytes and 4 padding bytes.
        {0x21111, 0, "METADATA_600DPI_ENCODER_LOCATION", 14748},
        {0x21111, 0, "METADATA_600DPI_ENCODER_DEBURR_LOCATION", 14752},
        {0x21111, 0, "METADATA_600DPI_RESERVED_START", 14756},
        {0x21111, 0, "METADATA_600DPI_WIDTH", 14792},
        {0x21111, 0, "METADATA_600DPI_ENCODER_DEBUFF_LOCATION", 4},
        // The same at 300 dpi.
        {0x21121, 0, "METADATA_300DPI_IMAGE_WIDTH", 7380},
        {0x21121, 0, "METADATA_300DPI_PADDING_WIDTH", 4},
        {0x21121, 0, "METADATA_300DPI_RTC_START", 7384},
        {0x21121, 0, "METADATA_300DPI_FRAME_COUNT_START", 7396},
        {0x21121, 0, "METADATA_300DPI_RESERVED_START", 7412},
        {0x21121, 0, "METADATA_300DPI_WIDTH", 7448},
        // The older unaligned trailer: odd clock and line-identifier offsets.
        {0x11111, 0, "METADATA_600DPI_RTC_START", 8589},
        {0x11111, 0, "METADATA_600DPI_FRAME_COUNT_START", 8601},
        {0x11111, 0, "METADATA_600DPI_PADDING_START", 8652},
        {0x11111, 0, "METADATA_600DPI_WIDTH", 8656},
        {0x11111, 0, "METADATA_300DPI_WIDTH", 4368},
        // An image area that is a multiple of 8 needs no padding.
        {0x11112, 0, "METADATA_600DPI_IMAGE_WIDTH", 9816},
        {0x11112, 0, "METADATA_600DPI_PADDING_WIDTH", 0},
        {0x11112, 0, "METADATA_600DPI_RTC_START", 9816},
        // The colour VRD carries 128 more trailer bytes.
        {0x3001243, 0, "METADATA_1800DPI_IMAGE_WIDTH", 24576},
        {0x3001243, 0, "METADATA_1800DPI_RTC_START", 24576},
        {0x3001243, 0, "METADATA_1800DPI_WIDTH", 24768},
        // Station widths.
        {0x61111, 0, "METADATA_300DPI_IMAGE1_WIDTH", 7380},
        {0x61111, 0, "METADATA_300DPI_IMAGE3_WIDTH", 3485},
        {0x61111, 0, "METADATA_300DPI_IMAGE_WIDTH_ALL", 18245},
        {0x51112, 0, "METADATA_600DPI_IMAGE4_WIDTH", 2454},
        {0x51112, 0, "METADATA_300DPI_IMAGE4_WIDTH", 1230},
        // Line limits that differ from their class.
        {0x81112, 0, "MAX_PERIOD_600DPI", 95},
        {0x61112, 0, "Line_MinWidth_600DPI", 3020},
        {0x61112, 0, "Line_MinWidth_300DPI", 2010},
        {0x61111, 0, "Line_MinWidth_300DPI", 1808},
    };
    // Some values cannot be worked out from their neighbours. Station 4 of 0x51112 is 2454 wide at
    // 600 dpi but 1230 at 300 dpi, not 1227. DEBURR and DEBUFF are separate keys with different
    // values, 14752 and 4, so neither can stand in for the other.
    for (const SpotValue& s : spots) {
        EXPECT_EQ((RegisterManager{s.variant, s.type}.getAddress(s.key)), s.expected)
            << "0x" << std::hex << s.type << " " << s.key;
    }
}

TEST(RegisterLookup, OlderLayoutLacksTheThreeHundredDpiPadding) {
    OperationLogRecorder log;
    // The zero would look like a valid offset, so the warning is what proves that the key is
    // absent. The same table does hold the 300-dpi row width, 4368.
    EXPECT_EQ((RegisterManager{0, 0x11111}.getAddress("METADATA_300DPI_PADDING_START")), 0u);
    expectOneLine(log.take(), spdlog::level::warn,
                  "DeviceType=69905, Addr not found: METADATA_300DPI_PADDING_START");
}

// The second key is well-formed text that stationImageStartKey builds for resolution 1 and station
// 2, so a nonempty key does not promise an entry. Callers must be ready for zero.
TEST(RegisterLookup, KeysNoTableHoldsGiveZeroInEveryTable) {
    for (const RegisterSelectionRow& row : registerSelectionRows()) {
        for (std::int32_t variant : {0, 1}) {
            // The first code stands for its whole row, which needs at least one code. Running both
            // variants also reaches the row's variant table where it has one.
            const RegisterManager manager{variant, *row.codes.begin()};
            EXPECT_EQ(manager.getAddress("METADATA_900DPI_IMAGE3_WIDTH"), 0u) << row.table;
            EXPECT_EQ(manager.getAddress("METADATA_600DPI_IMAGE2_START"), 0u) << row.table;
        }
    }
}

// Four pairs give two entries, and NETWORK_PORTS keeps 3 rather than 1 or 9. The order of a list
// therefore matters: an override has to stand before the entry it replaces. Filling the map by
// assignment would let the last value win.
TEST(RegisterLookup, RepeatedKeyKeepsItsFirstValue) {
    const RegisterPair list[] = {
        {"NETWORK_PORTS", 3}, {"MIN_HEIGHT", 64}, {"NETWORK_PORTS", 1}, {"NETWORK_PORTS", 9}};
    const RegisterMap map = buildRegisterMap(list);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(valueOf(map, "NETWORK_PORTS"), 3u);
    EXPECT_EQ(valueOf(map, "MIN_HEIGHT"), 64u);
}

TEST(RegisterLookup, KeyTextOfEveryFieldAndResolution) {
    // The text is the part of the key after "DPI_". It is compared letter by letter, so the
    // expected spelling must change together with the one dpiKey returns.
    struct FieldText {
        DpiField field;
        std::string_view text;
    };
    const FieldText metadataFields[] = {
        {DpiField::Width, "WIDTH"},
        {DpiField::ImageStart, "IMAGE_START"},
        {DpiField::ImageWidth, "IMAGE_WIDTH"},
        {DpiField::Image1Width, "IMAGE1_WIDTH"},
        {DpiField::Image2Width, "IMAGE2_WIDTH"},
        {DpiField::Image3Width, "IMAGE3_WIDTH"},
        {DpiField::Image4Width, "IMAGE4_WIDTH"},
        {DpiField::ImageWidthAll, "IMAGE_WIDTH_ALL"},
        {DpiField::PaddingStart, "PADDING_START"},
        {DpiField::PaddingWidth, "PADDING_WIDTH"},
        {DpiField::RtcStart, "RTC_START"},
        {DpiField::RtcWidth, "RTC_WIDTH"},
        {DpiField::TriggerCountStart, "TRIGGER_COUNT_START"},
        {DpiField::TriggerCountWidth, "TRIGGER_COUNT_WIDTH"},
        {DpiField::FrameCountStart, "FRAME_COUNT_START"},
        {DpiField::FrameCountWidth, "FRAME_COUNT_WIDTH"},
        {DpiField::TemperatureStart, "TMEMPERATURE_START"},
        {DpiField::TemperatureWidth, "TMEMPERATURE_WIDTH"},
        {DpiField::SlotStart, "SLOT_START"},
        {DpiField::SlotWidth, "SLOT_WIDTH"},
        {DpiField::EncoderLocation, "ENCODER_LOCATION"},
        {DpiField::EncoderDeburrLocation, "ENCODER_DEBURR_LOCATION"},
        {DpiField::EncoderDebuffLocation, "ENCODER_DEBUFF_LOCATION"},
        {DpiField::ReservedStart, "RESERVED_START"},
        {DpiField::ReservedWidth, "RESERVED_WIDTH"},
        {DpiField::Image1Start, "IMAGE1_START"},
        {DpiField::Image2Start, "IMAGE2_START"},
        {DpiField::Image3Start, "IMAGE3_START"},
        {DpiField::Image4Start, "IMAGE4_START"},
    };
    // The position in this array is the resolution index, and the order is not ascending: 900 dpi
    // is index 3, after 1200. Sorting it would pair the indexes with the wrong keys.
    const char* const dpi[] = {"300", "600", "1200", "900", "1800"};
    for (int r = 0; r < 5; ++r) {
        const std::string d = dpi[r];
        // The two line limits have their own form, with no METADATA prefix and the resolution at
        // the end, so they are checked apart from the field list.
        EXPECT_EQ(dpiKey(DpiField::LineMinWidth, r), "Line_MinWidth_" + d + "DPI");
        EXPECT_EQ(dpiKey(DpiField::MaxPeriod, r), "MAX_PERIOD_" + d + "DPI");
        for (const FieldText& f : metadataFields) {
            EXPECT_EQ(dpiKey(f.field, r), "METADATA_" + d + "DPI_" + std::string(f.text));
        }
        // Stations count from 1. The texts equal those of the Image1 to Image4 fields above, so
        // both ways of building a station key have to agree.
        for (std::int32_t n = 1; n <= 4; ++n) {
            const std::string station = std::to_string(n);
            EXPECT_EQ(stationImageWidthKey(r, n),
                      "METADATA_" + d + "DPI_IMAGE" + station + "_WIDTH");
            EXPECT_EQ(stationImageStartKey(r, n),
                      "METADATA_" + d + "DPI_IMAGE" + station + "_START");
        }
        // The two conversions must undo each other: 900 gives index 3, and index 3 gives 900.
        EXPECT_EQ(resolutionIndexFromDpi(std::stoi(d)), r);
        EXPECT_EQ(resolutionDpi(r), std::stoi(d));
    }
    // The 2 stands for the line limits, which are not in the list: 29 + 2 = 31. A new field fails
    // here until its text is added above.
    EXPECT_EQ(kDpiFieldCount, std::size(metadataFields) + 2);
}

// Bad input gives a neutral result that carries through the chain: 150 dpi becomes index -1, index
// -1 gives an empty key, and an empty key looks up as zero. The tables that warn log that last
// step.
TEST(RegisterLookup, KeyTextOutsideTheRangesIsEmpty) {
    for (int r : {-2, -1, 5, 100}) {
        EXPECT_TRUE(dpiKey(DpiField::Width, r).empty()) << r;
        EXPECT_TRUE(stationImageWidthKey(r, 1).empty()) << r;
        EXPECT_EQ(resolutionDpi(r), 0) << r;
    }
    // Resolution 1 is valid, so only the station number can empty the key here. Zero is out of
    // range too.
    for (std::int32_t station : {-1, 0, 5}) {
        EXPECT_TRUE(stationImageWidthKey(1, station).empty()) << station;
        EXPECT_TRUE(stationImageStartKey(1, station).empty()) << station;
    }
    // Only exact values match: 301 is not rounded to 300, and the sign counts.
    for (std::int32_t dpi : {0, 150, 301, -300}) EXPECT_EQ(resolutionIndexFromDpi(dpi), -1) << dpi;
}

}  // namespace
}  // namespace qorzelt::test
