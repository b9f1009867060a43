#ifndef QORZELT_SIM_DPI_REGISTERS_H
#define QORZELT_SIM_DPI_REGISTERS_H

// The two DPI registers of a station and how the camera switches its resolution through them.
//
// A code written to the main board's register 0x3000108 is passed on to the FPGA: the FPGA's
// register 0x1050004 keeps reading the old code for a number of reads after the write (0: the
// first read already gives the new code), or for ever. A code written straight to 0x1050004 is
// stored at once. Whichever way a code reaches the FPGA, the station's rows switch to the
// resolution that code selects in the station's own model description (geometryForDpiCode,
// catalogue.h); a code the model accepts for no resolution leaves the rows as they were, and the
// main board does not pass it on at all, so its confirmation never comes.
//
// Both registers are plain words otherwise: faults injected on them (a failing read) apply before
// any of this, and a failed read does not count as one of the reads before the confirmation.

#include <cstdint>

#include "qorzelt_sim/model.h"

namespace qorzelt_sim {

class Station;

inline constexpr std::uint32_t kMainBoardDpiRegister = 0x03000108;
inline constexpr std::uint32_t kFpgaDpiRegister = 0x01050004;
// The FPGA's frame height (rows - 1), which keeps the low 16 bits of a word written to it.
inline constexpr std::uint32_t kFpgaHeightRegister = 0x01030010;
inline constexpr std::uint32_t kFpgaHeightMask = 0xFFFFu;

// Reads of 0x1050004 that still give the old code after a main-board write; kDpiNeverConfirmed
// keeps the old code for ever.
inline constexpr std::uint32_t kDpiNeverConfirmed = 0xFFFFFFFFu;

// Installs the DPI registers (and the height register) on a station with the given delay of
// the confirmation. 0x1050004
// starts with the code of the station's current resolution. Installing again changes the delay
// and drops a confirmation still pending.
void installDpiRegisters(Station& station, std::uint32_t readsBeforeConfirmation = 0);

// The same as a behaviour a model description installs on each of its stations.
StationBehaviour dpiRegisters(std::uint32_t readsBeforeConfirmation = 0);

}  // namespace qorzelt_sim

#endif
