#pragma once

// What tests and the simulation see of the serial stand-in beyond the port interface: the name
// table, injected failures, and a record of what callers asked of each port.
//
// Failed calls and call counts are the simulation's per-call faults of the current network
// (qorzelt_sim::network().callFaults(), under the names callName() gives: "SerialOpen",
// "SerialWrite", ...), so they reach every copy of the stand-in in the process and start afresh
// with each network. Short writes, the records and the opened names belong to this copy.
//
// COM names map to device paths in this order: the simulation's table (the serial peer enters
// its ptys there, and a test may too, see qorzelt_sim/serial_peer.h), then the setting
// QORZELT_COM_MAP ("COM7=/dev/ttyUSB0;COM12=/dev/ttyS4", entries split by ';' or ','), then
// "/dev/ttyS<n-1>" for n >= 1. A name that is not "COM<digits>" or "\\.\COM<digits>" maps to
// nothing and does not open.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace qorzelt_platform::serial {

enum class Call { Open, Close, GetState, SetState, SetTimeouts, PurgeInput, Write, Read };

// The call's name among the simulation's per-call faults: the function's name.
const char* callName(Call call);

// The port number of a COM name, or nothing for any other text.
std::optional<std::uint32_t> comPortNumber(const char* name);
// The device path a COM name opens, or nothing.
std::optional<std::string> devicePathOf(const char* name);

// The next `times` calls of a kind fail without effect (times < 0: every call until the faults
// are cleared). A failed write sends nothing; a failed close leaves the port open.
void failCalls(Call call, int times = 1);
// The next `times` writes send only the first `bytes` bytes and report that count.
void shortenWrites(std::uint32_t bytes, int times = 1);
void clearFaults();

// What callers asked of one port; kept after the port closed.
struct PortRecord {
    std::string name;        // as given to SerialOpen
    std::string devicePath;  // what it opened
    std::optional<SerialPortState> requestedState;  // the last state a set asked for
    std::optional<SerialTimeouts> timeouts;         // the last time-outs set
    int closeCalls = 0;                             // SerialClose calls with this handle
};

// The record of a handle an open returned, or nothing for any other value.
std::optional<PortRecord> portRecord(SerialHandle port);
// Every name given to SerialOpen, in call order, the refused ones too.
std::vector<std::string> openedNames();
// How often each call was made on the current network (refused calls included).
int callCount(Call call);

}  // namespace qorzelt_platform::serial
