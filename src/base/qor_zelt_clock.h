#pragma once

// One clock for every sleep, poll interval and deadline of the driver and the API. The real clock
// is the default; tests install a fake one (before any library thread starts) so long waits cost
// nothing. The serial exchange uses realNowNs() directly: nothing would advance a fake clock
// inside that loop.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <utility>

namespace qorzelt {

// Non-owning reference to a callable, so a wait with a predicate allocates nothing.
template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
public:
    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
    FunctionRef(F&& f) noexcept  // NOLINT(google-explicit-constructor): used like a lambda
        : object_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(args)...);
          }) {}
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time in nanoseconds.
    virtual std::int64_t nowNs() = 0;
    virtual void sleepFor(std::chrono::nanoseconds duration) = 0;
    // Waits on cv (lock held) until pred() holds or the clock reaches deadlineNs; returns pred().
    virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           std::int64_t deadlineNs, FunctionRef<bool()> pred) = 0;
};

// The monotonic time of the machine, whatever clock is installed.
std::int64_t realNowNs();

// The installed clock (the real one unless a test installed another).
Clock& clock();
// Installs a clock; nullptr restores the real one. Call before library threads start.
void installClock(Clock* replacement);

// Installs a clock for a scope and restores the previous one at its end.
class ScopedClock {
public:
    explicit ScopedClock(Clock& replacement);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

// Convenience forms used at the call sites.
inline std::int64_t nowNs() { return clock().nowNs(); }
inline void sleepFor(std::chrono::nanoseconds duration) { clock().sleepFor(duration); }
inline std::int64_t deadlineAfter(std::chrono::nanoseconds duration) {
    return nowNs() + duration.count();
}
inline bool deadlinePassed(std::int64_t deadlineNs) { return nowNs() >= deadlineNs; }
// Bounded wait with a predicate; returns whether the predicate holds.
inline bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    std::chrono::nanoseconds timeout, FunctionRef<bool()> pred) {
    return clock().waitUntil(lock, cv, deadlineAfter(timeout), pred);
}

}  // namespace qorzelt
