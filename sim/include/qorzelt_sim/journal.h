#ifndef QORZELT_SIM_JOURNAL_H
#define QORZELT_SIM_JOURNAL_H

// The ordered record of every register access and command that reached a simulated station, so
// that a test of a write order is one comparison. Thread-safe (one leaf mutex).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qorzelt_sim/types.h"

namespace qorzelt_sim {

struct JournalEntry {
    std::uint64_t sequence = 0;   // rises by one per entry, across all stations of the network
    std::size_t device = 0;       // index of the device in the network
    std::string serial;           // the device's serial number
    int station = 0;              // station position, 1-based
    Link link = Link::GigE;
    Operation operation = Operation::Read;
    std::uint32_t address = 0;    // register address (reads and writes)
    std::string command;          // command or board call name (commands, board calls)
    std::uint32_t value = 0;      // value written, value read (0 when the read failed), or the
                                  // board call's argument
    bool failed = false;
    std::thread::id thread{};     // the thread that made the access
};

class Journal {
public:
    // Entries beyond the capacity drop the oldest ones (a long free-running demo stays bounded).
    static constexpr std::size_t kDefaultCapacity = 1u << 20;

    // Appends an entry; its sequence number is assigned here. Returns that number.
    std::uint64_t append(JournalEntry entry);

    std::vector<JournalEntry> entries() const;
    std::vector<JournalEntry> entries(const std::function<bool(const JournalEntry&)>& keep) const;
    // Entries of one station (device index, position), in order.
    std::vector<JournalEntry> accessesOf(std::size_t device, int station) const;
    std::size_t size() const;
    std::uint64_t dropped() const;  // entries lost to the capacity since the last clear
    void clear();                   // sequence numbers keep rising after a clear
    void setCapacity(std::size_t capacity);

private:
    mutable std::mutex mutex_;
    std::deque<JournalEntry> entries_;
    std::uint64_t nextSequence_ = 1;
    std::uint64_t dropped_ = 0;
    std::size_t capacity_ = kDefaultCapacity;
};

}  // namespace qorzelt_sim

#endif
