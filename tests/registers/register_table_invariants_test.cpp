// Invariants over the register-table data: key sets, the row-trailer rule, the station widths,
// the widths against the sensor line of each model, and the line-timing classes. Each test walks
// every table and resolution and names the table and key it fails on. The expectations are typed
// here by hand from the camera documentation, independently of the data files.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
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

// Compares the register data with expectations typed in here, from two sides. Tests driven by
// tableShapes() walk tables and resolutions and check keys, row offsets and station widths; tests
// driven by registerSelectionRows() start from device codes and tie each table to the sensor, AFE,
// channel and port counts of its models. Most values are read through required(), which records a
// missing key and lets the walk go on. The tests share only constant data, so they can run in any
// order. The constants below are resolution indexes, and their order is not that of rising dpi.
constexpr int k300 = 0, k600 = 1, k1200 = 2, k900 = 3, k1800 = 4;

struct TableShape {
    std::string_view name;
    std::uint32_t networkPorts;
    std::uint32_t triggerWidth;
    int correctionKeys;  // 4 or 8
    std::vector<int> resolutions;
    // Covers 4 common keys, the correction keys, up to 23 fields per resolution and the station
    // widths. RegisterTable_21111 has 4 + 8 + 2 * 23 = 58, which leaves 4 of its 62 for station
    // widths. RegisterTable_11111 has 4 + 4 + 20 + 18 = 46, which also leaves 4.
    std::size_t keyCount;
};

// One row per table: NETWORK_PORTS, TRIGGER_WIDTH, correction keys, resolutions, key count.
const std::vector<TableShape>& tableShapes() {
    // Built once on the first call and never changed afterwards, so shapeOf() can hand out
    // references into it. A new table needs a row here, and its key count also adds to the total
    // of 1649 pairs checked below.
    static const std::vector<TableShape> shapes = {
        {"RegisterTable_11111", 1, 20, 4, {k600, k300}, 50},
        {"RegisterTable_11111_V1", 1, 20, 8, {k600, k300}, 62},
        {"RegisterTable_11112", 1, 20, 8, {k600, k300}, 66},
        {"RegisterTable_21111", 1, 20, 8, {k600, k300}, 62},
        {"RegisterTable_21112", 2, 20, 8, {k600, k300}, 62},
        {"RegisterTable_31111", 2, 20, 8, {k600, k300}, 62},
        {"RegisterTable_31112", 3, 20, 8, {k600, k300}, 64},
        {"RegisterTable_41111", 2, 20, 8, {k600, k300}, 62},
        {"RegisterTable_51111", 3, 20, 8, {k600, k300}, 64},
        {"RegisterTable_51112", 4, 20, 8, {k600, k300}, 66},
        {"RegisterTable_61111", 3, 20, 8, {k600, k300}, 64},
        {"RegisterTable_61112", 3, 20, 8, {k600, k300}, 64},
        {"RegisterTable_71111", 1, 100, 8, {k600, k300, k1200}, 87},
        {"RegisterTable_81112", 1, 20, 8, {k600, k300}, 62},
        {"RegisterTable_91111", 1, 20, 8, {k600, k300}, 62},
        {"RegisterTable_A1111", 1, 20, 8, {k600, k300}, 62},
        {"RegisterTable_B1111", 3, 20, 8, {k600, k300}, 64},
        {"RegisterTable_C1112", 2, 20, 8, {k600, k300}, 64},
        {"RegisterTable_D1211", 1, 20, 8, {k600, k300}, 62},
        {"RegisterTable_E1211", 1, 20, 8, {k600, k300}, 62},
        {"RegisterTable_F1111", 2, 20, 8, {k600, k300}, 64},
        {"RegisterTable_101111", 3, 20, 8, {k600, k300}, 64},
        {"RegisterTable_1001143", 1, 20, 8, {k1800, k900}, 62},
        {"RegisterTable_2001143", 2, 20, 8, {k1800, k900}, 62},
        {"RegisterTable_3001143", 1, 20, 8, {k1800, k900}, 62},
        {"RegisterTable_3001243", 1, 20, 8, {k1800, k900}, 62},
    };
    return shapes;
}

// This table is exempt from the aligned-trailer test and from the exact image-width check. Its
// offsets are checked as literals in a test of their own.
constexpr std::string_view kOlderLayoutTable = "RegisterTable_11111";
// Rows of this table end 192 bytes after the padded image instead of 64, and its image width
// counts each segment three times.
constexpr std::string_view kLongTrailerTable = "RegisterTable_3001243";

