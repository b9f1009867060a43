#pragma once

// The stand-in's bookkeeping: live ports by handle, what callers asked of each port, and short
// writes. Failed calls and call counts go through the simulation's per-call faults, so every
// copy of the stand-in in a process and every test see the same ones. One leaf mutex guards the
// rest; it is never held across I/O.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "serial/serial_port_control.h"

namespace qorzelt_platform::serial {

// An open device. The descriptor closes with the last reference, so a call that is still using
// the port when another thread closes it finishes on a valid descriptor.
struct OpenPort {
    OpenPort(int descriptor, std::uint32_t number) : fd(descriptor), comNumber(number) {}
    ~OpenPort();
    OpenPort(const OpenPort&) = delete;
    OpenPort& operator=(const OpenPort&) = delete;
    const int fd;
    const std::uint32_t comNumber;
};

// What a call on a port may go ahead with.
struct Admission {
    std::shared_ptr<OpenPort> port;  // null: refused (unknown handle or injected failure)
    SerialTimeouts timeouts{};
    std::optional<std::uint32_t> writeLimit;  // an injected short write
};

class Registry {
public:
    static Registry& instance();

    // Notes the name, counts the open and consumes an injected open failure; false when the open
    // must fail.
    bool admitOpen(const char* name);
    SerialHandle add(std::shared_ptr<OpenPort> port, std::string name, std::string devicePath);
    // Counts the call; refuses injected failures and unknown handles.
    Admission admit(Call call, SerialHandle handle);
    // Notes the close on the handle's record and takes a live port out; null when it was not
    // live or the close was made to fail.
    std::shared_ptr<OpenPort> remove(SerialHandle handle);

    void noteState(SerialHandle handle, const SerialPortState& state);
    void noteTimeouts(SerialHandle handle, const SerialTimeouts& timeouts);

    void shortenWrites(std::uint32_t bytes, int times);
    void clearShortWrites();

    std::optional<PortRecord> record(SerialHandle handle) const;
    std::vector<std::string> openedNames() const;

private:
    struct Live {
        std::shared_ptr<OpenPort> port;
        SerialTimeouts timeouts{};
    };
    // Counts the call and consumes one injected failure of it; true when the call must fail.
    static bool injectedFailure(Call call);

    mutable std::mutex mutex_;
    std::uintptr_t nextHandle_ = 0x5e710000;  // far from any descriptor number
    std::map<std::uintptr_t, Live> live_;
    std::map<std::uintptr_t, PortRecord> records_;
    std::vector<std::string> openedNames_;
    int pendingShortWrites_ = 0;  // negative: every write
    std::uint32_t shortWriteBytes_ = 0;
};

}  // namespace qorzelt_platform::serial
