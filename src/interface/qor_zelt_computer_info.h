#pragma once

// What the computer offers the library: the processor's name and the graphics cards. Neither
// needs a camera, and neither logs. Both buffers are the caller's promise of at least
// kComputerInfoTextBytes bytes; at most that many are written, a terminating zero included.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kComputerInfoTextBytes = 256;

// Copies the processor name that the system information holds, converted to UTF-8 with its
// blanks, cut at the last whole character that fits before the terminating zero. The buffer
// stays as it was when the key or the value is missing or the value does not fit the 256 wide
// characters the read allows (zero included).
void get_cpu_name(char* name) noexcept;

// The number of graphics-card devices (0 when the count fails). The buffer ends with the name of
// the last device whose properties could be read (at most 255 bytes and a zero byte); with no
// device it stays as it was.
std::int32_t get_gpu_info(char* name) noexcept;
