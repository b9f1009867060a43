#pragma once

// The cached exposures of the LED trigger modes that take a single exposure.

#include <cstdint>

#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_led_selection.h"

namespace qorzelt {

// Puts `count` ticks into the exposures the station's one-exposure mode lights: both front
// channels for single brightness, the backlight for backlight only. false, and nothing set, for
// any other mode. The light timing is not laid out again here.
inline bool cacheSingleExposure(OperatorParamCache& cache, std::int32_t count) {
    if (cache.m_ledTriggerMode == LedSelection::kSingleBrightness) {
        cache.m_exposure1 = count;
        cache.m_exposure2 = count;
        return true;
    }
    if (cache.m_ledTriggerMode == LedSelection::kBacklightOnly) {
        cache.m_exposure3 = count;
        return true;
    }
    return false;
}

}  // namespace qorzelt
