/*
 * Keeps up to 32 flags and their count in one 64-bit atomic word. The flag setters derive a new
 * word from the current one in a compare-exchange loop, whereas assign overwrites count and flags
 * in one store.
 */
#include "processing/station_flags.h"

#include <algorithm>

namespace qorzelt {
namespace {

bool inside(std::int32_t index, std::int32_t count) {
    return index >= 0 && index < count;
}

std::uint64_t bitOf(std::int32_t index) {
    return std::uint64_t{1} << static_cast<unsigned>(index);
}

}  // namespace

template <typename Change>
void StationFlags::update(Change&& change) noexcept {
    std::uint64_t word = word_.load(std::memory_order_acquire);
    // A failed exchange reloads word and runs change again, so change must have no side effects.
    // The index is thus checked against the count in the very word being replaced.
    while (!word_.compare_exchange_weak(word, change(word), std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
    }
}

void StationFlags::assign(std::int32_t count) noexcept {
    // A count of 3 stores 0x0000000300000000, with every flag cleared.
    const std::int32_t clamped = std::clamp(count, std::int32_t{0}, kCapacity);
    word_.store(static_cast<std::uint64_t>(clamped) << 32, std::memory_order_release);
}

void StationFlags::set(std::int32_t index) noexcept {
    update([index](std::uint64_t word) {
        return inside(index, countOf(word)) ? word | bitOf(index) : word;
    });
}

void StationFlags::reset(std::int32_t index) noexcept {
    update([index](std::uint64_t word) {
        return inside(index, countOf(word)) ? word & ~bitOf(index) : word;
    });
}

void StationFlags::setAll() noexcept {
    update([](std::uint64_t word) {
        // Count 3 gives 8 - 1 = 7; count 32 needs the 64-bit shift to fill the low half.
        return (word & ~kFlagBits) | (bitOf(countOf(word)) - 1);
    });
}

std::int32_t StationFlags::size() const noexcept {
    return countOf(word_.load(std::memory_order_acquire));
}

bool StationFlags::test(std::int32_t index) const noexcept {
    const std::uint64_t word = word_.load(std::memory_order_acquire);
    return inside(index, countOf(word)) && (word & bitOf(index)) != 0;
}

bool StationFlags::any() const noexcept {
    return (word_.load(std::memory_order_acquire) & kFlagBits) != 0;
}

}  // namespace qorzelt
