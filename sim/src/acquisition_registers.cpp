#include "qorzelt_sim/acquisition_registers.h"

#include <atomic>
#include <memory>
#include <string_view>

#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {

namespace {

constexpr std::uint32_t kWatched[] = {
    kAcqTrigSourceRegister,     kAcqInternEnableRegister,  kAcqIoEnableRegister,
    kAcqFakeFpgaEnableRegister, kAcqEncoderControlRegister, kAcqInternPeriodRegister,
    kAcqFakeFpgaPeriodRegister,
};

// The camera's side of the output rule: whether the start command has run (always on a link
// without camera commands).
struct LineOutput {
    explicit LineOutput(bool commandNeeded) : started(!commandNeeded) {}
    std::atomic<bool> started;
};

// Where acquisition 1's lines come from now: whether its enable is set and the ticks per line.
struct ChosenSource {
    bool enabled = false;
    std::uint32_t periodTicks = 0;
    bool pulsed = false;  // an input: no pulses (period 0) means no lines
};

ChosenSource chosenSource(Station& station) {
    const RegisterFile& r = station.registers();
    switch (r.peek(kAcqTrigSourceRegister)) {
        case 0: return {r.peek(kAcqInternEnableRegister) != 0, r.peek(kAcqInternPeriodRegister)};
        case 1: return {r.peek(kAcqIoEnableRegister) != 0, station.inputPulseTicks(), true};
        case 2:
            return {(r.peek(kAcqEncoderControlRegister) & kEncoderTriggerEnableBit) != 0,
                    station.inputPulseTicks(), true};
        case 3:
            return {r.peek(kAcqFakeFpgaEnableRegister) != 0, r.peek(kAcqFakeFpgaPeriodRegister)};
        default: return {};
    }
}

void update(Station& station, const LineOutput& output) {
    const ChosenSource source = chosenSource(station);
    if (source.periodTicks != 0) station.setLinePeriodTicks(source.periodTicks);
    const bool lines = source.enabled && !(source.pulsed && source.periodTicks == 0);
    station.setCameraOutputting(output.started.load() && lines);
}

}  // namespace

bool lineTriggerEnabled(Station& station) {
    return chosenSource(station).enabled;
}

void installAcquisitionRegisters(Station& station) {
    auto output = std::make_shared<LineOutput>(station.link() == Link::GigE);
    Station* self = &station;  // the station owns its hooks, so it outlives them

    const RegisterHook onWrite =
        sideEffectHook([self, output](std::uint32_t, std::uint32_t) { update(*self, *output); });
    for (std::uint32_t address : kWatched) station.registers().setHook(address, onWrite);
    if (station.registers().peek(kLightMaskRegister) == 0) {
        station.registers().poke(kLightMaskRegister, 1);
    }
    station.setLineOutputRule([output](Station& s) { update(s, *output); });

    station.setCommandHook("AcquisitionStart", [output](Station& s, std::string_view) {
        output->started.store(true);
        update(s, *output);
        return true;
    });
    station.setCommandHook("AcquisitionStop", [output](Station& s, std::string_view) {
        output->started.store(false);
        update(s, *output);
        return true;
    });
    update(station, *output);
}

}  // namespace qorzelt_sim
