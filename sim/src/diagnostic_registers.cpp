/*
 * Pokes the power-up temperatures into a station's registers and hooks the image counter clear
 * register, so that writing 1 there zeroes the image counters.
 */
#include "qorzelt_sim/diagnostic_registers.h"

#include "qorzelt_sim/clock_registers.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {

void installDiagnosticRegisters(Station& station) {
    RegisterFile& registers = station.registers();
    registers.poke(kFpgaTemperatureRegister, kPowerUpFpgaTemperature);
    registers.poke(kDeviceTemperatureRegister, kPowerUpDeviceTemperature);
    // The file outlives its hooks, so the hook may hold it.
    registers.setHook(kImageCounterClearRegister,
                      sideEffectHook([&registers](std::uint32_t, std::uint32_t value) {
                          // A write of any other value leaves the counters as they are.
                          if (value != 1) return;
                          for (const std::uint32_t address : kOneWordImageCounters) {
                              registers.poke(address, 0);
                          }
                          for (const std::uint32_t base : kFourWordImageCounters) {
                              // The four words lie 4 bytes apart, at base, base + 4, base + 8 and
                              // base + 12, and all must go to 0 for the counter to read as
                              // cleared.
                              for (std::uint32_t i = 0; i < 4; ++i) registers.poke(base + 4 * i, 0);
                          }
                      }));
}

}  // namespace qorzelt_sim
