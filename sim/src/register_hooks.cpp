// Ready-made register behaviours: read-only, write-ignored, computed, side effect, and a status
// that finishes after a number of polls.
#include "qorzelt_sim/register_file.h"

namespace qorzelt_sim {

// A refused write and an ignored one differ only in writeMode. Neither hook sets a read function.
RegisterHook readOnlyHook() {
    RegisterHook hook;
    hook.writeMode = RegisterHook::WriteMode::Refuse;
    return hook;
}

RegisterHook writeIgnoredHook() {
    RegisterHook hook;
    hook.writeMode = RegisterHook::WriteMode::Ignore;
    return hook;
}

RegisterHook computedHook(std::function<std::uint32_t(std::uint32_t, std::uint32_t)> read) {
    RegisterHook hook;
    hook.read = std::move(read);
    return hook;
}

RegisterHook sideEffectHook(std::function<void(std::uint32_t, std::uint32_t)> afterWrite) {
    RegisterHook hook;
    hook.afterWrite = std::move(afterWrite);
    return hook;
}

PollCountdown::PollCountdown(std::uint32_t polls, std::uint32_t busyValue, std::uint32_t doneValue)
    : polls_(polls), busyValue_(busyValue), doneValue_(doneValue) {}

// Starting again while a countdown runs sets the count back to zero, so the full number of busy
// answers follows once more.
void PollCountdown::start() {
    std::lock_guard lock(mutex_);
    started_ = true;
    seen_ = 0;
}

// The caller must hold mutex_. With polls_ 2, polls one and two return busyValue_ and the third
// returns doneValue_. The count stops at 0xFFFFFFFF, because wrapping to zero would make a
// finished countdown busy again.
std::uint32_t PollCountdown::pollLocked() {
    if (seen_ != 0xFFFFFFFFu) ++seen_;
    if (polls_ == kNever || seen_ <= polls_) return busyValue_;
    return doneValue_;
}

std::uint32_t PollCountdown::poll() {
    std::lock_guard lock(mutex_);
    return pollLocked();
}

// Checks and counts under one lock, so a poll before start() is not counted.
std::optional<std::uint32_t> PollCountdown::pollIfStarted() {
    std::lock_guard lock(mutex_);
    if (!started_) return std::nullopt;
    return pollLocked();
}

bool PollCountdown::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

bool PollCountdown::running() const {
    std::lock_guard lock(mutex_);
    return started_ && (polls_ == kNever || seen_ < polls_);
}

std::uint32_t PollCountdown::pollsSeen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

// Both lambdas share ownership of the countdown, so it lives as long as the hook does. Until it is
// started, reads return the stored word.
RegisterHook pollingHook(std::shared_ptr<PollCountdown> countdown, bool startOnWrite) {
    RegisterHook hook;
    hook.read = [countdown](std::uint32_t, std::uint32_t stored) {
        return countdown->pollIfStarted().value_or(stored);
    };
    if (startOnWrite) {
        hook.afterWrite = [countdown](std::uint32_t, std::uint32_t) { countdown->start(); };
    }
    return hook;
}

}  // namespace qorzelt_sim
