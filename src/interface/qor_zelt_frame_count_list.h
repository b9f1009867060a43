#pragma once

// Frame numbers at which a frame grabber reported trouble (lost lines or frames, time-outs),
// kept for the callback thread, which fires the matching callback when its acquisition count
// reaches one of them and erases it.
//
// The list is bounded: when nothing erases entries (no callback thread runs), the oldest entry
// is dropped to make room, so a long acquisition cannot grow it for ever. The room is reserved
// by reset(), so appending never allocates on the frame path.
//
// Not synchronised: the private camera object's frameCountMutex guards every call.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorzelt {

class FrameCountList {
public:
    static constexpr std::size_t kCapacity = 1024;

    // Empties the list and reserves its room; throws std::bad_alloc when the room cannot be had.
    void reset();
    // Appends frame unless it is already the last entry (one entry per frame); drops the oldest
    // entry when the list is full.
    void appendIfNew(std::int64_t frame);
    // Erases the first entry equal to frame; false when there is none.
    bool takeFirst(std::int64_t frame);

    bool empty() const noexcept { return entries_.empty(); }
    std::size_t size() const noexcept { return entries_.size(); }
    const std::vector<std::int64_t>& entries() const noexcept { return entries_; }

private:
    std::vector<std::int64_t> entries_;
};

}  // namespace qorzelt
