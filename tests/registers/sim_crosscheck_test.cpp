// The simulated cameras against the library's model knowledge. Every model string of every
// catalogue entry, opened with the entry's DEVICE TYPE MAIN value, must find in the library the
// rows the simulated camera really sends (row pitch, image area, picture widths, clock and
// line-identifier offsets, DPI codes) and the counts and HOST_INIT masks of its AFEs. The two
// sides were written separately, so a slip has to happen twice, the same way, to pass.
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt_sim/catalogue.h"
#include "registers/qor_zelt_register_type.h"

namespace {

using qorzelt::DeviceTypeCode;
using qorzelt::DpiField;
using qorzelt::RegisterManager;
using qorzelt::dpiKey;
using qorzelt_sim::DpiGeometry;
using qorzelt_sim::ModelDescription;
using qorzelt_sim::ModelGroup;

// One model string of one catalogue entry, as the simulation builds it and as the library's
// camera open would see it (code from the string, variant from DEVICE TYPE MAIN).
struct CatalogueCase {
    std::string model;
    const ModelGroup* group = nullptr;
    ModelDescription sim;
    DeviceTypeCode code = qorzelt::kUnknownDeviceType;
    RegisterManager manager;

    std::string name() const {
        char dtm[16];
        std::snprintf(dtm, sizeof dtm, "0x%08X", group->deviceTypeMain);
        return model + " (DEVICE TYPE MAIN " + dtm + ")";
    }
    int simStations() const { return static_cast<int>(sim.afesInUse.size()); }
};

std::vector<CatalogueCase> catalogueCases() {
    std::vector<CatalogueCase> cases;
    for (const ModelGroup& g : qorzelt_sim::modelGroups()) {
        for (std::string_view model : g.models) {
            CatalogueCase c;
            c.model = std::string(model);
            c.group = &g;
            c.sim = qorzelt_sim::describeModel(g, model);
            qorzelt::manager_get_device_type_from_str(c.code, c.model);
            c.manager.type = c.code;
            c.manager.variant = qorzelt::registerVariantFromDeviceTypeMain(g.deviceTypeMain);
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

std::uint32_t lookUp(const CatalogueCase& c, DpiField field, int dpiIndex) {
    return c.manager.getAddress(dpiKey(field, dpiIndex));
}

// The DPI code the library's DPI switch writes: 1 and 0 for 300 and 600 dpi (0 and 1 in the 395
// group), then 2, 3 and 4 for 1200, 900 and 1800 dpi.
std::uint32_t libraryDpiCode(DeviceTypeCode code, int dpiIndex) {
    const bool group395 = qorzelt::isGroup71111DeviceType(code);
    switch (dpiIndex) {
        case qorzelt_sim::kDpi300:
            return group395 ? 0 : 1;
        case qorzelt_sim::kDpi600:
            return group395 ? 1 : 0;
        default:
            return static_cast<std::uint32_t>(dpiIndex);
    }
}

// The only models whose NETWORK_PORTS entry is not their station count: the library's table says
// one port for these two-station cameras, and its picture widths describe the first station only.
const std::set<std::string> kPinnedPortModels = {"QOR-VRD-355-10GM-9L", "QOR-VRD-355-10GM-18L"};

TEST(SimCrosscheck, EveryCatalogueStringIsAModelOfTheLibrary) {
    std::set<std::string> strings;
    std::set<DeviceTypeCode> codes;
    for (const CatalogueCase& c : catalogueCases()) {
        SCOPED_TRACE(c.name());
        ASSERT_NE(c.code, qorzelt::kUnknownDeviceType);
        strings.insert(c.model);
        codes.insert(c.code);
        EXPECT_EQ(qorzelt::isColourDeviceType(c.code), c.sim.colour);
        EXPECT_NE(c.sim.geometry(qorzelt::openResolutionIndex(c.code)), nullptr)
            << "the camera lacks the resolution the library opens it at";
    }
    EXPECT_EQ(strings.size(), 69u);
    EXPECT_EQ(codes.size(), 64u);
}

TEST(SimCrosscheck, RowsMatchTheRegisterMapAtEveryResolution) {
    for (const CatalogueCase& c : catalogueCases()) {
        const auto ports = static_cast<int>(c.manager.getAddress(qorzelt::kKeyNetworkPorts));
        for (int dpi = 0; dpi < qorzelt_sim::kDpiCount; ++dpi) {
            SCOPED_TRACE(c.name() + " at " + std::to_string(qorzelt_sim::dotsPerInch(dpi)) +
                         " dpi");
            const DpiGeometry* g = c.sim.geometry(dpi);
            const std::uint32_t width = lookUp(c, DpiField::Width, dpi);
            ASSERT_EQ(width != 0, g != nullptr) << "the library and the camera offer other DPIs";
            if (g == nullptr) continue;
            EXPECT_EQ(width, g->rowPitch);
            EXPECT_EQ(lookUp(c, DpiField::ImageWidth, dpi), g->imageAreaBytes);
            EXPECT_EQ(lookUp(c, DpiField::FrameCountStart, dpi), g->lineIdOffset);
            EXPECT_EQ(lookUp(c, DpiField::RtcStart, dpi), g->clockOffset);
            EXPECT_EQ(qorzelt_sim::acceptedDpiCode(*g), libraryDpiCode(c.code, dpi));

            // The library's strips: stations 1 to NETWORK_PORTS as the camera sends them.
            ASSERT_LE(ports, c.simStations());
            std::uint32_t all = 0;
            for (int n = 1; n <= 4; ++n) {
                const std::uint32_t picture =
                    n <= ports ? g->pictureWidths[static_cast<std::size_t>(n - 1)] : 0;
                EXPECT_EQ(c.manager.getAddress(qorzelt::stationImageWidthKey(dpi, n)), picture)
                    << "station " << n;
                all += picture;
            }
            EXPECT_EQ(lookUp(c, DpiField::ImageWidthAll, dpi), all);
        }
    }
}

TEST(SimCrosscheck, CountsAndHostInitMasksMatchTheCameraAfes) {
    for (const CatalogueCase& c : catalogueCases()) {
        SCOPED_TRACE(c.name());
        std::int32_t sensors = -7, afes = -7, channels = -7;
        qorzelt::manager_get_sensor_num(c.code, sensors);
        qorzelt::manager_get_afe_num(c.code, afes);
        qorzelt::manager_get_channel_num(c.code, channels);
        EXPECT_EQ(sensors, c.sim.sensors);
        EXPECT_EQ(afes, c.sim.afes);
        EXPECT_EQ(channels, c.sim.channelsPerAfe);
        EXPECT_EQ(qorzelt::manager_get_ethernet_ports(c.code), c.simStations());
        EXPECT_EQ(c.sim.maxStations(), c.simStations());

        for (int station = 0; station <= 5; ++station) {
            const auto expected = qorzelt_sim::expectedHostInitMask(c.sim, station);
            std::int32_t mask = -7;
            const bool has = qorzelt::manager_get_host_init_value(c.code, station, mask);
            EXPECT_EQ(has, expected.has_value()) << "station " << station;
            if (has && expected) {
                EXPECT_EQ(static_cast<std::uint32_t>(mask), *expected) << "station " << station;
            }
        }
    }
}

TEST(SimCrosscheck, NetworkPortsIsTheStationCountExceptForTheOnePinnedGroup) {
    std::set<std::string> differing;
    for (const CatalogueCase& c : catalogueCases()) {
        SCOPED_TRACE(c.name());
        const auto ports = static_cast<int>(c.manager.getAddress(qorzelt::kKeyNetworkPorts));
        if (ports == c.simStations()) continue;
        differing.insert(c.model);
        EXPECT_EQ(ports, 1);
        EXPECT_EQ(c.simStations(), 2);
        EXPECT_EQ(qorzelt::manager_get_ethernet_ports(c.code), 2);
        const DpiGeometry* g = c.sim.geometry(qorzelt_sim::kDpi1800);
        ASSERT_NE(g, nullptr);
        EXPECT_NE(g->pictureWidths[1], 0u) << "the camera's second station sends a picture";
        EXPECT_EQ(c.manager.getAddress(qorzelt::stationImageWidthKey(qorzelt_sim::kDpi1800, 2)),
                  0u);
    }
    EXPECT_EQ(differing, kPinnedPortModels);
}

// The 392 cameras exist with two boards; each must be checked against its own register map.
TEST(SimCrosscheck, Both392BoardsReachTheirOwnRegisterMap) {
    std::map<std::string, std::set<std::int32_t>> variants;
    for (const CatalogueCase& c : catalogueCases()) variants[c.model].insert(c.manager.variant);
    std::set<std::string> both;
    for (const auto& [model, seen] : variants) {
        if (seen.size() > 1) both.insert(model);
    }
    const std::set<std::string> k392 = {"QOR-ZELT-392-10GM-AA", "QOR-ZELT-392-10GM-BB",
                                        "QOR-ZELT-392-CLM_3F", "QOR-ZELT-392-CLM_6M"};
    EXPECT_EQ(both, k392);
    for (const std::string& model : k392) {
        SCOPED_TRACE(model);
        const auto built = qorzelt_sim::findModel(model);
        ASSERT_TRUE(built.has_value());
        EXPECT_EQ(qorzelt::registerVariantFromDeviceTypeMain(built->deviceTypeMain), 1)
            << "a device named by its string gets the current board";
    }
}

}  // namespace
