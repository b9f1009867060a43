#ifndef QORZELT_PLATFORM_FG_BOARD_INSPECTION_H
#define QORZELT_PLATFORM_FG_BOARD_INSPECTION_H

// What tests may look at inside the frame-grabber stand-in beyond its C interface.

#include <cstddef>

#include "fgboard/fgboard.h"

namespace qorzelt_fgboard {

// Buffers of the board whose memory was made (0 for a handle that is not open).
std::size_t allocatedBufferCount(FgHandle board);

}  // namespace qorzelt_fgboard

#endif
