/*
 * Tracks each buffer from Empty through Filling to Full or Partial, and back to Empty on release.
 * Pins are counted apart from the state, so a buffer can be Empty and still in use.
 */
#include "fgboard/fg_buffer_ring.h"

#include <algorithm>
#include <new>

namespace qorzelt_fgboard {

void BufferRing::configure(std::size_t count, std::size_t bufferBytes) {
    if (bufferBytes != bufferBytes_) {
        for (Slot& slot : slots_) slot.memory.reset();
        bufferBytes_ = bufferBytes;
    }
    slots_.resize(count);
    for (Slot& slot : slots_) {
        // Resetting the slot would free its memory, so that is lifted out and put back; state, tag
        // and pins start afresh.
        std::unique_ptr<std::uint8_t[]> memory = std::move(slot.memory);
        slot = Slot{};
        slot.memory = std::move(memory);
    }
}

int BufferRing::lowestEmpty() const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        // If buffer 0 is released while a save still has it pinned, it is Empty but skipped, and
        // buffer 1 is tried next.
        if (slots_[i].state == State::Empty && slots_[i].pins == 0) return static_cast<int>(i);
    }
    return -1;
}

std::uint8_t* BufferRing::memory(std::size_t index) {
    Slot& slot = slots_[index];
    // A buffer size of 0 or a failed allocation yields null, which produceFrame() treats as a lost
    // frame.
    if (!slot.memory && bufferBytes_ > 0) {
        // Left uninitialised: the first frame writes every byte, and untouched pages cost no
        // memory until then.
        slot.memory.reset(new (std::nothrow) std::uint8_t[bufferBytes_]);
    }
    return slot.memory.get();
}

std::size_t BufferRing::allocatedCount() const {
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.memory != nullptr; }));
}

void BufferRing::beginFill(std::size_t index) {
    slots_[index].state = State::Filling;
}

void BufferRing::endFill(std::size_t index, std::size_t bytes, bool full,
                         qorzelt_sim::ContentTag tag) {
    Slot& slot = slots_[index];
    slot.state = full ? State::Full : State::Partial;
    slot.frameBytes = bytes;
    slot.tag = tag;
}

void BufferRing::release(std::size_t index) {
    Slot& slot = slots_[index];
    if (slot.state == State::Filling) return;
    // The tag is kept, since the bytes are still in memory; delivery hands it to the next fill.
    slot.state = State::Empty;
    slot.frameBytes = 0;
}

void BufferRing::releaseAll() {
    for (std::size_t i = 0; i < slots_.size(); ++i) release(i);
}

bool BufferRing::busy() const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [](const Slot& s) { return s.pins > 0 || s.state == State::Filling; });
}

}  // namespace qorzelt_fgboard
