#ifndef QORZELT_SIM_CLOCK_REGISTERS_H
#define QORZELT_SIM_CLOCK_REGISTERS_H

// The camera's free-running clock as every simulated station has it, and the FPGA feature-probe
// register as a test sets it up.
//
// The clock counts 5 ns ticks (200 MHz) of the machine's monotonic time. A station was powered on
// an hour before it was built, so a new station reads kPoweredOnTicks and on. Register 0x10F0000
// holds bits 0-31 and 0x10F0004 bits 32-63; both are read-only and each read samples the clock
// afresh, so a carry between the two reads happens as on the camera. A test can set the count
// (the clock runs on from there) or hold it still.
//
// The image-counter clear 0x10F000C (which zeroes the image counters, diagnostic_registers.h)
// and the probe register 0x01090104 keep what is written, so every write to them reaches the
// journal. The probe register keeps what is written unless a test makes
// a station's copy read-only: writes then fail and change nothing, as on firmware without the
// feature.

#include <cstdint>

namespace qorzelt_sim {

class Station;

inline constexpr std::uint32_t kClockLowRegister = 0x010F0000;
inline constexpr std::uint32_t kClockHighRegister = 0x010F0004;
inline constexpr std::uint32_t kImageCounterClearRegister = 0x010F000C;
inline constexpr std::uint32_t kFeatureProbeRegister = 0x01090104;

inline constexpr std::uint64_t kClockTicksPerSecond = 200'000'000;
inline constexpr std::uint64_t kPoweredOnTicks = 3600 * kClockTicksPerSecond;

// Installs the clock registers on a station: every device does so for each of its stations,
// before its model's behaviours. Installing again starts a fresh clock.
void installClockRegisters(Station& station);

// The clock reads `ticks` now and counts on from there.
void setClockTicks(Station& station, std::uint64_t ticks);
// The clock stands at `ticks` until it is set again.
void holdClock(Station& station, std::uint64_t ticks);
// What the clock reads now.
std::uint64_t clockTicks(Station& station);

// Writable (the default) or read-only probe register.
void setFeatureProbeWritable(Station& station, bool writable);

}  // namespace qorzelt_sim

#endif