bool isOlderLayout(std::string_view table) { return table == kOlderLayoutTable; }

struct Pair {
    std::string_view key;
    std::uint32_t value;
};
const std::vector<Pair> kFourCorrectionKeys = {{"DARK_CORRECT_STATUS", 0x1040030},
                                               {"DARK_CORRECT_ERR_BITS", 0x1040034},
                                               {"BRIGHT_CORRECT_STATUS", 0x1040038},
                                               {"BRIGHT_CORRECT_ERR_BITS", 0x104003C}};
// This layout does not extend the four-key one. It starts at 0x1040070 and places each second
// register right after its first, so DARK_CORRECT_ERR_BITS lies 8 bytes after DARK_CORRECT_STATUS
// here but 4 bytes after it above. Even the names that both layouts share have different
// addresses.
const std::vector<Pair> kEightCorrectionKeys = {
    {"DARK_CORRECT_STATUS", 0x1040070},     {"DARK_CORRECT_STATUS_2", 0x1040074},
    {"DARK_CORRECT_ERR_BITS", 0x1040078},   {"DARK_CORRECT_ERR_BITS_2", 0x104007C},
    {"BRIGHT_CORRECT_STATUS", 0x1040080},   {"BRIGHT_CORRECT_STATUS_2", 0x1040084},
    {"BRIGHT_CORRECT_ERR_BITS", 0x1040088}, {"BRIGHT_CORRECT_ERR_BITS_2", 0x104008C}};

// The fields every resolution set holds, IMAGE<n>_WIDTH apart.
const std::vector<DpiField> kResolutionSetFields = {DpiField::LineMinWidth,
                                                    DpiField::MaxPeriod,
                                                    DpiField::Width,
                                                    DpiField::ImageStart,
                                                    DpiField::ImageWidth,
                                                    DpiField::ImageWidthAll,
                                                    DpiField::PaddingStart,
                                                    DpiField::PaddingWidth,
                                                    DpiField::RtcStart,
                                                    DpiField::RtcWidth,
                                                    DpiField::TriggerCountStart,
                                                    DpiField::TriggerCountWidth,
                                                    DpiField::FrameCountStart,
                                                    DpiField::FrameCountWidth,
                                                    DpiField::TemperatureStart,
                                                    DpiField::TemperatureWidth,
                                                    DpiField::SlotStart,
                                                    DpiField::SlotWidth,
                                                    DpiField::EncoderLocation,
                                                    DpiField::EncoderDeburrLocation,
                                                    DpiField::EncoderDebuffLocation,
                                                    DpiField::ReservedStart,
                                                    DpiField::ReservedWidth};

// The encoder fields are absent at both resolutions, the padding fields only at 300 dpi. There the
// reserved bytes end at 4324 + 44 = 4368, already a multiple of 8, while at 600 dpi they end at
// 8652 and 4 padding bytes bring the row to 8656.
bool missingInOlderLayout(DpiField field, int resolution) {
    const bool encoder = field == DpiField::EncoderLocation ||
                         field == DpiField::EncoderDeburrLocation ||
                         field == DpiField::EncoderDebuffLocation;
    const bool padding = field == DpiField::PaddingStart || field == DpiField::PaddingWidth;
    return encoder || (padding && resolution == k300);
}

// A value that must be there; reports table and key when it is not.
std::uint32_t required(std::string_view table, std::string_view key) {
    // The failure is not fatal and the caller goes on with 0, so one missing key can also show up
    // as a second failure about its value.
    const auto value = valueOf(registerTable(table), key);
    EXPECT_TRUE(value.has_value()) << table << ": missing " << key;
    return value.value_or(0);
}
std::uint32_t required(std::string_view table, DpiField field, int resolution) {
    return required(table, dpiKey(field, resolution));
}
// IMAGE<n>_WIDTH, 0 when absent.
std::uint32_t stationWidth(std::string_view table, int resolution, int station) {
    // An absent key and a stored 0 give the same result, because both mean that the station
    // delivers no image bytes. Use valueOf() where the difference matters.
    return valueOf(registerTable(table), stationImageWidthKey(resolution, station)).value_or(0);
}

