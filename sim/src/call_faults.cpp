/*
 * Counts calls by name and makes a chosen number of the coming ones fail. failNext arms a name;
 * each shouldFail for it counts one call and uses up one pending failure, except that kAlways is
 * not used up. One mutex guards the entries.
 */
#include "qorzelt_sim/call_faults.h"

namespace qorzelt_sim {

void CallFaults::failNext(std::string_view call, std::uint32_t count) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(call);
    if (it == entries_.end()) it = entries_.emplace(std::string(call), Entry{}).first;
    // Assigned, not added: asking for 3 and then for 1 leaves 1 pending.
    it->second.pending = count;
}

void CallFaults::clear(std::string_view call) {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(call); it != entries_.end()) it->second.pending = 0;
}

void CallFaults::clearAll() {
    std::lock_guard lock(mutex_);
    // The call and failure counts stay as they are.
    for (auto& [name, entry] : entries_) entry.pending = 0;
}

bool CallFaults::shouldFail(std::string_view call) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(call);
    if (it == entries_.end()) it = entries_.emplace(std::string(call), Entry{}).first;
    Entry& e = it->second;
    ++e.calls;
    if (e.pending == 0) return false;
    if (e.pending != kAlways) --e.pending;
    ++e.failures;
    return true;
}

std::uint64_t CallFaults::calls(std::string_view call) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(call);
    return it == entries_.end() ? 0 : it->second.calls;
}

std::uint64_t CallFaults::failures(std::string_view call) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(call);
    return it == entries_.end() ? 0 : it->second.failures;
}

}  // namespace qorzelt_sim
