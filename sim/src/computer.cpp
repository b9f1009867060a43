/*
 * Holds a list of graphics card names and a processor entry behind one mutex, with computer()
 * sharing a single instance. The getters return copies, so a later set or reset does not change
 * what a caller already holds.
 */
#include "qorzelt_sim/computer.h"

#include <utility>

namespace qorzelt_sim {

void Computer::setGraphicsCards(std::vector<std::string> names) {
    std::lock_guard lock(mutex_);
    cards_ = std::move(names);
}

std::vector<std::string> Computer::graphicsCards() const {
    std::lock_guard lock(mutex_);
    return cards_;
}

void Computer::setProcessorEntry(ProcessorEntry entry) {
    std::lock_guard lock(mutex_);
    processor_ = std::move(entry);
}

ProcessorEntry Computer::processorEntry() const {
    std::lock_guard lock(mutex_);
    return processor_;
}

void Computer::reset() {
    std::lock_guard lock(mutex_);
    cards_.clear();
    processor_ = ProcessorEntry{};
}

Computer& computer() {
    static Computer instance;
    return instance;
}

}  // namespace qorzelt_sim