// Finds the listed pairs of a table, in which a repeated key is still visible; the map from
// registerTable() can hold a key only once. An unknown name gives nullptr, which the caller must
// check.
const RegisterTableSource* sourceNamed(std::string_view name) {
    for (auto sources : {zeltRegisterTableSources(), vrdRegisterTableSources()}) {
        for (const RegisterTableSource& s : sources) {
            if (s.name == name) return &s;
        }
    }
    return nullptr;
}

TEST(RegisterMapData, TheTwentySixTablesExistAndNoOthers) {
    std::set<std::string_view> expected;
    for (const TableShape& shape : tableShapes()) expected.insert(shape.name);
    std::set<std::string_view> listed;
    std::size_t pairs = 0;
    for (auto sources : {zeltRegisterTableSources(), vrdRegisterTableSources()}) {
        for (const RegisterTableSource& s : sources) {
            // The insert reports false for a name already seen. Without this check a duplicate
            // would vanish in the set and the comparison below would still pass.
            EXPECT_TRUE(listed.insert(s.name).second) << "listed twice: " << s.name;
            pairs += s.pairs.size();
        }
    }
    // Checks the expectations themselves: two shape rows with the same name would leave fewer than
    // 26 entries.
    EXPECT_EQ(expected.size(), 26u);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(pairs, 1649u);
}

TEST(RegisterMapData, KeySetsFollowTableShapes) {
    for (const TableShape& shape : tableShapes()) {
        SCOPED_TRACE(std::string(shape.name));
        const RegisterMap& table = registerTable(shape.name);
        const RegisterTableSource* source = sourceNamed(shape.name);
        // This one is fatal because source is dereferenced next. A failure ends the whole test, so
        // the tables after this one go unchecked in that run.
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(table.size(), shape.keyCount) << shape.name;
        // The list is longer than the map when a key occurs twice. Comparing both with the same
        // count tells a repeated key from a wrong number of keys.
        EXPECT_EQ(source->pairs.size(), shape.keyCount) << shape.name << ": a key is listed twice";

        EXPECT_EQ(required(shape.name, "NETWORK_PORTS"), shape.networkPorts) << shape.name;
        EXPECT_EQ(required(shape.name, "TRIGGER_WIDTH"), shape.triggerWidth) << shape.name;
        EXPECT_EQ(required(shape.name, "MIN_HEIGHT"), 64u) << shape.name;
        EXPECT_EQ(required(shape.name, "TEST_REG_RW"), 0x1000020u) << shape.name;

        const auto& correction =
            shape.correctionKeys == 4 ? kFourCorrectionKeys : kEightCorrectionKeys;
        for (const Pair& p : correction) {
            EXPECT_EQ(required(shape.name, p.key), p.value) << shape.name << " " << p.key;
        }
        if (shape.correctionKeys == 4) {
            for (std::string_view k : {"DARK_CORRECT_STATUS_2", "DARK_CORRECT_ERR_BITS_2",
                                       "BRIGHT_CORRECT_STATUS_2", "BRIGHT_CORRECT_ERR_BITS_2"}) {
                // valueOf() returns an optional, so this tests presence and not the value: a key
                // stored with 0 fails as well.
                EXPECT_FALSE(valueOf(table, k)) << shape.name << " holds " << k;
            }
        }

        // Walks every resolution index, not just those the table covers, so that a stray key is
        // found too, such as a 1200 dpi width in a table for 600 and 300 dpi.
        for (int r = 0; r < kResolutionCount; ++r) {
            const bool covered =
                std::count(shape.resolutions.begin(), shape.resolutions.end(), r) > 0;
            for (std::size_t f = 0; f < kDpiFieldCount; ++f) {
                const auto field = static_cast<DpiField>(f);
                const std::string_view key = dpiKey(field, r);
                if (!covered) {
                    EXPECT_FALSE(valueOf(table, key)) << shape.name << " holds " << key;
                }
            }
            if (!covered) continue;
            for (DpiField field : kResolutionSetFields) {
                // The comparison works in both directions. For RegisterTable_11111 the padding
                // start must be present at 600 dpi and absent at 300 dpi, and an encoder field
                // that turns up in it is a failure.
                const bool expected =
                    !(isOlderLayout(shape.name) && missingInOlderLayout(field, r));
                EXPECT_EQ(valueOf(table, dpiKey(field, r)).has_value(), expected)
                    << shape.name << " " << dpiKey(field, r);
            }
            // The key names for station image starts exist, but no table may hold one at a
            // resolution it covers. The bound 4 is the largest port count in tableShapes().
            for (int n = 1; n <= 4; ++n) {
                EXPECT_FALSE(valueOf(table, stationImageStartKey(r, n)))
                    << shape.name << " holds " << stationImageStartKey(r, n);
            }
        }
    }
}

