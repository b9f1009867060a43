// CameraLink devices in the process-wide list: the input check, a device whose stations are then
// reached through their Operators over the simulation's serial peer, and the next discovery
// dropping such devices.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/discovery/discovery_rig.h"
#include "driver/qor_board_serial.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/serial_peer.h"

namespace qorzelt::test {
namespace {

// The code only has to come back unchanged in the type of the listed device.
constexpr DeviceTypeCode kCameraLinkType = 0x62111;

// The number serves as board index and station number at once, so a test can tell whether a whole
// record moved or only its number. The port text is copied at its full length, so it must fit
// PortName. The serial is 12 characters, copied without its NUL, and is the same for all stations,
// as they form one device.
CameraLinkStation cameraLinkStation(std::int32_t number, std::string_view portText = "PORT1") {
    CameraLinkStation s;
    s.boardType = 1;
    s.boardIndex = number;
    s.station = number;
    std::memcpy(s.info.PortName, portText.data(), portText.size());
    std::memcpy(s.info.DevSN, "QZCL00000001", 12);
    return s;
}

// Keeps the numbers in the given order, with repeats and out-of-range values, so that
// AddCameraLinkDevice is what judges them.
std::vector<CameraLinkStation> numbered(std::vector<std::int32_t> numbers) {
    std::vector<CameraLinkStation> stations;
    for (std::int32_t n : numbers) stations.push_back(cameraLinkStation(n));
    return stations;
}

// The name becomes the suffix of the test's name, so it must be unique in the suite and hold only
// letters and digits.
struct InputCase {
    std::string name;
    std::vector<std::int32_t> numbers;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class CameraLinkInput : public DiscoveryTest, public ::testing::WithParamInterface<InputCase> {};

// SetUp has emptied the list, so an empty list here means that a refused input added nothing, not
// even its valid stations.
TEST_P(CameraLinkInput, IsRefusedUnlessNumberedOneToN) {
    EXPECT_EQ(AddCameraLinkDevice(kCameraLinkType, numbered(GetParam().numbers)),
              QOR_INVALID_ARGUMENT);
    EXPECT_TRUE(g_foundDevices.empty());
    EXPECT_EQ(messagesAt(logs.newLines(), "error").size(), 1u);
}

// Two cases test the count: none, and five, which is refused although its numbers do run from 1 to
// 5. The others give two stations, where only 1 and 2 in some order would do: in Gap, for
// instance, 3 lies beyond N = 2.
INSTANTIATE_TEST_SUITE_P(Discovery, CameraLinkInput,
                         ::testing::Values(InputCase{"NoStation", {}},
                                           InputCase{"FiveStations", {1, 2, 3, 4, 5}},
                                           InputCase{"RepeatedNumber", {1, 1}},
                                           InputCase{"NumberZero", {0, 1}},
                                           InputCase{"Gap", {1, 3}},
                                           InputCase{"Negative", {-1, 1}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(DiscoveryTest, CameraLinkDeviceIsOrderedAsDiscoveryOrders) {
    // The input is neither rising nor falling: left as it is it would give 1, 3, 2, and merely
    // reversed 2, 3, 1, so only a real sort gives 3, 2, 1.
    ASSERT_EQ(AddCameraLinkDevice(kCameraLinkType, numbered({1, 3, 2})), QOR_SUCCESS);
    ASSERT_EQ(g_foundDevices.size(), 1u);
    const FoundDevice& device = g_foundDevices[0];
    EXPECT_EQ(device.type, kCameraLinkType);
    EXPECT_EQ(device.ports, 3u);
    EXPECT_EQ(std::string(device.serialPrefix, 12), "QZCL00000001");
    ASSERT_EQ(device.stations.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const StationRecord& s = device.stations[i];
        EXPECT_EQ(s.mTransLayerType, kTransLayerCameraLink);
        EXPECT_EQ(s.stationNumber, static_cast<std::int32_t>(3 - i));
        // The board index was set equal to the station number, so this fails if sorting moved the
        // numbers without the rest of their records.
        EXPECT_EQ(s.boardIndex, s.stationNumber);
        // Adding a device leaves no port or board handle in its records.
        EXPECT_EQ(s.hSerial, SERIAL_INVALID_HANDLE);
        EXPECT_EQ(s.hBoard, FG_INVALID_HANDLE);
    }
}

// A two-station CameraLink device of the simulation: its records lead to its frame grabbers and
// COM ports, and each station's Operator reads and writes over the serial link.
TEST_F(DiscoveryTest, CameraLinkStationsAreReachedThroughTheirOperators) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 2;
    config.link = qorzelt_sim::Link::CameraLink;
    config.boardType = 3;
    // Board indexes that start at 4 differ from station numbers that start at 1, so a mix-up of
    // the two shows.
    config.firstBoardIndex = 4;
    config.serialPorts = {"COM31", "COM32"};
    qorzelt_sim::Device& simDevice = addDevice(config);

    std::vector<CameraLinkStation> input;
    for (int p = 1; p <= 2; ++p) {
        qorzelt_sim::Station& s = simDevice.station(p);
        CameraLinkStation station = cameraLinkStation(p, qorzelt_sim::serialPeer(s).portText());
        // The helper's own board type and index would not lead to this simulated board, so both
        // are replaced by what the simulation reports.
        station.boardType = s.boardType();
        station.boardIndex = static_cast<std::int32_t>(s.boardIndex());
        input.push_back(station);
    }
    ASSERT_EQ(AddCameraLinkDevice(kCameraLinkType, input), QOR_SUCCESS);
    ASSERT_EQ(g_foundDevices.size(), 1u);

    // The Operator gets a null camera, so the transport type, serial handle and station number set
    // below are what it has to go by.
    QorZELTCamera_p camera(nullptr);
    for (const StationRecord& record : g_foundDevices[0].stations) {
        SCOPED_TRACE("station " + std::to_string(record.stationNumber));
        // The list runs from the highest station down, so the simulated station is looked up by
        // the record's number and not by loop position.
        qorzelt_sim::Station& simStation = simDevice.station(record.stationNumber);

        const FgHandle board = FgOpen(record.boardType, record.boardIndex);
        EXPECT_NE(board, FG_INVALID_HANDLE);
        // A valid handle alone could belong to another board; this shows that the type and index
        // opened the board of this very station.
        EXPECT_TRUE(simStation.isOpen(qorzelt_sim::Resource::Board));
        FgClose(board);

        SerialHandle port = SERIAL_INVALID_HANDLE;
        ASSERT_EQ(OpenSerialPort(port, text(record.serialInfo.PortName)), QOR_SUCCESS);
        Operator op(camera);
        op.mTransLayerType = record.mTransLayerType;
        op.m_hSerial = port;
        op.m_station = record.stationNumber;
        // Cleared after the port is open, so that the two entries expected below are the write and
        // the read alone.
        network().journal().clear();

        // Station 1 gets 0x0A0D1101 and station 2 gets 0x0A0D1102, so an access that reached the
        // other station cannot pass unnoticed.
        const std::uint32_t value = 0x0A0D1100u + static_cast<std::uint32_t>(record.stationNumber);
        EXPECT_EQ(op.WriteRegister(0x1020050, value, 1000), QOR_SUCCESS);
        std::uint32_t readBack = 0;
        EXPECT_EQ(op.ReadRegister(0x1020050, readBack, 1000), QOR_SUCCESS);
        EXPECT_EQ(readBack, value);
        // Closed before the journal is checked, because a failed ASSERT there leaves the test at
        // once and would leave the port open.
        SerialClose(port);

        const auto journal = network().journal().entries();
        ASSERT_EQ(journal.size(), 2u);
        for (const qorzelt_sim::JournalEntry& e : journal) {
            EXPECT_EQ(qorzelt_sim::toString(e.link), "cameralink");
            EXPECT_EQ(e.station, record.stationNumber);
            EXPECT_EQ(e.address, 0x1020050u);
            EXPECT_EQ(e.value, value);
        }
        EXPECT_EQ(journal[0].operation, qorzelt_sim::Operation::Write);
        EXPECT_EQ(journal[1].operation, qorzelt_sim::Operation::Read);
    }
}

// Discovery never makes CameraLink devices, and one that finds devices drops those added before.
TEST_F(DiscoveryTest, DiscoveryDropsAddedCameraLinkDevices) {
    // Discovery needs something to find here, since one that finds no device keeps the earlier
    // list.
    addStation({"QZ1590000011", 1, 1});
    ASSERT_EQ(AddCameraLinkDevice(kCameraLinkType, numbered({1})), QOR_SUCCESS);
    ASSERT_EQ(find(), QOR_SUCCESS);
    ASSERT_EQ(g_foundDevices.size(), 1u);
    // The list holds one device before and after discovery, so the count proves nothing by itself;
    // the transport type shows which one it is.
    EXPECT_EQ(g_foundDevices[0].stations[0].mTransLayerType, kTransLayerGigE);
}

}  // namespace
}  // namespace qorzelt::test
