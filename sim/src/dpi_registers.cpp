// A station's DPI registers: the main board passing a code on to the FPGA after a delay counted
// in reads, the FPGA taking a code written to it at once, and the rows following the FPGA's code.
#include "qorzelt_sim/dpi_registers.h"

#include <memory>
#include <mutex>
#include <optional>

#include "qorzelt_sim/catalogue.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {
namespace {

// One station's switch. Owned by the hooks of its two registers, so it lives as long as they do;
// the station outlives its register file's hooks.
class DpiSwitch {
public:
    DpiSwitch(Station& station, std::uint32_t readsBeforeConfirmation)
        : station_(station), delay_(readsBeforeConfirmation) {}

    // The main board takes a code and starts passing it on; one it has no resolution for goes
    // nowhere (and ends a confirmation still pending).
    void mainBoardWritten(std::uint32_t code) {
        std::lock_guard lock(mutex_);
        if (geometryForDpiCode(station_.model(), code) == nullptr) {
            pending_.reset();
            return;
        }
        pending_ = code;
        readsLeft_ = delay_;
    }

    // A read of the FPGA's word (stored: what it holds now).
    std::uint32_t fpgaRead(std::uint32_t stored) {
        std::lock_guard lock(mutex_);
        if (!pending_ || readsLeft_ == kDpiNeverConfirmed) return stored;
        if (readsLeft_ > 0) {
            --readsLeft_;
            return stored;
        }
        const std::uint32_t code = *pending_;
        pending_.reset();
        station_.registers().poke(kFpgaDpiRegister, code);
        followCode(code);
        return code;
    }

    // A code written to the FPGA directly (already stored); it replaces anything pending.
    void fpgaWritten(std::uint32_t code) {
        std::lock_guard lock(mutex_);
        pending_.reset();
        followCode(code);
    }

private:
    void followCode(std::uint32_t code) {
        if (const DpiGeometry* g = geometryForDpiCode(station_.model(), code)) {
            station_.setDpiIndex(g->dpiIndex);
        }
    }

    Station& station_;
    const std::uint32_t delay_;
    std::mutex mutex_;  // before the register file's own mutex (poke), never after it
    std::optional<std::uint32_t> pending_;
    std::uint32_t readsLeft_ = 0;
};

}  // namespace

void installDpiRegisters(Station& station, std::uint32_t readsBeforeConfirmation) {
    auto dpiSwitch = std::make_shared<DpiSwitch>(station, readsBeforeConfirmation);
    RegisterFile& registers = station.registers();
    registers.poke(kFpgaDpiRegister, acceptedDpiCode(station.geometry()).value_or(0));

    registers.setHook(kMainBoardDpiRegister,
                      sideEffectHook([dpiSwitch](std::uint32_t, std::uint32_t value) {
                          dpiSwitch->mainBoardWritten(value);
                      }));
    RegisterHook fpga = computedHook(
        [dpiSwitch](std::uint32_t, std::uint32_t stored) { return dpiSwitch->fpgaRead(stored); });
    fpga.afterWrite = [dpiSwitch](std::uint32_t, std::uint32_t value) {
        dpiSwitch->fpgaWritten(value);
    };
    registers.setHook(kFpgaDpiRegister, std::move(fpga));

    // The FPGA counts the frame height (rows - 1) in 16 bits: the higher bits of a write are lost.
    RegisterHook height = writeIgnoredHook();
    height.afterWrite = [&registers](std::uint32_t address, std::uint32_t value) {
        registers.poke(address, value & kFpgaHeightMask);
    };
    registers.setHook(kFpgaHeightRegister, std::move(height));
}

StationBehaviour dpiRegisters(std::uint32_t readsBeforeConfirmation) {
    return [readsBeforeConfirmation](Station& station) {
        installDpiRegisters(station, readsBeforeConfirmation);
    };
}

}  // namespace qorzelt_sim
