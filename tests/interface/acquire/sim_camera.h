#pragma once

// A camera opened through the camera class on a simulated device, with frames delivered in step
// mode and the fake clock installed, and its private object at hand for the few cases a test
// must reach behind the interface (a failing allocation, a ring size no setter offers yet).

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/journal.h"
#include "support/fake_clock.h"
#include "support/sim/sim_network_fixture.h"

namespace qorzelt::test {

// The private object behind a camera: the camera's one field.
QorZELTCamera_p& privateOf(QorZELTCamera& camera);

class SimCameraTest : public SimNetworkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the device, lets `prepare` seed its stations' registers, finds it and opens it;
    // the journal is cleared afterwards.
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
    // Finds the devices of the network and opens device 0 into camera().
    void openFound();

    QorZELTCamera& camera() { return *camera_; }
    // Destroys the camera (whatever state it is in) and constructs a new one.
    void replaceCamera();
    QorZELTCamera_p& cameraPrivate() { return privateOf(*camera_); }
    FakeClock& clock() { return clock_.clock(); }

    // The journal entries of device 0 since the last clear.
    std::vector<qorzelt_sim::JournalEntry> journal();

private:
    ScopedFakeClock clock_;
    std::unique_ptr<QorZELTCamera> camera_;
};

}  // namespace qorzelt::test
