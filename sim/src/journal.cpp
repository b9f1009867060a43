/*
 * Keeps the newest entries up to a capacity and counts those pushed out. One mutex guards the
 * state, and readers get copies that later appends do not disturb.
 */
#include "qorzelt_sim/journal.h"

namespace qorzelt_sim {

std::uint64_t Journal::append(JournalEntry entry) {
    std::lock_guard lock(mutex_);
    // Numbering under the lock makes the order in entries_ match the sequence numbers.
    entry.sequence = nextSequence_++;
    const std::uint64_t sequence = entry.sequence;
    entries_.push_back(std::move(entry));
    while (entries_.size() > capacity_) {
        entries_.pop_front();
        ++dropped_;
    }
    return sequence;
}

std::vector<JournalEntry> Journal::entries() const {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

std::vector<JournalEntry> Journal::entries(
    const std::function<bool(const JournalEntry&)>& keep) const {
    // Working on a copy also lets the predicate call the journal itself without a deadlock.
    std::vector<JournalEntry> all = entries();  // the predicate runs without the lock
    std::vector<JournalEntry> kept;
    for (JournalEntry& e : all) {
        if (keep(e)) kept.push_back(std::move(e));
    }
    return kept;
}

std::vector<JournalEntry> Journal::accessesOf(std::size_t device, int station) const {
    return entries([&](const JournalEntry& e) { return e.device == device && e.station == station; });
}

std::size_t Journal::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::uint64_t Journal::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

// Sequence numbers run on, so entries added after a clear never repeat an earlier number.
void Journal::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    dropped_ = 0;
}

void Journal::setCapacity(std::size_t capacity) {
    std::lock_guard lock(mutex_);
    // A capacity of 0 becomes 1, so append always keeps the entry it has just added.
    capacity_ = capacity == 0 ? 1 : capacity;
    while (entries_.size() > capacity_) {
        entries_.pop_front();
        ++dropped_;
    }
}

}  // namespace qorzelt_sim
