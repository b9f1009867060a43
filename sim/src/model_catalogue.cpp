// The models the simulation knows from the start, in camera terms: per model group its strings,
// stations, sensors and AFEs, and per resolution the DPI code, the image area and the picture
// bytes of each station. The row layouts follow from these by deriveRowGeometry (catalogue.h).
#include <algorithm>
#include <set>
#include <string>

#include "qorzelt_sim/catalogue.h"

namespace qorzelt_sim {

namespace {

using Pictures = std::vector<std::uint32_t>;
// The groups name a trailer only where it differs from this one: the older 392 board and the
// colour 355.
constexpr TrailerKind kAligned = TrailerKind::Aligned64;

// The DPI codes by family: the ZELT models take 1 for 300 dpi and 0 for 600 dpi, the 395 models
// count up from 300 dpi, the VRD models take 3 for 900 dpi and 4 for 1800 dpi.
ResolutionFacts zelt300(std::uint32_t area, Pictures p, TrailerKind t = kAligned) {
    // The first value is the index used to look up resolutions in the simulation, the second the
    // code the camera takes for it. Both are small integers, so swapping them would compile.
    return {kDpi300, 1, area, std::move(p), t};
}
ResolutionFacts zelt600(std::uint32_t area, Pictures p, TrailerKind t = kAligned) {
    return {kDpi600, 0, area, std::move(p), t};
}
ResolutionFacts series395(int dpiIndex, std::uint32_t area, Pictures p) {
    // An index other than kDpi300 and kDpi600 falls through to 2; the table passes just kDpi1200
    // besides those two. Code 0 means 300 dpi here but 600 dpi on the ZELT models, so a code has a
    // meaning only together with its model.
    const std::uint32_t code = dpiIndex == kDpi300 ? 0 : dpiIndex == kDpi600 ? 1 : 2;
    return {dpiIndex, code, area, std::move(p), kAligned};
}
ResolutionFacts vrd(int dpiIndex, std::uint32_t area, Pictures p, TrailerKind t = kAligned) {
    // An index other than kDpi900 gets code 4, so this helper fits 900 and 1800 dpi alone.
    return {dpiIndex, dpiIndex == kDpi900 ? 3u : 4u, area, std::move(p), t};
}

// The segment registers of the VRD cameras: unequal overlaps with both sides, staggered delays.
const SegmentFacts kVrdStation1{segmentWord({0, 16, 24, 8}) | 0x00800000u,
                                segmentWord({0, 2, 1, 3}), 0};
// Listed second, after kVrdStation1, in the VRD groups with two stations; the groups with one
// station list kVrdStation1 alone.
const SegmentFacts kVrdStation2{segmentWord({12, 20, 16, 10}) | 0x80000000u,
                                segmentWord({1, 0, 3, 2}), 0};

// One entry per hardware variant. afesInUse and each list of picture bytes hold one value per
// station and must have the same length: the 1590 has {4, 4, 2} beside {7380, 7380, 3485}. No
// picture may be wider than the image area given before it, since the row is laid out from that
// area. A field left out takes its default from ModelGroup, and the designators must follow the
// struct's declaration order to compile.
std::vector<ModelGroup> buildGroups() {
    // Order counts in two places. builtInModels keeps the first group that names a model, so the
    // current 392 board has to stay ahead of the older one, and describeModel makes the first
    // resolution of a group the default.
    return {
        // 392: one station of 21 sensors on three 9-channel AFEs.
        {.models = {"QOR-ZELT-392-10GM-AA", "QOR-ZELT-392-10GM-BB", "QOR-ZELT-392-CLM_3F",
                    "QOR-ZELT-392-CLM_6M"},
         .sensors = 21, .afes = 3, .channelsPerAfe = 9, .afesInUse = {3},
         .resolutions = {zelt300(5535, {4304}), zelt600(11043, {8588})}},
        // The same cameras on the older board: a narrower image area and the unaligned trailer.
        {.models = {"QOR-ZELT-392-10GM-AA", "QOR-ZELT-392-10GM-BB", "QOR-ZELT-392-CLM_3F",
                    "QOR-ZELT-392-CLM_6M"},
         .sensors = 21, .afes = 3, .channelsPerAfe = 9, .afesInUse = {3},
         .deviceTypeMain = kOlderLayoutDeviceTypeMain,
         .resolutions = {zelt300(4304, {4304}, TrailerKind::OlderUnaligned),
                         zelt600(8588, {8588}, TrailerKind::OlderUnaligned)}},
        {.models = {"QOR-ZELT-392-10GM-AA1", "QOR-ZELT-392-10GM-BA"},
         .sensors = 24, .afes = 4, .channelsPerAfe = 6, .afesInUse = {4},
         .resolutions = {zelt300(4920, {4304}), zelt600(9816, {8588})}},
        // 580
        {.models = {"QOR-ZELT-580-10GM-AA", "QOR-ZELT-580-10GM-BB", "QOR-ZELT-580-CLM_3F",
                    "QOR-ZELT-580-CLM_6M"},
         .sensors = 32, .afes = 4, .channelsPerAfe = 9, .afesInUse = {4},
         .resolutions = {zelt300(7380, {6559}), zelt600(14724, {13087})}},
        {.models = {"QOR-ZELT-580-10GM-AA1", "QOR-ZELT-580-10GM-BA"},
         .sensors = 18, .afes = 3, .channelsPerAfe = 6, .afesInUse = {3, 3},
         .resolutions = {zelt300(3690, {3690, 2870}), zelt600(7362, {7362, 5726})}},
        // 960
        {.models = {"QOR-ZELT-960-10GM-AA", "QOR-ZELT-960-10GM-BB", "QOR-ZELT-960-CLM_3F",
                    "QOR-ZELT-960-CLM_6M"},
         .sensors = 27, .afes = 3, .channelsPerAfe = 9, .afesInUse = {3, 3},
         .resolutions = {zelt300(5535, {5535, 5535}), zelt600(11043, {11043, 11043})}},
        {.models = {"QOR-ZELT-960-10GM-AA1", "QOR-ZELT-960-10GM-BA"},
         .sensors = 18, .afes = 3, .channelsPerAfe = 6, .afesInUse = {3, 3, 3},
         .resolutions = {zelt300(3690, {3690, 3690, 3690}), zelt600(7362, {7362, 7362, 7362})}},
        // 1275
        {.models = {"QOR-ZELT-1275-10GM-AA", "QOR-ZELT-1275-10GM-BB", "QOR-ZELT-1275-CLM-3F",
                    "QOR-ZELT-1275-CLM-6M"},
         .sensors = 36, .afes = 4, .channelsPerAfe = 9, .afesInUse = {4, 4},
         .resolutions = {zelt300(7380, {7380, 7380}), zelt600(14724, {14724, 14724})}},
        // 1380
        {.models = {"QOR-ZELT-1380-10GM-AA", "QOR-ZELT-1380-10GM-BB", "QOR-ZELT-1380-CLM-3F",
                    "QOR-ZELT-1380-CLM-6M"},
         .sensors = 27, .afes = 3, .channelsPerAfe = 9, .afesInUse = {3, 3, 3},
         .resolutions = {zelt300(5535, {5535, 5535, 4920}),
                         zelt600(11043, {11043, 11043, 9816})}},
        // Four stations; the last uses one AFE of four.
        {.models = {"QOR-ZELT-1380-10GM-AA1", "QOR-ZELT-1380-10GM-BA"},
         .sensors = 24, .afes = 4, .channelsPerAfe = 6, .afesInUse = {4, 4, 4, 1},
         .resolutions = {zelt300(4920, {4920, 4920, 4920, 1230}),
                         zelt600(9816, {9816, 9816, 9816, 2454})}},
        // 1590, the default model: the third station uses two AFEs of four.
        {.models = {"QOR-ZELT-1590-10GM-AA", "QOR-ZELT-1590-10GM-BB", "QOR-ZELT-1590-CLM-3F",
                    "QOR-ZELT-1590-CLM-6M"},
         .sensors = 36, .afes = 4, .channelsPerAfe = 9, .afesInUse = {4, 4, 2},
         .resolutions = {zelt300(7380, {7380, 7380, 3485}),
                         zelt600(14724, {14724, 14724, 6953})}},
        // The same rows, but the third station keeps all four AFEs running.
        {.models = {"QOR-ZELT-1590-10GM-AA1", "QOR-ZELT-1590-10GM-BA"},
         .sensors = 36, .afes = 4, .channelsPerAfe = 9, .afesInUse = {4, 4, 4},
         .resolutions = {zelt300(7380, {7380, 7380, 3485}),
                         zelt600(14724, {14724, 14724, 6953})}},
        // 395: 1200 dpi as well, and codes of its own.
        {.models = {"QOR-ZELT-395-10GM-AB", "QOR-ZELT-395-10GM-BC", "QOR-ZELT-395-10GM-CB",
                    "QOR-ZELT-395-10GM-CC", "QOR-ZELT-395-CLM_12L"},
         .sensors = 20, .afes = 3, .channelsPerAfe = 9, .afesInUse = {3},
         .resolutions = {series395(kDpi300, 5859, {4339}), series395(kDpi600, 11691, {8659}),
                         series395(kDpi1200, 23355, {17299})}},
        // 340 mono
        {.models = {"QOR-ZELT-340-10GM-AA1", "QOR-ZELT-340-10GM-BA"},
         .sensors = 18, .afes = 3, .channelsPerAfe = 6, .afesInUse = {3},
         .resolutions = {zelt300(3690, {3690}), zelt600(7362, {7362})}},
        // 170 and 260: one station with two AFEs of four in use.
        {.models = {"QOR-ZELT-170-10GM-AA", "QOR-ZELT-170-10GM-BB"},
         .sensors = 11, .afes = 4, .channelsPerAfe = 9, .afesInUse = {2},
         .resolutions = {zelt300(7380, {2255}), zelt600(14724, {4499})}},
        {.models = {"QOR-ZELT-260-10GM-AA", "QOR-ZELT-260-10GM-BB"},
         .sensors = 14, .afes = 4, .channelsPerAfe = 9, .afesInUse = {2},
         .resolutions = {zelt300(7380, {2786}), zelt600(14724, {5571})}},
        // 1480
        {.models = {"QOR-ZELT-1480-10GM-AA", "QOR-ZELT-1480-10GM-BB"},
         .sensors = 36, .afes = 4, .channelsPerAfe = 9, .afesInUse = {4, 4, 2},
         .resolutions = {zelt300(7380, {7380, 7380, 2460}),
                         zelt600(14724, {14724, 14724, 4908})}},
        // 640
        {.models = {"QOR-ZELT-640-10GM-AA1", "QOR-ZELT-640-10GM-BA"},
         .sensors = 18, .afes = 3, .channelsPerAfe = 6, .afesInUse = {3, 3},
         .resolutions = {zelt300(3690, {3690, 3690}), zelt600(7362, {7362, 7362})}},
        // Colour 340 and 341.
        {.models = {"QOR-ZELT-340-10GC-AA", "QOR-ZELT-341-10GC-AA", "QOR-ZELT-340-10GC-BB",
                    "QOR-ZELT-341-10GC-BB"},
         .colour = true, .sensors = 27, .afes = 3, .channelsPerAfe = 9, .afesInUse = {3},
         .resolutions = {zelt300(11043, {11043}), zelt600(22059, {22059})}},
        // Colour 58: one AFE of three in use.
        {.models = {"QOR-ZELT-58-10GC-AA", "QOR-ZELT-58-10GC-BB"},
         .colour = true, .sensors = 27, .afes = 3, .channelsPerAfe = 9, .afesInUse = {1},
         .resolutions = {zelt300(11043, {2451}), zelt600(22059, {4899})}},
        // 870
        {.models = {"QOR-ZELT-870-10GM-AA", "QOR-ZELT-870-10GM-BB"},
         .sensors = 36, .afes = 4, .channelsPerAfe = 9, .afesInUse = {4, 2},
         .resolutions = {zelt300(7380, {7380, 2255}), zelt600(14724, {14724, 4499})}},
        // 1630: the third station uses three AFEs of four.
        {.models = {"QOR-ZELT-1630-10GM-AA", "QOR-ZELT-1630-10GM-BB"},
         .sensors = 36, .afes = 4, .channelsPerAfe = 9, .afesInUse = {4, 4, 3},
         .resolutions = {zelt300(7380, {7380, 7380, 4305}),
                         zelt600(14724, {14724, 14724, 8589})}},
        // VRD: four single-channel sensors a station, 900 and 1800 dpi.
        {.models = {"QOR-VRD-125-10GM-9L", "QOR-VRD-125-10GM-18L"},
         .sensors = 4, .afes = 4, .channelsPerAfe = 1, .afesInUse = {4},
         .resolutions = {vrd(kDpi900, 4096, {4096}), vrd(kDpi1800, 8192, {8192})},
         .segments = {kVrdStation1}},
        {.models = {"QOR-VRD-170-10GM-9L", "QOR-VRD-236-10GM-9L", "QOR-VRD-170-10GM-18L",
                    "QOR-VRD-236-10GM-18L"},
         .sensors = 4, .afes = 4, .channelsPerAfe = 1, .afesInUse = {4, 4},
         .resolutions = {vrd(kDpi900, 4096, {4096, 4096}), vrd(kDpi1800, 8192, {8192, 8192})},
         .segments = {kVrdStation1, kVrdStation2}},
        {.models = {"QOR-VRD-355-10GM-9L", "QOR-VRD-355-10GM-18L"},
         .sensors = 4, .afes = 4, .channelsPerAfe = 1, .afesInUse = {4, 4},
         .resolutions = {vrd(kDpi900, 4096, {4096, 4096}), vrd(kDpi1800, 8192, {8192, 8192})},
         .segments = {kVrdStation1, kVrdStation2}},
        // Colour 355: one station, and 128 more trailer bytes a row.
        {.models = {"QOR-VRD-355-10GC-9L", "QOR-VRD-355-10GC-18L"},
         .colour = true, .sensors = 4, .afes = 4, .channelsPerAfe = 1, .afesInUse = {4},
         .resolutions = {vrd(kDpi900, 12288, {12288}, TrailerKind::Aligned64Plus128),
                         vrd(kDpi1800, 24576, {24576}, TrailerKind::Aligned64Plus128)},
         .segments = {kVrdStation1}},
    };
}

// Both arrays are indexed by dpiIndex, whose order is not that of the resolutions: 1200 dpi stands
// before 900. When kDpiCount grows, both need a new value, because a missing one would compile and
// read as 0, which is a real DPI code. The 395 models depart from these codes at 300 and 600 dpi.
constexpr std::uint32_t kUsualDpiCodes[kDpiCount] = {1, 0, 2, 3, 4};
constexpr std::uint32_t kDotsPerInch[kDpiCount] = {300, 600, 1200, 900, 1800};

bool validDpiIndex(int dpiIndex) {
    return dpiIndex >= 0 && dpiIndex < kDpiCount;
}

}  // namespace

const std::vector<ModelGroup>& modelGroups() {
    // Built on the first call, once even when several threads arrive together, and not changed
    // afterwards. References and string views into the table therefore stay valid until statics
    // are destroyed at exit.
    static const std::vector<ModelGroup> groups = buildGroups();
    return groups;
}

std::uint32_t dotsPerInch(int dpiIndex) {
    // The range check comes before the array access, so an unknown index yields 0 rather than a
    // read outside the array.
    return validDpiIndex(dpiIndex) ? kDotsPerInch[dpiIndex] : 0;
}

// Turns a group's facts into a description that no longer depends on the group. The name is taken
// as given and not compared with group.models, so the caller has to pass one that belongs there.
ModelDescription describeModel(const ModelGroup& group, std::string_view model) {
    ModelDescription m;
    m.model = std::string(model);
    for (const ResolutionFacts& r : group.resolutions) {
        // Pitch and trailer offsets follow from the image area and the trailer kind alone, so all
        // stations of a model share them and differ only in picture width. At 300 dpi the third
        // station of the 1590 fills 3485 bytes of a row laid out for 7380.
        const RowGeometry row = deriveRowGeometry(r.imageAreaBytes, r.trailer);
        DpiGeometry g;
        g.dpiIndex = r.dpiIndex;
        g.dpi = dotsPerInch(r.dpiIndex);
        g.rowPitch = row.rowPitch;
        g.pictureWidths = r.pictureBytes;
        g.clockOffset = row.clockOffset;
        g.lineIdOffset = row.lineIdOffset;
        g.dpiCode = r.dpiCode;
        g.imageAreaBytes = r.imageAreaBytes;
        m.dpis.push_back(std::move(g));
    }
    // This gives 300 dpi for the ZELT groups and 900 dpi for the VRD groups. A group without
    // resolutions keeps the default of ModelDescription.
    if (!group.resolutions.empty()) m.defaultDpiIndex = group.resolutions.front().dpiIndex;
    // The board type is stored twice, here as the starting value of a register and below as a
    // plain field. Both must come from the same source, or the register would disagree with the
    // description.
    m.registerSeeds = {{kDeviceTypeMainAddress, group.deviceTypeMain}};
    m.colour = group.colour;
    m.sensors = group.sensors;
    m.afes = group.afes;
    m.channelsPerAfe = group.channelsPerAfe;
    m.afesInUse = group.afesInUse;
    m.deviceTypeMain = group.deviceTypeMain;
    m.segments = group.segments;
    return m;
}

// Searches the built-in table, not the models added through registerModel, and compares the name
// exactly, without the fullModelName step of findModel. Name and board type must both match: for
// QOR-ZELT-392-10GM-AA with kOlderLayoutDeviceTypeMain the first 392 group is passed over and the
// second supplies an image area of 4304 bytes at 300 dpi instead of 5535.
std::optional<ModelDescription> catalogueModel(std::string_view model,
                                               std::uint32_t deviceTypeMain) {
    for (const ModelGroup& g : modelGroups()) {
        if (g.deviceTypeMain != deviceTypeMain) continue;
        if (std::find(g.models.begin(), g.models.end(), model) != g.models.end()) {
            return describeModel(g, model);
        }
    }
    return std::nullopt;
}

// A model string listed twice (the 392 group) is described by its first entry, the current board.
std::vector<ModelDescription> builtInModels() {
    std::vector<ModelDescription> models;
    std::set<std::string_view> seen;
    for (const ModelGroup& g : modelGroups()) {
        for (std::string_view s : g.models) {
            // insert reports false for a name already met, so the second 392 group adds nothing.
            // The views in seen point into the static table, which outlives this call.
            if (seen.insert(s).second) models.push_back(describeModel(g, s));
        }
    }
    return models;
}

// Gives a mask with one bit set for each AFE the station leaves unused, the lowest bits standing
// for those in use. The third station of the 1590 uses 2 of 4, so 0xF without 0x3 leaves 0xC; the
// fourth of the 1380 AA1 uses 1 of 4 and gets 0xE.
std::optional<std::uint32_t> expectedHostInitMask(const ModelDescription& model, int position) {
    // Positions count from 1, so position 0 would index before the start of afesInUse.
    if (position < 1 || static_cast<std::size_t>(position) > model.afesInUse.size()) {
        return std::nullopt;
    }
    const int inUse = model.afesInUse[static_cast<std::size_t>(position - 1)];
    // A station that uses all its AFEs has no mask at all, which callers must tell apart from a
    // mask of 0. The limit of 31 keeps the shifts below the 32-bit width, where a shift by 32
    // would be undefined.
    if (model.afes < 1 || model.afes > 31 || inUse < 1 || inUse >= model.afes) return std::nullopt;
    const std::uint32_t all = (1u << model.afes) - 1;
    const std::uint32_t used = (1u << inUse) - 1;
    return all & ~used;
}

// A code held by the geometry wins over the usual one for its index. The 395 models need this:
// their 300 dpi code is 0, where the usual table says 1. describeModel fills in the code itself,
// so the fallback serves descriptions made in another way. With neither a code nor a valid index,
// no code is accepted.
std::optional<std::uint32_t> acceptedDpiCode(const DpiGeometry& geometry) {
    if (geometry.dpiCode) return geometry.dpiCode;
    if (!validDpiIndex(geometry.dpiIndex)) return std::nullopt;
    return kUsualDpiCodes[geometry.dpiIndex];
}

// The reverse of acceptedDpiCode, and dependent on the model: code 1 finds 300 dpi on a 1590 but
// 600 dpi on a 395. If two geometries accept the same code, the first one listed wins. The pointer
// leads into model.dpis, so it must not outlive the model passed in.
const DpiGeometry* geometryForDpiCode(const ModelDescription& model, std::uint32_t dpiCode) {
    for (const DpiGeometry& g : model.dpis) {
        // An empty optional never equals a number, so a geometry that accepts no code is passed
        // over without a separate test.
        if (acceptedDpiCode(g) == dpiCode) return &g;
    }
    return nullptr;
}

}  // namespace qorzelt_sim
