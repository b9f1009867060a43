/*
 * Keeps a board's settings within accepted limits. One table gives the ranges and the order of the
 * saved lines, and slot() maps an id to its field. set() needs both lookups to succeed, while
 * fileText() walks the table and dereferences slot() unchecked, so a new id needs a table row and
 * a case in slot().
 */
#include "fgboard/fg_board_config.h"

#include <array>
#include <cstdio>
#include <limits>

namespace qorzelt_fgboard {

namespace {

// Both bounds are inclusive. They bind set() only: the initial width of 0 lies below its minimum
// of 1.
struct Range {
    std::uint32_t id;
    std::int64_t min;
    std::int64_t max;
};

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// File order and accepted values. Only 8-bit data is produced.
constexpr std::array<Range, 10> kRanges{{
    {FG_INFO_WIDTH, 1, kInt32Max},
    {FG_INFO_HEIGHT, 1, kInt32Max},
    {FG_INFO_DATA_FORMAT, 8, 8},
    {FG_INFO_TIMEOUT, -1, kInt32Max},
    {FG_INFO_SCAN_TYPE, 0, 1},
    {FG_INFO_IMAGE_TYPE, 0, 1},
    {FG_INFO_BUFFER_COUNT, 1, kMaxBufferCount},
    {FG_INFO_TRANSFER_MODE, 0, 3},
    {FG_INFO_AUTO_CLEAR, 0, 1},
    {FG_INFO_GRAB_MODE, 0, 1},
}};

const Range* rangeOf(std::uint32_t id) {
    for (const Range& r : kRanges) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

}  // namespace

const std::int64_t* BoardConfig::slot(std::uint32_t id) const {
    // The cast only shares the switch; the pointer goes back as const and nothing is written here.
    return const_cast<BoardConfig*>(this)->slot(id);
}

std::int64_t* BoardConfig::slot(std::uint32_t id) {
    switch (id) {
        case FG_INFO_WIDTH: return &width;
        case FG_INFO_HEIGHT: return &height;
        case FG_INFO_DATA_FORMAT: return &dataFormat;
        case FG_INFO_TIMEOUT: return &timeoutMs;
        case FG_INFO_SCAN_TYPE: return &scanType;
        case FG_INFO_IMAGE_TYPE: return &imageType;
        case FG_INFO_BUFFER_COUNT: return &bufferCount;
        case FG_INFO_TRANSFER_MODE: return &transferMode;
        case FG_INFO_AUTO_CLEAR: return &autoClear;
        case FG_INFO_GRAB_MODE: return &grabMode;
        default: return nullptr;
    }
}

bool BoardConfig::shapesBuffers(std::uint32_t id) {
    return id == FG_INFO_WIDTH || id == FG_INFO_HEIGHT || id == FG_INFO_IMAGE_TYPE ||
           id == FG_INFO_BUFFER_COUNT;
}

bool BoardConfig::set(std::uint32_t id, std::int64_t value) {
    const Range* range = rangeOf(id);
    std::int64_t* target = slot(id);
    if (range == nullptr || target == nullptr || value < range->min || value > range->max) {
        return false;
    }
    // The size check runs on a copy, so a refusal leaves this object as it was. With image type 0
    // and height 32768, width 65536 gives 2147483648 bytes, one above the limit, and is refused.
    // Whether a pair of changes succeeds can thus depend on their order.
    BoardConfig next = *this;
    *next.slot(id) = value;
    // Widths and heights are each below 2^31, so the product cannot overflow 64 bits.
    if (next.frameBytes() > static_cast<std::size_t>(kInt32Max)) return false;
    *target = value;
    return true;
}

std::string BoardConfig::fileText() const {
    std::string text;
    for (const Range& r : kRanges) {
        char line[64];
        // With the default time-out this gives "0x10000005=-1".
        std::snprintf(line, sizeof line, "0x%08X=%lld\n", static_cast<unsigned>(r.id),
                      static_cast<long long>(*slot(r.id)));
        text += line;
    }
    return text;
}

}  // namespace qorzelt_fgboard
