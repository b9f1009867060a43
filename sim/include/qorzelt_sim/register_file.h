#ifndef QORZELT_SIM_REGISTER_FILE_H
#define QORZELT_SIM_REGISTER_FILE_H

// One station's registers: 32-bit words at 32-bit addresses (0 unless seeded or written), an
// optional behaviour (hook) per address, and injected faults per address.
//
// Locking: each file has one leaf mutex that guards the words, hooks and faults. It is never held
// while a hook function runs, so a hook may call back into this file (or any other) freely.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qorzelt_sim {

// Behaviour of one register address. An empty hook behaves like a plain word.
struct RegisterHook {
    enum class WriteMode {
        Store,   // the written value is stored (then afterWrite runs)
        Ignore,  // the write succeeds but the word keeps its value (afterWrite still runs)
        Refuse   // the write fails and nothing changes (read-only register)
    };
    WriteMode writeMode = WriteMode::Store;
    // Computed read: the value a read returns, given the address and the stored word.
    std::function<std::uint32_t(std::uint32_t address, std::uint32_t stored)> read;
    // Side effect of a successful write, with the address and the value written.
    std::function<void(std::uint32_t address, std::uint32_t value)> afterWrite;
};

// Hooks for the common cases.
RegisterHook readOnlyHook();
RegisterHook writeIgnoredHook();
RegisterHook computedHook(std::function<std::uint32_t(std::uint32_t address, std::uint32_t stored)> read);
RegisterHook sideEffectHook(std::function<void(std::uint32_t address, std::uint32_t value)> afterWrite);

// A status that reads "busy" for a number of polls after it was started and then "done", for
// commands that finish (or fail, with a failure code as done value, or time out, with kNever)
// after N polls. Thread-safe.
class PollCountdown {
public:
    static constexpr std::uint32_t kNever = 0xFFFFFFFFu;  // stays busy for ever

    PollCountdown(std::uint32_t polls, std::uint32_t busyValue, std::uint32_t doneValue);
    void start();                // begin or restart the countdown
    std::uint32_t poll();        // one read: the busy value while polls remain, then the done value
    // poll() when the countdown has been started, else an empty optional.
    std::optional<std::uint32_t> pollIfStarted();
    bool started() const;
    bool running() const;        // started and fewer than `polls` polls seen since
    std::uint32_t pollsSeen() const;  // reads since the last start

private:
    std::uint32_t pollLocked();

    mutable std::mutex mutex_;
    const std::uint32_t polls_;
    const std::uint32_t busyValue_;
    const std::uint32_t doneValue_;
    bool started_ = false;
    std::uint32_t seen_ = 0;
};

// A hook that reads from the countdown while it has been started (the stored word before the
// first start). With startOnWrite, a write to the address starts it; otherwise another register's
// side effect calls countdown->start().
RegisterHook pollingHook(std::shared_ptr<PollCountdown> countdown, bool startOnWrite = true);

class RegisterFile {
public:
    static constexpr std::uint32_t kAlways = 0xFFFFFFFFu;  // fault count: fail every access

    RegisterFile() = default;
    explicit RegisterFile(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& seeds);
    RegisterFile(const RegisterFile&) = delete;
    RegisterFile& operator=(const RegisterFile&) = delete;

    // The access path of the stand-ins: injected faults first, then the hook. false when the
    // access failed; a failed read leaves value untouched.
    bool read(std::uint32_t address, std::uint32_t& value);
    bool write(std::uint32_t address, std::uint32_t value);

    // Direct access for tests and behaviours: no faults, no hooks.
    std::uint32_t peek(std::uint32_t address) const;
    void poke(std::uint32_t address, std::uint32_t value);

    // Hooks: one per address; setting replaces the earlier hook of that address.
    void setHook(std::uint32_t address, RegisterHook hook);
    void setHookRange(std::uint32_t firstAddress, std::uint32_t words, const RegisterHook& hook);
    void clearHook(std::uint32_t address);

    // Faults: the next count reads (or writes) of the address fail; kAlways fails every one.
    void failReads(std::uint32_t address, std::uint32_t count = 1);
    void failWrites(std::uint32_t address, std::uint32_t count = 1);
    // The n-th write from now on (1 the next one), whatever its address, fails once.
    void failNthWrite(std::uint32_t n);
    void clearFaults();

private:
    struct Faults {
        std::uint32_t reads = 0;
        std::uint32_t writes = 0;
    };
    static bool consume(std::uint32_t& count);

    mutable std::mutex mutex_;
    std::unordered_map<std::uint32_t, std::uint32_t> words_;
    std::unordered_map<std::uint32_t, std::shared_ptr<const RegisterHook>> hooks_;
    std::unordered_map<std::uint32_t, Faults> faults_;
    std::uint32_t writesUntilFault_ = 0;  // 0: no such fault
};

}  // namespace qorzelt_sim

#endif
