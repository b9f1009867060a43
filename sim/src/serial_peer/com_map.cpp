// The COM port table: port numbers to device paths, as tests and running peers enter them.

#include <map>
#include <mutex>

#include "serial_peers.h"

namespace qorzelt_sim {
namespace {

constexpr std::string_view kDeviceNamespace = "\\\\.\\";  // "\\.\"
constexpr std::string_view kComPrefix = "COM";
constexpr std::size_t kMaxDigits = 9;  // more cannot be a port number and would overflow

struct ComTable {
    std::mutex mutex;  // leaf
    std::map<std::uint32_t, std::string> paths;
};

// The table is built on first use, so callers during static initialisation also find it ready.
ComTable& comTable() {
    static ComTable table;
    return table;
}

}  // namespace

// Case matters and the remainder must be digits only: "COM07" and "\\.\COM7" both give 7, while
// "COM", "com7" and "COM7:" give nothing.
std::optional<std::uint32_t> comPortNumber(std::string_view name) {
    if (name.substr(0, kDeviceNamespace.size()) == kDeviceNamespace) {
        name.remove_prefix(kDeviceNamespace.size());
    }
    if (name.substr(0, kComPrefix.size()) != kComPrefix) return std::nullopt;
    name.remove_prefix(kComPrefix.size());
    if (name.empty() || name.size() > kMaxDigits) return std::nullopt;
    std::uint32_t number = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return number;
}

// An existing entry for the number is replaced.
void mapComPort(std::uint32_t number, std::string devicePath) {
    ComTable& table = comTable();
    std::lock_guard lock(table.mutex);
    table.paths[number] = std::move(devicePath);
}

void unmapComPort(std::uint32_t number) {
    ComTable& table = comTable();
    std::lock_guard lock(table.mutex);
    table.paths.erase(number);
}

std::optional<std::string> mappedComPort(std::uint32_t number) {
    ComTable& table = comTable();
    std::lock_guard lock(table.mutex);
    const auto found = table.paths.find(number);
    if (found == table.paths.end()) return std::nullopt;
    // Returns a copy made under the lock, since another thread may erase the entry afterwards.
    return found->second;
}

// An entry already in the table wins over starting a peer. The table lock is released before
// startPeerForPort, because a new peer enters itself through mapComPort, which takes the same
// non-recursive mutex.
std::optional<std::string> comPortPath(std::uint32_t number) {
    if (auto path = mappedComPort(number)) return path;
    if (SerialPeer* peer = startPeerForPort(number)) return peer->devicePath();
    return std::nullopt;
}

}  // namespace qorzelt_sim
