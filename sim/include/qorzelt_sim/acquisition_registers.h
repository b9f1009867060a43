#ifndef QORZELT_SIM_ACQUISITION_REGISTERS_H
#define QORZELT_SIM_ACQUISITION_REGISTERS_H

// The camera's line output as acquisition start and stop drive it. A station outputs lines
// while at least one line trigger is enabled and, on GigE, "AcquisitionStart" has run since the
// last "AcquisitionStop" (a CameraLink camera needs no command). The trigger enables are plain
// words (0x102001C, 0x1020024, 0x1030000 and bit 8 of the encoder control 0x1020040 for
// acquisition 1; 0x102005C, 0x1020064 and bit 8 of 0x1020080 for acquisition 2); a write to one
// of them or either command updates Station::setCameraOutputting. Lines then flow while the
// board grabs as well (Station::linesFlow). A non-zero write to the internal line period of
// acquisition 1 (0x1020014, 5 ns ticks) becomes the station's line period, which paces
// "line-period" delivery and its clock stamps. The light mask (0x1020230) powers up lighting the
// first channel, as a camera in LED trigger mode 1 does.

#include <cstdint>

namespace qorzelt_sim {

class Station;

inline constexpr std::uint32_t kAcqInternEnableRegister = 0x0102001C;
inline constexpr std::uint32_t kAcqIoEnableRegister = 0x01020024;
inline constexpr std::uint32_t kAcqFakeFpgaEnableRegister = 0x01030000;
inline constexpr std::uint32_t kAcqEncoderControlRegister = 0x01020040;
inline constexpr std::uint32_t kAcq2InternEnableRegister = 0x0102005C;
inline constexpr std::uint32_t kAcq2IoEnableRegister = 0x01020064;
inline constexpr std::uint32_t kAcq2EncoderControlRegister = 0x01020080;
inline constexpr std::uint32_t kEncoderTriggerEnableBit = 1u << 8;
inline constexpr std::uint32_t kAcqInternPeriodRegister = 0x01020014;
inline constexpr std::uint32_t kLightMaskRegister = 0x01020230;

// Installs the line-output rule on a station: every device does so for each of its stations,
// before its model's behaviours. A test that replaces a command hook takes the command out of
// the rule.
void installAcquisitionRegisters(Station& station);

// Whether any line trigger of the station is enabled now.
bool lineTriggerEnabled(Station& station);

}  // namespace qorzelt_sim

#endif
