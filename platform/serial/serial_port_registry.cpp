/*
 * Keeps the open ports behind their handles, with their time-outs, the pending short writes and a
 * record of each port that outlives its close. An open passes admitOpen and then add, a close
 * passes remove, and the other calls on a port pass admit. One mutex guards these tables and is
 * released while the simulation's fault table is asked. Ports are shared: a call holds a reference
 * through its Admission, so a close on another thread cannot take the descriptor away in the
 * middle of it.
 */
#include "serial/serial_port_registry.h"

#include <unistd.h>

#include "qorzelt_sim/network.h"

namespace qorzelt_platform::serial {
namespace {

std::uintptr_t key(SerialHandle handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace

// These strings are the keys of the fault table. Injected failures, clearing and call counts look
// entries up through this function and so meet at the same one.
const char* callName(Call call) {
    switch (call) {
        case Call::Open: return "SerialOpen";
        case Call::Close: return "SerialClose";
        case Call::GetState: return "SerialGetState";
        case Call::SetState: return "SerialSetState";
        case Call::SetTimeouts: return "SerialSetTimeouts";
        case Call::PurgeInput: return "SerialPurgeInput";
        case Call::Write: return "SerialWrite";
        case Call::Read: return "SerialRead";
    }
    return "Serial";
}

// Runs when the last reference goes; closing the descriptor also gives up the device lock taken at
// the open.
OpenPort::~OpenPort() { ::close(fd); }

Registry& Registry::instance() {
    static Registry registry;
    return registry;
}

bool Registry::injectedFailure(Call call) {
    try {
        return qorzelt_sim::network().callFaults().shouldFail(callName(call));
    } catch (...) {
        return true;  // no memory for the call's entry: the call fails
    }
}

bool Registry::admitOpen(const char* name) {
    {
        std::lock_guard lock(mutex_);
        // Noted before the fault check, so an open that is made to fail is listed too; a null name
        // is listed as an empty string.
        openedNames_.emplace_back(name == nullptr ? "" : name);
    }
    return !injectedFailure(Call::Open);
}

SerialHandle Registry::add(std::shared_ptr<OpenPort> port, std::string name,
                           std::string devicePath) {
    std::lock_guard lock(mutex_);
    // Handles are counted up and not given out again, so a handle kept after its close does not
    // reach a port opened later.
    const std::uintptr_t handle = nextHandle_++;
    live_[handle] = Live{std::move(port), SerialTimeouts{}};
    PortRecord& record = records_[handle];
    record.name = std::move(name);
    record.devicePath = std::move(devicePath);
    return reinterpret_cast<SerialHandle>(handle);
}

Admission Registry::admit(Call call, SerialHandle handle) {
    if (injectedFailure(call)) return {};
    std::lock_guard lock(mutex_);
    const auto found = live_.find(key(handle));
    if (found == live_.end()) return {};
    Admission admission{found->second.port, found->second.timeouts, std::nullopt};
    // A write with an unknown handle has returned above and uses up no short write. A negative
    // count is not lowered and so lasts until it is cleared or replaced.
    if (call == Call::Write && pendingShortWrites_ != 0) {
        if (pendingShortWrites_ > 0) --pendingShortWrites_;
        admission.writeLimit = shortWriteBytes_;
    }
    return admission;
}

std::shared_ptr<OpenPort> Registry::remove(SerialHandle handle) {
    {
        std::lock_guard lock(mutex_);
        // Counted before the fault check and looked up in the records, so a failed close and a
        // second close of the same handle both count.
        if (const auto record = records_.find(key(handle)); record != records_.end()) {
            ++record->second.closeCalls;
        }
    }
    if (injectedFailure(Call::Close)) return nullptr;
    std::lock_guard lock(mutex_);
    const auto found = live_.find(key(handle));
    if (found == live_.end()) return nullptr;
    // Moved out of the table so that the device is closed in the caller, after the mutex is
    // released.
    std::shared_ptr<OpenPort> port = std::move(found->second.port);
    live_.erase(found);
    return port;
}

void Registry::noteState(SerialHandle handle, const SerialPortState& state) {
    std::lock_guard lock(mutex_);
    if (const auto record = records_.find(key(handle)); record != records_.end()) {
        record->second.requestedState = state;
    }
}

void Registry::noteTimeouts(SerialHandle handle, const SerialTimeouts& timeouts) {
    std::lock_guard lock(mutex_);
    // The live entry steers later reads and writes; the record is what portRecord shows, even
    // after the close.
    if (const auto found = live_.find(key(handle)); found != live_.end()) {
        found->second.timeouts = timeouts;
    }
    if (const auto record = records_.find(key(handle)); record != records_.end()) {
        record->second.timeouts = timeouts;
    }
}

void Registry::shortenWrites(std::uint32_t bytes, int times) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier request and does not add to it.
    shortWriteBytes_ = bytes;
    pendingShortWrites_ = times;
}

void Registry::clearShortWrites() {
    std::lock_guard lock(mutex_);
    pendingShortWrites_ = 0;
}

std::optional<PortRecord> Registry::record(SerialHandle handle) const {
    std::lock_guard lock(mutex_);
    const auto found = records_.find(key(handle));
    if (found == records_.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> Registry::openedNames() const {
    std::lock_guard lock(mutex_);
    return openedNames_;
}

void failCalls(Call call, int times) {
    qorzelt_sim::network().callFaults().failNext(
        callName(call), times < 0 ? qorzelt_sim::CallFaults::kAlways : static_cast<std::uint32_t>(times));
}

void shortenWrites(std::uint32_t bytes, int times) { Registry::instance().shortenWrites(bytes, times); }

void clearFaults() {
    for (const Call call : {Call::Open, Call::Close, Call::GetState, Call::SetState,
                            Call::SetTimeouts, Call::PurgeInput, Call::Write, Call::Read}) {
        qorzelt_sim::network().callFaults().clear(callName(call));
    }
    Registry::instance().clearShortWrites();
}

std::optional<PortRecord> portRecord(SerialHandle port) { return Registry::instance().record(port); }
std::vector<std::string> openedNames() { return Registry::instance().openedNames(); }

int callCount(Call call) {
    return static_cast<int>(qorzelt_sim::network().callFaults().calls(callName(call)));
}

}  // namespace qorzelt_platform::serial
