#pragma once

// The COM-port half of the register transport: the 10-byte register frame, one read or write
// exchange on an open port, and opening a station's port from its COM port name text.
//
// An exchange discards waiting input, sends the request in one write, then collects the 10-byte
// reply until it is complete or the time-out (measured on the real monotonic clock from after
// the write) has passed: once the request is out it ends within the time-out plus one read slice
// of the port, and it allocates nothing. The protocol cannot match a reply to its request, so one
// port carries one exchange at a time: the caller serialises them.

#include <array>
#include <cstdint>
#include <string_view>

#include "qorzelt/qor_result.h"
#include "serial/serial_port.h"

namespace qorzelt {

inline constexpr std::size_t kSerialFrameBytes = 10;

// One frame of the protocol, the same size in both directions.
struct SerialRegisterFrame {
    std::array<std::uint8_t, kSerialFrameBytes> bytes{};
};

// 55 01 <address big-endian> AA AA AA AA.
SerialRegisterFrame serialReadRequest(std::uint32_t address);
// 55 00 <address big-endian> <value big-endian>.
SerialRegisterFrame serialWriteRequest(std::uint32_t address, std::uint32_t value);

// One read exchange: true, with value set from reply bytes 6-9 (big-endian), when 10 request
// bytes went out and 10 reply bytes came back in time. Bytes 0-5 of the reply are not examined.
// A null or invalid handle fails without any I/O; on failure value is not written.
bool SerialReadRegister(SerialHandle port, std::uint32_t address, std::uint32_t& value,
                        std::uint32_t timeoutMs) noexcept;
// One write exchange: true when 10 request bytes went out and the reply repeats them exactly.
// The request may have reached the camera even when this fails.
bool SerialWriteRegister(SerialHandle port, std::uint32_t address, std::uint32_t value,
                         std::uint32_t timeoutMs) noexcept;

// Opens and sets up a station's port. The text less its first four characters is the number
// text: "COM" + number text when its value is below 10, else "\\.\COM" + number text, the text
// as written ("PORT09" opens "COM09"). A text under five characters, or a number text that is not
// all decimal digits, opens nothing. Settings: read and write, not shared; time-outs write total
// multiplier 5000 ms and constant 160000 ms, reads returning what has arrived within one read
// slice; 460800 baud, 8 data bits, no parity, stop-bits field 1. 0 with port open; 25 when the
// text names no port or the port does not open, 27 when its state cannot be read, 24 when its
// time-outs cannot be set, 27 when its state cannot be written. After a failure port is
// SERIAL_INVALID_HANDLE, and a port that had opened was closed once.
QOR_Result OpenSerialPort(SerialHandle& port, std::string_view portText) noexcept;

}  // namespace qorzelt
