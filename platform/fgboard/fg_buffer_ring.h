#ifndef QORZELT_PLATFORM_FG_BUFFER_RING_H
#define QORZELT_PLATFORM_FG_BUFFER_RING_H

// The frame buffers of one board. Memory is made on first use (the lowest empty buffer is filled
// first), so a ring of 32 buffers of a large frame costs only the buffers frames really went
// into. Not thread-safe: the board's mutex guards it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "qorzelt_sim/frame_line_source.h"

namespace qorzelt_fgboard {

class BufferRing {
public:
    enum class State {
        Empty,    // free for the next frame
        Filling,  // the delivery thread writes it; nobody else touches it
        Partial,  // holds a frame that did not complete (status: not full)
        Full      // holds a complete frame
    };

    // A new count or buffer size; buffers whose size no longer fits are freed, all become empty.
    // The caller makes sure no buffer is filling or pinned.
    void configure(std::size_t count, std::size_t bufferBytes);
    std::size_t count() const { return slots_.size(); }
    std::size_t bufferBytes() const { return bufferBytes_; }
    bool contains(std::int64_t index) const {
        return index >= 0 && static_cast<std::size_t>(index) < slots_.size();
    }

    // The lowest empty buffer that is not pinned, or -1.
    int lowestEmpty() const;
    // The buffer's memory, made now if it was never used; null when it cannot be made.
    std::uint8_t* memory(std::size_t index);
    // The memory if it was made, else null.
    std::uint8_t* existingMemory(std::size_t index) const { return slots_[index].memory.get(); }
    std::size_t allocatedCount() const;

    State state(std::size_t index) const { return slots_[index].state; }
    std::size_t frameBytes(std::size_t index) const { return slots_[index].frameBytes; }
    qorzelt_sim::ContentTag tag(std::size_t index) const { return slots_[index].tag; }

    void beginFill(std::size_t index);
    void endFill(std::size_t index, std::size_t bytes, bool full, qorzelt_sim::ContentTag tag);
    // Empties a buffer; one being filled is left alone (the frame in flight completes).
    void release(std::size_t index);
    void releaseAll();

    // A pinned buffer is in use outside the lock (a running handler, a save): it is not filled
    // again and its memory is not freed until it is unpinned.
    void pin(std::size_t index) { ++slots_[index].pins; }
    void unpin(std::size_t index) { --slots_[index].pins; }
    // Something still uses a buffer: one is pinned or filling.
    bool busy() const;

private:
    struct Slot {
        std::unique_ptr<std::uint8_t[]> memory;
        State state = State::Empty;
        std::size_t frameBytes = 0;
        qorzelt_sim::ContentTag tag;
        int pins = 0;
    };
    std::vector<Slot> slots_;
    std::size_t bufferBytes_ = 0;
};

}  // namespace qorzelt_fgboard

#endif
