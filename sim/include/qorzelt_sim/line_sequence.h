#ifndef QORZELT_SIM_LINE_SEQUENCE_H
#define QORZELT_SIM_LINE_SEQUENCE_H

// The line sequence of one device. All stations of a device scan the same lines, so a frame's
// lines are taken once per device and every station's rows carry the same identifiers.
// Lock-free; safe to use from several delivery threads.

#include <atomic>
#include <cstdint>

namespace qorzelt_sim {

class LineSequence {
public:
    // firstLineId: identifier of the first line after a start (may sit just below 2^32).
    // loseLineEvery n: every n-th identifier is skipped (0 = never; 1 is not allowed).
    LineSequence(std::uint32_t firstLineId, std::uint32_t loseLineEvery);

    // Takes the next `lines` lines of the device's output; returns the index of the first one
    // (indices count lines since the last restart, from 0).
    std::uint64_t take(std::uint64_t lines);
    std::uint64_t linesTaken() const;

    // Identifier carried by the line of the given index: firstLineId rising by one per
    // identifier, each lose_line_every-th identifier skipped, modulo 2^32.
    std::uint32_t lineId(std::uint64_t lineIndex) const;
    std::uint32_t nextLineId() const { return lineId(linesTaken()); }

    // The next line taken is index 0 again (firstLineId), as after a start.
    void restart();

    std::uint32_t firstLineId() const { return firstLineId_; }
    std::uint32_t loseLineEvery() const { return loseLineEvery_; }

private:
    const std::uint32_t firstLineId_;
    const std::uint32_t loseLineEvery_;
    std::atomic<std::uint64_t> taken_{0};
};

}  // namespace qorzelt_sim

#endif
