#pragma once

// Where a station's rows go in the composite image: the composite row stride, the bytes each
// row contributes and the column they start at, by the station's metadata state and the image
// flip. The frame callbacks copy by it and the image acquisition finds the seams by it, so the
// two cannot disagree.
//
// Reads the station list and the stations' geometry, which change only while acquisition is
// stopped; no lock is taken.

#include <cstdint>

class Operator;
class QorZELTCamera_p;

namespace qorzelt {

struct CompositePlacement {
    std::int64_t stride = 0;       // bytes per composite row (E)
    std::int64_t rowBytes = 0;     // bytes of each of the station's rows (B)
    std::int64_t column = 0;       // first composite column of the station (C)
    std::int64_t sourceSkip = 0;   // bytes skipped at the start of every source row (the crop)
};

// Metadata state 0: stride = the sum of the stations' widths, rowBytes = the station's width;
// the column is the sum of the widths of the stations before it, or with the flip on (1) of
// those after it up to the model's port count, and then the last station (its number equal to
// the port count) skips its crop width. Metadata state 1: whole rows of row-pitch bytes at
// (station number - 1) x pitch, whatever the flip. Any other state: all zero.
CompositePlacement compositePlacementOf(const QorZELTCamera_p& camera, const Operator& station);

}  // namespace qorzelt
