#ifndef QORZELT_PLATFORM_FG_BOARD_CONFIG_H
#define QORZELT_PLATFORM_FG_BOARD_CONFIG_H

// The settable values of a board (the info ids of FgSetInfo/FgGetInfo), their ranges, the frame
// size they give and the configuration file they are saved as.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fgboard/fgboard.h"

namespace qorzelt_fgboard {

inline constexpr std::int64_t kMaxBufferCount = 1024;

struct BoardConfig {
    std::int64_t width = 0;  // pixels per row; bytes per row, times 3 with image type 1
    std::int64_t height = 1024;
    std::int64_t dataFormat = 8;
    std::int64_t timeoutMs = -1;  // -1: no time-out
    std::int64_t scanType = 0;    // 0 line scan
    std::int64_t imageType = 0;   // 1: three bytes per pixel
    std::int64_t bufferCount = 4;
    std::int64_t transferMode = 0;
    std::int64_t autoClear = 0;
    std::int64_t grabMode = 0;

    std::size_t rowBytes() const {
        return static_cast<std::size_t>(width) * (imageType == 1 ? 3u : 1u);
    }
    std::size_t frameBytes() const { return rowBytes() * static_cast<std::size_t>(height); }

    // The slot of a settable id, or null (unknown or read-only id).
    std::int64_t* slot(std::uint32_t id);
    const std::int64_t* slot(std::uint32_t id) const;
    // Ids that shape the buffers: they cannot change while the board grabs.
    static bool shapesBuffers(std::uint32_t id);
    // Sets the value when it lies in the id's range and the frame still fits the status record
    // (frame bytes are reported as a 32-bit count); false otherwise, nothing changed.
    bool set(std::uint32_t id, std::int64_t value);

    // "id=value" lines, ids in hexadecimal, in a fixed order.
    std::string fileText() const;
};

}  // namespace qorzelt_fgboard

#endif
