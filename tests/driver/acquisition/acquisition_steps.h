#pragma once

// The device's journal as a list of steps one comparison can check: each register access,
// camera command or journalled board call with the station it reached, in the order the simulation saw them; and the
// camera registers the acquisition tests look at.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/network.h"

namespace qorzelt::test {

// Trigger sources, the acquisition-2 enable, the trigger enables and encoder controls.
inline constexpr std::uint32_t kAcqSource = 0x03000100;
inline constexpr std::uint32_t kAcq2Source = 0x03000104;
inline constexpr std::uint32_t kAcq2Enable = 0x01020050;
inline constexpr std::uint32_t kAcqInternEnable = 0x0102001C;
inline constexpr std::uint32_t kAcqIoEnable = 0x01020024;
inline constexpr std::uint32_t kAcqFakeEnable = 0x01030000;
inline constexpr std::uint32_t kAcqEncoder = 0x01020040;
inline constexpr std::uint32_t kAcq2InternEnable = 0x0102005C;
inline constexpr std::uint32_t kAcq2IoEnable = 0x01020064;
inline constexpr std::uint32_t kAcq2Encoder = 0x01020080;
// Written 1 each after acquisition 1 was stopped.
inline constexpr std::uint32_t kAcqStopped1 = 0x01020500;
inline constexpr std::uint32_t kAcqStopped2 = 0x01030018;

struct Step {
    int station = 0;
    qorzelt_sim::Operation operation = qorzelt_sim::Operation::Read;
    std::uint32_t address = 0;  // 0 for a command or board call
    std::uint32_t value = 0;    // written or read, a board call's argument (0 for commands and
                                // failed reads)
    std::string command;        // commands and board calls only
    bool failed = false;

    bool operator==(const Step&) const = default;
};

inline void PrintTo(const Step& s, std::ostream* os) {
    *os << "station " << s.station << ' ' << qorzelt_sim::toString(s.operation);
    if (s.operation == qorzelt_sim::Operation::Command) {
        *os << ' ' << s.command;
    } else if (s.operation == qorzelt_sim::Operation::BoardCall) {
        *os << ' ' << s.command << '(' << s.value << ')';
    } else {
        *os << " 0x" << std::hex << s.address << " = 0x" << s.value << std::dec;
    }
    if (s.failed) *os << " (failed)";
}

inline Step readAt(int station, std::uint32_t address, std::uint32_t value, bool failed = false) {
    return {station, qorzelt_sim::Operation::Read, address, failed ? 0 : value, {}, failed};
}
inline Step writeAt(int station, std::uint32_t address, std::uint32_t value, bool failed = false) {
    return {station, qorzelt_sim::Operation::Write, address, value, {}, failed};
}
inline Step commandAt(int station, std::string command, bool failed = false) {
    return {station, qorzelt_sim::Operation::Command, 0, 0, std::move(command), failed};
}

inline Step boardCallAt(int station, std::string call, std::uint32_t argument = 0,
                        bool failed = false) {
    return {station, qorzelt_sim::Operation::BoardCall, 0, argument, std::move(call), failed};
}

// Every step of the network since its journal was last cleared.
inline std::vector<Step> journalSteps() {
    std::vector<Step> out;
    for (const qorzelt_sim::JournalEntry& e : qorzelt_sim::network().journal().entries()) {
        out.push_back({e.station, e.operation, e.address, e.value, e.command, e.failed});
    }
    return out;
}

// The camera commands among them.
inline std::vector<Step> commandSteps() {
    std::vector<Step> out;
    for (Step& s : journalSteps()) {
        if (s.operation == qorzelt_sim::Operation::Command) out.push_back(std::move(s));
    }
    return out;
}

}  // namespace qorzelt::test
