/*
 * Chooses how a station's ROI window start register and blend enable register answer a caller that
 * tests them, by swapping hooks in the station's register file. Each setter clears the old hook
 * first, so a new choice replaces the last one and the plain case just leaves the register
 * unhooked. The two factories capture the choice and apply it when the behaviour is run on a
 * station.
 */
#include "qorzelt_sim/blend_roi_registers.h"

#include <utility>

#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {

namespace {

// Keeps the write side of the given hook and replaces its read, so a read returns `value` whatever
// word is stored.
RegisterHook constantHook(RegisterHook hook, std::uint32_t value) {
    hook.read = [value](std::uint32_t, std::uint32_t) { return value; };
    return hook;
}

}  // namespace

void setRoiProbeBehaviour(Station& station, RoiProbeBehaviour behaviour,
                          std::uint32_t fixedValue) {
    RegisterFile& registers = station.registers();
    registers.clearHook(kRoiWindowStartRegister);
    switch (behaviour) {
        case RoiProbeBehaviour::Writable:
            break;
        case RoiProbeBehaviour::FixedValue:
            registers.setHook(kRoiWindowStartRegister,
                              constantHook(writeIgnoredHook(), fixedValue));
            break;
        case RoiProbeBehaviour::ReadOnlyZero:
            registers.setHook(kRoiWindowStartRegister, constantHook(readOnlyHook(), 0));
            break;
    }
}

void setBlendProbeBehaviour(Station& station, BlendProbeBehaviour behaviour) {
    RegisterFile& registers = station.registers();
    registers.clearHook(kBlendEnableRegister);
    if (behaviour == BlendProbeBehaviour::StaysZero) {
        registers.setHook(kBlendEnableRegister, constantHook(writeIgnoredHook(), 0));
    }
}

StationBehaviour roiProbeBehaviour(RoiProbeBehaviour behaviour, std::uint32_t fixedValue) {
    return [behaviour, fixedValue](Station& station) {
        setRoiProbeBehaviour(station, behaviour, fixedValue);
    };
}

StationBehaviour blendProbeBehaviour(BlendProbeBehaviour behaviour) {
    return [behaviour](Station& station) { setBlendProbeBehaviour(station, behaviour); };
}

}  // namespace qorzelt_sim
