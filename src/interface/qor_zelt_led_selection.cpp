/*
 * Keeps the lit channels of four LED trigger modes, each as a channel list and a bit mask.
 * select() checks a mask and rewrites one mode's pair; applyFromDevice() feeds it the first
 * station's register, then has every station program its timing. Readers and writers find a mode's
 * pair through the same two lookups.
 */
#include "interface/qor_zelt_led_selection.h"

#include <bit>

#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"

// The lists keep their length, so their zeros read as channel 0; only the zero mask shows that
// nothing is selected.
void LedSelection::reset() {
    mode4Lights.fill(0);
    mode1Lights.fill(0);
    mode3Lights.fill(0);
    mode7Lights.fill(0);
    mode4Mask = mode1Mask = mode3Mask = mode7Mask = 0;
}

void LedSelection::setDefaults() {
    mode4Lights = {2};
    mode4Mask = 0x4;
    mode1Lights = {0, 1};
    mode1Mask = 0x3;
    mode3Lights = {0, 1};
    mode3Mask = 0x3;
    mode7Lights = {0, 1, 2};
    mode7Mask = 0x7;
}

// A refused mask changes nothing, as the check precedes the first write. For
// kSeparateTimedFlashing, 0x5 has two bits for two entries and gives {0, 2}; 0x7 has three and is
// refused.
std::int32_t LedSelection::select(std::int32_t mode, std::int32_t mask) {
    const auto channels = static_cast<std::uint32_t>(mask) & 0xFu;
    // Each mode's list has as many entries as the mode lights channels.
    const std::span<std::int32_t> lights = lightsFor(mode);
    if (lights.empty() || std::popcount(channels) != static_cast<int>(lights.size())) {
        return kRefused;
    }

    // The bit count equals the list's size, so entry cannot run past the end; channels are stored
    // in ascending order.
    auto entry = lights.begin();
    for (std::int32_t channel = 0; channel < 4; ++channel) {
        if ((channels >> channel) & 1u) *entry++ = channel;
    }
    *maskFor(mode) = mask;
    return kSelected;
}

void LedSelection::applyFromDevice(QorZELTCamera_p& camera) {
    if (camera.stations.empty()) return;
    Operator& first = *camera.stations.front();
    std::uint32_t mask = 0;
    // When the read fails, the stations are still programmed, with the selection left as it was.
    if (first.ReadRegister(kMaskRegister, mask, qorzelt::kImportSerialTimeoutMs) == QOR_SUCCESS) {
        // A mask that does not fit the mode keeps the selection; nothing reports it.
        (void)select(first.m_param.m_ledTriggerMode, static_cast<std::int32_t>(mask));
    }
    // Each station's program reports its own failure; the selection has no result to give.
    for (const auto& station : camera.stations) (void)station->ProgramLedTiming();
}

std::span<const std::int32_t> LedSelection::lightsOf(std::int32_t mode) const {
    return const_cast<LedSelection*>(this)->lightsFor(mode);
}

std::int32_t LedSelection::maskOf(std::int32_t mode) const {
    const std::int32_t* mask = const_cast<LedSelection*>(this)->maskFor(mode);
    return mask != nullptr ? *mask : 0;
}

std::span<std::int32_t> LedSelection::lightsFor(std::int32_t mode) {
    switch (mode) {
        case kSingleBrightness: return mode1Lights;
        case kSeparateTimedFlashing: return mode3Lights;
        case kBacklightOnly: return mode4Lights;
        case kTripleIndependent: return mode7Lights;
        default: return {};
    }
}

// Must cover the same modes as lightsFor(): select() tests only the list before it writes through
// this pointer.
std::int32_t* LedSelection::maskFor(std::int32_t mode) {
    switch (mode) {
        case kSingleBrightness: return &mode1Mask;
        case kSeparateTimedFlashing: return &mode3Mask;
        case kBacklightOnly: return &mode4Mask;
        case kTripleIndependent: return &mode7Mask;
        default: return nullptr;
    }
}
