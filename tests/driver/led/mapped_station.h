#pragma once

// An open station (GigE or the serial peer) that also carries the register map of a chosen
// device type at a chosen DPI, as the light timing reads it, and the station's register
// accesses in a form one comparison can check.

#include <cstdint>
#include <ostream>
#include <vector>

#include "driver/station/station_rig.h"
#include "qorzelt_sim/types.h"
#include "registers/qor_zelt_device_sets.h"

namespace qorzelt::test {

// Device types whose maps the timing tests use: two network ports, trigger width 20,
// minimum line width 3010 at 600 dpi; and a segmented type with two network ports, trigger width
// 20, minimum line width 2490 at 1800 dpi.
inline constexpr DeviceTypeCode kTwoPortType = 0x31111;
inline constexpr int kTwoPortDpi = 1;
inline constexpr DeviceTypeCode kSegmentedType = 0x2001143;
inline constexpr int kSegmentedDpi = 4;

// One register access as the simulated station saw it.
struct Access {
    qorzelt_sim::Operation operation = qorzelt_sim::Operation::Read;
    std::uint32_t address = 0;
    std::uint32_t value = 0;  // written, or read (0 for a failed read)
    bool failed = false;

    bool operator==(const Access&) const = default;
};
void PrintTo(const Access& access, std::ostream* os);

Access readOf(std::uint32_t address, std::uint32_t value, bool failed = false);
Access writeOf(std::uint32_t address, std::uint32_t value, bool failed = false);

class MappedStation : public StationRig {
public:
    MappedStation(RigLink link, DeviceTypeCode type = kTwoPortType, int dpiIndex = kTwoPortDpi);

    // The simulated station's word, untouched by faults and hooks.
    std::uint32_t word(std::uint32_t address) { return station().registers().peek(address); }
    void setWord(std::uint32_t address, std::uint32_t value) {
        station().registers().poke(address, value);
    }
    // Accesses since construction or the last clearJournal(), commands left out.
    std::vector<Access> accesses() const;
};

}  // namespace qorzelt::test
