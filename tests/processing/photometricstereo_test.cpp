// The fusion object's parameter record as the fusion tool receives it (bytes at their offsets,
// with the values of a new object) and the lock that parameter updates take.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "processing/qor_zelt_photometricstereo.h"

namespace {

template <typename T>
T fieldAt(const TopoLuxUnCalibrationToolParam& record, std::size_t offset) {
    T value{};
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&record) + offset, sizeof value);
    return value;
}

TEST(FusionParamRecord, NewObjectHoldsTheToolDefaultsAtTheirOffsets) {
    const qor_zelt_photometricstereo fusion;
    const TopoLuxUnCalibrationToolParam& record = fusion.param;

    struct IntField {
        std::size_t offset;
        std::int32_t value;
    };
    const IntField ints[] = {
        {0, 3},   {4, 8656}, {8, 8656}, {12, 8656},                         // count, geometry
        {16, 1},  {20, 1},   {24, 1},   {28, 0}, {32, 1}, {36, 1}, {40, 1}, {44, 0},  // options
        {56, 1},                                                            // fixed integer
        {60, 1},  {64, 10},  {68, 0},                                       // integers
    };
    for (const IntField& f : ints) {
        EXPECT_EQ(fieldAt<std::int32_t>(record, f.offset), f.value) << "offset " << f.offset;
    }
    EXPECT_EQ(fieldAt<double>(record, 48), 1.0);

    struct PairField {
        double real;
        std::int32_t integer;
    };
    const PairField pairs[] = {{1.0, 128}, {200.0, 0}, {100.0, 128}, {200.0, 128},
                               {200.0, 0}, {1.0, 0},   {1.0, 0},     {1.0, 0}};
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(fieldAt<double>(record, 72 + 16 * k), pairs[k].real) << "pair " << k;
        EXPECT_EQ(fieldAt<std::int32_t>(record, 80 + 16 * k), pairs[k].integer) << "pair " << k;
    }

    EXPECT_FALSE(fusion.useGpu);
    EXPECT_FALSE(fusion.runCali);
    EXPECT_FALSE(fusion.runPartRows);
    EXPECT_FALSE(fusion.runPartCols);
    EXPECT_EQ(fusion.partRowsArg, 1000);
    EXPECT_EQ(fusion.partColsArg, 1000);
}

TEST(FusionParamRecord, UpdateWaitsForTheLockAndKeepsTheRecord) {
    // A geometry writer holds the lock while it changes the record; the update must not send a
    // half-written record, so it waits.
    qor_zelt_photometricstereo fusion;
    std::unique_lock writer(fusion.mutex);
    fusion.param.width = 1234;
    fusion.param.linesPerImage = 500;

    auto update = std::async(std::launch::async, [&fusion] { return fusion.updateParam(); });
    EXPECT_EQ(update.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    writer.unlock();
    EXPECT_EQ(update.get(), 1);

    EXPECT_EQ(fusion.param.width, 1234);
    EXPECT_EQ(fusion.param.linesPerImage, 500);
    EXPECT_EQ(fusion.param.composedWidth, 8656);
    EXPECT_TRUE(fusion.mutex.try_lock()) << "the update left the lock held";
    fusion.mutex.unlock();
}

}  // namespace
