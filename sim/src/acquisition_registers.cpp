#include "qorzelt_sim/acquisition_registers.h"

#include <atomic>
#include <memory>
#include <string_view>

#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {

namespace {

constexpr std::uint32_t kPlainEnables[] = {kAcqInternEnableRegister, kAcqIoEnableRegister,
                                           kAcqFakeFpgaEnableRegister, kAcq2InternEnableRegister,
                                           kAcq2IoEnableRegister};
constexpr std::uint32_t kEncoderControls[] = {kAcqEncoderControlRegister,
                                              kAcq2EncoderControlRegister};

// The camera's side of the output rule: whether the start command has run (always on a link
// without camera commands).
struct LineOutput {
    explicit LineOutput(bool commandNeeded) : started(!commandNeeded) {}
    std::atomic<bool> started;
};

void update(Station& station, const LineOutput& output) {
    station.setCameraOutputting(output.started.load() && lineTriggerEnabled(station));
}

}  // namespace

bool lineTriggerEnabled(Station& station) {
    const RegisterFile& registers = station.registers();
    for (std::uint32_t address : kPlainEnables) {
        if (registers.peek(address) != 0) return true;
    }
    for (std::uint32_t address : kEncoderControls) {
        if ((registers.peek(address) & kEncoderTriggerEnableBit) != 0) return true;
    }
    return false;
}

void installAcquisitionRegisters(Station& station) {
    auto output = std::make_shared<LineOutput>(station.link() == Link::GigE);
    Station* self = &station;  // the station owns its hooks, so it outlives them

    const RegisterHook onWrite =
        sideEffectHook([self, output](std::uint32_t, std::uint32_t) { update(*self, *output); });
    for (std::uint32_t address : kPlainEnables) station.registers().setHook(address, onWrite);
    for (std::uint32_t address : kEncoderControls) station.registers().setHook(address, onWrite);
    if (station.registers().peek(kLightMaskRegister) == 0) {
        station.registers().poke(kLightMaskRegister, 1);
    }
    station.registers().setHook(
        kAcqInternPeriodRegister, sideEffectHook([self](std::uint32_t, std::uint32_t ticks) {
            if (ticks != 0) self->setLinePeriodTicks(ticks);
        }));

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
