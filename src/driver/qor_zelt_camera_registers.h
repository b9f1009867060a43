#pragma once

// Fixed camera registers that several driver families and the camera object use. A register one
// family alone uses stays beside its code.

#include <cstdint>

namespace qorzelt::reg {

inline constexpr std::uint32_t kCameraWidthRegister = 0x00020064;  // row pitch, a third on colour
inline constexpr std::uint32_t kLinePeriodRegister = 0x01020014;   // internal line period, acq. 1
inline constexpr std::uint32_t kAcq2EnableRegister = 0x01020050;   // acquisition 2 enable
inline constexpr std::uint32_t kStrobeRegister = 0x010201BC;       // 1 then 0: new windows take hold
inline constexpr std::uint32_t kDpiLimitRegister = 0x01020404;
inline constexpr std::uint32_t kFpgaHeightRegister = 0x01030010;   // height - 1, 16 bits

}  // namespace qorzelt::reg
