#pragma once

// A camera whose stations are all open (over either link), with a blend-trigger object on it,
// and the journal of the blend registers shaped for comparison.

#include <cstdint>
#include <ostream>
#include <vector>

#include "driver/qor_zelt_mix_trigger.h"
#include "interface/private/camera_rig.h"
#include "qorzelt_sim/journal.h"

namespace qorzelt::test {

// Three stations; the blend object works on the last one.
inline constexpr char kBlendModel[] = "QOR-ZELT-1380-10GM-AA";

struct Access {
    int station;
    qorzelt_sim::Operation operation;
    std::uint32_t address;
    std::uint32_t value;
    bool operator==(const Access&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Access& a) {
    return os << "station " << a.station << ' ' << qorzelt_sim::toString(a.operation) << " 0x"
              << std::hex << a.address << " = 0x" << a.value << std::dec;
}

inline Access readOf(int station, std::uint32_t address, std::uint32_t value) {
    return {station, qorzelt_sim::Operation::Read, address, value};
}
inline Access writeOf(int station, std::uint32_t address, std::uint32_t value) {
    return {station, qorzelt_sim::Operation::Write, address, value};
}

// Register reads and writes since the journal was last cleared.
inline std::vector<Access> registerAccesses(const CameraRig& rig) {
    std::vector<Access> out;
    for (const qorzelt_sim::JournalEntry& e : rig.journal()) {
        if (e.operation == qorzelt_sim::Operation::Read ||
            e.operation == qorzelt_sim::Operation::Write) {
            out.push_back({e.station, e.operation, e.address, e.value});
        }
    }
    return out;
}

inline std::vector<Access> writesOnly(const std::vector<Access>& accesses) {
    std::vector<Access> out;
    for (const Access& a : accesses) {
        if (a.operation == qorzelt_sim::Operation::Write) out.push_back(a);
    }
    return out;
}

}  // namespace qorzelt::test
