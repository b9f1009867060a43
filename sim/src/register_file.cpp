// Register file: words, hooks and faults under one leaf mutex. Hooks are copied out (as shared
// pointers) and run after the mutex is released, so they may re-enter the file.
#include "qorzelt_sim/register_file.h"

namespace qorzelt_sim {

// When an address is seeded twice, the later value stays.
RegisterFile::RegisterFile(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& seeds) {
    for (const auto& [address, value] : seeds) words_[address] = value;
}

// Uses up one planned failure: a count of 2 gives true twice, then false. kAlways is not counted
// down, so that fault lasts until it is replaced or cleared. The caller must hold the mutex.
bool RegisterFile::consume(std::uint32_t& count) {
    if (count == 0) return false;
    if (count != kAlways) --count;
    return true;
}

// An address never written reads as 0. A planned failure leaves value untouched and skips the
// hook. What a read hook returns goes to the caller but is not stored.
bool RegisterFile::read(std::uint32_t address, std::uint32_t& value) {
    std::shared_ptr<const RegisterHook> hook;
    std::uint32_t stored = 0;
    {
        std::lock_guard lock(mutex_);
        if (auto f = faults_.find(address); f != faults_.end() && consume(f->second.reads)) {
            return false;
        }
        if (auto w = words_.find(address); w != words_.end()) stored = w->second;
        if (auto h = hooks_.find(address); h != hooks_.end()) hook = h->second;
    }
    value = (hook && hook->read) ? hook->read(address, stored) : stored;
    return true;
}

bool RegisterFile::write(std::uint32_t address, std::uint32_t value) {
    std::shared_ptr<const RegisterHook> hook;
    {
        std::lock_guard lock(mutex_);
        // Counts writes to every address, including those refused further down. After
        // failNthWrite(3) two writes pass this line and the third fails, leaving 0, which switches
        // the fault off.
        if (writesUntilFault_ != 0 && --writesUntilFault_ == 0) return false;
        if (auto f = faults_.find(address); f != faults_.end() && consume(f->second.writes)) {
            return false;
        }
        if (auto h = hooks_.find(address); h != hooks_.end()) hook = h->second;
        const auto mode = hook ? hook->writeMode : RegisterHook::WriteMode::Store;
        if (mode == RegisterHook::WriteMode::Refuse) return false;
        // In a mode other than Store and Refuse the word keeps its old value, yet afterWrite still
        // runs and the write succeeds.
        if (mode == RegisterHook::WriteMode::Store) words_[address] = value;
    }
    if (hook && hook->afterWrite) hook->afterWrite(address, value);
    return true;
}

// Bypasses hooks and faults, as poke does; a poke does not count towards failNthWrite either.
std::uint32_t RegisterFile::peek(std::uint32_t address) const {
    std::lock_guard lock(mutex_);
    auto w = words_.find(address);
    return w == words_.end() ? 0 : w->second;
}

void RegisterFile::poke(std::uint32_t address, std::uint32_t value) {
    std::lock_guard lock(mutex_);
    words_[address] = value;
}

void RegisterFile::setHook(std::uint32_t address, RegisterHook hook) {
    auto shared = std::make_shared<const RegisterHook>(std::move(hook));
    std::lock_guard lock(mutex_);
    hooks_[address] = std::move(shared);
}

// All the words share one hook object, at steps of 4: three words from 0x100 cover 0x100, 0x104
// and 0x108. The hook can tell them apart by the address it is passed.
void RegisterFile::setHookRange(std::uint32_t firstAddress, std::uint32_t words,
                                const RegisterHook& hook) {
    auto shared = std::make_shared<const RegisterHook>(hook);
    std::lock_guard lock(mutex_);
    for (std::uint32_t i = 0; i < words; ++i) hooks_[firstAddress + 4 * i] = shared;
}

void RegisterFile::clearHook(std::uint32_t address) {
    std::lock_guard lock(mutex_);
    hooks_.erase(address);
}

// Replaces any count still left, and 0 ends the fault. Reads and writes of one address are counted
// separately.
void RegisterFile::failReads(std::uint32_t address, std::uint32_t count) {
    std::lock_guard lock(mutex_);
    faults_[address].reads = count;
}

void RegisterFile::failWrites(std::uint32_t address, std::uint32_t count) {
    std::lock_guard lock(mutex_);
    faults_[address].writes = count;
}

void RegisterFile::failNthWrite(std::uint32_t n) {
    std::lock_guard lock(mutex_);
    writesUntilFault_ = n;
}

// Words and hooks stay as they are.
void RegisterFile::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
    writesUntilFault_ = 0;
}

}  // namespace qorzelt_sim