TEST(RegisterMapData, EveryKeyIsAConstantOfTheModule) {
    // The check runs one way: a key found in a table must be in this set, while a key that a table
    // lacks is left to KeySetsFollowTableShapes. It matters for station widths, since a misspelt
    // one keeps the key count right and stationWidth() would quietly read it as 0.
    std::set<std::string_view> vocabulary = {kKeyNetworkPorts,
                                             kKeyMinHeight,
                                             kKeyTestRegRw,
                                             kKeyTriggerWidth,
                                             kKeyDarkCorrectStatus,
                                             kKeyDarkCorrectStatus2,
                                             kKeyDarkCorrectErrBits,
                                             kKeyDarkCorrectErrBits2,
                                             kKeyBrightCorrectStatus,
                                             kKeyBrightCorrectStatus2,
                                             kKeyBrightCorrectErrBits,
                                             kKeyBrightCorrectErrBits2};
    for (int r = 0; r < kResolutionCount; ++r) {
        for (std::size_t f = 0; f < kDpiFieldCount; ++f)
            vocabulary.insert(dpiKey(static_cast<DpiField>(f), r));
    }
    for (const TableShape& shape : tableShapes()) {
        for (const auto& [key, value] : registerTable(shape.name)) {
            EXPECT_TRUE(vocabulary.count(key)) << shape.name << ": unknown key " << key;
        }
    }
}

TEST(RegisterMapData, TrailerFollowsTheAlignedRowLayout) {
    for (const TableShape& shape : tableShapes()) {
        if (isOlderLayout(shape.name)) continue;
        for (int r : shape.resolutions) {
            const std::string_view t = shape.name;
            SCOPED_TRACE(std::string(t) + " at " + std::to_string(resolutionDpi(r)) + " dpi");
            const std::uint32_t iw = required(t, DpiField::ImageWidth, r);
            // The outer remainder turns 8 into 0 when the width is already a multiple of 8. A
            // width of 8589 leaves 5, so the padding is 3 and the trailer starts at 8592; a width
            // of 8592 gets no padding and starts at the same place.
            const std::uint32_t padding = (8 - iw % 8) % 8;
            const std::uint32_t start = iw + padding;
            struct Expect {
                DpiField field;
                std::uint32_t value;
            };
            // With start at 8592, the clock begins there, the trigger count at 8600, the frame
            // count at 8604, the temperature at 8608, the slot at 8610, the encoder fields at 8612
            // and 8616, and the reserved bytes run from 8620 up to the row width of 8656.
            // EncoderDebuffLocation is a flat 4 and does not move with start.
            const Expect expected[] = {
                {DpiField::ImageStart, 0},
                {DpiField::PaddingStart, iw},
                {DpiField::PaddingWidth, padding},
                {DpiField::RtcStart, start},
                {DpiField::RtcWidth, 8},
                {DpiField::TriggerCountStart, start + 8},
                {DpiField::TriggerCountWidth, 4},
                {DpiField::FrameCountStart, start + 12},
                {DpiField::FrameCountWidth, 4},
                {DpiField::TemperatureStart, start + 16},
                {DpiField::TemperatureWidth, 2},
                {DpiField::SlotStart, start + 18},
                {DpiField::SlotWidth, 1},
                {DpiField::EncoderLocation, start + 20},
                {DpiField::EncoderDeburrLocation, start + 24},
                {DpiField::EncoderDebuffLocation, 4},
                {DpiField::ReservedStart, start + 28},
                {DpiField::ReservedWidth, 36},
                {DpiField::Width, start + (t == kLongTrailerTable ? 192u : 64u)},
            };
            for (const Expect& e : expected) {
                EXPECT_EQ(required(t, e.field, r), e.value) << t << " " << dpiKey(e.field, r);
            }
        }
    }
}

