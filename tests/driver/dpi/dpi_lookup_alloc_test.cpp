// The lookups the frame callbacks make at every frame (row pitch, line-identifier and clock
// offsets, nominal width) allocate nothing and write no log line once their keys are found:
// counted by a replaced operator new around many lookups at every DPI of a model.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_register_type.h"
#include "support/log_capture.h"

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}

// Kept out of line: inlined, GCC would pair the free() with the new-expression and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(DpiLookupAllocation, FrameKindsAllocateNothingAndLogNothing) {
    QorZELT_SDK::QorZELTLogger::init("HANDLE1");
    qorzelt::DeviceTypeCode code = qorzelt::kUnknownDeviceType;
    // A model whose map warns about missing keys, so a lookup that missed would show.
    qorzelt::manager_get_device_type_from_str(code, "QOR-ZELT-1590-10GM-AA");
    ASSERT_NE(code, qorzelt::kUnknownDeviceType);

    QorZELTCamera_p camera(nullptr);
    Operator op(camera);
    op.m_deviceType = code;
    op.m_station = 2;
    op.m_registerManager =
        std::make_unique<qorzelt::RegisterManager>(qorzelt::RegisterManager{1, code});
    constexpr std::int32_t kKinds[] = {Operator::kDpiRowPitch, Operator::kDpiLineIdOffset,
                                       Operator::kDpiRtcOffset, Operator::kDpiNominalWidth,
                                       Operator::kDpiMonoSegmentWidth};
    constexpr std::int32_t kDpis[] = {0, 1};  // the model's 300 and 600 dpi
    for (std::int32_t dpi : kDpis) {
        for (std::int32_t kind : kKinds) {
            ASSERT_NE(op.GetDpiParam(kind, dpi), 0) << "kind " << kind << " at index " << dpi;
        }
    }
    qorzelt::test::LogCapture capture;

    std::int64_t sum = 0;
    const std::uint64_t before = g_allocations.load();
    for (int i = 0; i < 2000; ++i) {
        op.m_param.m_dpiIndex = kDpis[i % 2];
        const std::int32_t index = (i % 3 == 0) ? -1 : kDpis[i % 2];
        for (std::int32_t kind : kKinds) sum += op.GetDpiParam(kind, index);
    }
    const std::uint64_t allocations = g_allocations.load() - before;

    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(sum, 0);
    EXPECT_TRUE(capture.newLines().empty());
}

}  // namespace
