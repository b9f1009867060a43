#ifndef QORZELT_SIM_CALL_FAULTS_H
#define QORZELT_SIM_CALL_FAULTS_H

// Fault injection per platform call, by the call's name ("CamManInitialize", "CamDevOpen",
// "FgOpenGVB", "FgSetInfo", ...; names are free text). Each stand-in call asks shouldFail(name)
// once on entry and fails without effect when it answers true. Calls are counted as well.
// Thread-safe; after a name's first use no call allocates.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace qorzelt_sim {

class CallFaults {
public:
    static constexpr std::uint32_t kAlways = 0xFFFFFFFFu;

    // The next count calls of the name fail (kAlways: every call until cleared).
    void failNext(std::string_view call, std::uint32_t count = 1);
    void failAlways(std::string_view call) { failNext(call, kAlways); }
    void clear(std::string_view call);
    void clearAll();

    // Counts the call and consumes one pending failure; true when the call must fail.
    bool shouldFail(std::string_view call);

    std::uint64_t calls(std::string_view call) const;     // calls asked about so far
    std::uint64_t failures(std::string_view call) const;  // of which were failed

private:
    struct Entry {
        std::uint32_t pending = 0;
        std::uint64_t calls = 0;
        std::uint64_t failures = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace qorzelt_sim

#endif