// In this table the padding comes last, after the reserved bytes, and not between image and clock.
// The offsets are therefore listed one by one, with the resolution in each row because 300 dpi has
// no padding entries.
TEST(RegisterMapData, OlderTableHoldsItsUnalignedTrailer) {
    const std::string_view t = kOlderLayoutTable;
    struct Expect {
        DpiField field;
        int resolution;
        std::uint32_t value;
    };
    const Expect expected[] = {
        {DpiField::RtcStart, k600, 8589},          {DpiField::RtcWidth, k600, 8},
        {DpiField::TriggerCountStart, k600, 8597}, {DpiField::TriggerCountWidth, k600, 4},
        {DpiField::FrameCountStart, k600, 8601},   {DpiField::FrameCountWidth, k600, 4},
        {DpiField::TemperatureStart, k600, 8605},  {DpiField::TemperatureWidth, k600, 2},
        {DpiField::SlotStart, k600, 8607},         {DpiField::SlotWidth, k600, 1},
        {DpiField::ReservedStart, k600, 8608},     {DpiField::ReservedWidth, k600, 44},
        {DpiField::PaddingStart, k600, 8652},      {DpiField::PaddingWidth, k600, 4},
        {DpiField::RtcStart, k300, 4305},          {DpiField::RtcWidth, k300, 8},
        {DpiField::TriggerCountStart, k300, 4313}, {DpiField::TriggerCountWidth, k300, 4},
        {DpiField::FrameCountStart, k300, 4317},   {DpiField::FrameCountWidth, k300, 4},
        {DpiField::TemperatureStart, k300, 4321},  {DpiField::TemperatureWidth, k300, 2},
        {DpiField::SlotStart, k300, 4323},         {DpiField::SlotWidth, k300, 1},
        {DpiField::ReservedStart, k300, 4324},     {DpiField::ReservedWidth, k300, 44},
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(required(t, e.field, e.resolution), e.value) << dpiKey(e.field, e.resolution);
    }
    // The trailer follows the image area unaligned: its clock one byte after the image.
    for (int r : {k600, k300}) {
        // At 600 dpi the image width is 8588, so the clock is at 8589 and the row is 8588 + 68 =
        // 8656 bytes. At 300 dpi it is 4304, with the clock at 4305 and a row of 4304 + 64 = 4368.
        // The 4 bytes of difference between 68 and 64 are the 600 dpi padding.
        const std::uint32_t iw = required(t, DpiField::ImageWidth, r);
        EXPECT_EQ(required(t, DpiField::RtcStart, r), iw + 1);
        EXPECT_EQ(required(t, DpiField::Width, r), iw + (r == k600 ? 68u : 64u));
    }
}

TEST(RegisterMapData, StationWidthsAddUpAndStayWithinTheImageArea) {
    for (const TableShape& shape : tableShapes()) {
        const std::string_view t = shape.name;
        // The port count is also the number of stations. Stations before the last fill the whole
        // image area and the last may be narrower, so a device with 3 ports has a total width of
        // twice the image width plus the width of station 3.
        const std::uint32_t ports = required(t, "NETWORK_PORTS");
        for (int r : shape.resolutions) {
            SCOPED_TRACE(std::string(t) + " at " + std::to_string(resolutionDpi(r)) + " dpi");
            const std::uint32_t iw = required(t, DpiField::ImageWidth, r);
            std::uint32_t sum = 0;
            for (int n = 1; n <= 4; ++n) {
                const std::uint32_t w = stationWidth(t, r, n);
                const std::string_view key = stationImageWidthKey(r, n);
                // Added before the port checks, so that bytes given to a station beyond the port
                // count also disturb the total compared below.
                sum += w;
                if (static_cast<std::uint32_t>(n) > ports) {
                    EXPECT_EQ(w, 0u) << t << " " << key << " of a station the device lacks";
                } else if (static_cast<std::uint32_t>(n) < ports) {
                    EXPECT_EQ(w, iw) << t << " " << key << " of a station before the last";
                } else {
                    EXPECT_GT(w, 0u) << t << " " << key;
                    EXPECT_LE(w, iw) << t << " " << key;
                }
            }
            EXPECT_EQ(required(t, DpiField::ImageWidthAll, r), sum)
                << t << " " << dpiKey(DpiField::ImageWidthAll, r);
        }
    }
}

