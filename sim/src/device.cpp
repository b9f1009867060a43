#include "qorzelt_sim/device.h"

#include <stdexcept>

#include "network_observers.h"
#include "qorzelt_sim/acquisition_registers.h"
#include "qorzelt_sim/clock_registers.h"
#include "qorzelt_sim/diagnostic_registers.h"
#include "qorzelt_sim/correction_registers.h"
#include "qorzelt_sim/dpi_registers.h"
#include "qorzelt_sim/flatfield_registers.h"
#include "qorzelt_sim/identity.h"
#include "qorzelt_sim/segment_registers.h"

namespace qorzelt_sim {

namespace {

constexpr std::uint32_t kSensorHeightAddress = 0x00020068;  // height

// The height a station keeps from its last run. 0 leaves both words 0, as a camera that never
// had a height set reads.
void storeHeight(Station& station, std::uint32_t height) {
    if (height == 0) return;
    station.registers().poke(kFpgaHeightRegister, (height - 1) & kFpgaHeightMask);
    station.registers().poke(kSensorHeightAddress, height);
}

}  // namespace

Device::Device(Network& network, std::size_t index, DeviceConfig config, ModelDescription model,
               std::uint32_t gigeBoardIndex)
    : network_(network),
      index_(index),
      config_(std::move(config)),
      model_(std::move(model)),
      lines_(config_.firstLineId, config_.loseLineEvery) {
    for (int p = 1; p <= config_.stations; ++p) {
        const auto offset = static_cast<std::uint32_t>(p - 1);
        if (config_.link == Link::GigE) {
            stations_.push_back(std::make_unique<Station>(*this, p, gigeBoardIndex + offset, 0, ""));
        } else {
            stations_.push_back(std::make_unique<Station>(
                *this, p, static_cast<std::uint32_t>(config_.firstBoardIndex) + offset,
                config_.boardType, serialPortOf(config_, p)));
        }
    }
    // Behaviours run once every station exists, so one may refer to its siblings. The registers
    // every camera has come first, so a model may still replace them.
    for (auto& station : stations_) {
        storeHeight(*station, config_.height);
        installClockRegisters(*station);
        installDiagnosticRegisters(*station);
        installIdentityRegisters(*station);
        installCorrectionRegisters(*station);
        installFlatFieldRegisters(*station);
        installDpiRegisters(*station);
        installAcquisitionRegisters(*station);
        installSegmentRegisters(*station);
        for (const StationBehaviour& install : model_.behaviours) install(*station);
    }
}

Station& Device::station(int position) {
    if (position < 1 || position > stationCount()) {
        throw std::out_of_range("no station " + std::to_string(position) + " on device " +
                                config_.serial);
    }
    return *stations_[static_cast<std::size_t>(position - 1)];
}

void Device::remove() {
    if (removed_.exchange(true)) return;
    notifyDeviceRemoved(*this);
}

}  // namespace qorzelt_sim
