#pragma once

// Test controls of the fusion stand-in (topolux_fusion.h): a journal of every call, faults to
// inject and the light directions the computation assumes. Thread-safe; the journal and the
// settings are process-wide and shared by both libraries.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace topolux_stand_in {

struct JournalEntry {
    std::string call;                  // the call's name, e.g. "SetTopoLuxUnCalibrationToolImage_CPU"
    const void* tool = nullptr;        // the handle it was given (made, for the create calls)
    std::vector<unsigned char> record; // the parameter record's 200 bytes (parameter calls)
    const void* image = nullptr;       // the image's data (image calls)
    std::int32_t result = 1;           // what an image call returned
};

std::vector<JournalEntry> journal();
void clearJournal();
// Whether calls are journalled: off in a process until reset() or keepJournal(true), so an
// application's fusion runs keep nothing; off, the stand-in allocates nothing per run.
void keepJournal(bool on);

// The image calls refuse input k of each run (0-based), from now on; -1 refuses none.
void refuseInput(int k);
// The create calls leave the handle null.
void failCreate(bool fail);
// Whether any call was given a handle that was destroyed (or never made) since the last reset.
bool destroyedHandleUsed();

// The unit light direction of each of the three inputs; by default those of the simulated
// camera's channels 0, 1 and 2.
using Direction = std::array<double, 3>;
void setLightDirections(const std::array<Direction, 3>& directions);

// A test's starting state: an empty journal that is kept, no fault, the default directions.
void reset();

}  // namespace topolux_stand_in
