/*
 * Supplies the exact key texts for register-map lookups, either as named constants or from a table
 * indexed by resolution and field. A caller turns a DPI value into a resolution index, then passes
 * it with a DpiField to dpiKey; the two station helpers first turn a station number into a field.
 * The order of kResolutionDpi, the order of DpiField and the layout of kDpiKeys form one contract,
 * and a change to one of them has to be made in the others. Out-of-range input yields an empty
 * key, 0 or -1 instead of an out-of-bounds access.
 */
#pragma once

// Key texts of the register maps. Every key a caller asks for is a constant of this header,
// spelled as the tables spell it (the temperature keys really read TMEMPERATURE), so no lookup
// builds a string. Per-resolution keys are reached by field and resolution index.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qorzelt {

// Keys outside the per-resolution family.
inline constexpr std::string_view kKeyNetworkPorts = "NETWORK_PORTS";
// Lookups compare the whole text including case, so a key spelled differently from the tables is
// simply not found, and RegisterManager::getAddress then answers 0.
inline constexpr std::string_view kKeyMinHeight = "MIN_HEIGHT";
inline constexpr std::string_view kKeyTestRegRw = "TEST_REG_RW";
inline constexpr std::string_view kKeyTriggerWidth = "TRIGGER_WIDTH";
// This key and its _2 companion are independent entries; a lookup of one never falls back on the
// other.
inline constexpr std::string_view kKeyDarkCorrectStatus = "DARK_CORRECT_STATUS";
inline constexpr std::string_view kKeyDarkCorrectStatus2 = "DARK_CORRECT_STATUS_2";
inline constexpr std::string_view kKeyDarkCorrectErrBits = "DARK_CORRECT_ERR_BITS";
inline constexpr std::string_view kKeyDarkCorrectErrBits2 = "DARK_CORRECT_ERR_BITS_2";
// As with the dark keys, the status and error-bit texts are separate entries, each needing its own
// lookup.
inline constexpr std::string_view kKeyBrightCorrectStatus = "BRIGHT_CORRECT_STATUS";
inline constexpr std::string_view kKeyBrightCorrectStatus2 = "BRIGHT_CORRECT_STATUS_2";
inline constexpr std::string_view kKeyBrightCorrectErrBits = "BRIGHT_CORRECT_ERR_BITS";
inline constexpr std::string_view kKeyBrightCorrectErrBits2 = "BRIGHT_CORRECT_ERR_BITS_2";

// Resolution index of a station: the order of the exported DPI enumeration.
inline constexpr int kResolutionCount = 5;
// The order is not ascending: 900 and 1800 come after 1200. openResolutionIndex relies on these
// positions: code 0x1001143 has digit 1 equal to 4 and opens at index 3, 900 dpi, while 0x1001153
// opens at index 4, 1800 dpi. Its fallback index 1 is 600 dpi. Moving an entry would therefore
// change the resolution that a device type selects.
inline constexpr std::array<std::int32_t, kResolutionCount> kResolutionDpi = {300, 600, 1200, 900,
                                                                              1800};
// The common range check for everything indexed by resolution. The index is signed, so the -1 from
// resolutionIndexFromDpi is rejected here too.
constexpr bool isResolutionIndex(int index) noexcept {
    return index >= 0 && index < kResolutionCount;
}
// Dots per inch of an index; 0 for an index outside 0 to 4.
constexpr std::int32_t resolutionDpi(int index) noexcept {
    // The range test comes before the cast, because a negative index converted to size_t would
    // become a huge subscript. Index 3 gives 900; index 5 gives 0.
    return isResolutionIndex(index) ? kResolutionDpi[static_cast<std::size_t>(index)] : 0;
}
// Index of a resolution given in dots per inch; -1 for any other value.
constexpr int resolutionIndexFromDpi(std::int32_t dpi) noexcept {
    // A linear search that inverts resolutionDpi: 1200 matches at i = 2, and resolutionDpi(2)
    // gives 1200 again. Matching is exact, so 1000 is not rounded to a neighbour.
    for (int i = 0; i < kResolutionCount; ++i) {
        if (kResolutionDpi[static_cast<std::size_t>(i)] == dpi) return i;
    }
    // Callers may hand this on to dpiKey or resolutionDpi, which treat it as out of range.
    return -1;
}