// The colour tables deliver three bytes per pixel, so their rows divide by 3.
TEST(RegisterMapData, ColourRowsAreWholePixels) {
    const std::set<std::string_view> colourTables = {"RegisterTable_D1211", "RegisterTable_E1211",
                                                     "RegisterTable_3001243"};
    // The comparison catches both mistakes: a colour code that selects a mono table, and a mono
    // code that selects a colour table. It looks at the main table of the row, not at the variant.
    for (const RegisterSelectionRow& row : registerSelectionRows()) {
        for (DeviceTypeCode code : row.codes) {
            EXPECT_EQ(isColourDeviceType(code), colourTables.count(row.table) == 1) << row.table;
        }
    }
    for (const TableShape& shape : tableShapes()) {
        if (!colourTables.count(shape.name)) continue;
        for (int r : shape.resolutions) {
            // 64 leaves remainder 1 when divided by 3, so a row with the short trailer passes only
            // if its padded image leaves remainder 2. In RegisterTable_3001243 the padded image
            // already divides by 3, and so does 192: a 24576 byte image gives a row of 24768,
            // while 24576 + 64 = 24640 would split a pixel.
            EXPECT_EQ(required(shape.name, DpiField::Width, r) % 3, 0u)
                << shape.name << " " << dpiKey(DpiField::Width, r);
        }
    }
}

// Bytes of one sensor segment (AFE channel) per resolution index 300, 600, 1200, 900, 1800.
constexpr std::uint32_t kColourUnit[] = {409, 817, 817, 1024, 2048};
// The 300 dpi entry is half the 600 dpi entry rounded up: 409 / 2 = 204.5 gives 205, and likewise
// 817 gives 409 and 433 gives 217 in the neighbouring arrays. The 1200 dpi entry is read only for
// codes of RegisterTable_71111, the one table that covers it.
constexpr std::uint32_t kMonoUnit[] = {205, 409, 865, 1024, 2048};
constexpr std::uint32_t kGroup71111Unit[] = {217, 433, 865, 1024, 2048};

std::uint32_t segmentUnit(DeviceTypeCode code, int resolution) {
    const auto r = static_cast<std::size_t>(resolution);
    if (isColourDeviceType(code)) return kColourUnit[r];
    // The codes are written out instead of asking isGroup71111DeviceType(), so this expectation
    // does not lean on the module under test for its grouping.
    if (code == 0x71111 || code == 0x71121 || code == 0x71131 || code == 0x72131)
        return kGroup71111Unit[r];
    return kMonoUnit[r];
}

// AFEs a station uses: below the lowest set bit of its HOST_INIT mask, else all.
std::int32_t afesInUse(DeviceTypeCode code, std::int32_t station, std::int32_t afes) {
    std::int32_t mask = 0;
    if (!manager_get_host_init_value(code, station, mask)) return afes;
    // The number of trailing zeros is the index of the lowest set bit: a mask of 0x08 gives 3, so
    // AFEs 0 to 2 are in use. A mask of 0 gives 32. The cast is needed because countr_zero accepts
    // only unsigned types.
    return std::countr_zero(static_cast<std::uint32_t>(mask));
}

const TableShape& shapeOf(std::string_view name) {
    for (const TableShape& s : tableShapes()) {
        if (s.name == name) return s;
    }
    // A reference has to be returned even for an unknown name. The test is already marked as
    // failed by then, so the first shape merely lets it run on.
    ADD_FAILURE() << "no shape for " << name;
    return tableShapes().front();
}

