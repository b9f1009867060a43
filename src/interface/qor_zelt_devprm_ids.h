/*
 * Gives names to the numbers that tell device parameters apart; it holds constants only, and as
 * inline constexpr they can be included in many source files without clashing definitions.
 */
#pragma once

// The numbered device parameters, (n << 16) | 4. Several read alike (0x100004 restarts the
// acquisition, 0x1000004 switches the saving of lost-line images), so code names them.

#include <cstdint>

namespace qorzelt::devprm {

// Here n is 0, so only the low half is left: (0 << 16) | 4 = 0x4.
inline constexpr std::int32_t kImageHeight = 0x4;
inline constexpr std::int32_t kCompositeRowBytes = 0x10004;
inline constexpr std::int32_t kImageWidthAll = 0x20004;
inline constexpr std::int32_t kLineRateLimit = 0x30004;  // the model table's value, a rate
inline constexpr std::int32_t kNetworkPorts = 0x40004;
inline constexpr std::int32_t kSensorsPerStation = 0x50004;
inline constexpr std::int32_t kMultiTrigger = 0x60004;
inline constexpr std::int32_t kBoardFrameCount = 0x70004;
inline constexpr std::int32_t kRingSize = 0x80004;
inline constexpr std::int32_t kImageFlip = 0x90004;
// The LED mask numbers do not follow the mode numbers: n is 0xa, 0xb, 0xc, 0xd for modes 1, 3, 7,
// 4, so the parameter cannot be computed from the mode.
inline constexpr std::int32_t kLedMode1Mask = 0xa0004;
inline constexpr std::int32_t kLedMode3Mask = 0xb0004;
inline constexpr std::int32_t kLedMode7Mask = 0xc0004;
inline constexpr std::int32_t kLedMode4Mask = 0xd0004;
inline constexpr std::int32_t kRestartAcquisition = 0x100004;
inline constexpr std::int32_t kSaveLostImages = 0x1000004;
inline constexpr std::int32_t kAfesPerStation = 0x1010004;
inline constexpr std::int32_t kChannelsPerAfe = 0x1020004;
inline constexpr std::int32_t kSubType2 = 0x1030004;
// n steps from 0x103 to 0x105 here, so the values are not an unbroken range to loop over.
inline constexpr std::int32_t kFlatfieldSupported = 0x1050004;
inline constexpr std::int32_t kFlatfieldProgress = 0x1060004;
inline constexpr std::int32_t kPixelStepWait = 0x1070004;
inline constexpr std::int32_t kPixelStep = 0x1080004;
inline constexpr std::int32_t kFlatfieldColourFit = 0x1090004;
inline constexpr std::int32_t kSegmentOverlap = 0x10a0004;
inline constexpr std::int32_t kSegmentDelay = 0x10b0004;
inline constexpr std::int32_t kCurrentStation = 0x10c0004;
inline constexpr std::int32_t kSegmentDelayInvert = 0x10d0004;
inline constexpr std::int32_t kStitchOff = 0x10e0004;
inline constexpr std::int32_t kFlipWritable = 0x2000004;

}  // namespace qorzelt::devprm