// The fields of a resolution set: Line_MinWidth_<d>DPI, MAX_PERIOD_<d>DPI and the
// METADATA_<d>DPI_<field> keys of the row layout. The IMAGE<n>_START keys are named by the
// station driver's accessors although no table holds them.
enum class DpiField : std::uint8_t {
    // The enumerator's value is its column in kDpiKeys, starting at 0. A new field therefore needs
    // its text at the same position in all five resolution rows. This field and the next have
    // texts without the METADATA_ prefix.
    LineMinWidth,
    MaxPeriod,
    Width,
    ImageStart,
    ImageWidth,
    // The four station widths must stay consecutive and in station order, since
    // stationImageWidthKey reaches them by adding station - 1 to this value, which is 5. The plain
    // ImageWidth before it and ImageWidthAll after it are outside that range.
    Image1Width,
    Image2Width,
    Image3Width,
    Image4Width,
    ImageWidthAll,
    PaddingStart,
    PaddingWidth,
    RtcStart,
    RtcWidth,
    TriggerCountStart,
    TriggerCountWidth,
    FrameCountStart,
    FrameCountWidth,
    TemperatureStart,
    TemperatureWidth,
    SlotStart,
    SlotWidth,
    EncoderLocation,
    EncoderDeburrLocation,
    EncoderDebuffLocation,
    ReservedStart,
    ReservedWidth,
    // Starts a second consecutive run, values 27 to 30, which stationImageStartKey walks in the
    // same way. It is separate from the widths, so the two helpers need different base fields.
    Image1Start,
    Image2Start,
    Image3Start,
    // Has to remain the last enumerator, because kDpiFieldCount is derived from it.
    Image4Start,
};
// Image4Start is 30, so the count is 31. A field appended after Image4Start would not be counted,
// and dpiKey would answer an empty key for it.
inline constexpr std::size_t kDpiFieldCount = static_cast<std::size_t>(DpiField::Image4Start) + 1;

