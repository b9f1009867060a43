/*
 * Builds expected register accesses and converts the simulated station's journal to the same form,
 * so a test can check a whole sequence with one vector comparison. The constructor starts from the
 * base rig's station, then sets the device type, register map and DPI index.
 */
#include "driver/led/mapped_station.h"

#include <memory>

#include "registers/qor_zelt_register_type.h"

namespace qorzelt::test {

void PrintTo(const Access& access, std::ostream* os) {
    *os << qorzelt_sim::toString(access.operation) << " 0x" << std::hex << access.address
        << " = 0x" << access.value << std::dec << (access.failed ? " (failed)" : "");
}

Access readOf(std::uint32_t address, std::uint32_t value, bool failed) {
    // The passed value is dropped for a failed read, whereas writeOf keeps the value that was
    // attempted.
    return {qorzelt_sim::Operation::Read, address, failed ? 0 : value, failed};
}

Access writeOf(std::uint32_t address, std::uint32_t value, bool failed) {
    return {qorzelt_sim::Operation::Write, address, value, failed};
}

MappedStation::MappedStation(RigLink link, DeviceTypeCode type, int dpiIndex)
    : StationRig(link) {
    Operator& station = op();
    station.m_deviceType = type;
    station.m_registerManager = std::make_unique<RegisterManager>(RegisterManager{0, type});
    station.m_param.m_dpiIndex = dpiIndex;
}

std::vector<Access> MappedStation::accesses() const {
    std::vector<Access> out;
    for (const qorzelt_sim::JournalEntry& e : journal()) {
        // Commands carry no register access, so expected lists never have to mention them.
        if (e.operation == qorzelt_sim::Operation::Command) continue;
        out.push_back({e.operation, e.address, e.value, e.failed});
    }
    return out;
}

}  // namespace qorzelt::test
