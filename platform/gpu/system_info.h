#ifndef QORZELT_PLATFORM_SYSTEM_INFO_H
#define QORZELT_PLATFORM_SYSTEM_INFO_H

// Stand-in for the operating system's system-information store: keys by path, holding named
// text values in UTF-16. It holds one key, SYSINFO_PROCESSOR_KEY, with the text value
// SYSINFO_PROCESSOR_NAME: the processor's name, which on this machine is the first "model name"
// line of /proc/cpuinfo (a machine without one has the key but not the value). The simulated
// computer (qorzelt_sim/computer.h) may give another value or remove the key or the value.

#include <cstdint>

extern "C" {

typedef struct SysInfoKeyOpaque* SysInfoKey;
typedef std::int32_t SysInfoStatus;

enum : SysInfoStatus {
    SYSINFO_OK = 0,
    SYSINFO_NOT_FOUND = 2,          // no such key or value
    SYSINFO_INVALID_ARGUMENT = 87,  // a null argument or a key that is not open
    SYSINFO_MORE_DATA = 234         // the buffer is too small for the value (nothing written)
};

inline constexpr const char* SYSINFO_PROCESSOR_KEY = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
inline constexpr const char* SYSINFO_PROCESSOR_NAME = "ProcessorNameString";

// Opens a key for reading; close it with SysInfoCloseKey.
SysInfoStatus SysInfoOpenKey(const char* path, SysInfoKey* key);
// Reads a text value: its characters and a terminating zero, in UTF-16, into buffer, whose size
// in bytes *size gives. On success *size is the number of bytes written (zero included); with
// SYSINFO_MORE_DATA it is the number the value needs.
SysInfoStatus SysInfoQueryText(SysInfoKey key, const char* name, char16_t* buffer,
                               std::uint32_t* size);
SysInfoStatus SysInfoCloseKey(SysInfoKey key);

}  // extern "C"

#endif
