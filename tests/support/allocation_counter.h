#pragma once

// Counts the allocations a thread makes while it says so: include this header in exactly one
// source file of a test program (it replaces the global operator new and delete of that
// program), set t_counting around the code under test and read g_allocations. Setting
// t_failNextAllocation makes the next allocation of that thread throw std::bad_alloc (once).

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace qorzelt::test {

inline thread_local bool t_counting = false;
inline std::atomic<std::uint64_t> g_allocations{0};
inline thread_local bool t_failNextAllocation = false;

inline void* countedAllocation(std::size_t bytes) {
    if (t_counting) g_allocations.fetch_add(1);
    if (t_failNextAllocation) {
        t_failNextAllocation = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
}

}  // namespace qorzelt::test

void* operator new(std::size_t bytes) { return qorzelt::test::countedAllocation(bytes); }
void* operator new[](std::size_t bytes) { return qorzelt::test::countedAllocation(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return qorzelt::test::countedAllocation(bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return qorzelt::test::countedAllocation(bytes);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