namespace detail {
// The outer index is the resolution index and the inner one the DpiField value, so the rows follow
// kResolutionDpi: 300, 600, 1200, 900, 1800. The compiler rejects a row with too many texts, but
// one with too few compiles and leaves empty views at its end. A text left out in the middle also
// shifts every later field of that row to the wrong key.
inline constexpr std::array<std::array<std::string_view, kDpiFieldCount>, kResolutionCount>
    kDpiKeys = {{
    {{  // 300 dpi
        "Line_MinWidth_300DPI",
        "MAX_PERIOD_300DPI",
        "METADATA_300DPI_WIDTH",
        "METADATA_300DPI_IMAGE_START",
        "METADATA_300DPI_IMAGE_WIDTH",
        "METADATA_300DPI_IMAGE1_WIDTH",
        "METADATA_300DPI_IMAGE2_WIDTH",
        "METADATA_300DPI_IMAGE3_WIDTH",
        "METADATA_300DPI_IMAGE4_WIDTH",
        "METADATA_300DPI_IMAGE_WIDTH_ALL",
        "METADATA_300DPI_PADDING_START",
        "METADATA_300DPI_PADDING_WIDTH",
        "METADATA_300DPI_RTC_START",
        "METADATA_300DPI_RTC_WIDTH",
        "METADATA_300DPI_TRIGGER_COUNT_START",
        "METADATA_300DPI_TRIGGER_COUNT_WIDTH",
        "METADATA_300DPI_FRAME_COUNT_START",
        "METADATA_300DPI_FRAME_COUNT_WIDTH",
        "METADATA_300DPI_TMEMPERATURE_START",
        "METADATA_300DPI_TMEMPERATURE_WIDTH",
        "METADATA_300DPI_SLOT_START",
        "METADATA_300DPI_SLOT_WIDTH",
        "METADATA_300DPI_ENCODER_LOCATION",
        "METADATA_300DPI_ENCODER_DEBURR_LOCATION",
        "METADATA_300DPI_ENCODER_DEBUFF_LOCATION",
        "METADATA_300DPI_RESERVED_START",
        "METADATA_300DPI_RESERVED_WIDTH",
        "METADATA_300DPI_IMAGE1_START",
        "METADATA_300DPI_IMAGE2_START",
        "METADATA_300DPI_IMAGE3_START",
        "METADATA_300DPI_IMAGE4_START",
    }},
    {{  // 600 dpi
        "Line_MinWidth_600DPI",
        "MAX_PERIOD_600DPI",
        "METADATA_600DPI_WIDTH",
        "METADATA_600DPI_IMAGE_START",
        "METADATA_600DPI_IMAGE_WIDTH",
        "METADATA_600DPI_IMAGE1_WIDTH",
        "METADATA_600DPI_IMAGE2_WIDTH",
        "METADATA_600DPI_IMAGE3_WIDTH",
        "METADATA_600DPI_IMAGE4_WIDTH",
        "METADATA_600DPI_IMAGE_WIDTH_ALL",
        "METADATA_600DPI_PADDING_START",
        "METADATA_600DPI_PADDING_WIDTH",
        "METADATA_600DPI_RTC_START",
        "METADATA_600DPI_RTC_WIDTH",
        "METADATA_600DPI_TRIGGER_COUNT_START",
        "METADATA_600DPI_TRIGGER_COUNT_WIDTH",
        "METADATA_600DPI_FRAME_COUNT_START",
        "METADATA_600DPI_FRAME_COUNT_WIDTH",
        "METADATA_600DPI_TMEMPERATURE_START",
        "METADATA_600DPI_TMEMPERATURE_WIDTH",
        "METADATA_600DPI_SLOT_START",
        "METADATA_600DPI_SLOT_WIDTH",
        "METADATA_600DPI_ENCODER_LOCATION",
        "METADATA_600DPI_ENCODER_DEBURR_LOCATION",
        "METADATA_600DPI_ENCODER_DEBUFF_LOCATION",
        "METADATA_600DPI_RESERVED_START",
        "METADATA_600DPI_RESERVED_WIDTH",
        "METADATA_600DPI_IMAGE1_START",
        "METADATA_600DPI_IMAGE2_START",
        "METADATA_600DPI_IMAGE3_START",
        "METADATA_600DPI_IMAGE4_START",
    }},
    {{  // 1200 dpi
        "Line_MinWidth_1200DPI",
        "MAX_PERIOD_1200DPI",
        "METADATA_1200DPI_WIDTH",
        "METADATA_1200DPI_IMAGE_START",
        "METADATA_1200DPI_IMAGE_WIDTH",
        "METADATA_1200DPI_IMAGE1_WIDTH",
        "METADATA_1200DPI_IMAGE2_WIDTH",
        "METADATA_1200DPI_IMAGE3_WIDTH",
        "METADATA_1200DPI_IMAGE4_WIDTH",
        "METADATA_1200DPI_IMAGE_WIDTH_ALL",
        "METADATA_1200DPI_PADDING_START",
        "METADATA_1200DPI_PADDING_WIDTH",
        "METADATA_1200DPI_RTC_START",
        "METADATA_1200DPI_RTC_WIDTH",
        "METADATA_1200DPI_TRIGGER_COUNT_START",
        "METADATA_1200DPI_TRIGGER_COUNT_WIDTH",
        "METADATA_1200DPI_FRAME_COUNT_START",
        "METADATA_1200DPI_FRAME_COUNT_WIDTH",
        "METADATA_1200DPI_TMEMPERATURE_START",
        "METADATA_1200DPI_TMEMPERATURE_WIDTH",
        "METADATA_1200DPI_SLOT_START",
        "METADATA_1200DPI_SLOT_WIDTH",
        "METADATA_1200DPI_ENCODER_LOCATION",
        "METADATA_1200DPI_ENCODER_DEBURR_LOCATION",
        "METADATA_1200DPI_ENCODER_DEBUFF_LOCATION",
        "METADATA_1200DPI_RESERVED_START",
        "METADATA_1200DPI_RESERVED_WIDTH",
        "METADATA_1200DPI_IMAGE1_START",
        "METADATA_1200DPI_IMAGE2_START",
        "METADATA_1200DPI_IMAGE3_START",
        "METADATA_1200DPI_IMAGE4_START",
    }},
    {{  // 900 dpi
        "Line_MinWidth_900DPI",
        "MAX_PERIOD_900DPI",
        "METADATA_900DPI_WIDTH",
        "METADATA_900DPI_IMAGE_START",
        "METADATA_900DPI_IMAGE_WIDTH",
        "METADATA_900DPI_IMAGE1_WIDTH",
        "METADATA_900DPI_IMAGE2_WIDTH",
        "METADATA_900DPI_IMAGE3_WIDTH",
        "METADATA_900DPI_IMAGE4_WIDTH",
        "METADATA_900DPI_IMAGE_WIDTH_ALL",
        "METADATA_900DPI_PADDING_START",
        "METADATA_900DPI_PADDING_WIDTH",
        "METADATA_900DPI_RTC_START",
        "METADATA_900DPI_RTC_WIDTH",
        "METADATA_900DPI_TRIGGER_COUNT_START",
        "METADATA_900DPI_TRIGGER_COUNT_WIDTH",
        "METADATA_900DPI_FRAME_COUNT_START",
        "METADATA_900DPI_FRAME_COUNT_WIDTH",
        "METADATA_900DPI_TMEMPERATURE_START",
        "METADATA_900DPI_TMEMPERATURE_WIDTH",
        "METADATA_900DPI_SLOT_START",
        "METADATA_900DPI_SLOT_WIDTH",
        "METADATA_900DPI_ENCODER_LOCATION",
        "METADATA_900DPI_ENCODER_DEBURR_LOCATION",
        "METADATA_900DPI_ENCODER_DEBUFF_LOCATION",
        "METADATA_900DPI_RESERVED_START",
        "METADATA_900DPI_RESERVED_WIDTH",
        "METADATA_900DPI_IMAGE1_START",
        "METADATA_900DPI_IMAGE2_START",
        "METADATA_900DPI_IMAGE3_START",
        "METADATA_900DPI_IMAGE4_START",
    }},
    {{  // 1800 dpi
        "Line_MinWidth_1800DPI",
        "MAX_PERIOD_1800DPI",
        "METADATA_1800DPI_WIDTH",
        "METADATA_1800DPI_IMAGE_START",
        "METADATA_1800DPI_IMAGE_WIDTH",
        "METADATA_1800DPI_IMAGE1_WIDTH",
        "METADATA_1800DPI_IMAGE2_WIDTH",
        "METADATA_1800DPI_IMAGE3_WIDTH",
        "METADATA_1800DPI_IMAGE4_WIDTH",
        "METADATA_1800DPI_IMAGE_WIDTH_ALL",
        "METADATA_1800DPI_PADDING_START",
        "METADATA_1800DPI_PADDING_WIDTH",
        "METADATA_1800DPI_RTC_START",
        "METADATA_1800DPI_RTC_WIDTH",
        "METADATA_1800DPI_TRIGGER_COUNT_START",
        "METADATA_1800DPI_TRIGGER_COUNT_WIDTH",
        "METADATA_1800DPI_FRAME_COUNT_START",
        "METADATA_1800DPI_FRAME_COUNT_WIDTH",
        "METADATA_1800DPI_TMEMPERATURE_START",
        "METADATA_1800DPI_TMEMPERATURE_WIDTH",
        "METADATA_1800DPI_SLOT_START",
        "METADATA_1800DPI_SLOT_WIDTH",
        "METADATA_1800DPI_ENCODER_LOCATION",
        "METADATA_1800DPI_ENCODER_DEBURR_LOCATION",
        "METADATA_1800DPI_ENCODER_DEBUFF_LOCATION",
        "METADATA_1800DPI_RESERVED_START",
        "METADATA_1800DPI_RESERVED_WIDTH",
        "METADATA_1800DPI_IMAGE1_START",
        "METADATA_1800DPI_IMAGE2_START",
        "METADATA_1800DPI_IMAGE3_START",
        "METADATA_1800DPI_IMAGE4_START",
    }},
    }};
}  // namespace detail

