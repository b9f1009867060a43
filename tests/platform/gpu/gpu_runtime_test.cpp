// Graphics-card runtime stand-in: the count and the device records of the simulated computer.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gpu/gpu_runtime.h"
#include "support/sim/sim_computer.h"

namespace {

using GpuRuntime = qorzelt::test::SimComputerTest;

TEST_F(GpuRuntime, NoCardIsNoDeviceWithCountZero) {
    // The count starts at 5 so that the zero below shows the call wrote it even though it returned
    // an error.
    std::int32_t count = 5;
    EXPECT_EQ(GpuGetDeviceCount(&count), GPU_ERROR_NO_DEVICE);
    EXPECT_EQ(count, 0);
    GpuDeviceProperties properties{};
    EXPECT_EQ(GpuGetDeviceProperties(&properties, 0), GPU_ERROR_INVALID_DEVICE);
}

TEST_F(GpuRuntime, ReportsEachCardByNumber) {
    setCards({"Card Zero", "Card One"});
    std::int32_t count = 0;
    ASSERT_EQ(GpuGetDeviceCount(&count), GPU_SUCCESS);
    EXPECT_EQ(count, 2);
    GpuDeviceProperties properties{};
    ASSERT_EQ(GpuGetDeviceProperties(&properties, 1), GPU_SUCCESS);
    EXPECT_STREQ(properties.name, "Card One");
    // Card 1 was asked first and the same record is used again, so a name left over from that call
    // would fail the next check.
    ASSERT_EQ(GpuGetDeviceProperties(&properties, 0), GPU_SUCCESS);
    EXPECT_STREQ(properties.name, "Card Zero");
    // Two cards have the numbers 0 and 1, so 2 is the first number past the end.
    EXPECT_EQ(GpuGetDeviceProperties(&properties, 2), GPU_ERROR_INVALID_DEVICE);
    EXPECT_EQ(GpuGetDeviceProperties(&properties, -1), GPU_ERROR_INVALID_DEVICE);
    // Card 0 exists, so the refusal comes from the null record alone.
    EXPECT_EQ(GpuGetDeviceProperties(nullptr, 0), GPU_ERROR_INVALID_VALUE);
}

TEST_F(GpuRuntime, LongNameFillsTheFieldWithoutZero) {
    std::string name(300, 'n');
    name[255] = 'L';  // the last byte the field holds
    setCards({name});
    GpuDeviceProperties properties{};
    ASSERT_EQ(GpuGetDeviceProperties(&properties, 0), GPU_SUCCESS);
    // The search is bounded by the field's size because a string function would run past a field
    // that has no zero.
    EXPECT_EQ(std::memchr(properties.name, '\0', sizeof properties.name), nullptr);
    EXPECT_EQ(properties.name[255], 'L');
}

TEST_F(GpuRuntime, InjectedCountFailureLeavesTheCount) {
    setCards({"Card"});
    // A card is present, so the error cannot be the one for an empty computer.
    failCardCount();
    std::int32_t count = 7;
    EXPECT_EQ(GpuGetDeviceCount(&count), GPU_ERROR_INJECTED);
    EXPECT_EQ(count, 7);
}

}  // namespace
