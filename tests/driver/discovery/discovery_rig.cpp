/*
 * Surrounds each discovery test with a fresh simulated network and an initialised camera library,
 * and supplies the steps and readers the tests share. A test adds its stations first, then calls
 * find(), which runs discovery on the fixture's own list. The readers then copy out port records,
 * library records and log messages for comparison. The process-wide device list is shared by all
 * tests in the process, so it is emptied under its mutex before each one.
 */
#include "driver/discovery/discovery_rig.h"

#include <cstring>
#include <mutex>

#include "qorzelt_sim/identity.h"
#include "qorzelt_sim/network.h"

namespace qorzelt::test {

void DiscoveryTest::SetUp() {
    SimNetworkTest::SetUp();
    // The process-wide device list outlives a test: each starts with none.
    {
        std::lock_guard lock(g_foundDevicesMutex);
        g_foundDevices.clear();
    }
    // A failure here is fatal, so the test body does not run without the library.
    ASSERT_EQ(CamManInitialize(), CAM_OK);
}

void DiscoveryTest::TearDown() {
    // Undoes SetUp in reverse: the library ends before the simulated network below it goes.
    CamManTerminate();
    SimNetworkTest::TearDown();
}

qorzelt_sim::Station& DiscoveryTest::addStation(const StationSpec& spec) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    // The device's own serial is a valid one; the station reports the bytes the case gives.
    config.serial = "SIM" + std::to_string(network().deviceCount());
    qorzelt_sim::Station& station = addDevice(config).station(1);
    qorzelt_sim::setSerialBytes(station, spec.serial);
    qorzelt_sim::setModelBytes(station, spec.model);
    qorzelt_sim::setStationPorts(station, spec.position, spec.ports);
    return station;
}

std::vector<qorzelt_sim::Station*> DiscoveryTest::addStations(
    const std::vector<StationSpec>& specs) {
    std::vector<qorzelt_sim::Station*> stations;
    for (const StationSpec& spec : specs) stations.push_back(&addStation(spec));
    return stations;
}

QOR_Result DiscoveryTest::find() {
    // Marking the list on each call also keeps entries of an earlier run from passing for new
    // ones.
    std::memset(list_.get(), 0xA5, sizeof *list_);
    return FindDevice(list_.get());
}

QorZELT_PortInfo portOf(const QorZELT_DeviceInfo& entry, std::size_t port) {
    QorZELT_PortInfo record;
    // Copying the bytes out avoids reading the ports area through a pointer of another type.
    std::memcpy(&record, entry.Ports + sizeof(QorZELT_PortInfo) * port, sizeof record);
    return record;
}

CamBoardRecord boardRecordAt(std::uint32_t index) {
    CamBoardRecord record{};
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded and the
    // record is returned anyway.
    EXPECT_EQ(CamManGetGVBDeviceInfo(index, &record), CAM_OK);
    return record;
}

CamDeviceRecord deviceRecordAt(std::uint32_t index) {
    CamDeviceRecord record{};
    EXPECT_EQ(CamManGetDeviceInfo(index, &record), CAM_OK);
    return record;
}

std::vector<std::string> messages(const std::vector<LogLine>& lines) {
    std::vector<std::string> out;
    for (const LogLine& line : lines) out.push_back(line.message);
    return out;
}

std::vector<std::string> messagesAt(const std::vector<LogLine>& lines, std::string_view level) {
    std::vector<std::string> out;
    for (const LogLine& line : lines) {
        if (line.level == level) out.push_back(line.message);
    }
    return out;
}

// An offset equal to the size leaves nothing to check and gives true.
bool zeroFrom(const void* record, std::size_t size, std::size_t offset) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    for (std::size_t i = offset; i < size; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

}  // namespace qorzelt::test
