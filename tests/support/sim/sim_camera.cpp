/*
 * Brings the library up on a simulated network and takes it down again around each test.
 * SimLibraryTest puts library start and stop on top of the network fixture, and SimCameraTest adds
 * one camera, so teardown runs in reverse: camera, library, network. The free functions prepare
 * simulated devices and register them, and the journal helpers filter what was recorded for device
 * 0.
 */
#include "support/sim/sim_camera.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "driver/qor_board.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/serial_peer.h"

namespace qorzelt::test {

// The camera class holds nothing but the pointer to its private object; a standard-layout
// class shares its address with its first field.
static_assert(std::is_standard_layout_v<QorZELTCamera>);
static_assert(sizeof(QorZELTCamera) == sizeof(QorZELTCamera_p*));

QorZELTCamera_p& privateOf(QorZELTCamera& camera) {
    // Reads the camera's own address as the address of its one pointer, which is valid only while
    // both assertions above hold.
    return **reinterpret_cast<QorZELTCamera_p**>(&camera);
}

void setFrameRows(qorzelt_sim::Device& device, std::uint32_t rows) {
    // Station positions count from 1, unlike the zero-based port loop in cameraLinkDevice.
    for (int p = 1; p <= device.stationCount(); ++p) {
        device.station(p).registers().poke(kFpgaHeightRegister, rows - 1);
    }
}

qorzelt_sim::DeviceConfig cameraLinkDevice(std::string model, int stations, int firstPort) {
    qorzelt_sim::DeviceConfig config;
    config.model = std::move(model);
    config.stations = stations;
    config.link = qorzelt_sim::Link::CameraLink;
    config.boardType = 3;
    config.firstBoardIndex = 4;
    for (int p = 0; p < stations; ++p) {
        // With firstPort 5 and three stations the ports are COM5, COM6 and COM7, in station order.
        config.serialPorts.push_back("COM" + std::to_string(firstPort + p));
    }
    return config;
}

QOR_Result registerCameraLink(qorzelt_sim::Device& device, std::int32_t deviceType,
                              std::int32_t& index) {
    std::vector<CameraLinkStation> input;
    for (int p = 1; p <= device.stationCount(); ++p) {
        qorzelt_sim::Station& s = device.station(p);
        CameraLinkStation station;
        station.boardType = s.boardType();
        station.boardIndex = static_cast<std::int32_t>(s.boardIndex());
        station.station = p;
        const std::string port = qorzelt_sim::serialPeer(s).portText();
        std::memcpy(station.info.PortName, port.data(), port.size());
        input.push_back(station);
    }
    const QOR_Result result = AddCameraLinkDevice(deviceType, input);
    // Set whatever the result was: the position of the last found device, or -1 when the list is
    // empty.
    index = static_cast<std::int32_t>(g_foundDevices.size()) - 1;
    return result;
}

// ---- SimLibraryTest --------------------------------------------------------------------------

void SimLibraryTest::SetUp() {
    SimNetworkTest::SetUp();
    qorzelt_sim::setStepMode(stepMode_);
    ASSERT_EQ(QorZELTCamera::QorZELT_Initialize(), QOR_SUCCESS);
}

void SimLibraryTest::TearDown() {
    // The library ends before the network does, since the network's teardown reports everything
    // still open as a failure.
    QorZELTCamera::QorZELT_Terminate();
    SimNetworkTest::TearDown();
    qorzelt_sim::setStepMode(false);
}

void SimLibraryTest::openFound(QorZELTCamera& camera) {
    QorZELT_DeviceInfoList list{};
    ASSERT_EQ(QorZELTCamera::QorZELT_FindDevice(&list), QOR_SUCCESS);
    ASSERT_GE(list.Count, 1);
    ASSERT_EQ(camera.QorZELT_Cmd_Open(0), QOR_SUCCESS);
}

// ---- SimCameraTest ---------------------------------------------------------------------------

void SimCameraTest::SetUp() {
    SimLibraryTest::SetUp();
    // A fatal assertion only leaves the function it stands in, so the base SetUp can fail and
    // still return here.
    if (HasFatalFailure()) return;
    camera_ = std::make_unique<QorZELTCamera>();
}

void SimCameraTest::TearDown() {
    // Destruction stops and closes whatever the test left started or open.
    camera_.reset();
    SimLibraryTest::TearDown();
}

void SimCameraTest::openFound() {
    // Stops here when finding or opening failed; otherwise the clears below drop the traffic and
    // sleeps of opening, and the test sees only its own.
    ASSERT_NO_FATAL_FAILURE(openFound(*camera_));
    network().journal().clear();
    clock().clearSleeps();
}

void SimCameraTest::replaceCamera() {
    // Destroys the old camera first; assigning the new one directly would construct it while the
    // old one still existed.
    camera_.reset();
    camera_ = std::make_unique<QorZELTCamera>();
}

std::vector<qorzelt_sim::JournalEntry> SimCameraTest::journal() {
    return network().journal().entries(
        [](const qorzelt_sim::JournalEntry& e) { return e.device == 0; });
}

std::vector<std::pair<int, std::uint32_t>> SimCameraTest::writesTo(std::uint32_t address) {
    std::vector<std::pair<int, std::uint32_t>> out;
    for (const auto& e : journal()) {
        if (e.operation == qorzelt_sim::Operation::Write && e.address == address) {
            out.emplace_back(e.station, e.value);
        }
    }
    return out;
}

}  // namespace qorzelt::test
