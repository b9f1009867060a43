#ifndef QORZELT_SIM_ACQUISITION_REGISTERS_H
#define QORZELT_SIM_ACQUISITION_REGISTERS_H

// The camera's line output as acquisition start and stop drive it. Acquisition 1's trigger
// source (0x3000100) chooses where lines come from, and lines flow only while that source's
// enable is set and, on GigE, "AcquisitionStart" has run since the last "AcquisitionStop" (a
// CameraLink camera needs no command):
//   source 0, internal timer: enable 0x102001C, one line per internal period (0x1020014);
//   source 1, IO input: enable 0x1020024, one line per input pulse;
//   source 2, encoder: bit 8 of the encoder control 0x1020040, one line per input pulse;
//   source 3, test pattern: enable 0x1030000, one line per pattern period (0x1030008);
//   any other source: no lines.
// Input pulses arrive every Station::inputPulseTicks() (a test sets the rate; none at 0). The
// enables of acquisition 2 gate nothing: its lines do not reach the image. A write to any of
// these registers, either command or a new pulse rate updates Station::setCameraOutputting and
// the station's line period (Station::setLinePeriodTicks), which paces "line-period" delivery
// and the clock stamps; a period of 0 keeps the one before. Lines then flow while the board
// grabs as well (Station::linesFlow). The light mask (0x1020230) powers up lighting the first
// channel, as a camera in LED trigger mode 1 does.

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
inline constexpr std::uint32_t kAcqTrigSourceRegister = 0x03000100;
inline constexpr std::uint32_t kAcqFakeFpgaPeriodRegister = 0x01030008;
inline constexpr std::uint32_t kLightMaskRegister = 0x01020230;

// Installs the line-output rule on a station: every device does so for each of its stations,
// before its model's behaviours. A test that replaces a command hook takes the command out of
// the rule.
void installAcquisitionRegisters(Station& station);

// Whether the enable of acquisition 1's chosen source is set now.
bool lineTriggerEnabled(Station& station);

}  // namespace qorzelt_sim

#endif
