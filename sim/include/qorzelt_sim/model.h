#ifndef QORZELT_SIM_MODEL_H
#define QORZELT_SIM_MODEL_H

// The simulation's own description of a camera model: the geometry of its rows per DPI, the words
// every station's register file starts with, and the register behaviours installed on each new
// station. It is written independently of the library's register maps, so a wrong table in the
// library shows up as a failing test.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorzelt_sim/segment_registers.h"
#include "qorzelt_sim/types.h"

namespace qorzelt_sim {

class Station;

// Row layout of one DPI. All offsets are byte offsets within one row as the camera sends it.
struct DpiGeometry {
    int dpiIndex = kDpi300;      // 0 = 300, 1 = 600, 2 = 1200, 3 = 900, 4 = 1800
    std::uint32_t dpi = 300;     // dots per inch, for messages
    std::uint32_t rowPitch = 0;  // bytes per row, image bytes and trailer
    // Image bytes per row of the station at position p (1-based) is pictureWidths[p - 1].
    std::vector<std::uint32_t> pictureWidths;
    std::uint32_t clockOffset = 0;   // 64-bit big-endian clock stamp
    std::uint32_t lineIdOffset = 0;  // 32-bit big-endian line identifier
    // The code the camera's DPI registers accept for this DPI; empty: the code most models use
    // (acceptedDpiCode in catalogue.h).
    std::optional<std::uint32_t> dpiCode = std::nullopt;
    // Bytes of the row's image area: the picture and the unused rest before the padding and the
    // trailer (0: not described).
    std::uint32_t imageAreaBytes = 0;
};

// Installs register behaviours (hooks) on a freshly built station. Runs once per station, after
// the seeds were written and before the station is reachable from any stand-in. It runs while
// the network is being built, so it must not call network(); it reaches the station, its device
// and the device's network through the station.
using StationBehaviour = std::function<void(Station&)>;

struct ModelDescription {
    std::string model;                 // the model string the camera reports
    std::vector<DpiGeometry> dpis;     // the DPIs the model offers, any order
    int defaultDpiIndex = kDpi300;     // DPI of a station after power-up
    // Words every station starts with (all other words read 0).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> registerSeeds;
    std::vector<StationBehaviour> behaviours;

    // Camera facts of a catalogue model (catalogue.h); an explicit fixture model may leave them.
    bool colour = false;               // three bytes a pixel
    int sensors = 0;                   // sensors per station
    int afes = 0;                      // analogue front ends (AFEs) per station
    int channelsPerAfe = 0;            // each channel serves one sensor
    std::vector<int> afesInUse;        // per station position, from AFE 0 up; the rest are unused
    std::uint32_t deviceTypeMain = 0;  // what DEVICE TYPE MAIN reads (also a seeded word)
    // Segmented cameras: what each station position reports in its segment registers; empty
    // for the others (segment_registers.h).
    std::vector<SegmentFacts> segments;

    // The geometry of a DPI index, or null when the model does not offer it.
    const DpiGeometry* geometry(int dpiIndex) const;
    // Most stations a device of this model can have: the shortest width table over its DPIs.
    int maxStations() const;
};

// The default network's model: a three-station mono device.
inline constexpr std::string_view kDefaultModel = "QOR-ZELT-1590-10GM-AA";

// Model catalogue of the simulation. Lookups return a copy, so a later change of the catalogue
// never alters a device that was already built.
// findModel: the description of a model string, or an empty optional when it is unknown; a
// short catalogue name (catalogue.h) gives its full model's description, whose `model` is the
// full string (the device still reports the name it was given).
// registerModel: adds a model or replaces the one of the same model string (tests and the
// catalogue file use it; thread-safe).
// builtInModels: the catalogue the simulation starts with, one description per model string
// (catalogue.h).
std::optional<ModelDescription> findModel(std::string_view model);
void registerModel(ModelDescription description);
std::vector<ModelDescription> builtInModels();

}  // namespace qorzelt_sim

#endif
