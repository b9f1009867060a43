#pragma once

// The steps the common frame-ready handler and the segment handler share, in the order a frame
// meets them: the completed buffer read and checked against the station's geometry, the row
// trailers (line rate, lost lines, the lost-line image), the ring slot claimed before the copy
// and handed over after it. Defined in qor_zelt_hw_driver_frame_ready.cpp; grabber thread only.

#include <cstddef>
#include <cstdint>

#include "fgboard/fgboard.h"

class Operator;

namespace qorzelt::frame {

// Line-interleaved images of one frame, at most.
inline constexpr std::int64_t kMaxInterleavedImages = 3;

// A frame in the grabber's buffer, checked against the station's geometry.
struct GrabbedFrame {
    const std::uint8_t* bytes = nullptr;
    std::int32_t bufferIndex = 0;
    std::int64_t rowPitch = 0;
    std::int64_t rows = 0;
};

// Reads the completed buffer; false when the frame is to be dropped: not full, or not of row
// pitch x height bytes (logged "{} != {} * {}" on "Operation Log").
bool grabbedFrame(const Operator& op, FgHandle board, GrabbedFrame& frame);
// One pass over the row trailers with the identifier and clock at these offsets: the line rate,
// the lost-line events and the lost-line image. Offsets outside the row read nothing.
void serveTrailers(Operator& op, FgHandle board, const GrabbedFrame& frame,
                   std::uint64_t frameCount, std::int32_t idOffset, std::int32_t rtcOffset);
// The slot the station fills next, taken out of the ready set (under the frame mutex); -1 when
// the station has no such slot.
std::int32_t claimSlot(Operator& op, std::int32_t slots);
// Marks the slot ready with the frame count of the frame placed there and advances the write
// index (under the frame mutex); wakes the waiters once the slot is complete on every station.
void handOver(Operator& op, std::int32_t w, std::int32_t slots, std::uint64_t frameCount);

}  // namespace qorzelt::frame