// The key text of a field at a resolution index; empty for an index outside 0 to 4 (callers
// answer 0 before looking anything up then).
constexpr std::string_view dpiKey(DpiField field, int resolutionIndex) noexcept {
    // The enum's underlying type is unsigned, so the field needs only an upper bound below.
    const auto f = static_cast<std::size_t>(field);
    // Both subscripts are checked before the table is touched. The field check also covers values
    // made by a cast that have no enumerator.
    if (!isResolutionIndex(resolutionIndex) || f >= kDpiFieldCount) return {};
    // RtcWidth is 13, so with index 3 this gives METADATA_900DPI_RTC_WIDTH. The view refers to a
    // string literal and stays valid for the whole run of the program.
    return detail::kDpiKeys[static_cast<std::size_t>(resolutionIndex)][f];
}

// METADATA_<d>DPI_IMAGE<station>_WIDTH and _START for a station number 1 to 4; empty otherwise.
constexpr std::string_view stationImageWidthKey(int resolutionIndex,
                                                std::int32_t station) noexcept {
    // Checked here because dpiKey could not notice it: station 5 would give value 9, a valid
    // field, and return the ImageWidthAll key.
    if (station < 1 || station > 4) return {};
    // Station 3 gives 5 + 3 - 1 = 7, Image3Width; at index 1 the key is
    // METADATA_600DPI_IMAGE3_WIDTH. A bad resolution index is left to dpiKey.
    return dpiKey(static_cast<DpiField>(static_cast<int>(DpiField::Image1Width) + station - 1),
                  resolutionIndex);
}
// Differs from the width helper only in its base field.
constexpr std::string_view stationImageStartKey(int resolutionIndex,
                                                std::int32_t station) noexcept {
    // Station 0 would otherwise give value 26, ReservedWidth, and so return a valid but unrelated
    // key.
    if (station < 1 || station > 4) return {};
    // Station 2 gives 27 + 2 - 1 = 28, Image2Start; at index 4 the key is
    // METADATA_1800DPI_IMAGE2_START.
    return dpiKey(static_cast<DpiField>(static_cast<int>(DpiField::Image1Start) + station - 1),
                  resolutionIndex);
}

}  // namespace qorzelt
