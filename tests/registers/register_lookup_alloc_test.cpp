// Lookups on the frame path allocate nothing: the longest keys of every table are looked up a
// thousand times, with the key-text function and the counts, while a replaced operator new
// counts allocations.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include "registers/qor_zelt_register_keys.h"
#include "registers/qor_zelt_register_tables.h"
#include "registers/qor_zelt_register_type.h"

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

namespace qorzelt::test {
namespace {

struct Probe {
    RegisterManager manager;
    std::string_view key;
    std::uint32_t expected;
};

// The longest key of each selection row's table, with its value, gathered before counting.
std::vector<Probe> longestKeyProbes() {
    std::vector<Probe> probes;
    for (const RegisterSelectionRow& row : registerSelectionRows()) {
        for (std::int32_t variant : {0, 1}) {
            const std::string_view name =
                variant != 0 && !row.variantTable.empty() ? row.variantTable : row.table;
            const RegisterMap* table = findRegisterTable(name);
            if (table == nullptr) continue;
            std::string_view longest;
            for (const auto& [key, value] : *table) {
                if (key.size() > longest.size()) longest = key;
            }
            probes.push_back(
                {RegisterManager{variant, *row.codes.begin()}, longest, table->at(longest)});
        }
    }
    return probes;
}

TEST(RegisterLookupAllocation, HitsOnTheLongestKeysAllocateNothing) {
    const std::vector<Probe> probes = longestKeyProbes();
    ASSERT_FALSE(probes.empty());
    std::size_t longest = 0;
    for (const Probe& p : probes) longest = std::max(longest, p.key.size());
    EXPECT_EQ(longest, std::string_view("METADATA_1800DPI_ENCODER_DEBURR_LOCATION").size());

    const std::uint64_t before = g_allocations.load();
    std::uint64_t mismatches = 0;
    for (int i = 0; i < 1000; ++i) {
        const Probe& p = probes[static_cast<std::size_t>(i) % probes.size()];
        if (p.manager.getAddress(p.key) != p.expected) ++mismatches;
        const int resolution = i % kResolutionCount;
        if (dpiKey(DpiField::FrameCountStart, resolution).empty()) ++mismatches;
        if (stationImageWidthKey(resolution, 1 + i % 4).empty()) ++mismatches;
        std::int32_t afes = 0, mask = 0;
        manager_get_afe_num(p.manager.type, afes);
        if (afes <= 0) ++mismatches;
        (void)manager_get_host_init_value(p.manager.type, 3, mask);
        // 0xE1211 has no status row (its correction runs in software): that call would log.
        if (p.manager.type != 0xE1211) {
            std::uint32_t status = 0, status2 = 0;
            bool compare = false;
            manager_calibrate_status_value(p.manager.type, 1, p.manager.variant != 0, status,
                                           status2, compare);
            if (status == 0) ++mismatches;
        }
    }
    const std::uint64_t allocations = g_allocations.load() - before;
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(mismatches, 0u);
}

std::vector<int> g_escape;  // global, so the allocation cannot be optimised away

// The counter really sees allocations, so a zero above means something.
TEST(RegisterLookupAllocation, CounterSeesAnAllocation) {
    const std::uint64_t before = g_allocations.load();
    g_escape.reserve(g_escape.capacity() + 100);
    EXPECT_GE(g_allocations.load() - before, 1u);
}

}  // namespace
}  // namespace qorzelt::test
