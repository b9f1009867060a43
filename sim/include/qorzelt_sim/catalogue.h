#ifndef QORZELT_SIM_CATALOGUE_H
#define QORZELT_SIM_CATALOGUE_H

// The simulation's model catalogue in camera terms: one entry per model group with its model
// strings, its stations, sensors and analogue front ends (AFEs), what its DEVICE TYPE MAIN
// register reads and, per resolution, the DPI code it accepts and how its rows are built (image
// area, picture bytes per station, trailer kind). The row layout a station sends (padding,
// trailer start, row pitch, clock and line-identifier offsets) is derived here from those facts,
// never copied from the library's register maps, so a wrong map in the library fails a test.
//
// The catalogue feeds findModel() (model.h): every model string of every entry. The 392 group has
// two entries, the current board and an older one with another DEVICE TYPE MAIN value and the
// older row layout; findModel gives the current one, catalogueModel() either.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qorzelt_sim/model.h"
#include "qorzelt_sim/types.h"

namespace qorzelt_sim {

// DEVICE TYPE MAIN: identifies the camera's main board, and with it the row layout of the 392s.
inline constexpr std::uint32_t kDeviceTypeMainAddress = 0x01000008;
inline constexpr std::uint32_t kCurrentLayoutDeviceTypeMain = 0x31333830;  // current boards
inline constexpr std::uint32_t kOlderLayoutDeviceTypeMain = 0x30333932;    // the older 392 board

// How the trailer of per-line data follows a row's image area.
enum class TrailerKind {
    Aligned64,         // 64 bytes from the first multiple of 8 at or after the image area
    Aligned64Plus128,  // the same 64 bytes, then 128 more
    OlderUnaligned,    // 64 bytes straight after the image area, the row then rounded up to 8
};

// One resolution of a model group.
struct ResolutionFacts {
    int dpiIndex = kDpi300;
    std::uint32_t dpiCode = 0;                  // what the camera's DPI registers accept for it
    std::uint32_t imageAreaBytes = 0;           // image area of each station's row
    std::vector<std::uint32_t> pictureBytes{};  // picture bytes of the station at each position
    TrailerKind trailer = TrailerKind::Aligned64;
};

// One catalogue entry.
struct ModelGroup {
    std::vector<std::string_view> models{};  // the model strings its cameras report
    bool colour = false;                     // three bytes a pixel
    int sensors = 0;                         // per station
    int afes = 0;                            // per station
    int channelsPerAfe = 0;                  // each channel serves one sensor
    std::vector<int> afesInUse{};            // per station position; its length: the stations
    std::uint32_t deviceTypeMain = kCurrentLayoutDeviceTypeMain;
    std::vector<ResolutionFacts> resolutions{};  // the first is the resolution after power-up
    std::vector<SegmentFacts> segments{};        // segmented cameras: per station position

    int stations() const { return static_cast<int>(afesInUse.size()); }
};

// The row a station sends at one resolution, in bytes from the row's start.
struct RowGeometry {
    std::uint32_t imageAreaBytes = 0;
    std::uint32_t paddingStart = 0;  // filler bytes: before the trailer, or after the older one
    std::uint32_t paddingBytes = 0;
    std::uint32_t trailerStart = 0;
    std::uint32_t trailerBytes = 0;
    std::uint32_t rowPitch = 0;      // 0 when the row would not fit 32 bits
    std::uint32_t clockOffset = 0;   // 64-bit big-endian clock
    std::uint32_t lineIdOffset = 0;  // 32-bit big-endian line identifier

    bool operator==(const RowGeometry&) const = default;
};

// The trailer's own layout: 64 bytes (192 with the extra 128), the clock at its start (one byte
// in, in the older kind) and the line identifier twelve bytes after the clock.
inline constexpr std::uint32_t kTrailerBytes = 64;
inline constexpr std::uint32_t kExtraTrailerBytes = 128;
inline constexpr std::uint32_t kLineIdAfterClock = 12;

constexpr RowGeometry deriveRowGeometry(std::uint32_t imageAreaBytes, TrailerKind trailer) {
    const auto roundUp8 = [](std::uint64_t n) { return (n + 7) / 8 * 8; };
    const bool older = trailer == TrailerKind::OlderUnaligned;
    const std::uint64_t area = imageAreaBytes;
    const std::uint64_t trailerStart = older ? area : roundUp8(area);
    const std::uint64_t trailerEnd =
        trailerStart + kTrailerBytes +
        (trailer == TrailerKind::Aligned64Plus128 ? kExtraTrailerBytes : 0);
    const std::uint64_t pitch = older ? roundUp8(trailerEnd) : trailerEnd;
    const std::uint64_t clock = older ? trailerStart + 1 : trailerStart;
    if (pitch > 0xFFFFFFFFu) return RowGeometry{};  // no row: the model check refuses pitch 0

    const auto u32 = [](std::uint64_t n) { return static_cast<std::uint32_t>(n); };
    RowGeometry g;
    g.imageAreaBytes = imageAreaBytes;
    g.paddingStart = u32(older ? trailerEnd : area);
    g.paddingBytes = u32(older ? pitch - trailerEnd : trailerStart - area);
    g.trailerStart = u32(trailerStart);
    g.trailerBytes = u32(trailerEnd - trailerStart);
    g.rowPitch = u32(pitch);
    g.clockOffset = u32(clock);
    g.lineIdOffset = u32(clock + kLineIdAfterClock);
    return g;
}

// Every catalogue entry, the 392 group twice (current board first).
const std::vector<ModelGroup>& modelGroups();

// The simulation's description of one model string of an entry: geometry per resolution from
// deriveRowGeometry, the power-up resolution, the camera facts and DEVICE TYPE MAIN as a seeded
// word. A fixture may build an entry of its own (an unlisted model) and describe it the same way.
ModelDescription describeModel(const ModelGroup& group, std::string_view model);

// The description of a model string from the entry with that DEVICE TYPE MAIN value, or empty.
std::optional<ModelDescription> catalogueModel(std::string_view model,
                                               std::uint32_t deviceTypeMain);

// The HOST_INIT mask a station expects: one bit per AFE that carries no sensor there (12 for two
// AFEs in use of four). Empty when the station uses all its AFEs or the model has no AFE facts.
std::optional<std::uint32_t> expectedHostInitMask(const ModelDescription& model, int position);

// The DPI code a geometry accepts: its own, else the code most models use for its DPI
// (300 -> 1, 600 -> 0, 1200 -> 2, 900 -> 3, 1800 -> 4); empty for an index outside 0 to 4.
std::optional<std::uint32_t> acceptedDpiCode(const DpiGeometry& geometry);
// The geometry a written DPI code selects, or null when the model accepts no such code.
const DpiGeometry* geometryForDpiCode(const ModelDescription& model, std::uint32_t dpiCode);

// A short catalogue name a camera may report in place of its full model string, and the full
// model string whose geometry and facts it has.
struct ShortModelName {
    std::string_view shortName;
    std::string_view model;
};

// The 34 short catalogue names.
std::span<const ShortModelName> shortModelNames();
// The full model string of a short catalogue name; any other string comes back as it is.
std::string_view fullModelName(std::string_view model);

// Dots per inch of a DPI index (0 for an index outside 0 to 4).
std::uint32_t dotsPerInch(int dpiIndex);

}  // namespace qorzelt_sim

#endif