TEST(RegisterMapData, ImageAreaIsTheSensorLineOfTheModel) {
    for (const RegisterSelectionRow& row : registerSelectionRows()) {
        for (std::string_view t : {row.table, row.variantTable}) {
            if (t.empty()) continue;
            // At 900 and 1800 dpi the colour units equal the mono ones, 1024 and 2048, so the
            // three bytes per pixel have to be multiplied in here.
            const std::uint32_t factor = t == kLongTrailerTable ? 3 : 1;
            for (DeviceTypeCode code : row.codes) {
                std::int32_t sensors = 0, afes = 0, channels = 0;
                manager_get_sensor_num(code, sensors);
                manager_get_afe_num(code, afes);
                manager_get_channel_num(code, channels);
                for (int r : shapeOf(t).resolutions) {
                    SCOPED_TRACE(std::string(t) + " at " + std::to_string(resolutionDpi(r)) +
                                 " dpi");
                    const std::uint32_t unit = segmentUnit(code, r) * factor;
                    // The older table cannot meet this equation: its 600 dpi image width of 8588
                    // is not a multiple of any 600 dpi unit above. The station bound below still
                    // applies to it.
                    if (t != kOlderLayoutTable) {
                        EXPECT_EQ(required(t, DpiField::ImageWidth, r),
                                  static_cast<std::uint32_t>(afes * channels) * unit)
                            << t << " " << dpiKey(DpiField::ImageWidth, r) << " for code 0x"
                            << std::hex << code;
                    }
                    const std::uint32_t ports = required(t, "NETWORK_PORTS");
                    for (std::int32_t n = 1; n <= static_cast<std::int32_t>(ports); ++n) {
                        const std::int32_t inUse = afesInUse(code, n, afes);
                        // A station cannot deliver more segments than the sensors it has or the
                        // channels of its AFEs in use, whichever is smaller. With 36 sensors, 9
                        // channels and 3 AFEs in use that is min(36, 27) = 27 segments, or 27 *
                        // 409 = 11043 bytes for mono at 600 dpi. It is an upper limit only, as a
                        // station may be cropped below it.
                        const auto segments =
                            static_cast<std::uint32_t>(std::min(sensors, inUse * channels));
                        EXPECT_LE(stationWidth(t, r, n), segments * unit)
                            << t << " " << stationImageWidthKey(r, n) << " for code 0x" << std::hex
                            << code;
                    }
                }
            }
        }
    }
}

TEST(RegisterMapData, SelectionModelAndCountTablesCoverTheSameCodes) {
    // Multisets keep repeats, so a code listed in two rows pushes the size past 64. Plain sets
    // would hide it.
    std::multiset<DeviceTypeCode> selection, counts;
    for (const RegisterSelectionRow& row : registerSelectionRows()) {
        EXPECT_NE(findRegisterTable(row.table), nullptr) << row.table;
        if (!row.variantTable.empty()) {
            EXPECT_NE(findRegisterTable(row.variantTable), nullptr) << row.variantTable;
        }
        selection.insert(row.codes.begin(), row.codes.end());
    }
    for (const ModelCountRow& row : modelCountRows())
        counts.insert(row.codes.begin(), row.codes.end());
    // A set on purpose: model strings that share a code count once.
    std::set<DeviceTypeCode> models;
    for (const ModelTypePair& p : modelTypePairs()) models.insert(p.code);

    EXPECT_EQ(models.size(), 64u);
    EXPECT_EQ(selection.size(), 64u);
    EXPECT_EQ(counts.size(), 64u);
    // Together with the sizes above, equal sets mean that each code has exactly one selection row
    // and one count row, and that no table knows a code the others lack.
    EXPECT_EQ(std::set<DeviceTypeCode>(selection.begin(), selection.end()), models);
    EXPECT_EQ(std::set<DeviceTypeCode>(counts.begin(), counts.end()), models);
    EXPECT_EQ(registerSelectionRows().size(), 25u);  // 26 tables, two of them in the 0x11111 row
}

TEST(RegisterMapData, CodesOfOneTableShareTheirCountsAndPorts) {
    for (const RegisterSelectionRow& row : registerSelectionRows()) {
        // Needs a row with at least one code. The other codes are compared with this one because a
        // table has one image width and one port count per device, so codes with different counts
        // could not share it.
        const DeviceTypeCode first = *row.codes.begin();
        for (DeviceTypeCode code : row.codes) {
            std::int32_t s0 = 0, a0 = 0, c0 = 0, s = 0, a = 0, c = 0;
            manager_get_sensor_num(first, s0);
            manager_get_afe_num(first, a0);
            manager_get_channel_num(first, c0);
            manager_get_sensor_num(code, s);
            manager_get_afe_num(code, a);
            manager_get_channel_num(code, c);
            EXPECT_EQ(s, s0) << row.table << " 0x" << std::hex << code;
            EXPECT_EQ(a, a0) << row.table << " 0x" << std::hex << code;
            EXPECT_EQ(c, c0) << row.table << " 0x" << std::hex << code;

            // For these two codes the table says 1 port while manager_get_ethernet_ports() says 2.
            // Both numbers are checked, so a change on either side alone makes the test fail.
            const bool pinned = code == 0x3001143 || code == 0x3001153;
            const std::uint32_t ports =
                static_cast<std::uint32_t>(manager_get_ethernet_ports(code));
            for (std::string_view t : {row.table, row.variantTable}) {
                if (t.empty()) continue;
                EXPECT_EQ(required(t, "NETWORK_PORTS"), pinned ? 1u : ports)
                    << t << " NETWORK_PORTS for code 0x" << std::hex << code;
            }
            if (pinned) {
                EXPECT_EQ(ports, 2u);
            }
        }
    }
}

