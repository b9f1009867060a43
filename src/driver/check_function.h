#pragma once

// Whether the camera offers an optional FPGA feature, found at opening by probing a register of
// the first station: firmware with the feature keeps a 1 written there, firmware without it does
// not. The flat-field object derives from this probe, so its probe sets its own `supported`.

#include <cstdint>
#include <string_view>

class QorZELTCamera_p;

namespace qorzelt {

// The probe register (also the group register of the flat-field coefficient upload).
inline constexpr std::uint32_t kFpgaProbeRegister = 0x01090104;

}  // namespace qorzelt

class check_fpga_function_support {
public:
    // Probes the first station of the camera: reads the register (a failed read counts as 0),
    // writes 1, reads it back (again 0 on failure) and writes the first value back, each with a
    // serial time-out of 1000 ms and the results of the writes ignored. A read-back of 1 sets
    // `supported`; anything else leaves it false with the warning "FPGA do not support {}." on
    // "Operation Log". Without a camera or a station it only clears `supported`.
    void CHECK(std::string_view featureName, QorZELTCamera_p* camera);

    bool supported = false;
};
