#ifndef QORZELT_PLATFORM_SERIAL_PORT_H
#define QORZELT_PLATFORM_SERIAL_PORT_H

// Stand-in for the operating system's COM port interface, on POSIX terminals. A port is opened
// by its COM name ("COM7", "\\.\COM12"); a table maps the number to a device path (see
// serial_port_control.h), by default "/dev/ttyS<n-1>". Calls return SERIAL_OK on success.
//
// A port is always in raw mode (no line editing, no translation of 0x0A, 0x0D, 0x11 or 0x13, no
// echo), so register frames cross it byte for byte. A read returns the bytes that have arrived;
// when none have, it waits for the first one at most one read slice, so a caller's loop sees its
// own deadline without spinning.

#include <cstdint>

extern "C" {

// Opaque: a handle never is a file descriptor (the first open of a process without standard
// input may well get descriptor 0, which a caller would take for a null handle).
typedef struct SerialPortOpaque* SerialHandle;
typedef std::int32_t SerialStatus;

enum : SerialStatus { SERIAL_FAILED = 0, SERIAL_OK = 1 };

// Longest wait of one read call for its first byte, in milliseconds.
enum : std::uint32_t { SERIAL_READ_SLICE_MS = 10 };

// Stop-bits field of the port state.
enum : std::uint8_t { SERIAL_ONE_STOP_BIT = 0, SERIAL_ONE5_STOP_BITS = 1, SERIAL_TWO_STOP_BITS = 2 };
// Parity field of the port state.
enum : std::uint8_t { SERIAL_PARITY_NONE = 0, SERIAL_PARITY_ODD = 1, SERIAL_PARITY_EVEN = 2 };

// The line settings of a port. A caller sets length to sizeof(SerialPortState) before a get or
// set; a record of another length is refused.
struct SerialPortState {
    std::uint32_t length;
    std::uint32_t baudRate;  // bits per second
    std::uint8_t byteSize;   // data bits, 5 to 8
    std::uint8_t parity;     // SERIAL_PARITY_*
    std::uint8_t stopBits;   // SERIAL_*_STOP_BIT(S); one and a half becomes two on a terminal
    std::uint8_t reserved;
};

// Time-outs in milliseconds. The read fields are recorded; a read never waits longer than
// SERIAL_READ_SLICE_MS, and a read total constant below that shortens its wait. A write waits at
// most multiplier * bytes + constant (1 s when both are 0) for room in the output queue.
struct SerialTimeouts {
    std::uint32_t readInterval;
    std::uint32_t readTotalMultiplier;
    std::uint32_t readTotalConstant;
    std::uint32_t writeTotalMultiplier;
    std::uint32_t writeTotalConstant;
};

// Opens a COM port for reading and writing, not shared (an exclusive lock: a second open of the
// same device fails), existing devices only. SERIAL_INVALID_HANDLE on failure.
SerialHandle SerialOpen(const char* name);
SerialStatus SerialClose(SerialHandle port);

SerialStatus SerialGetState(SerialHandle port, SerialPortState* state);
SerialStatus SerialSetState(SerialHandle port, const SerialPortState* state);
SerialStatus SerialSetTimeouts(SerialHandle port, const SerialTimeouts* timeouts);

// Discards the bytes that have arrived and were not read yet.
SerialStatus SerialPurgeInput(SerialHandle port);

// Writes up to n bytes; *written is the count that went out (fewer than n when the write
// time-out passed first).
SerialStatus SerialWrite(SerialHandle port, const void* buffer, std::uint32_t n,
                         std::uint32_t* written);
// Reads up to n bytes of what has arrived; *got may be 0 when nothing arrived within the slice.
// Fails when the other end has hung up.
SerialStatus SerialRead(SerialHandle port, void* buffer, std::uint32_t n, std::uint32_t* got);

}  // extern "C"

// The value an open returns on failure (all bits set, like a descriptor of -1).
inline const SerialHandle SERIAL_INVALID_HANDLE =
    reinterpret_cast<SerialHandle>(~static_cast<std::uintptr_t>(0));

#endif
