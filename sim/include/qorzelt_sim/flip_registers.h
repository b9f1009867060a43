#ifndef QORZELT_SIM_FLIP_REGISTERS_H
#define QORZELT_SIM_FLIP_REGISTERS_H

// The image-flip register of a station and the three ways firmware treats it: keeping what is
// written (newer firmware), accepting writes but always reading 0 (firmware without the flip),
// and failing every read. The width register next to it is a plain word.

#include <cstdint>

#include "qorzelt_sim/model.h"

namespace qorzelt_sim {

class Station;

inline constexpr std::uint32_t kFlipRegister = 0x01090010;       // 1: the image is flipped
inline constexpr std::uint32_t kFlipWidthRegister = 0x01090014;  // image width modulo 8

enum class FlipBehaviour {
    KeepsWrites,    // a plain word (what every station has unless a test changes it)
    IgnoresWrites,  // writes succeed and change nothing; reads give 0
    ReadsFail,      // every read fails; writes are stored
};

// Gives the station's flip register the behaviour, replacing the one it had.
void setFlipBehaviour(Station& station, FlipBehaviour behaviour);
// The same as a behaviour a model description installs on each of its stations.
StationBehaviour flipBehaviour(FlipBehaviour behaviour);

}  // namespace qorzelt_sim

#endif
