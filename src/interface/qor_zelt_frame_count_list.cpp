#include "interface/qor_zelt_frame_count_list.h"

#include <algorithm>

namespace qorzelt {

void FrameCountList::reset() {
    entries_.clear();
    entries_.reserve(kCapacity);
}

void FrameCountList::appendIfNew(std::int64_t frame) {
    if (!entries_.empty() && entries_.back() == frame) return;
    // Before the first reset the room is not reserved yet; keep the bound all the same.
    if (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
    entries_.push_back(frame);
}

bool FrameCountList::takeFirst(std::int64_t frame) {
    const auto found = std::find(entries_.begin(), entries_.end(), frame);
    if (found == entries_.end()) return false;
    entries_.erase(found);
    return true;
}

}  // namespace qorzelt
