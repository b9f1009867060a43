#pragma once

// What the image commands share with the device parameters: the height setter, which device
// parameter 0x4 calls, and the rule that decides whether photometric fusion may stay on.

#include <cstdint>

#include "qorzelt/qor_result.h"

class QorZELTCamera_p;

namespace qorzelt {

// The body of QorZELTCamera::QorZELT_Set_Img_TransHeight.
QOR_Result setImageHeight(QorZELTCamera_p& camera, std::uint32_t height, std::uint32_t timeoutMs);

// Fusion needs the rows dealt into the light images of LED trigger mode 3 or 7, and a height
// that divides into them: otherwise it is switched off. Whether fusion is still on; false
// without a station.
bool keepFusionOnlyWhenInterleaved(QorZELTCamera_p& camera) noexcept;

}  // namespace qorzelt
