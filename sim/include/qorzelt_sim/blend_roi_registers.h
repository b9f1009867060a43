#ifndef QORZELT_SIM_BLEND_ROI_REGISTERS_H
#define QORZELT_SIM_BLEND_ROI_REGISTERS_H

// The two probe registers of the FPGA functions a station may lack: the multi-port ROI window
// start (0x1090008) and the blend-trigger enable of acquisition 1 (0x1020E00). Firmware with the
// function keeps what is written (a plain word, what every station has unless a test changes it);
// firmware without it shows a fixed value.

#include <cstdint>

#include "qorzelt_sim/model.h"

namespace qorzelt_sim {

class Station;

inline constexpr std::uint32_t kRoiEnableRegister = 0x01011000;
inline constexpr std::uint32_t kRoiSelectRegister = 0x01090004;
inline constexpr std::uint32_t kRoiWindowStartRegister = 0x01090008;
inline constexpr std::uint32_t kRoiWindowEndRegister = 0x0109000C;
inline constexpr std::uint32_t kBlendEnableRegister = 0x01020E00;

enum class RoiProbeBehaviour {
    Writable,      // a plain word
    FixedValue,    // writes succeed and change nothing; reads give the fixed value (e.g. 5)
    ReadOnlyZero,  // writes fail; reads give 0
};

enum class BlendProbeBehaviour {
    KeepsWrites,  // a plain word: the probe's 1 stays
    StaysZero,    // writes succeed and change nothing; reads give 0
};

// Give the station's probe register the behaviour, replacing the one it had.
void setRoiProbeBehaviour(Station& station, RoiProbeBehaviour behaviour,
                          std::uint32_t fixedValue = 0);
void setBlendProbeBehaviour(Station& station, BlendProbeBehaviour behaviour);
// The same as behaviours a model description installs on each of its stations.
StationBehaviour roiProbeBehaviour(RoiProbeBehaviour behaviour, std::uint32_t fixedValue = 0);
StationBehaviour blendProbeBehaviour(BlendProbeBehaviour behaviour);

}  // namespace qorzelt_sim

#endif
