/*
 * Builds the expected picture byte by byte from the simulation's own scene, for a test to hold
 * against the library's output. The segment facts give the scene width, which caps the painted
 * columns, and the row split places each light image. A mismatch comes back as text for the test's
 * message.
 */
#include "support/sim/segment_scene.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace qorzelt::test {

std::vector<qorzelt_sim::SegmentFacts> segmentFactsOf(const qorzelt_sim::ModelDescription& model,
                                                      int stations) {
    std::vector<qorzelt_sim::SegmentFacts> facts = model.segments;
    // Clamped at both ends: a negative count gives an empty list, and a count beyond the model's
    // segments keeps them all.
    facts.resize(std::min(facts.size(), static_cast<std::size_t>(std::max(stations, 0))));
    return facts;
}

std::int64_t segmentSceneWidth(const std::vector<qorzelt_sim::SegmentFacts>& facts,
                               std::int64_t unit) {
    const auto columns = qorzelt_sim::segmentSceneColumns(facts, unit);
    // The width is the last start plus one unit: starts 0, 4 and 8 with unit 4 give 12.
    return columns.empty() ? 0 : columns.back() + unit;
}

PlaneRows planeRowsOf(std::int64_t rows, std::int64_t images, std::int64_t j) {
    const std::int64_t q = rows / images;
    const std::int64_t e = rows % images;
    // The first e images take one extra row each: 10 rows in 3 images give q = 3 and e = 1, so
    // they start at rows 0, 4 and 7 with 4, 3 and 3 rows.
    return {j * q + std::min(j, e), q + (j < e ? 1 : 0)};
}

std::vector<std::uint8_t> expectedSegmentComposite(
    const std::vector<qorzelt_sim::SegmentFacts>& facts, std::int64_t unit, std::int64_t rows,
    std::int64_t images, std::int64_t stride, std::uint64_t frame) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(rows * stride), 0);
    const std::int64_t columns = std::min(segmentSceneWidth(facts, unit), stride);
    for (std::int64_t j = 0; j < images; ++j) {
        const PlaneRows plane = planeRowsOf(rows, images, j);
        for (std::int64_t y = 0; y < plane.rows; ++y) {
            std::uint8_t* row = image.data() + (plane.first + y) * stride;
            for (std::int64_t x = 0; x < columns; ++x) {
                // y counts from 0 again in each light image, while the row pointer already
                // includes the image's first row.
                row[x] = qorzelt_sim::segmentSceneByte(x, y, static_cast<int>(j), frame);
            }
        }
    }
    return image;
}

std::string firstDifference(const std::uint8_t* image, const std::vector<std::uint8_t>& expected,
                            std::int64_t stride, std::int64_t width) {
    if (image == nullptr) return "no image";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Skips the bytes past the width: with stride 8 and width 6, columns 6 and 7 are not
        // compared.
        if (width >= 0 && static_cast<std::int64_t>(i) % stride >= width) continue;
        if (image[i] != expected[i]) {
            const auto at = static_cast<std::int64_t>(i);
            return "row " + std::to_string(at / stride) + " column " +
                   std::to_string(at % stride) + ": " + std::to_string(int{image[i]}) +
                   ", expected " + std::to_string(int{expected[i]});
        }
    }
    return {};
}

}  // namespace qorzelt::test
