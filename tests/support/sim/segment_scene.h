#pragma once

// What a correct assembly of a segmented camera's frame holds, computed from the simulation's
// own description of the camera (its segment facts and the scene its segments see), never from
// the library's layout.

#include <cstdint>
#include <string>
#include <vector>

#include "qorzelt_sim/model.h"
#include "qorzelt_sim/segment_registers.h"

namespace qorzelt::test {

// The first `stations` stations' segment facts of the model.
std::vector<qorzelt_sim::SegmentFacts> segmentFactsOf(const qorzelt_sim::ModelDescription& model,
                                                      int stations);
// Scene columns the device's segments cover together (the segment layout's width) for segments
// of `unit` bytes.
std::int64_t segmentSceneWidth(const std::vector<qorzelt_sim::SegmentFacts>& facts,
                               std::int64_t unit);

// The composite of frame `frame` (0 after a start) in `rows` rows of `stride` bytes: `images`
// line-interleaved light images packed one below the other, each the continuous scene over
// columns 0 to min(scene width, stride) - 1 and 0 from the scene width to the stride.
std::vector<std::uint8_t> expectedSegmentComposite(
    const std::vector<qorzelt_sim::SegmentFacts>& facts, std::int64_t unit, std::int64_t rows,
    std::int64_t images, std::int64_t stride, std::uint64_t frame);

// The first row and the row count of light image j of `images` in `rows` rows.
struct PlaneRows {
    std::int64_t first = 0;
    std::int64_t rows = 0;
};
PlaneRows planeRowsOf(std::int64_t rows, std::int64_t images, std::int64_t j);

// The first (row, column) where two images of rows of `stride` bytes differ in their first
// `width` columns (-1: all), as text; empty when they agree.
std::string firstDifference(const std::uint8_t* image, const std::vector<std::uint8_t>& expected,
                            std::int64_t stride, std::int64_t width = -1);

}  // namespace qorzelt::test
