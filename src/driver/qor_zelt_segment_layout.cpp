/*
 * Computes where each sensor segment lands in the composite row. BuildSegmentLayout joins the
 * stations' lists into one device-wide list, derives skips, lengths and offsets in a single pass,
 * and deals the results back station by station. segmentUnitOf gives the bytes of one segment from
 * the station's type and DPI data.
 */
#include "driver/qor_zelt_segment_layout.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "driver/qor_zelt_hw_driver.h"
#include "registers/qor_zelt_device_sets.h"

namespace {

// The colour segmented types, whose rows hold three bytes a pixel in each segment.
constexpr bool isColourSegmented(qorzelt::DeviceTypeCode code) noexcept {
    return code == 0x3001243 || code == 0x3001253;
}
constexpr std::int32_t kSegmentsPerStation = 4;

std::int32_t clampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void BuildSegmentLayout(std::int32_t flip, std::int32_t unit, const SegmentLists& overlaps,
                        const SegmentLists& sides, SegmentLists& offsets, SegmentLists& skips,
                        SegmentLists& lengths, std::int32_t& width) {
    // One list over the device: segment k is entry k.
    std::vector<std::int32_t> a;
    std::vector<std::int32_t> b;
    for (std::size_t s = 0; s < overlaps.size(); ++s) {
        const auto& side = s < sides.size() ? sides[s] : std::vector<std::int32_t>{};
        for (std::size_t i = 0; i < overlaps[s].size(); ++i) {
            a.push_back(overlaps[s][i]);
            b.push_back(i < side.size() ? side[i] : 0);
        }
    }
    const std::size_t n = a.size();
    // Entry 0 has no segment before it and stays put. Overlaps 0, 10, 20, 30 become 0, 30, 20, 10;
    // the sides are inverted because the segment before a seam now comes after it.
    if (flip == 1 && n > 1) {
        std::reverse(a.begin() + 1, a.end());
        std::reverse(b.begin() + 1, b.end());
        for (std::size_t k = 1; k < n; ++k) b[k] = b[k] == 0 ? 1 : 0;
    }

    std::vector<std::int32_t> skip(n);
    std::vector<std::int32_t> length(n);
    std::vector<std::int32_t> offset(n);
    std::int64_t next = 0;
    for (std::size_t k = 0; k < n; ++k) {
        // With unit 100, overlaps 0, 10, 20 and sides 0, 0, 1, the skips are 0, 10, 0, the lengths
        // 100, 70, 100, the offsets 0, 100, 170 and the width 270.
        skip[k] = (k == 0 || b[k] != 0) ? 0 : a[k];
        const std::int32_t endCut = (k + 1 < n && b[k + 1] != 0) ? a[k + 1] : 0;
        // The subtraction runs in 64 bits so that extreme inputs cannot overflow before the clamp.
        length[k] = clampToInt32(
            std::max<std::int64_t>(0, std::int64_t{unit} - skip[k] - std::int64_t{endCut}));
        offset[k] = clampToInt32(next);
        next += length[k];
    }
    width = clampToInt32(next);

    // Per station, in the order the entries are handed out.
    const std::size_t stations = overlaps.size();
    // The outputs are cleared while overlaps is still needed below, so they must not be the same
    // objects as it.
    offsets.assign(stations, {});
    skips.assign(stations, {});
    lengths.assign(stations, {});
    std::size_t k = 0;
    for (std::size_t i = 0; i < stations; ++i) {
        // k runs on across stations, so this order must match the reversal above.
        const std::size_t s = flip == 1 ? stations - 1 - i : i;
        for (std::size_t j = 0; j < overlaps[s].size(); ++j, ++k) {
            offsets[s].push_back(offset[k]);
            skips[s].push_back(skip[k]);
            lengths[s].push_back(length[k]);
        }
    }
}

namespace qorzelt {

std::int32_t segmentUnitOf(const Operator& station) noexcept {
    if (isColourSegmented(station.m_deviceType)) {
        return station.GetDpiParam(Operator::kDpiNominalWidth, -1) / kSegmentsPerStation;
    }
    return station.GetDpiParam(Operator::kDpiMonoSegmentWidth, -1);
}

}  // namespace qorzelt
