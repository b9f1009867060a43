#ifndef QORZELT_PLATFORM_GPU_RUNTIME_H
#define QORZELT_PLATFORM_GPU_RUNTIME_H

// Stand-in for the graphics-card runtime: how many devices there are and each device's
// properties. It reports the cards of the simulated computer (qorzelt_sim/computer.h), which by
// default has none, as this machine has none.

#include <cstdint>

extern "C" {

typedef std::int32_t GpuStatus;

enum : GpuStatus {
    GPU_SUCCESS = 0,
    GPU_ERROR_INVALID_VALUE = 1,     // a null output
    GPU_ERROR_NO_DEVICE = 100,       // no graphics card (the count is 0)
    GPU_ERROR_INVALID_DEVICE = 101,  // a device number outside 0 .. count - 1
    GPU_ERROR_INJECTED = 999         // failure requested by a test (outputs untouched)
};

// Length of a device name field. A name of that length or more fills it without a zero byte.
enum : std::int32_t { GPU_DEVICE_NAME_BYTES = 256 };

struct GpuDeviceProperties {
    char name[GPU_DEVICE_NAME_BYTES];  // zero-padded when shorter than the field
};

// The number of devices. With no device: GPU_ERROR_NO_DEVICE and *count 0.
GpuStatus GpuGetDeviceCount(std::int32_t* count);
// The properties of device 0 .. count - 1.
GpuStatus GpuGetDeviceProperties(GpuDeviceProperties* properties, std::int32_t device);

}  // extern "C"

#endif
