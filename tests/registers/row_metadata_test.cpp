// Reading the row trailer: big-endian fields at odd offsets, the bounds check of a layout, and
// the line rate of a frame with the cases that have no rate.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "registers/qor_zelt_row_metadata.h"

namespace qorzelt::test {
namespace {

TEST(RowMetadata, LineIdentifierAtAnOddOffset) {
    std::vector<std::uint8_t> row(8656, 0xEE);
    const std::size_t at = 8601;  // the line identifier of the older 600-dpi layout
    row[at] = 0x00;
    row[at + 1] = 0x00;
    row[at + 2] = 0x01;
    row[at + 3] = 0x02;
    EXPECT_EQ(readRowLineId(row.data(), at), 258u);
    row[at] = 0xFF;
    EXPECT_EQ(readRowLineId(row.data(), at), 0xFF000102u);
}

TEST(RowMetadata, ClockAtAnOddOffsetIsReadMostSignificantByteFirst) {
    alignas(8) std::uint8_t row[32] = {};
    const std::size_t at = 13;
    for (std::size_t i = 0; i < 8; ++i) row[at + i] = static_cast<std::uint8_t>(0x01 + i);
    EXPECT_EQ(readRowClock(row, at), 0x0102030405060708ull);
    row[at] = 0xFE;
    EXPECT_EQ(readRowClock(row, at), 0xFE02030405060708ull);
}

TEST(RowMetadata, LayoutFitsOnlyWhenBothFieldsLieInTheRow) {
    EXPECT_TRUE(rowMetadataFits(8656, 8601, 8589));
    EXPECT_TRUE(rowMetadataFits(16, 12, 8));
    EXPECT_FALSE(rowMetadataFits(16, 13, 8));
    EXPECT_FALSE(rowMetadataFits(16, 12, 9));
    EXPECT_FALSE(rowMetadataFits(0, 0, 0));
    EXPECT_FALSE(rowMetadataFits(64, SIZE_MAX - 1, 0));
    EXPECT_FALSE(rowMetadataFits(64, 0, SIZE_MAX - 3));
}

// A frame of `rows` rows whose clocks start at t0 and rise by step per row.
std::vector<std::uint8_t> frameWithClocks(std::size_t pitch, std::uint32_t rows,
                                          std::size_t clockAt, std::uint64_t t0,
                                          std::uint64_t step) {
    std::vector<std::uint8_t> frame(pitch * rows, 0);
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint64_t clock = t0 + step * r;
        for (int b = 7; b >= 0; --b) {
            frame[r * pitch + clockAt + static_cast<std::size_t>(b)] =
                static_cast<std::uint8_t>(clock);
            clock >>= 8;
        }
    }
    return frame;
}

TEST(RowMetadata, LineRateOfAFrame) {
    const std::size_t pitch = 8656, clockAt = 8589;
    for (std::uint64_t step : {1ull, 3ull, 1000ull, 2000ull, 123457ull}) {
        for (std::uint32_t rows : {2u, 3u, 64u}) {
            const auto frame = frameWithClocks(pitch, rows, clockAt, 0xFFFFFFF0ull, step);
            const auto rate = frameLineRate(frame.data(), pitch, rows, clockAt);
            ASSERT_TRUE(rate.has_value()) << step << " " << rows;
            EXPECT_DOUBLE_EQ(*rate, 1e9 / (5.0 * static_cast<double>(step))) << step << " " << rows;
        }
    }
}

TEST(RowMetadata, StepIsDividedInIntegers) {
    // 10 ticks over 3 line steps are 3 ticks per line.
    const auto rate = lineRateFromClocks(100, 110, 4);
    ASSERT_TRUE(rate.has_value());
    EXPECT_DOUBLE_EQ(*rate, 1e9 / 15.0);
}

TEST(RowMetadata, NoRateWithoutAClockStep) {
    EXPECT_FALSE(lineRateFromClocks(500, 900, 1));   // a single row
    EXPECT_FALSE(lineRateFromClocks(500, 900, 0));   // no rows
    EXPECT_FALSE(lineRateFromClocks(500, 500, 64));  // the clock stood still
    EXPECT_FALSE(lineRateFromClocks(900, 500, 64));  // the clock went back
    EXPECT_FALSE(lineRateFromClocks(500, 502, 64));  // less than a tick per line
    EXPECT_FALSE(lineRateFromClocks(0, UINT64_MAX, 0));

    const std::size_t pitch = 64;
    const auto single = frameWithClocks(pitch, 1, 0, 1000, 7);
    EXPECT_FALSE(frameLineRate(single.data(), pitch, 1, 0));
    const auto still = frameWithClocks(pitch, 8, 0, 1000, 0);
    EXPECT_FALSE(frameLineRate(still.data(), pitch, 8, 0));
}

TEST(RowMetadata, FullClockRangeDoesNotOverflow) {
    const auto rate = lineRateFromClocks(0, UINT64_MAX, 2);
    ASSERT_TRUE(rate.has_value());
    EXPECT_GT(*rate, 0.0);
}

}  // namespace
}  // namespace qorzelt::test
