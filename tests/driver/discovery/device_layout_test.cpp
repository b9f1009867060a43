// Devices whose stations do not fit a record: surplus stations, positions that are not 1 to N,
// more ports than a record holds, and more devices than the list holds. Each gives a sound list
// (run it under AddressSanitizer: the list sits alone on the heap) and an error line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/discovery/discovery_rig.h"

namespace qorzelt::test {
namespace {

struct LayoutCase {
    std::string name;
    std::vector<StationSpec> stations;
    std::vector<int> listedPorts;  // port count of each listed entry
    std::string error;             // start of the error line
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class DeviceLayout : public DiscoveryTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(DeviceLayout, ListsOnlyDevicesThatFitARecord) {
    const LayoutCase& c = GetParam();
    addStations(c.stations);
    ASSERT_EQ(find(), QOR_SUCCESS);

    ASSERT_EQ(list().Count, static_cast<std::int32_t>(c.listedPorts.size()));
    ASSERT_EQ(g_foundDevices.size(), c.listedPorts.size());
    for (std::size_t n = 0; n < c.listedPorts.size(); ++n) {
        const auto ports = static_cast<std::size_t>(c.listedPorts[n]);
        EXPECT_EQ(entry(n).PortCount, c.listedPorts[n]);
        EXPECT_EQ(g_foundDevices[n].stations.size(), ports);
        const std::size_t portsEnd =
            offsetof(QorZELT_DeviceInfo, Ports) + ports * sizeof(QorZELT_PortInfo);
        EXPECT_TRUE(zeroFrom(&entry(n), sizeof entry(n), portsEnd))
            << "entry " << n << " holds bytes past its ports";
    }
    EXPECT_TRUE(zeroFrom(&list(), offsetof(QorZELT_DeviceInfoList, Count),
                         c.listedPorts.size() * sizeof(QorZELT_DeviceInfo)));

    const std::vector<std::string> errors = messagesAt(logs.newLines(), "error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
}

std::vector<StationSpec> sameDevice(std::vector<std::pair<std::uint32_t, std::uint32_t>> layout) {
    std::vector<StationSpec> specs;
    for (const auto& [position, ports] : layout) specs.push_back({"QZ1590000011", position, ports});
    return specs;
}

std::vector<StationSpec> singleStationDevices(int count) {
    std::vector<StationSpec> specs;
    // Serials that differ within the first 11 characters: "QZ100" + "1590011" and on.
    for (int d = 0; d < count; ++d) {
        specs.push_back({"QZ" + std::to_string(100 + d) + "1590011", 1, 1});
    }
    return specs;
}

INSTANTIATE_TEST_SUITE_P(
    Discovery, DeviceLayout,
    ::testing::Values(
        LayoutCase{"SurplusStationDropped", sameDevice({{2, 2}, {1, 2}, {1, 2}}), {2},
                   "device 0 has all its 2 stations already"},
        LayoutCase{"RepeatedPosition", sameDevice({{1, 2}, {1, 2}}), {},
                   "device 0 left out: its station positions are not 1 to 2"},
        LayoutCase{"PositionZero", sameDevice({{0, 2}, {1, 2}}), {},
                   "device 0 left out: its station positions are not 1 to 2"},
        LayoutCase{"PositionBeyondPorts", sameDevice({{1, 2}, {5, 2}}), {},
                   "device 0 left out: its station positions are not 1 to 2"},
        LayoutCase{"FivePorts", sameDevice({{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}), {},
                   "device 0 left out: 5 ports"},
        LayoutCase{"SeventeenDevices", singleStationDevices(17), std::vector<int>(16, 1),
                   "device list is full with 16 devices, device 16 dropped"}),
    [](const auto& info) { return info.param.name; });

// The list is full before a board fails to open: its "Device Connected" entry is dropped too.
TEST_F(DiscoveryTest, UnopenedBoardBeyondAFullListIsDropped) {
    const std::vector<qorzelt_sim::Station*> stations = addStations(singleStationDevices(17));
    // Another program holds the last board, so it does not open.
    ASSERT_TRUE(stations.back()->tryOpen(qorzelt_sim::Resource::Board));
    const QOR_Result result = find();
    stations.back()->close(qorzelt_sim::Resource::Board);

    ASSERT_EQ(result, QOR_SUCCESS);
    EXPECT_EQ(list().Count, 16);
    EXPECT_EQ(g_foundDevices.size(), 16u);
    EXPECT_EQ(messages(logs.newLinesContaining("device list is full")),
              std::vector<std::string>{"device list is full with 16 devices, port 16 dropped"});
}

}  // namespace
}  // namespace qorzelt::test
