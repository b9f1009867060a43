#ifndef QORZELT_SIM_DIAGNOSTIC_REGISTERS_H
#define QORZELT_SIM_DIAGNOSTIC_REGISTERS_H

// The camera's diagnostic registers as every simulated station has them: the image counters and
// their clear, the camera counters, the temperatures and the FPGA reset.
//
// Counters and temperatures are plain words a test sets (RegisterFile::poke) and can make fail
// (failReads). Writing 1 to the image-counter clear 0x10F000C zeroes every image counter; the
// write itself is stored and journalled like any other. Writes to the FPGA reset 0x1000050 are
// only journalled. A station powers up with temperatures a running camera would report.

#include <array>
#include <cstdint>

namespace qorzelt_sim {

class Station;

// Image counters: one-word counters, and the bases of the four-word ones.
inline constexpr std::array<std::uint32_t, 6> kOneWordImageCounters = {
    0x010F0100, 0x010F0104, 0x010F0300, 0x010F0400, 0x010F0500, 0x010F0504};
inline constexpr std::array<std::uint32_t, 7> kFourWordImageCounters = {
    0x010F0200, 0x010F0210, 0x010F0220, 0x010F0230, 0x010F0240, 0x010F0250, 0x010F0260};
// Camera counters 0 to 17 (counter 18 is the image counter 0x10F0104).
inline constexpr std::uint32_t kCameraCounterBase = 0x010F0010;
inline constexpr std::uint32_t kCameraCounterCount = 18;

inline constexpr std::uint32_t kFpgaTemperatureRegister = 0x01000030;    // 12-bit converter value
inline constexpr std::uint32_t kDeviceTemperatureRegister = 0x01060000;  // sixteenths of a degree
inline constexpr std::uint32_t kFpgaResetRegister = 0x01000050;
inline constexpr std::uint32_t kPowerUpFpgaTemperature = 2600;   // about 46.8 degrees
inline constexpr std::uint32_t kPowerUpDeviceTemperature = 560;  // 35 degrees

// Installs them on a station: every device does so for each of its stations.
void installDiagnosticRegisters(Station& station);

}  // namespace qorzelt_sim

#endif
