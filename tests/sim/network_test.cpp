// The network: enumeration and lookups, stations' state, removal, observers and reset.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/sim/sim_network_fixture.h"

namespace {

using namespace std::chrono_literals;
using qorzelt_sim::DeviceConfig;
using qorzelt_sim::Link;
using qorzelt_sim::Resource;
using qorzelt_sim::Station;

// Builds small networks of simulated devices and checks how their stations are listed, looked up,
// opened, driven and removed. device() fills the fields that vary between tests and leaves the
// rest at their defaults; addDevice() then returns a reference to the live device. Stations count
// from 1 within a device, while the GigE list counts from 0. Lookups are compared by address, so
// they must return the very station object the device holds. The last test works without the
// fixture and resets the network itself.
DeviceConfig device(const char* serial, int stations, Link link = Link::GigE) {
    DeviceConfig c;
    c.serial = serial;
    c.stations = stations;
    c.link = link;
    return c;
}

class Network : public qorzelt::test::SimNetworkTest {};

TEST_F(Network, GigeEnumerationSkipsCameraLinkAndRemovedDevices) {
    auto& a = addDevice(device("QZA", 2));
    // Placed between the two GigE devices, so the list has to close the gap: 2 + 3 = 5 stations,
    // with none of these three among them.
    addDevice(device("QZC", 3, Link::CameraLink));
    auto& b = addDevice(device("QZB", 3));

    ASSERT_EQ(network().gigeStationCount(), 5u);
    const std::vector<Station*> expected = {&a.station(1), &a.station(2), &b.station(1),
                                            &b.station(2), &b.station(3)};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(network().gigeStation(i), expected[i]) << i;
        // The board index is a key of its own, separate from the position in the list.
        EXPECT_EQ(network().gigeStationByBoardIndex(expected[i]->boardIndex()), expected[i]);
    }
    // An index equal to the count is already past the end and gives null, not an exception.
    EXPECT_EQ(network().gigeStation(5), nullptr);

    a.remove();
    ASSERT_EQ(network().gigeStationCount(), 3u);
    // List positions shift on removal: this station was at index 2 and moves to 0.
    EXPECT_EQ(network().gigeStation(0), &b.station(1));
    // A board record read before the removal still names its own station.
    EXPECT_EQ(network().gigeStationByBoardIndex(a.station(2).boardIndex()), &a.station(2));
}

