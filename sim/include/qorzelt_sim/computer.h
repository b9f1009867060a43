#ifndef QORZELT_SIM_COMPUTER_H
#define QORZELT_SIM_COMPUTER_H

// The computer the library runs on, as the graphics-card and system-information stand-ins report
// it: the graphics cards it has and what its system information holds as the processor name.
// One per process, kept here so that every copy of the stand-ins and every test see the same
// one. By default it has no graphics card and the machine's own processor name. Thread-safe.
//
// A failing graphics-card count is a per-call fault of the current network
// (network().callFaults(), "GpuGetDeviceCount"; "GpuGetDeviceProperties" likewise).

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qorzelt_sim {

// What the system information holds under the processor key.
struct ProcessorEntry {
    enum class Kind {
        Machine,       // the machine's own name (the stand-in reads it from the system)
        Given,         // `value`, exactly as given
        MissingKey,    // the processor key does not exist
        MissingValue   // the key exists, its name value does not
    };
    Kind kind = Kind::Machine;
    std::u16string value;  // Given only; any length, any characters
};

class Computer {
public:
    // The graphics cards, device 0 first, each name as the card reports it (the runtime's record
    // holds only its first 256 bytes).
    void setGraphicsCards(std::vector<std::string> names);
    std::vector<std::string> graphicsCards() const;

    void setProcessorEntry(ProcessorEntry entry);
    ProcessorEntry processorEntry() const;

    // Back to the defaults: no card, the machine's processor name.
    void reset();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> cards_;
    ProcessorEntry processor_;
};

Computer& computer();

}  // namespace qorzelt_sim

#endif
