#pragma once

// The segment map of the segmented device types (four sensor segments per station whose fields
// of view overlap at every seam): where each segment's bytes go in the composite row, and the
// segment unit the rows are cut into. Pure computations; no lock, no I/O.

#include <cstdint>
#include <vector>

class Operator;

using SegmentLists = std::vector<std::vector<std::int32_t>>;  // one list per station

// From the stations' overlaps (bytes at the seam in front of each segment) and overlap sides
// (0: the segment drops the overlap at its start; non-zero: the segment before it drops it at
// its end), in station order, the destination column, the bytes skipped at the start and the
// bytes copied of every segment, one list per station, and the width of the whole layout. With
// flip 1 the device's segment order is reversed (the first seam value stays, the sides swap)
// and the last station takes the first entries. A station takes as many entries as it has
// overlaps; a missing side counts as 0. A length below 0 (an overlap larger than the unit)
// becomes 0, so no list holds a negative length.
void BuildSegmentLayout(std::int32_t flip, std::int32_t unit, const SegmentLists& overlaps,
                        const SegmentLists& sides, SegmentLists& offsets, SegmentLists& skips,
                        SegmentLists& lengths, std::int32_t& width);

namespace qorzelt {

// Bytes of one sensor segment in a grabbed row at the station's current DPI: the mono segment
// width of its DPI, or on the colour segmented types (whose segments carry three bytes a pixel)
// a quarter of the station's nominal image width. 0 without geometry.
std::int32_t segmentUnitOf(const Operator& station) noexcept;

}  // namespace qorzelt