TEST_F(Network, GigeOrderCanBeChangedForDiscoveryTests) {
    auto& a = addDevice(device("QZA", 3));
    auto& b = addDevice(device("QZB", 1));
    // The named stations come first in the given order; the rest follow in the order they had,
    // here stations 1 and 2 of the first device.
    network().setGigeOrder({&b.station(1), &a.station(3)});
    const std::vector<Station*> expected = {&b.station(1), &a.station(3), &a.station(1),
                                            &a.station(2)};
    ASSERT_EQ(network().gigeStationCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(network().gigeStation(i), expected[i]);

    auto& cl = addDevice(device("QZC", 1, Link::CameraLink));
    EXPECT_THROW(network().setGigeOrder({&cl.station(1)}), std::invalid_argument);
}

// A station removed alone stays in the enumeration at its place, whatever order put it there.
TEST_F(Network, AStationRemovedAloneKeepsItsPlaceInTheEnumeration) {
    auto& a = addDevice(device("QZA", 3));
    a.station(3).remove();
    // The count stays at 3, unlike the removal of a whole device, which takes its stations out of
    // the list.
    ASSERT_EQ(network().gigeStationCount(), 3u);
    EXPECT_EQ(network().gigeStation(2), &a.station(3));

    network().setGigeOrder({&a.station(3)});
    ASSERT_EQ(network().gigeStationCount(), 3u);
    EXPECT_EQ(network().gigeStation(0), &a.station(3));
    EXPECT_EQ(network().gigeStation(1), &a.station(1));
}

TEST_F(Network, CameraLinkStationsByBoardAndBySerialPort) {
    DeviceConfig c = device("QZC", 2, Link::CameraLink);
    c.boardType = 3;
    // Stations take consecutive board indices from here, so the two stations sit at 4 and 5.
    c.firstBoardIndex = 4;
    // One name for two stations: it goes to station 1, and station 2 falls back to its default
    // port name.
    c.serialPorts = {"COM7"};
    auto& cl = addDevice(c);

    EXPECT_EQ(network().cameraLinkStation(3, 4), &cl.station(1));
    EXPECT_EQ(network().cameraLinkStation(3, 5), &cl.station(2));
    EXPECT_EQ(network().cameraLinkStation(1, 4), nullptr);
    EXPECT_EQ(network().cameraLinkStation(3, -1), nullptr);
    EXPECT_EQ(network().cameraLinkStationBySerialPort("COM7"), &cl.station(1));
    EXPECT_EQ(network().cameraLinkStationBySerialPort("COM6"), &cl.station(2)) << "default name";
    EXPECT_EQ(network().gigeStationCount(), 0u);

    DeviceConfig clash = device("QZD", 1, Link::CameraLink);
    clash.boardType = 3;
    // Index 5 of board type 3 already belongs to the second station above.
    clash.firstBoardIndex = 5;
    EXPECT_THROW(addDevice(clash), std::invalid_argument);
    // Moves to a free board index, so the repeated port name is the sole conflict left.
    clash.firstBoardIndex = 9;
    clash.serialPorts = {"COM7"};
    EXPECT_THROW(addDevice(clash), std::invalid_argument);
    // The refused devices must not stay behind in the network, not even in part.
    EXPECT_EQ(network().deviceCount(), 1u);
}

TEST_F(Network, StationsReportTheirDevicesIdentity) {
    auto& d = addDevice(device("QZ1590000012345", 3));
    for (int p = 1; p <= 3; ++p) {
        Station& s = d.station(p);
        EXPECT_EQ(s.position(), p);
        EXPECT_EQ(s.portCount(), 3);
        EXPECT_EQ(s.serial(), "QZ1590000012345");
        EXPECT_EQ(s.model().model, "QOR-ZELT-1590-10GM-AA");
    }
    // Positions outside 1 to 3 throw, in contrast to the network's lookups, which return null.
    EXPECT_THROW(d.station(0), std::out_of_range);
    EXPECT_THROW(d.station(4), std::out_of_range);
}

TEST_F(Network, DpiSelectsTheModelsGeometry) {
    Station& s = addDevice().station(3);
    EXPECT_EQ(s.dpiIndex(), qorzelt_sim::kDpi300);
    EXPECT_EQ(s.pictureWidth(), 3485u);
    EXPECT_EQ(s.geometry().rowPitch, 7448u);
    ASSERT_TRUE(s.setDpiIndex(qorzelt_sim::kDpi600));
    EXPECT_EQ(s.pictureWidth(), 6953u);
    EXPECT_EQ(s.geometry().lineIdOffset, 14740u);
    EXPECT_FALSE(s.setDpiIndex(qorzelt_sim::kDpi1200)) << "not offered by the model";
    // The refused change leaves the earlier selection in force.
    EXPECT_EQ(s.dpiIndex(), qorzelt_sim::kDpi600);
    // Asking for the width at a resolution the model lacks gives 0 and does not throw.
    EXPECT_EQ(s.pictureWidth(qorzelt_sim::kDpi1200), 0u);
}

TEST_F(Network, ExplicitModelDescriptionGivesItsGeometryAndBehaviours) {
    qorzelt_sim::ModelDescription m;
    // The inner list holds one picture width per station: 40 for station 1 and 48 for station 2.
    m.dpis = {{qorzelt_sim::kDpi600, 600, 64, {40, 48}, 48, 56}};
    m.defaultDpiIndex = qorzelt_sim::kDpi600;
    m.registerSeeds = {{0x3000000, 0x11}};
    // A behaviour is a function applied to a station. This one makes register 0x10 read-only,
    // which is why the write to station 1 below is refused.
    m.behaviours = {[](Station& s) { s.registers().setHook(0x10, qorzelt_sim::readOnlyHook()); }};
    DeviceConfig c = device("QZX", 2);
    // With a description supplied, the name need not be known to the catalogue.
    c.model = "NOT-IN-ANY-CATALOGUE";
    c.modelDescription = m;

    auto& d = addDevice(c);
    EXPECT_EQ(d.modelName(), "NOT-IN-ANY-CATALOGUE");
    EXPECT_EQ(d.station(2).pictureWidth(), 48u);
    EXPECT_EQ(d.station(2).registers().peek(0x3000000), 0x11u);
    EXPECT_FALSE(d.station(1).writeRegister(0x10, 1));

    c.stations = 3;  // the explicit model has widths for two stations only
    EXPECT_THROW(addDevice(c), std::invalid_argument);
}

TEST_F(Network, CommandsKnownUnknownAndHooked) {
    Station& s = addDevice().station(1);
    EXPECT_TRUE(s.executeCommand("AcquisitionStart"));
    EXPECT_TRUE(s.executeCommand("AcquisitionStop"));
    EXPECT_FALSE(s.executeCommand("SelfDestruct"));
    int starts = 0;
    // The hook's return value becomes the result of executeCommand: starts is 1 on the first call,
    // giving true, and 2 on the second, giving false.
    s.setCommandHook("AcquisitionStart", [&](Station& st, std::string_view) {
        ++starts;
        st.setCameraOutputting(true);
        return starts == 1;
    });
    EXPECT_TRUE(s.executeCommand("AcquisitionStart"));
    EXPECT_FALSE(s.executeCommand("AcquisitionStart"));
    // The state set by the hook stays although the second command reported failure.
    EXPECT_TRUE(s.cameraOutputting());

    const auto entries = network().journal().entries();
    std::vector<bool> failed;
    for (const auto& e : entries) failed.push_back(e.failed);
    // In call order: start, stop, the unknown command, then the hooked start twice. Refused
    // commands are journalled as well.
    EXPECT_EQ(failed, (std::vector<bool>{false, false, true, false, true}));
    EXPECT_EQ(entries[2].command, "SelfDestruct");
}

TEST_F(Network, LinesFlowOnlyWhileBoardGrabsAndCameraOutputs) {
    auto& d = addDevice();
    Station& s = d.station(2);
    EXPECT_FALSE(s.linesFlow());
    s.setBoardGrabbing(true);
    EXPECT_FALSE(s.linesFlow());
    // With the camera still silent the wait runs into its timeout and reports false.
    EXPECT_FALSE(s.waitForLinesFlow(1ms));
    s.setCameraOutputting(true);
    EXPECT_TRUE(s.linesFlow());
    EXPECT_FALSE(d.station(1).linesFlow()) << "state is per station";
    // Removal stops the lines although both flags were left set.
    d.remove();
    EXPECT_FALSE(s.linesFlow());
}

TEST_F(Network, TheProgrammedInternalLinePeriodPacesTheStation) {
    Station& s = addDevice().station(1);
    const std::uint32_t before = s.linePeriodTicks();
    ASSERT_TRUE(s.writeRegister(0x01020014, 4000));  // 50 kHz
    EXPECT_EQ(s.linePeriodTicks(), 4000u);
    ASSERT_TRUE(s.writeRegister(0x01020014, 0));
    EXPECT_EQ(s.linePeriodTicks(), 4000u) << "a period of 0 would stop the clock; it is ignored";
    EXPECT_NE(before, 0u);
}

TEST_F(Network, WaitForLinesFlowWakesWhenAnotherThreadStartsThem) {
    Station& s = addDevice().station(1);
    // Set before the thread starts, so the camera's output is the one condition still missing.
    s.setBoardGrabbing(true);
    std::thread starter([&] {
        // The delay makes it likely that the main thread is already waiting. If it is not, the
        // wait finds the lines flowing and the test still passes.
        std::this_thread::sleep_for(20ms);
        s.setCameraOutputting(true);
    });
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(s.waitForLinesFlow(5s));
    // A wait that noticed the change just at its 5 s timeout would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 4s);
    // Destroying a joinable thread ends the process, so the checks above use EXPECT, which lets
    // the test reach this join.
    starter.join();
}

TEST_F(Network, RemovedDeviceFailsAccessAndTellsObserversOnce) {
    auto& d = addDevice();
    auto& other = addDevice(device("QZ2", 1));
    std::vector<std::string> removed;
    // A value the count cannot have here, so an observer that never ran is noticed. The expected 1
    // is the other device's station: the removed device has left the list before observers are
    // told.
    std::size_t countSeenInside = 99;
    qorzelt_sim::NetworkObserver observer;
    observer.deviceRemoved = [&](qorzelt_sim::Device& dev) {
        removed.push_back(dev.serial());
        countSeenInside = network().gigeStationCount();  // no simulation lock is held here
    };
    const auto id = qorzelt_sim::addObserver(observer);

    d.remove();
    // Removing a device again is allowed and must not notify a second time.
    d.remove();
    // The observer refers to locals of this test and must be gone before they are. It also keeps
    // the next removal out of the list.
    qorzelt_sim::removeObserver(id);
    other.remove();

    EXPECT_EQ(removed, std::vector<std::string>{"QZ000000001"});
    EXPECT_EQ(countSeenInside, 1u);
    // A failed read must leave the caller's variable untouched, so it starts with a recognisable
    // 5.
    std::uint32_t value = 5;
    EXPECT_FALSE(d.station(1).readRegister(0, value));
    EXPECT_FALSE(d.station(1).writeRegister(0, 1));
    EXPECT_FALSE(d.station(1).executeCommand("AcquisitionStart"));
    EXPECT_EQ(value, 5u);
    const auto entries = network().journal().entries();
    // Accesses to a removed device are still journalled, one failed entry for each of the three
    // calls.
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& e : entries) EXPECT_TRUE(e.failed);
}

