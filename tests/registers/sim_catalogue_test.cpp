// The simulation's catalogue on its own: the row rules it derives layouts by, the default
// model's rows as the default network documents them, station counts per model, DPI codes, and
// what a device built from a catalogue model (or from a fixture's altered copy) reports.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt_sim/catalogue.h"
#include "qorzelt_sim/network_config.h"
#include "support/sim/sim_network_fixture.h"

namespace {

using qorzelt_sim::DpiGeometry;
using qorzelt_sim::RowGeometry;
using qorzelt_sim::TrailerKind;

// A case pins a whole row, since want is compared in one piece. For a 7380-byte area, 4 padding
// bytes start at 7380, the 64-byte trailer starts at 7384, the pitch is 7448, the clock lies at
// 7384 and the line identifier at 7396.
struct DerivationCase {
    const char* name;
    std::uint32_t imageArea;
    TrailerKind trailer;
    RowGeometry want;  // area, padding start and bytes, trailer start and bytes, pitch, clock, id
};

// The aligned kinds pad the area to a multiple of 8 and put the trailer behind the padding, with
// the clock at its first byte and the identifier 12 bytes on. The older kind puts the trailer
// straight after the image and pads last: 8588 + 64 = 8652, rounded up to 8656, with the clock at
// trailer byte 1 and the identifier at byte 13. In the last case 0xFFFFFFF0 + 64 passes 2^32, and
// the result must be a default RowGeometry, not a wrapped pitch.
TEST(SimCatalogue, RowsFollowTheirTrailerKind) {
    const std::vector<DerivationCase> cases = {
        {"padded to 8", 7380, TrailerKind::Aligned64,
         {7380, 7380, 4, 7384, 64, 7448, 7384, 7396}},
        {"already a multiple of 8", 9816, TrailerKind::Aligned64,
         {9816, 9816, 0, 9816, 64, 9880, 9816, 9828}},
        {"odd area", 11043, TrailerKind::Aligned64,
         {11043, 11043, 5, 11048, 64, 11112, 11048, 11060}},
        {"128 more trailer bytes", 24576, TrailerKind::Aligned64Plus128,
         {24576, 24576, 0, 24576, 192, 24768, 24576, 24588}},
        {"older, rounded up after the trailer", 8588, TrailerKind::OlderUnaligned,
         {8588, 8652, 4, 8588, 64, 8656, 8589, 8601}},
        {"older, already a multiple of 8", 4304, TrailerKind::OlderUnaligned,
         {4304, 4368, 0, 4304, 64, 4368, 4305, 4317}},
        {"no row fits 32 bits", 0xFFFFFFF0u, TrailerKind::Aligned64, RowGeometry{}},
    };
    for (const DerivationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RowGeometry got = qorzelt_sim::deriveRowGeometry(c.imageArea, c.trailer);
        EXPECT_EQ(got, c.want) << "pitch " << got.rowPitch << ", clock " << got.clockOffset
                               << ", id " << got.lineIdOffset << ", padding "
                               << got.paddingStart << "+" << got.paddingBytes;
    }
}

// The default network's three-station model, typed from its documented table.
TEST(SimCatalogue, DefaultModelKeepsItsRows) {
    const auto m = qorzelt_sim::findModel(qorzelt_sim::kDefaultModel);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->defaultDpiIndex, qorzelt_sim::kDpi300);
    struct Row {
        int dpiIndex;
        std::uint32_t pitch;
        std::vector<std::uint32_t> widths;
        std::uint32_t clock;
        std::uint32_t lineId;
    };
    const std::vector<Row> table = {
        {qorzelt_sim::kDpi300, 7448, {7380, 7380, 3485}, 7384, 7396},
        {qorzelt_sim::kDpi600, 14792, {14724, 14724, 6953}, 14728, 14740},
    };
    // The equal sizes and the lookup of each listed index together prove that the model offers
    // these two resolutions and no others.
    ASSERT_EQ(m->dpis.size(), table.size());
    for (const Row& r : table) {
        SCOPED_TRACE(r.dpiIndex);
        const DpiGeometry* g = m->geometry(r.dpiIndex);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->rowPitch, r.pitch);
        EXPECT_EQ(g->pictureWidths, r.widths);
        EXPECT_EQ(g->clockOffset, r.clock);
        EXPECT_EQ(g->lineIdOffset, r.lineId);
    }
}

