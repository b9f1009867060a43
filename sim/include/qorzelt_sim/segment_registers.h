#ifndef QORZELT_SIM_SEGMENT_REGISTERS_H
#define QORZELT_SIM_SEGMENT_REGISTERS_H

// The segmented cameras (four sensor segments a station whose fields of view overlap at every
// seam and whose lines are staggered): what each station reports in its segment registers, its
// stitch registers, and the picture its segments see.
//
// Segment registers. 0x1011004 holds four 7-bit overlaps (bits 0-6, 8-14, 16-22, 24-30) with a
// side bit above each (7, 15, 23, 31), 0x1011008 four 7-bit line delays, 0x101100C the invert
// word. A write of 0 makes the register report the camera's own word again; any other write is
// kept (the camera's optics do not change with it).
//
// Stitch registers 0x1011010 to 0x1011090 are plain words that read 0xFFFFFFFF (unset) unless the
// model seeds them; writes are kept.
//
// Picture. Segment k of the device (station p, segment i: k = 4 (p - 1) + i, each `unit` bytes of
// the station's row, unit = picture bytes / sensors) sees the scene from column G_k on, with
// G_0 = 0 and G_k = G_(k-1) + unit - overlap_k: neighbours repeat the overlapping columns. The
// station's rows deal round-robin into J light images (J from the light mask: 2 or 3 channels
// lit give 2 or 3, else 1); in a frame of h rows (the FPGA height register + 1) image j holds
// R_j rows, and the r-th grabbed row of image j of segment k carries scene row
// (r + d_k) mod R_j, d_k the camera's delay of the segment (counted down from the largest one
// over the device while the invert word is set). So a correct assembly is the continuous image
// segmentSceneByte(X, R, j, F) for composite column X, row R of image j, frame F (0 after a
// start).

#include <cstdint>
#include <vector>

namespace qorzelt_sim {

class Station;

inline constexpr std::uint32_t kSegmentOverlapRegister = 0x01011004;
inline constexpr std::uint32_t kSegmentDelayRegister = 0x01011008;
inline constexpr std::uint32_t kSegmentInvertRegister = 0x0101100C;
inline constexpr std::uint32_t kStitchFirstRegister = 0x01011010;
inline constexpr std::uint32_t kStitchLastRegister = 0x01011090;
inline constexpr std::uint32_t kStitchUnsetWord = 0xFFFFFFFFu;
inline constexpr int kSegmentsPerStation = 4;

// What one station of a segmented camera reports in its segment registers.
struct SegmentFacts {
    std::uint32_t overlapWord = 0;
    std::uint32_t delayWord = 0;
    std::uint32_t invertWord = 0;
    bool operator==(const SegmentFacts&) const = default;
};

// The word of four 7-bit fields (values above 127 are cut to 7 bits), and the fields of a word.
std::uint32_t segmentWord(const std::vector<int>& fields);
std::vector<int> segmentFields(std::uint32_t word);

// The scene byte at column x, row y of light image j in frame f.
constexpr std::uint8_t segmentSceneByte(std::int64_t x, std::int64_t y, int light,
                                        std::uint64_t frame) {
    return static_cast<std::uint8_t>(x + 7 * (x >> 8) + 3 * y + 50 * light +
                                     static_cast<std::int64_t>(11 * frame));
}

// The first scene column of every segment of the device, in device order.
std::vector<std::int64_t> segmentSceneColumns(const std::vector<SegmentFacts>& facts,
                                              std::int64_t unit);
// The delay in rows of every segment of the device as the camera applies it.
std::vector<int> segmentDelays(const std::vector<SegmentFacts>& facts);

// Installs the segment and stitch registers on a station of a model with segment facts.
void installSegmentRegisters(Station& station);
// Whether the station's model is segmented (has segment facts for its position).
bool isSegmentedStation(const Station& station);
// The picture of a segmented station's rows: built once per geometry (segment columns, delays
// and the scene's column bytes), then one pass of additions per row.
class SegmentPicture {
public:
    SegmentPicture(const Station& station, std::uint32_t pictureBytes);
    // Writes the picture bytes of grabbed line `lineIndex` (since the start).
    void write(std::uint64_t lineIndex, std::uint8_t* dst) const;

private:
    const Station& station_;
    std::uint32_t pictureBytes_;
    std::int64_t sensors_;
    std::int64_t unit_;
    std::vector<std::int64_t> columns_;  // first scene column of each of this station's segments
    std::vector<int> delays_;            // and its delay
    std::vector<std::uint8_t> base_;     // segmentSceneByte(x, 0, 0, 0) over the scene
};

// The same, built for one line (tests).
void writeSegmentPicture(const Station& station, std::uint64_t lineIndex, std::uint8_t* dst,
                         std::uint32_t pictureBytes);

}  // namespace qorzelt_sim

#endif
