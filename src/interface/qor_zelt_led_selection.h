#pragma once

// Which of the camera's four light channels each LED trigger mode lights, and the 4-bit mask
// that selects them. The private camera object holds one; every station's LED timing program
// and mode setter read it (without a lock: it changes only on the application's thread, between
// programs).

#include <array>
#include <cstdint>
#include <span>

class QorZELTCamera_p;

struct LedSelection {
    // The LED trigger modes that light channels (QorZELT_LED_TriggerMode).
    static constexpr std::int32_t kSingleBrightness = 1;
    static constexpr std::int32_t kSeparateTimedFlashing = 3;
    static constexpr std::int32_t kBacklightOnly = 4;
    static constexpr std::int32_t kTripleIndependent = 7;
    // The light mask register of every station (one bit per channel flashed within a line).
    static constexpr std::uint32_t kMaskRegister = 0x01020230;

    // Select results.
    static constexpr std::int32_t kSelected = 1;
    static constexpr std::int32_t kRefused = -1;

    // Light channels of each mode, ascending; the sizes are fixed (1, 2, 2, 3).
    std::array<std::int32_t, 1> mode4Lights{};
    std::array<std::int32_t, 2> mode1Lights{};
    std::array<std::int32_t, 2> mode3Lights{};
    std::array<std::int32_t, 3> mode7Lights{};
    // The mask of each mode as it was selected (the whole argument; bit k = channel k).
    std::int32_t mode4Mask = 0;
    std::int32_t mode1Mask = 0;
    std::int32_t mode3Mask = 0;
    std::int32_t mode7Mask = 0;

    // Every channel entry and mask 0.
    void reset();
    // The selection after construction: mode 4 lights channel 2 (mask 4), modes 1 and 3
    // channels 0 and 1 (mask 3), mode 7 channels 0, 1 and 2 (mask 7). Opening applies it too.
    void setDefaults();
    // Stores the channels of mask & 0xF for the mode when their count is the mode's (1 for mode
    // 4, 2 for modes 1 and 3, 3 for mode 7): kSelected. Any other mode or count: kRefused and
    // nothing changes. The stored mask is the whole argument.
    std::int32_t select(std::int32_t mode, std::int32_t mask);
    // Takes the selection of the first station's LED trigger mode from its light mask register
    // (a failed read keeps the selection) and reprograms every station's LED timing. Without a
    // station it does nothing.
    void applyFromDevice(QorZELTCamera_p& camera);

    // The channels of a mode (empty for a mode that lights none) and its mask (0 for such a mode).
    std::span<const std::int32_t> lightsOf(std::int32_t mode) const;
    std::int32_t maskOf(std::int32_t mode) const;

    bool operator==(const LedSelection&) const = default;

private:
    std::span<std::int32_t> lightsFor(std::int32_t mode);
    std::int32_t* maskFor(std::int32_t mode);
};
