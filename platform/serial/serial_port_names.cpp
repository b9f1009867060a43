// COM names to device paths: the simulation's table, then the QORZELT_COM_MAP setting, then the
// conventional "/dev/ttyS<n-1>". The name rule itself is the simulation's, so both ends agree.

#include <cstdlib>
#include <string_view>

#include "qorzelt_sim/serial_peer.h"
#include "serial/serial_port_control.h"

namespace qorzelt_platform::serial {
namespace {

// The entry for the number in a "COM7=/dev/x;COM12=/dev/y" setting.
std::optional<std::string> settingPath(std::uint32_t number) {
    const char* setting = std::getenv("QORZELT_COM_MAP");
    if (setting == nullptr) return std::nullopt;
    std::string_view rest = setting;
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of(";,");
        const std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos || equals + 1 == entry.size()) continue;
        if (qorzelt_sim::comPortNumber(entry.substr(0, equals)) == number) {
            return std::string(entry.substr(equals + 1));
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> comPortNumber(const char* name) {
    if (name == nullptr) return std::nullopt;
    return qorzelt_sim::comPortNumber(name);
}

std::optional<std::string> devicePathOf(const char* name) {
    const std::optional<std::uint32_t> number = comPortNumber(name);
    if (!number) return std::nullopt;
    if (auto path = qorzelt_sim::comPortPath(*number)) return path;
    if (auto path = settingPath(*number)) return path;
    if (*number == 0) return std::nullopt;
    return "/dev/ttyS" + std::to_string(*number - 1);
}

}  // namespace qorzelt_platform::serial
