// Discovery on healthy networks: the default device found out of order, the grouping of
// stations into devices, incomplete devices, no device at all, and a null list.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/discovery/discovery_rig.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/identity.h"
#include "qorzelt_sim/network.h"

namespace qorzelt::test {
namespace {

qorzelt_sim::DeviceConfig deviceOf(std::string serial, int stations) {
    qorzelt_sim::DeviceConfig config;
    config.serial = std::move(serial);
    config.stations = stations;
    return config;
}

// Starts from the simulation's default network, whose one device has three stations, where the
// other fixtures here add their own devices. Only the delivery setting is changed.
class DefaultNetworkDiscovery : public DiscoveryTest {
protected:
    qorzelt_sim::NetworkConfig simConfig() const override {
        qorzelt_sim::NetworkConfig config = qorzelt_sim::defaultNetworkConfig();
        config.delivery = qorzelt_sim::Delivery::Fast;
        return config;
    }
};

// The default device's stations enumerated in the order of positions 1, 3, 2: listed 3, 2, 1,
// each port with its own identity, the process-wide list in the same order, every line on "Load"
// as written, and nothing left open.
TEST_F(DefaultNetworkDiscovery, ListsTheStationsHighestPositionFirst) {
    qorzelt_sim::Device& device = network().device(0);
    network().setGigeOrder({&device.station(1), &device.station(3), &device.station(2)});
    // Index 0 is position 1, index 1 is position 3 and index 2 is position 2. Neither this order
    // nor its reverse is the expected one, so the stations must really be sorted.
    const std::uint32_t positionAt[] = {1, 3, 2};  // enumeration index -> station position

    ASSERT_EQ(QorZELTCamera::QorZELT_FindDevice(&list()), QOR_SUCCESS);
    EXPECT_TRUE(network().openResources().empty());

    ASSERT_EQ(list().Count, 1);
    const QorZELT_DeviceInfo& found = entry(0);
    EXPECT_EQ(found.DeviceType, kDefaultModelType);
    EXPECT_EQ(found.mTransLayerType, 1);
    EXPECT_EQ(found.PortCount, 3);
    // Three port records of 600 bytes fill the first 1800 bytes of the ports area; the rest of the
    // entry must be zero.
    EXPECT_TRUE(zeroFrom(&found, sizeof found, offsetof(QorZELT_DeviceInfo, Ports) + 3 * 600));
    EXPECT_TRUE(
        zeroFrom(&list(), offsetof(QorZELT_DeviceInfoList, Count), sizeof(QorZELT_DeviceInfo)));

    // The inverse of positionAt: port 0 is position 3, enumerated at index 1; port 1 is position
    // 2, at index 2; port 2 is position 1, at index 0.
    const std::uint32_t indexOfPort[] = {1, 2, 0};  // ports by position 3, 2, 1
    ASSERT_EQ(g_foundDevices.size(), 1u);
    const FoundDevice& kept = g_foundDevices[0];
    EXPECT_EQ(kept.type, kDefaultModelType);
    EXPECT_EQ(kept.ports, 3u);
    EXPECT_EQ(std::string(kept.serialPrefix, 11), "QZ000000001");
    ASSERT_EQ(kept.stations.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE("port " + std::to_string(p));
        const std::uint32_t index = indexOfPort[p];
        // The expected values are read from the camera library by enumeration index, so a port
        // that was given another station's addresses fails.
        const CamBoardRecord board = boardRecordAt(index);
        const CamDeviceRecord record = deviceRecordAt(index);
        const QorZELT_PortInfo port = portOf(found, p);
        EXPECT_EQ(port.BoardIndex, static_cast<std::int32_t>(board.boardIndex));
        EXPECT_EQ(port.BoardInfoWord1, static_cast<std::int32_t>(board.boardWord1));
        EXPECT_EQ(text(port.MAC), text(board.mac));
        EXPECT_EQ(text(port.IP), text(board.ip));
        EXPECT_EQ(text(port.Gateway), text(board.gateway));
        EXPECT_EQ(text(port.Subnet), text(board.subnet));
        EXPECT_EQ(text(port.DevTypeStr), kDefaultModelName);
        EXPECT_EQ(text(port.DevSN), "QZ000000001");
        EXPECT_EQ(text(port.SoftVersion), "2a1c_46");
        EXPECT_EQ(text(port.VerDate), "2023-11-20 16:45");
        EXPECT_EQ(text(port.DeviceInfoText), text(record.deviceText));
        EXPECT_TRUE(zeroFrom(&port, sizeof port, offsetof(QorZELT_PortInfo, Reserved)));

        const StationRecord& station = kept.stations[p];
        EXPECT_EQ(station.mTransLayerType, 1);
        // Discovery closes what it opens, so the kept records must not hold on to handles that are
        // no longer valid.
        EXPECT_EQ(station.hCamera, nullptr);
        EXPECT_EQ(station.hBoard, FG_INVALID_HANDLE);
        EXPECT_EQ(station.deviceIndex, index);
        // The first check ties the position to the station enumerated at this index, the second to
        // its place in the list: ports 0, 1 and 2 hold positions 3, 2 and 1.
        EXPECT_EQ(station.position, positionAt[index]);
        EXPECT_EQ(station.position, 3 - p);
        // Both comparisons go byte by byte, so they also cover padding and whatever follows the
        // NUL of a text field.
        EXPECT_EQ(std::memcmp(&station.boardRecord, &board, sizeof board), 0);
        EXPECT_EQ(std::memcmp(&station.info, &port, sizeof port), 0);
    }

    // One line opens the log, each of the three ports adds eight and two close it, 27 in all. They
    // are built in the order in which discovery handles the ports, which is enumeration order and
    // not the order of the list.
    std::vector<std::string> expected = {"find device count = 3."};
    const bool firstOfDevice[] = {true, false, false};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const CamBoardRecord board = boardRecordAt(i);
        const std::string address = "Ip:" + text(board.ip) + ",Mac:" + text(board.mac) + ".";
        expected.push_back("handle " + std::to_string(i));
        expected.push_back("find GigE device " + std::to_string(i) + ".");
        expected.push_back("open board. " + address);
        expected.push_back("open device " + std::to_string(i));
        // The first station finds no device to join and starts device 0; the other two match that
        // device.
        expected.push_back(firstOfDevice[i] ? "not find and add to 0" : "found device 0");
        expected.push_back("device station = " + std::to_string(positionAt[i]) + ", ports = 3");
        expected.push_back("close current device and board = " + std::to_string(i));
        // The device is complete only when its third station is in, so the first two ports still
        // report it as incomplete.
        expected.push_back(i < 2 ? "not find all" : "find all");
    }
    expected.push_back("end for");
    // The closing line names the first port of the sorted list, position 3 at index 1, and not the
    // port enumerated first.
    const CamBoardRecord first = boardRecordAt(indexOfPort[0]);
    expected.push_back("static find: IP:" + text(first.ip) + " MAC:" + text(first.mac) +
                       " Type:" + std::string(kDefaultModelName));
    const std::vector<LogLine> lines = logs.newLines();
    // Comparing the whole sequence also catches extra, missing and reordered lines.
    EXPECT_EQ(messages(lines), expected);
    for (const LogLine& line : lines) {
        EXPECT_EQ(line.level, "info") << line.raw;
        EXPECT_EQ(line.file, "qor_board.cpp") << line.raw;
    }
}

// A second discovery replaces the process-wide list with what it finds now.
TEST_F(DefaultNetworkDiscovery, AnotherDiscoveryRefillsTheList) {
    ASSERT_EQ(find(), QOR_SUCCESS);
    // Added while the camera library stays initialised, so the second discovery must see the new
    // device without a restart of the library.
    addDevice(deviceOf("QZ000000002", 1));
    ASSERT_EQ(find(), QOR_SUCCESS);
    ASSERT_EQ(list().Count, 2);
    // Had the second run appended to the list instead of replacing it, there would be three
    // devices, with the first one twice.
    ASSERT_EQ(g_foundDevices.size(), 2u);
    EXPECT_EQ(g_foundDevices[0].stations.size(), 3u);
    EXPECT_EQ(text(portOf(entry(1), 0).DevSN), "QZ000000002");
    EXPECT_EQ(text(g_foundDevices[1].stations[0].info.DevSN), "QZ000000002");
}

// The entries stand in list order. Each port count also serves as the number of station records
// expected in the process-wide list, since only complete devices are listed.
struct GroupingCase {
    std::string name;
    std::vector<StationSpec> stations;
    // Per listed entry: its port count and type code.
    std::vector<std::pair<int, DeviceTypeCode>> entries;
};

void PrintTo(const GroupingCase& c, std::ostream* os) { *os << c.name; }

class Grouping : public DiscoveryTest, public ::testing::WithParamInterface<GroupingCase> {};

// Checks the caller's list and the process-wide list against the same expectation, so the two
// cannot drift apart in count, order or type.
TEST_P(Grouping, JoinsStationsOfOneModelAndSerialPrefix) {
    addStations(GetParam().stations);
    ASSERT_EQ(find(), QOR_SUCCESS);
    const auto& expected = GetParam().entries;
    ASSERT_EQ(list().Count, static_cast<std::int32_t>(expected.size()));
    ASSERT_EQ(g_foundDevices.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(entry(n).PortCount, expected[n].first) << "entry " << n;
        EXPECT_EQ(entry(n).DeviceType, expected[n].second) << "entry " << n;
        EXPECT_EQ(g_foundDevices[n].stations.size(), static_cast<std::size_t>(expected[n].first));
        EXPECT_EQ(g_foundDevices[n].type, expected[n].second);
    }
}

// The serials have 12 characters. In the first case they differ only in the last one, which is not
// compared, so both stations join one device with two ports; in the second they differ in the
// eleventh and stay apart. An equal serial does not join different models. A model without a known
// type code gets -1, yet its stations are still grouped and listed.
INSTANTIATE_TEST_SUITE_P(
    Discovery, Grouping,
    ::testing::Values(
        GroupingCase{"SerialsEqualInElevenCharacters",
                     {{"QZ1590000011", 1, 2}, {"QZ1590000012", 2, 2}},
                     {{2, kDefaultModelType}}},
        GroupingCase{"SerialsDifferingWithinElevenCharacters",
                     {{"QZ1590000011", 1, 1}, {"QZ1590000021", 1, 1}},
                     {{1, kDefaultModelType}, {1, kDefaultModelType}}},
        GroupingCase{"OtherModelsWithOneSerial",
                     {{"QZ1590000011", 1, 1}, {"QZ1590000011", 1, 1, "QOR-ZELT-1590-10GM-BB"}},
                     {{1, kDefaultModelType}, {1, 0x61121}}},
        GroupingCase{"UnknownModelListedAsMinusOne",
                     {{"QZ1590000011", 1, 2, "QOR-ZELT-0000-NONE"},
                      {"QZ1590000011", 2, 2, "QOR-ZELT-0000-NONE"}},
                     {{2, -1}}}),
    [](const auto& info) { return info.param.name; });

// Only two of three ports answer: no entry, nothing kept, and still success.
TEST_F(DiscoveryTest, IncompleteDeviceIsNotListed) {
    // Both stations report three ports, but position 2 is missing, so the device holds two of
    // three stations when the enumeration ends.
    addStations({{"QZ1590000011", 1, 3}, {"QZ1590000011", 3, 3}});
    ASSERT_EQ(find(), QOR_SUCCESS);
    EXPECT_EQ(list().Count, 0);
    EXPECT_TRUE(g_foundDevices.empty());
    // One line for each station seen, as the device is still incomplete after both.
    EXPECT_EQ(messages(logs.newLinesContaining("not find all")).size(), 2u);
}

// No device at all: 19, the caller's list zeroed, and the list of the earlier discovery kept for
// opening.
TEST_F(DiscoveryTest, NoDeviceKeepsTheEarlierList) {
    qorzelt_sim::Device& device = addDevice(deviceOf("QZ000000001", 2));
    ASSERT_EQ(find(), QOR_SUCCESS);
    ASSERT_EQ(g_foundDevices.size(), 1u);
    // The device leaves the network while the library stays initialised, so the next count is a
    // successful zero and not a failed call.
    device.remove();
    // Leaves the lines of the first discovery out of the check below, which expects exactly one.
    logs.mark();

    EXPECT_EQ(find(), QOR_NO_DEVICE);
    // find() filled the list with marker bytes, so zeros throughout show that the whole list was
    // cleared, Count included, although nothing was found.
    EXPECT_TRUE(zeroFrom(&list(), sizeof list(), 0));
    ASSERT_EQ(g_foundDevices.size(), 1u);
    EXPECT_EQ(g_foundDevices[0].stations.size(), 2u);
    const std::vector<LogLine> lines = logs.newLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "warning");
    EXPECT_EQ(lines[0].message, "not find any device.");
}

// Without an initialised camera library the device count cannot be had: as no device.
TEST_F(DiscoveryTest, FailedDeviceCountIsNoDevice) {
    // With a device present, the result below must come from the failed count and not from an
    // empty network.
    addDevice();
    // TearDown ends the library a second time after this test.
    CamManTerminate();
    EXPECT_EQ(find(), QOR_NO_DEVICE);
    EXPECT_EQ(list().Count, 0);
}

TEST_F(DiscoveryTest, NullListIsRefusedWithoutAnyCall) {
    addDevice();
    // Calls the public function directly, because find() passes the fixture's own list and could
    // not pass null.
    EXPECT_EQ(QorZELTCamera::QorZELT_FindDevice(nullptr), QOR_INVALID_ARGUMENT);
    // The argument is checked before the library is asked for anything, although a device is there
    // to be found.
    EXPECT_EQ(network().callFaults().calls("CamManGetDeviceCount"), 0u);
    EXPECT_TRUE(logs.newLines().empty());
}

}  // namespace
}  // namespace qorzelt::test
