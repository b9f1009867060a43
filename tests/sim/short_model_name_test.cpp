// Short catalogue names in the simulated network: the sim's own list of them agrees with the
// library's, each takes its full model's geometry, and a device that reports one is found and
// opened like any other while its identity block holds the name exactly as given.
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "qorzelt_sim/catalogue.h"
#include "qorzelt_sim/identity.h"
#include "registers/qor_zelt_register_tables.h"
#include "support/sim/sim_camera.h"

namespace {

namespace sim = qorzelt_sim;

// The model string a station's identity block holds, its padding cut.
std::string reportedModel(sim::Station& station) {
    EXPECT_TRUE(station.writeRegister(sim::kIdentityUnlockRegister, sim::kIdentityUnlockWord));
    std::string text;
    for (std::uint32_t k = 0; k < sim::kModelStringBytes / 4; ++k) {
        // Each word carries four characters, lowest byte first: "CIS-" is held as 0x2D534943.
        std::uint32_t word = 0;
        EXPECT_TRUE(station.readRegister(sim::kModelStringRegister + 4 * k, word));
        for (int b = 0; b < 4; ++b) text += static_cast<char>((word >> (8 * b)) & 0xFF);
    }
    // Without a zero byte find returns npos, and substr then keeps the whole text, so a name that
    // fills the block is not cut.
    return text.substr(0, text.find('\0'));
}

// Maps make the comparison independent of the order of the two lists. emplace keeps the first of
// two equal keys, so the size counts distinct short names; adding one means changing both tables
// and this number.
TEST(ShortModelNames, AgreeWithTheLibrarysTable) {
    std::map<std::string_view, std::string_view> library;
    for (const auto& pair : qorzelt::modelAliasPairs()) library.emplace(pair.alias, pair.model);
    std::map<std::string_view, std::string_view> simulated;
    for (const auto& name : sim::shortModelNames()) simulated.emplace(name.shortName, name.model);
    EXPECT_EQ(simulated.size(), 34u);
    EXPECT_EQ(simulated, library);
}

// Looking up a short name must give a description that carries the full model's name, along with
// the same stations, row pitches and picture widths.
TEST(ShortModelNames, TakeTheGeometryOfTheirFullModel) {
    for (const auto& name : sim::shortModelNames()) {
        SCOPED_TRACE(std::string(name.shortName));
        const auto byShort = sim::findModel(name.shortName);
        const auto byFull = sim::findModel(name.model);
        ASSERT_TRUE(byShort.has_value());
        ASSERT_TRUE(byFull.has_value()) << "the full model is in the catalogue";
        EXPECT_EQ(byShort->model, name.model);
        EXPECT_EQ(byShort->maxStations(), byFull->maxStations());
        // The sizes must match before the loop, which uses one index for both lists.
        ASSERT_EQ(byShort->dpis.size(), byFull->dpis.size());
        for (std::size_t i = 0; i < byFull->dpis.size(); ++i) {
            EXPECT_EQ(byShort->dpis[i].rowPitch, byFull->dpis[i].rowPitch);
            EXPECT_EQ(byShort->dpis[i].pictureWidths, byFull->dpis[i].pictureWidths);
        }
    }
}

// One device to simulate and what the library should make of it: reported goes into the
// configuration, model and type are expected back, and stations serves as both.
struct ShortNameCase {
    const char* reported;
    const char* model;
    std::int32_t type;
    int stations;
};

// GoogleTest finds this by argument type and prints the reported name for a failing case instead
// of the raw bytes of the struct.
void PrintTo(const ShortNameCase& c, std::ostream* out) { *out << c.reported; }

class ShortModelNameDevice : public qorzelt::test::SimLibraryTest,
                             public ::testing::WithParamInterface<ShortNameCase> {};

// Follows one device through three views: its own registers keep the short name, discovery
// translates it to the full model, and opening applies that model's geometry.
TEST_P(ShortModelNameDevice, IsFoundAndOpenedAsItsFullModel) {
    const ShortNameCase& c = GetParam();
    sim::DeviceConfig config;
    config.model = c.reported;
    config.stations = c.stations;
    sim::Device& device = addDevice(config);
    for (int p = 1; p <= c.stations; ++p) EXPECT_EQ(reportedModel(device.station(p)), c.reported);

    QorZELT_DeviceInfoList list{};
    ASSERT_EQ(QorZELTCamera::QorZELT_FindDevice(&list), QOR_SUCCESS);
    // Fatal, because the lines below look into the first entry.
    ASSERT_EQ(list.Count, 1);
    EXPECT_EQ(list.Devices[0].DeviceType, c.type);
    EXPECT_EQ(list.Devices[0].PortCount, c.stations);
    QorZELT_PortInfo port{};
    // Copies just the first port's record out as bytes, so the source needs no particular
    // alignment or type.
    std::memcpy(&port, list.Devices[0].Ports, sizeof port);
    EXPECT_STREQ(port.DevTypeStr, c.model) << "the library names the full model";

    QorZELTCamera camera;
    ASSERT_EQ(camera.QorZELT_Cmd_Open(0), QOR_SUCCESS);
    // The expected geometry is looked up by the full name, so the check does not depend on the
    // simulation resolving the short one.
    const auto model = sim::findModel(c.model);
    ASSERT_TRUE(model.has_value());
    const auto& stations = qorzelt::test::privateOf(camera).stations;
    ASSERT_EQ(stations.size(), static_cast<std::size_t>(c.stations));
    for (const auto& op : stations) {
        // Rows of the full model at the resolution the library opened it with.
        const auto* geometry = model->geometry(op->m_param.m_dpiIndex);
        // Guards the dereferences below in case the catalogue has no geometry for the resolution
        // index in use.
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(op->m_rowPitch, static_cast<std::int32_t>(geometry->rowPitch));
        // Stations count from 1 and widths from 0, so station 3 takes entry 2; at() throws if the
        // model has too few widths.
        EXPECT_EQ(op->m_width,
                  static_cast<std::int32_t>(geometry->pictureWidths.at(
                      static_cast<std::size_t>(op->m_station - 1))));
    }
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

// A name of the rule and the one exception, which stands for the CC model.
INSTANTIATE_TEST_SUITE_P(Names, ShortModelNameDevice,
                         ::testing::Values(ShortNameCase{"CIS-1590-10GM-AA",
                                                         "QOR-ZELT-1590-10GM-AA", 0x61111, 3},
                                           ShortNameCase{"CIS-395-10GM-CB",
                                                         "QOR-ZELT-395-10GM-CC", 0x71131, 1}),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