// Line limits and rates come in classes by sensor line; only three tables deviate.
TEST(RegisterMapData, LineLimitsFallIntoTheirClasses) {
    struct Limits {
        int resolution;
        std::uint32_t lineMinWidth;
        std::uint32_t maxPeriod;
    };
    // Without a deviation, the class follows from the device type and, for the remaining mono
    // models, from the channel count: mono9 is for 9 channels, six for 6. The two vrd classes keep
    // the same period at both resolutions, 80 for mono and 27 for colour.
    const std::vector<Limits> mono9 = {{k600, 3010, 66}, {k300, 1808, 110}};
    const std::vector<Limits> six = {{k600, 2095, 94}, {k300, 1250, 158}};
    const std::vector<Limits> colour = {{k600, 3010, 34}, {k300, 1808, 67}};
    const std::vector<Limits> group395 = {{k600, 9990, 20}, {k300, 6050, 33}, {k1200, 18170, 11}};
    const std::vector<Limits> vrdMono = {{k1800, 2490, 80}, {k900, 1245, 80}};
    const std::vector<Limits> vrdColour = {{k1800, 2490, 27}, {k900, 1245, 27}};
    struct Deviation {
        std::string_view table;
        std::vector<Limits> limits;
    };
    // Exceptions are kept by table name, so RegisterTable_11111_V1 still follows its class
    // although it shares a row with RegisterTable_11111. The gaps are small: RegisterTable_81112
    // differs from six only in its 600 dpi period, 95 instead of 94.
    const std::vector<Deviation> deviations = {
        {"RegisterTable_11111", {{k600, 3020, 66}, {k300, 1810, 110}}},
        {"RegisterTable_61112", {{k600, 3020, 94}, {k300, 2010, 158}}},
        {"RegisterTable_81112", {{k600, 2095, 95}, {k300, 1250, 158}}},
    };

    for (const RegisterSelectionRow& row : registerSelectionRows()) {
        for (std::string_view t : {row.table, row.variantTable}) {
            if (t.empty()) continue;
            // One code can stand for the row as far as channels go, since
            // CodesOfOneTableShareTheirCountsAndPorts checks that all codes of a row agree on
            // them.
            const DeviceTypeCode code = *row.codes.begin();
            std::int32_t channels = 0;
            manager_get_channel_num(code, channels);
            const std::vector<Limits>* expected = nullptr;
            for (const Deviation& d : deviations) {
                if (d.table == t) expected = &d.limits;
            }
            if (expected == nullptr) {
                // The order matters. Segmented types are tested first because a segmented colour
                // model would otherwise get the plain colour limits, and the 71111 group comes
                // before the channel counts so that its codes cannot land in mono9 or six. A code
                // that fits no class leaves the pointer null and fails the assertion below.
                if (isSegmentedDeviceType(code))
                    expected = isColourDeviceType(code) ? &vrdColour : &vrdMono;
                else if (isColourDeviceType(code))
                    expected = &colour;
                else if (isGroup71111DeviceType(code))
                    expected = &group395;
                else if (channels == 9)
                    expected = &mono9;
                else if (channels == 6)
                    expected = &six;
            }
            ASSERT_NE(expected, nullptr) << t;
            // The loop below walks the expected limits and not the resolutions of the table, so
            // without this size check a resolution that has no limits listed would be skipped in
            // silence.
            ASSERT_EQ(expected->size(), shapeOf(t).resolutions.size()) << t;
            for (const Limits& l : *expected) {
                EXPECT_EQ(required(t, DpiField::LineMinWidth, l.resolution), l.lineMinWidth)
                    << t << " " << dpiKey(DpiField::LineMinWidth, l.resolution);
                EXPECT_EQ(required(t, DpiField::MaxPeriod, l.resolution), l.maxPeriod)
                    << t << " " << dpiKey(DpiField::MaxPeriod, l.resolution);
            }
        }
    }
}

}  // namespace
}  // namespace qorzelt::test
