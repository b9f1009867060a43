// Discovery when parts of the network misbehave: devices of another class, boards and cameras
// that do not open, an unlock that is not confirmed and an unreadable port register.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/discovery/discovery_rig.h"
#include "qorzelt_sim/identity.h"
#include "qorzelt_sim/network.h"

namespace qorzelt::test {
namespace {

using qorzelt_sim::JournalEntry;
using qorzelt_sim::Operation;

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A port of another class is passed over without being opened; the rest is found as usual.
TEST_F(DiscoveryTest, PortOfAnotherClassIsSkipped) {
    addStation({"QZ1590000011", 1, 1});
    qorzelt_sim::Station& other = addStation({"QZ1590000022", 1, 1});
    qorzelt_sim::setDeviceClass(other, "USB3VisionCamera");

    ASSERT_EQ(find(), QOR_SUCCESS);
    ASSERT_EQ(list().Count, 1);
    EXPECT_EQ(text(portOf(entry(0), 0).DevSN), "QZ1590000011");
    EXPECT_TRUE(network().journal().accessesOf(other.device().index(), 1).empty());
    const std::vector<std::string> lines = messages(logs.newLines());
    EXPECT_TRUE(contains(lines, "handle 1"));
    EXPECT_FALSE(contains(lines, "find GigE device 1."));
}

// A board that does not open: listed at once as a one-port "Device Connected" entry of type 0
// with the board's addresses, kept in the process-wide list with no port count; the device it
// belongs to stays incomplete.
TEST_F(DiscoveryTest, BoardThatDoesNotOpenIsListedAsConnected) {
    qorzelt_sim::Device& device = addDevice();
    network().setGigeOrder({&device.station(2)});
    network().callFaults().failNext("FgOpenGVB");

    ASSERT_EQ(find(), QOR_SUCCESS);
    const CamBoardRecord board = boardRecordAt(0);
    ASSERT_EQ(list().Count, 1);
    EXPECT_EQ(entry(0).DeviceType, 0);
    EXPECT_EQ(entry(0).mTransLayerType, 1);
    EXPECT_EQ(entry(0).PortCount, 1);
    const QorZELT_PortInfo port = portOf(entry(0), 0);
    EXPECT_EQ(port.BoardIndex, static_cast<std::int32_t>(board.boardIndex));
    EXPECT_EQ(text(port.IP), text(board.ip));
    EXPECT_EQ(text(port.MAC), text(board.mac));
    EXPECT_EQ(text(port.Gateway), text(board.gateway));
    EXPECT_EQ(text(port.Subnet), text(board.subnet));
    EXPECT_EQ(text(port.DevTypeStr), "Device Connected");
    EXPECT_EQ(text(port.DevSN), "");
    EXPECT_EQ(text(port.SoftVersion), "");
    EXPECT_EQ(text(port.VerDate), "");
    EXPECT_EQ(text(port.DeviceInfoText), text(deviceRecordAt(0).deviceText).substr(0, 32));

    ASSERT_EQ(g_foundDevices.size(), 1u);
    EXPECT_EQ(g_foundDevices[0].type, 0);
    EXPECT_EQ(g_foundDevices[0].ports, 0u);
    ASSERT_EQ(g_foundDevices[0].stations.size(), 1u);
    EXPECT_EQ(g_foundDevices[0].stations[0].hBoard, FG_INVALID_HANDLE);
    EXPECT_EQ(text(g_foundDevices[0].stations[0].info.IP), text(board.ip));

    const std::vector<LogLine> lines = logs.newLines();
    EXPECT_EQ(messagesAt(lines, "error"),
              std::vector<std::string>{"Unable to open Board = Ip:" + text(board.ip) +
                                       ",Mac:" + text(board.mac) + "."});
    EXPECT_EQ(messages(logs.newLinesContaining("not find all")).size(), 2u);
}

// A camera that does not open: its port is skipped, and its board is closed again.
TEST_F(DiscoveryTest, CameraThatDoesNotOpenIsSkippedAndItsBoardClosed) {
    addStation({"QZ1590000011", 1, 1});
    addStation({"QZ1590000022", 1, 1});
    network().callFaults().failNext("CamDevOpen");

    ASSERT_EQ(find(), QOR_SUCCESS);
    ASSERT_EQ(list().Count, 1);
    EXPECT_EQ(text(portOf(entry(0), 0).DevSN), "QZ1590000022");
    EXPECT_TRUE(network().openResources().empty());
    EXPECT_EQ(network().callFaults().calls("FgOpenGVB"), 2u);
    EXPECT_EQ(network().callFaults().calls("FgClose"), 2u);

    const std::string injected = std::to_string(CAM_ERR_INJECTED);
    EXPECT_EQ(messagesAt(logs.newLines(), "error"),
              (std::vector<std::string>{"DevOpen error:" + injected + ".",
                                        "Open device 0 error, hCamera = 0, ret = " + injected +
                                            "."}));
}

// The unlock word does not read back: the check is logged and the identity is read all the same.
TEST_F(DiscoveryTest, UnconfirmedUnlockIsLoggedAndDiscoveryGoesOn) {
    qorzelt_sim::Station& station = addStation({"QZ1590000011", 1, 1});
    qorzelt_sim::setUnlockReadBack(station, 0x1234);

    ASSERT_EQ(find(), QOR_SUCCESS);
    ASSERT_EQ(list().Count, 1);
    EXPECT_EQ(text(portOf(entry(0), 0).DevTypeStr), kDefaultModelName);
    EXPECT_EQ(messagesAt(logs.newLines(), "error"),
              std::vector<std::string>{"Read MB_CHECK  error:4660."});
}

// An unlock read-back whose read fails counts as 0.
TEST_F(DiscoveryTest, FailedUnlockReadBackCountsAsZero) {
    qorzelt_sim::Station& station = addStation({"QZ1590000011", 1, 1});
    station.registers().failReads(qorzelt_sim::kIdentityUnlockRegister, 1);
    ASSERT_EQ(find(), QOR_SUCCESS);
    EXPECT_EQ(messagesAt(logs.newLines(), "error"),
              std::vector<std::string>{"Read MB_CHECK  error:0."});
}

// The identity block is read only between the unlock word and the 0 that locks it again.
TEST_F(DiscoveryTest, IdentityReadsAreUnlockedAndLockedAgain) {
    qorzelt_sim::Station& station = addStation({"QZ1590000011", 1, 1});
    ASSERT_EQ(find(), QOR_SUCCESS);

    const auto isIdentityRead = [](const JournalEntry& e) {
        return e.operation == Operation::Read &&
               ((e.address >= qorzelt_sim::kModelStringRegister &&
                 e.address < qorzelt_sim::kModelStringRegister + 32) ||
                (e.address >= qorzelt_sim::kSerialNumberRegister &&
                 e.address < qorzelt_sim::kSerialNumberRegister + 16) ||
                e.address == qorzelt_sim::kStationPortsRegister);
    };
    const std::vector<JournalEntry> journal =
        network().journal().accessesOf(station.device().index(), 1);
    std::size_t identityReads = 0;
    std::uint32_t lastUnlockWrite = 0;
    bool readSinceUnlock = false;
    std::size_t locks = 0;
    for (const JournalEntry& e : journal) {
        if (e.operation == Operation::Write && e.address == qorzelt_sim::kIdentityUnlockRegister) {
            if (e.value == 0 && readSinceUnlock) ++locks;
            lastUnlockWrite = e.value;
            readSinceUnlock = false;
        } else if (isIdentityRead(e)) {
            EXPECT_EQ(lastUnlockWrite, qorzelt_sim::kIdentityUnlockWord)
                << "read of " << std::hex << e.address << " while locked";
            ++identityReads;
            readSinceUnlock = true;
        }
    }
    EXPECT_EQ(identityReads, 8u + 4u + 1u);
    EXPECT_EQ(locks, 3u);  // after the model, the serial and the port register
    EXPECT_EQ(lastUnlockWrite, 0u);
}

// Register 0x3000230 cannot be read: no position, no port count, so the device never completes.
TEST_F(DiscoveryTest, UnreadablePortRegisterLeavesTheDeviceIncomplete) {
    qorzelt_sim::Station& station = addStation({"QZ1590000011", 1, 1});
    station.registers().failReads(qorzelt_sim::kStationPortsRegister,
                                  qorzelt_sim::RegisterFile::kAlways);

    ASSERT_EQ(find(), QOR_SUCCESS);
    EXPECT_EQ(list().Count, 0);
    EXPECT_TRUE(g_foundDevices.empty());
    EXPECT_TRUE(logs.newLinesContaining("device station =").empty());
    EXPECT_EQ(messages(logs.newLinesContaining("not find all")).size(), 1u);
}

}  // namespace
}  // namespace qorzelt::test
