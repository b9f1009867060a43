/*
 * Switches how a station's flip register responds: it keeps writes, ignores them or fails its
 * reads.
 */
#include "qorzelt_sim/flip_registers.h"

#include <utility>

#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {

void setFlipBehaviour(Station& station, FlipBehaviour behaviour) {
    RegisterFile& registers = station.registers();
    // Both earlier effects are undone first, so behaviours replace one another in any order and
    // KeepsWrites needs no step of its own.
    registers.clearHook(kFlipRegister);
    registers.failReads(kFlipRegister, 0);
    switch (behaviour) {
        case FlipBehaviour::KeepsWrites:
            break;
        case FlipBehaviour::IgnoresWrites: {
            RegisterHook hook = writeIgnoredHook();
            // Reads give 0 whatever was stored before the switch.
            hook.read = [](std::uint32_t, std::uint32_t) { return 0u; };
            registers.setHook(kFlipRegister, std::move(hook));
            break;
        }
        case FlipBehaviour::ReadsFail:
            registers.failReads(kFlipRegister, RegisterFile::kAlways);
            break;
    }
}

StationBehaviour flipBehaviour(FlipBehaviour behaviour) {
    return [behaviour](Station& station) { setFlipBehaviour(station, behaviour); };
}

}  // namespace qorzelt_sim
