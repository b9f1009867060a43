#pragma once

// The library on a simulated network: initialised for each test with the fake clock installed
// (its settling waits cost nothing), devices found and opened through the camera class, and the
// private object behind a camera at hand for the few cases a test must reach behind the
// interface (a failing allocation, a ring size no setter offers, the callback thread's state).
//
// SimLibraryTest leaves the cameras to the test; SimCameraTest owns one camera, with frames
// delivered in step mode.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/dpi_registers.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/station.h"
#include "support/fake_clock.h"
#include "support/sim/sim_network_fixture.h"

namespace qorzelt::test {

// The FPGA height register (rows - 1), read when a station opens.
using qorzelt_sim::kFpgaHeightRegister;

// The private object behind a camera: the camera's one field.
QorZELTCamera_p& privateOf(QorZELTCamera& camera);

// Every station of the device opens with frames of `rows` rows.
void setFrameRows(qorzelt_sim::Device& device, std::uint32_t rows);

// A CameraLink device of the model: its stations on boards of type 3 from index 4, each with a
// COM port numbered from firstPort on.
qorzelt_sim::DeviceConfig cameraLinkDevice(std::string model, int stations, int firstPort);

// Hands the simulated CameraLink device to the library as deviceType, each station by its board
// and its serial peer's port. Returns what the library gave; on success `index` is the device's
// index among the found devices.
QOR_Result registerCameraLink(qorzelt_sim::Device& device, std::int32_t deviceType,
                              std::int32_t& index);

class SimLibraryTest : public SimNetworkTest {
protected:
    // stepMode: the simulated boards deliver frames only when the test asks.
    explicit SimLibraryTest(bool stepMode = false) : stepMode_(stepMode) {}

    void SetUp() override;
    void TearDown() override;

    // Finds the devices of the network and opens device 0 into camera; fails the test on any
    // error.
    void openFound(QorZELTCamera& camera);

    FakeClock& clock() { return clock_.clock(); }

private:
    bool stepMode_;
    ScopedFakeClock clock_;
};

class SimCameraTest : public SimLibraryTest {
protected:
    SimCameraTest() : SimLibraryTest(true) {}

    void SetUp() override;
    void TearDown() override;

    // Adds the device, lets `prepare` seed its stations' registers, finds it and opens it;
    // the journal and the clock's sleeps are cleared afterwards.
    template <typename Prepare>
    qorzelt_sim::Device& openDevice(const qorzelt_sim::DeviceConfig& config, Prepare&& prepare) {
        qorzelt_sim::Device& device = addDevice(config);
        for (int p = 1; p <= device.stationCount(); ++p) prepare(device.station(p));
        openFound();
        return device;
    }
    qorzelt_sim::Device& openDevice(const qorzelt_sim::DeviceConfig& config) {
        return openDevice(config, [](qorzelt_sim::Station&) {});
    }
    // Finds the devices of the network and opens device 0 into camera(); the journal and the
    // clock's sleeps are cleared afterwards.
    void openFound();
    using SimLibraryTest::openFound;

    QorZELTCamera& camera() { return *camera_; }
    QorZELTCamera_p& cameraPrivate() { return privateOf(*camera_); }
    // Destroys the camera (whatever state it is in); replaceCamera then constructs a new one.
    void destroyCamera() { camera_.reset(); }
    void replaceCamera();

    // The journal entries of device 0 since the last clear.
    std::vector<qorzelt_sim::JournalEntry> journal();
    // The writes to one address among them, in order, as (station, value).
    std::vector<std::pair<int, std::uint32_t>> writesTo(std::uint32_t address);

private:
    std::unique_ptr<QorZELTCamera> camera_;
};

}  // namespace qorzelt::test
