#include "qorzelt_sim/line_sequence.h"

namespace qorzelt_sim {

LineSequence::LineSequence(std::uint32_t firstLineId, std::uint32_t loseLineEvery)
    : firstLineId_(firstLineId), loseLineEvery_(loseLineEvery) {}

std::uint64_t LineSequence::take(std::uint64_t lines) {
    return taken_.fetch_add(lines);
}

std::uint64_t LineSequence::linesTaken() const {
    return taken_.load();
}

std::uint32_t LineSequence::lineId(std::uint64_t lineIndex) const {
    // Identifiers k = 1, 2, ... with every n-th skipped: line i carries the (i + 1)-th kept one,
    // which lies i / (n - 1) skipped identifiers further on.
    std::uint64_t offset = lineIndex;
    if (loseLineEvery_ >= 2) offset += lineIndex / (loseLineEvery_ - 1);
    return static_cast<std::uint32_t>(firstLineId_ + offset);
}

void LineSequence::restart() {
    taken_.store(0);
}

}  // namespace qorzelt_sim