// A device takes up to its model's physical station count, never more.
TEST(SimCatalogue, EveryModelTakesUpToItsStationCount) {
    for (const qorzelt_sim::ModelGroup& group : qorzelt_sim::modelGroups()) {
        for (std::string_view model : group.models) {
            SCOPED_TRACE(std::string(model));
            ASSERT_GE(group.stations(), 1);
            ASSERT_LE(group.stations(), 4);
            // The description comes from the group at hand, not from a lookup by name, because one
            // model string can belong to two boards with different rows.
            auto described = qorzelt_sim::describeModel(group, model);
            qorzelt_sim::DeviceConfig config;
            config.model = std::string(model);
            config.modelDescription = described;
            config.stations = group.stations();
            EXPECT_EQ(qorzelt_sim::validate(config), "");
            // One station above the model's own count must be refused. Four-station models skip
            // this step.
            if (group.stations() < 4) {
                config.stations = group.stations() + 1;
                EXPECT_NE(qorzelt_sim::validate(config), "");
            }
            for (const DpiGeometry& g : described.dpis) {
                // The camera's width register takes a colour row in pixels of three bytes.
                if (group.colour) {
                    EXPECT_EQ(g.rowPitch % 3, 0u) << g.dpi << " dpi";
                }
                // A station may be narrower than the image area, as the default model's third is
                // with 3485 of 7380 bytes, but a wider picture would run past it.
                for (std::uint32_t w : g.pictureWidths) EXPECT_LE(w, g.imageAreaBytes);
            }
        }
    }
}

struct DpiCodeCase {
    const char* model;
    std::uint32_t code;
    int dpiIndex;  // -1: the model accepts no such code
};

// A code has a meaning only within its model: 0 selects 600 dpi on the 580 model and 300 dpi on
// the 395 model.
TEST(SimCatalogue, DpiCodesSelectTheirResolution) {
    const std::vector<DpiCodeCase> cases = {
        {"QOR-ZELT-580-10GM-AA", 1, qorzelt_sim::kDpi300},
        {"QOR-ZELT-580-10GM-AA", 0, qorzelt_sim::kDpi600},
        {"QOR-ZELT-580-10GM-AA", 2, -1},
        {"QOR-ZELT-395-10GM-CB", 0, qorzelt_sim::kDpi300},
        {"QOR-ZELT-395-10GM-CB", 1, qorzelt_sim::kDpi600},
        {"QOR-ZELT-395-10GM-CB", 2, qorzelt_sim::kDpi1200},
        {"QOR-ZELT-395-10GM-CB", 3, -1},
        {"QOR-VRD-236-10GM-18L", 3, qorzelt_sim::kDpi900},
        {"QOR-VRD-236-10GM-18L", 4, qorzelt_sim::kDpi1800},
        {"QOR-VRD-236-10GM-18L", 1, -1},
    };
    for (const DpiCodeCase& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " code " + std::to_string(c.code));
        const auto m = qorzelt_sim::findModel(c.model);
        ASSERT_TRUE(m.has_value());
        const DpiGeometry* g = qorzelt_sim::geometryForDpiCode(*m, c.code);
        EXPECT_EQ(g == nullptr ? -1 : g->dpiIndex, c.dpiIndex);
    }
    // A fixture's geometry without a code of its own takes the usual one.
    DpiGeometry fixture;
    fixture.dpiIndex = qorzelt_sim::kDpi600;
    EXPECT_EQ(qorzelt_sim::acceptedDpiCode(fixture), 0u);
    // Index 7 is none of the resolutions used above, so there is no usual code to fall back on.
    fixture.dpiIndex = 7;
    EXPECT_FALSE(qorzelt_sim::acceptedDpiCode(fixture).has_value());
}

