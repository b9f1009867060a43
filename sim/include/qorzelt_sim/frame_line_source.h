#ifndef QORZELT_SIM_FRAME_LINE_SOURCE_H
#define QORZELT_SIM_FRAME_LINE_SOURCE_H

// The line output of one station as a byte stream: rows of the station's current geometry, one
// after the other, each carrying its line identifier and clock stamp. A frame grabber takes as
// many bytes as one of its frames holds, so a board width that differs from the camera's row
// pitch cuts lines across rows (and frames), as a real grabber does.
//
// Identifiers come from the device's line sequence (first_line_id, lose_line_every), so every
// station of a device carries the same identifiers in its k-th line after a start; clock stamps
// advance by the station's programmed line period for every identifier, skipped ones included.
//
// A segmented camera's stations send the picture their segments see (segment_registers.h)
// instead of the ramp, computed per line.
// The flat pattern (flat_pattern.h) is computed once per fill from the station's registers and
// copied into every row of it.
//
// Cost: rows are copied from a ramp tape built once per geometry, never computed per byte. A
// destination that already holds the picture of the frame (same tape, same ramp phase, ids
// consecutive) only gets its trailers patched; with a height that is a multiple of 256 every
// frame has the same phase, so delivery then touches 12 bytes per row. Nothing is allocated
// per frame; the tape is rebuilt only when the geometry changes.
//
// A device showing the "lambert" scene renders every line (no tape, no held picture), lit by the
// channels of the station's light mask as read at the start of each fill.
//
// Not thread-safe: one source belongs to one delivery thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "qorzelt_sim/frame_row.h"
#include "qorzelt_sim/segment_registers.h"

namespace qorzelt_sim {

class LineSequence;
class Station;

// What picture a buffer holds from an earlier fill. A default tag means "unknown".
struct ContentTag {
    std::uint64_t generation = 0;  // the tape (source and geometry) that wrote it; 0 = unknown
    std::uint32_t phase = 0;       // line identifier of its first row, modulo 256
    std::uint64_t rows = 0;

    bool known() const { return generation != 0; }
    bool operator==(const ContentTag&) const = default;
};

class LineSource {
public:
    explicit LineSource(Station& station);
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // The next line is the first of the device's sequence again (index 0). Clock stamps keep
    // running, as the camera's clock does.
    void restart();

    // Builds the tape for the station's current geometry if it changed; false when the
    // geometry has no rows (pitch 0). fill() calls it too; calling it when a grab starts keeps
    // the allocation out of the first frame.
    bool prepare();

    // Writes the next `bytes` bytes of the station's output to dst. `held` is the tag dst got
    // from its last fill (or a default tag); the result is the tag of what dst holds now.
    ContentTag fill(std::uint8_t* dst, std::size_t bytes, ContentTag held = {});
    // The next `bytes` bytes go nowhere: lines the grabber dropped are gone, and later frames
    // continue after them.
    void skip(std::size_t bytes);

    const RowLayout& layout() const { return layout_; }
    std::uint64_t nextLineIndex() const { return index_; }  // lines begun since the start
    std::uint32_t nextLineId() const { return id_; }
    std::uint64_t nextClock() const { return clock_; }

private:
    void writeLine(std::uint8_t* dst) const;     // the whole current line
    void writeScene(std::uint8_t* dst) const;    // its picture bytes from the scene
    void readLights();                           // the lit channels, from the light mask
    void patchTrailer(std::uint8_t* dst) const;  // only its clock and identifier
    void advanceLine(std::uint32_t periodTicks);
    // Moves the cursor by `bytes` bytes; writes them to dst unless dst is null.
    void stream(std::uint8_t* dst, std::size_t bytes);

    Station& station_;
    const LineSequence& lines_;
    // A segmented camera with the default pattern sends its segments' view (segment_registers.h)
    // instead of the ramp.
    const bool segmented_;
    std::optional<SegmentPicture> segments_;  // built with the tape
    RowLayout layout_;
    std::uint64_t generation_ = 0;
    std::vector<std::uint8_t> tape_;  // the ramp from phase 0, 256 bytes longer than a picture
    std::vector<std::uint8_t> line_;  // the current line, for rows that cut lines apart
    bool lineBuilt_ = false;          // line_ holds the current line
    bool scene_ = false;              // the device shows the lambert scene
    std::uint64_t sceneColumn_ = 0;   // the station's first column in the device's scene
    std::array<int, 4> lit_{};        // lit channels, ascending
    int litCount_ = 1;
    bool flat_ = false;                    // the device sends the flat pattern
    std::vector<std::uint8_t> flatRow_;    // its picture row for the frame being made

    std::uint64_t index_ = 0;  // index of the current line in the device's sequence
    std::uint32_t id_ = 0;     // its identifier
    std::uint64_t clock_ = 0;  // its clock stamp
    std::uint32_t offset_ = 0; // bytes of it already sent
};

}  // namespace qorzelt_sim

#endif
