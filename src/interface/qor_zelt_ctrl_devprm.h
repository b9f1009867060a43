#pragma once

// The device parameters that do more than store a value (qor_zelt_ctrl_devprm_commands.cpp),
// called by QorZELT_Set_DevPrm once the camera is found open. Each returns the parameter's
// result; none takes a lock of its own beyond the station mutexes named.

#include <cstdint>

#include "qorzelt/qor_result.h"

class QorZELTCamera_p;

namespace qorzelt::devprm {

// 0x60004: every station's multi-trigger deal, 11 / 53 / 44 as refused.
QOR_Result setMultiTrigger(QorZELTCamera_p& camera, std::int32_t value);
// 0x90004: the image flip of every station, then the ROI split and the segment layout again.
QOR_Result setImageFlip(QorZELTCamera_p& camera, std::int32_t value);
// 0xb0004, 0xc0004, 0xd0004: the light mask of an LED trigger mode, then every station's LED
// program.
QOR_Result setLedSelection(QorZELTCamera_p& camera, std::int32_t id, std::int32_t value);
// 0x100004: acquisition stopped and started again on every station, the grabbers cleared.
QOR_Result restartAcquisition(QorZELTCamera_p& camera);
// 0x10a0004, 0x10b0004 (current station) and 0x10d0004 (first station): a segment register
// and its fields, then the segment layout or delays of the device again.
QOR_Result setSegmentRegister(QorZELTCamera_p& camera, std::int32_t id, std::int32_t value);

}  // namespace qorzelt::devprm
