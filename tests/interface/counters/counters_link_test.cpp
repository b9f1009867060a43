// The clock and the temperatures of a CameraLink device: register frames over its COM port with
// the caller's time-out.
#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/clock_registers.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/serial_peer.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

class CountersOverSerialTest : public SimCameraTest {
protected:
    void SetUp() override {
        SimCameraTest::SetUp();
        if (HasFatalFailure()) return;
        // Model 0x62111: two stations on COM51 and COM52.
        device_ = &addDevice(cameraLinkDevice("QOR-ZELT-1590-CLM-3F", 2, 51));
        std::int32_t index = -1;
        ASSERT_EQ(registerCameraLink(*device_, 0x62111, index), QOR_SUCCESS);
        ASSERT_EQ(camera().QorZELT_Cmd_Open(index), QOR_SUCCESS);
        network().journal().clear();
    }
    qorzelt_sim::Device* device_ = nullptr;
};

TEST_F(CountersOverSerialTest, ClockReadsTheLowWordFrameFirst) {
    qorzelt_sim::holdClock(device_->station(2), 0x0000000500000007);
    std::uint64_t ticks = 0;
    ASSERT_EQ(camera().QorZELT_Get_Device_RTC(2, ticks, 500), QOR_SUCCESS);
    EXPECT_EQ(ticks, 0x0000000500000007U);
    // The peer answers only whole, well-formed frames: a read of 0x010F0000 is the request
    // 55 01 01 0F 00 00 AA AA AA AA.
    const auto entries = journal();
    ASSERT_EQ(entries.size(), 2U);
    for (const auto& e : entries) {
        EXPECT_EQ(e.station, 2);
        EXPECT_EQ(e.link, qorzelt_sim::Link::CameraLink);
        EXPECT_EQ(e.operation, qorzelt_sim::Operation::Read);
    }
    EXPECT_EQ(entries[0].address, qorzelt_sim::kClockLowRegister);
    EXPECT_EQ(entries[1].address, qorzelt_sim::kClockHighRegister);
}

TEST_F(CountersOverSerialTest, AnswerAfterTheCallersTimeoutIsAFailedRead) {
    using std::chrono::milliseconds;
    qorzelt_sim::serialPeer(device_->station(1))
        .setFault({qorzelt_sim::SerialReplyFault::Late, 0, milliseconds(300), 1});
    std::uint64_t ticks = 11;
    EXPECT_EQ(camera().QorZELT_Get_Device_RTC(1, ticks, 50), QOR_READ_FAILED);
    EXPECT_EQ(ticks, 11U);
}

}  // namespace
}  // namespace qorzelt::test
