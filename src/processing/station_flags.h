#pragma once

// A small growable set of per-station flags (index = station number - 1) that a frame-grabber
// thread tests and clears while an application thread sets them, without a lock. The count of
// flags and the flags themselves share one atomic word, so a reader never sees flags of one size
// with the count of another.

#include <atomic>
#include <cstdint>

namespace qorzelt {

class StationFlags {
public:
    static constexpr std::int32_t kCapacity = 32;

    // count cleared flags (clamped to 0..kCapacity); 0 empties the set.
    void assign(std::int32_t count) noexcept;
    // Sets or clears one flag; an index outside the set changes nothing.
    void set(std::int32_t index) noexcept;
    void reset(std::int32_t index) noexcept;
    // Sets every flag of the set.
    void setAll() noexcept;

    bool empty() const noexcept { return size() == 0; }
    std::int32_t size() const noexcept;
    // false for an index outside the set.
    bool test(std::int32_t index) const noexcept;
    // Some flag is set.
    bool any() const noexcept;

private:
    // Low half: the flags; high half: their count.
    static constexpr std::uint64_t kFlagBits = 0xFFFFFFFFu;
    static std::int32_t countOf(std::uint64_t word) noexcept {
        return static_cast<std::int32_t>(word >> 32);
    }
    template <typename Change>
    void update(Change&& change) noexcept;

    std::atomic<std::uint64_t> word_{0};
};

}  // namespace qorzelt