// Each bit of the mask is one AFE, set when the station leaves it unused, and the AFEs in use take
// the lowest bits. With 4 AFEs, station 2 uses 2 and leaves bits 2 and 3, so 4 + 8 = 12; station 3
// uses 1, so 2 + 4 + 8 = 14. Station 1 uses all four and gets no value, not a mask of 0.
TEST(SimCatalogue, HostInitMaskMarksTheUnusedAfes) {
    qorzelt_sim::ModelDescription m;
    m.afes = 4;
    m.afesInUse = {4, 2, 1, 3};
    EXPECT_FALSE(qorzelt_sim::expectedHostInitMask(m, 1).has_value()) << "all in use";
    EXPECT_EQ(qorzelt_sim::expectedHostInitMask(m, 2), 12u);
    EXPECT_EQ(qorzelt_sim::expectedHostInitMask(m, 3), 14u);
    EXPECT_EQ(qorzelt_sim::expectedHostInitMask(m, 4), 8u);
    // Stations count from 1, so 0 and 5 lie outside the four entries of afesInUse.
    EXPECT_FALSE(qorzelt_sim::expectedHostInitMask(m, 0).has_value());
    EXPECT_FALSE(qorzelt_sim::expectedHostInitMask(m, 5).has_value());
    m.afes = 0;  // a fixture's model without AFE facts
    EXPECT_FALSE(qorzelt_sim::expectedHostInitMask(m, 2).has_value());
}

class SimCatalogueDevices : public qorzelt::test::SimNetworkTest {};

// Devices named by string get the catalogue's current board; a fixture may bring the older board
// or an altered copy, and the catalogue itself stays as it was.
TEST_F(SimCatalogueDevices, DevicesReportTheirBoardAndRows) {
    qorzelt_sim::DeviceConfig current;
    current.model = "QOR-ZELT-392-10GM-BB";
    current.serial = "QZ392000001";
    current.stations = 1;
    // This reference is used after further devices are added, so addDevice must leave earlier
    // devices where they are.
    qorzelt_sim::Station& a = addDevice(current).station(1);

    qorzelt_sim::DeviceConfig older = current;
    older.serial = "QZ392000002";
    older.modelDescription =
        qorzelt_sim::catalogueModel(current.model, qorzelt_sim::kOlderLayoutDeviceTypeMain);
    ASSERT_TRUE(older.modelDescription.has_value());
    qorzelt_sim::Station& b = addDevice(older).station(1);

    qorzelt_sim::DeviceConfig shifted = current;
    shifted.serial = "QZ392000003";
    shifted.modelDescription = qorzelt_sim::findModel(current.model);
    // Moves the clock by one byte at each resolution, in this device's own copy of the
    // description.
    for (DpiGeometry& g : shifted.modelDescription->dpis) ++g.clockOffset;
    qorzelt_sim::Station& c = addDevice(shifted).station(1);

    std::uint32_t word = 0;
    ASSERT_TRUE(a.readRegister(qorzelt_sim::kDeviceTypeMainAddress, word));
    EXPECT_EQ(word, qorzelt_sim::kCurrentLayoutDeviceTypeMain);
    ASSERT_TRUE(b.readRegister(qorzelt_sim::kDeviceTypeMainAddress, word));
    EXPECT_EQ(word, qorzelt_sim::kOlderLayoutDeviceTypeMain);

    ASSERT_TRUE(a.setDpiIndex(qorzelt_sim::kDpi600));
    ASSERT_TRUE(b.setDpiIndex(qorzelt_sim::kDpi600));
    ASSERT_TRUE(c.setDpiIndex(qorzelt_sim::kDpi600));
    // The derivation cases give the same offsets: 11048 for an 11043-byte area padded by 5, and
    // 8589 for the older row, one byte past its 8588-byte area. The third is 11048 plus the shift
    // of one.
    EXPECT_EQ(a.geometry().clockOffset, 11048u);
    EXPECT_EQ(b.geometry().clockOffset, 8589u);
    EXPECT_EQ(c.geometry().clockOffset, 11049u);
    EXPECT_EQ(qorzelt_sim::findModel(current.model)->geometry(qorzelt_sim::kDpi600)->clockOffset,
              11048u);
}

}  // namespace
