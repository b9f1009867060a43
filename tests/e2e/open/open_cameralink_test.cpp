// Opening and closing a CameraLink device: its stations reached through their COM ports (the
// simulation's serial peers) and frame grabbers.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/serial_peer.h"
#include "qorzelt_sim/station.h"
#include "support/fake_clock.h"
#include "support/sim/sim_camera.h"
#include "support/sim/sim_network_fixture.h"

namespace qorzelt::test {
namespace {

class OpenCameraLinkTest : public SimNetworkTest {
protected:
    // GoogleTest makes a new fixture object for each test, so each test gets its own clock. As a
    // member it is built after the base class and destroyed before it.
    ScopedFakeClock fakeClock_;
};

TEST_F(OpenCameraLinkTest, OpensOverSerialPortsReportsThemAndCloses) {
    // Model 0x62111: three stations on COM31 to COM33.
    qorzelt_sim::Device& device = addDevice(cameraLinkDevice("QOR-ZELT-1590-CLM-3F", 3, 31));
    // Starts at -1, an index QorZELT_Cmd_Open refuses, so a registration that left it unset could
    // not pass for device 0.
    std::int32_t index = -1;
    ASSERT_EQ(registerCameraLink(device, 0x62111, index), QOR_SUCCESS);

    QorZELTCamera camera;
    ASSERT_EQ(camera.QorZELT_Cmd_Open(index), QOR_SUCCESS);
    // Station positions count from 1. Both the board and the serial port must be open on each of
    // the three.
    for (int p = 1; p <= 3; ++p) {
        EXPECT_TRUE(device.station(p).isOpen(qorzelt_sim::Resource::Board)) << p;
        EXPECT_TRUE(device.station(p).isOpen(qorzelt_sim::Resource::SerialPort)) << p;
    }

    QorZELT_DeviceInfo info{};
    ASSERT_EQ(camera.QorZELT_Get_DevInfo(info), QOR_SUCCESS);
    // This is the value for CameraLink; the devices opened in open_close_test.cpp report 1.
    EXPECT_EQ(info.mTransLayerType, 2);
    EXPECT_EQ(info.PortCount, 3);
    EXPECT_EQ(info.DeviceType, 0x62111);
    // Ports holds the records back to back as raw storage, so record i starts i record sizes in
    // and belongs to station i + 1. Copying it out avoids reading the storage through a pointer of
    // another type.
    for (std::size_t i = 0; i < 3; ++i) {
        QorZELT_SerialPortInfo record;
        std::memcpy(&record, info.Ports + i * sizeof record, sizeof record);
        const std::string expected = qorzelt_sim::serialPeer(device.station(static_cast<int>(i) + 1))
                                         .portText();
        EXPECT_EQ(std::string_view(record.PortName), expected) << "ascending station " << i + 1;
    }

    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
    // Nothing may stay held after the close, or the second open below would meet its own
    // leftovers.
    EXPECT_TRUE(network().openResources().empty());
    // Open again after the close.
    EXPECT_EQ(camera.QorZELT_Cmd_Open(index), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test