TEST_F(Network, OpenResourcesAreCountedPerStation) {
    auto& d = addDevice();
    Station& s = d.station(2);
    EXPECT_TRUE(s.tryOpen(Resource::Camera));
    EXPECT_FALSE(s.tryOpen(Resource::Camera)) << "a second open is refused";
    // Each kind of resource is tracked separately, so the board can be opened while the camera is
    // open.
    EXPECT_TRUE(s.tryOpen(Resource::Board));
    EXPECT_TRUE(d.station(3).tryOpen(Resource::SerialPort));

    // Open resources are listed station by station: the two of station 2 come before the one of
    // station 3.
    auto open = network().openResources();
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(open[0].station, 2);
    EXPECT_EQ(open[0].resource, Resource::Camera);
    EXPECT_EQ(open[2].station, 3);
    EXPECT_EQ(open[2].resource, Resource::SerialPort);

    EXPECT_TRUE(s.close(Resource::Camera));
    // Closing something that is not open reports false and changes nothing.
    EXPECT_FALSE(s.close(Resource::Camera));
    EXPECT_TRUE(s.close(Resource::Board));
    EXPECT_TRUE(d.station(3).close(Resource::SerialPort));
    EXPECT_TRUE(network().openResources().empty());
}

TEST(NetworkReset, ObserversHearOfResetsAndAnInvalidConfigLeavesAnEmptyNetwork) {
    int resets = 0;
    qorzelt_sim::NetworkObserver observer;
    observer.beforeReset = [&] { ++resets; };
    const auto id = qorzelt_sim::addObserver(observer);

    qorzelt_sim::resetNetwork(qorzelt_sim::defaultNetworkConfig());
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(qorzelt_sim::network().gigeStationCount(), 3u);

    qorzelt_sim::NetworkConfig bad;
    bad.delivery = qorzelt_sim::Delivery::Fast;
    // Five stations are more than a device may have, so the reset below throws.
    bad.devices.push_back(device("QZ", 5));
    EXPECT_THROW(qorzelt_sim::resetNetwork(bad), std::invalid_argument);
    // Observers are called before the configuration is refused, so they hear of the failed reset
    // too.
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(qorzelt_sim::network().deviceCount(), 0u);
    // The delivery mode of the refused configuration is still applied, though its device is not.
    EXPECT_EQ(qorzelt_sim::network().delivery(), qorzelt_sim::Delivery::Fast);
    // The callback holds a reference to the local counter, so it has to be unregistered before the
    // test returns.
    qorzelt_sim::removeObserver(id);
}

}  // namespace
