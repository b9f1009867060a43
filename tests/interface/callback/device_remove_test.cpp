// The device-removed registration: GigE stations hand their removal event to the application,
// CameraLink stations have none, a closed station and a refusing camera library stop the loop
// with their code and message.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "interface/callback/callback_rig.h"
#include "qorzelt_sim/network.h"
#include "support/log_capture.h"

namespace qorzelt::test {
namespace {

using namespace std::chrono_literals;

// Drives the camera's register and unregister calls for device removal and observes them from
// three sides: the result code, the single error line naming the station that stopped the loop,
// and the simulated network's count of camera library calls. A Removals record is passed as the
// user pointer, so removing the simulated device shows up as a rising call count. The tests allow
// for callbacks that arrive after remove() has returned: they poll for an expected count, or sleep
// briefly before asserting that nothing more came.
class DeviceRemoveTest : public CallbackCameraTest {
protected:
    // Counts the removal callbacks and remembers the user pointer of the last.
    struct Removals {
        std::atomic<int> calls{0};
        std::atomic<void*> user{nullptr};
        static void onRemoved(void* user) {
            auto* self = static_cast<Removals*>(user);
            // The pointer is stored before the count goes up, so a test that has seen the expected
            // count also sees the pointer that came with it.
            self->user = user;
            self->calls.fetch_add(1);
        }
    };

    void expectOneError(LogCapture& log, const std::string& text) {
        const auto lines = log.newLinesContaining(text);
        // Has to be an ASSERT: front() below must not run on an empty vector. It also catches a
        // loop that went on and logged the same text twice.
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_EQ(lines.front().level, "error");
        // The search above matches substrings; this comparison also rules out extra text around
        // the message.
        EXPECT_EQ(lines.front().message, text);
    }

    qorzelt_sim::CallFaults& faults() { return network().callFaults(); }
};

TEST_F(DeviceRemoveTest, GigEStationsCallTheApplicationWhenTheDeviceGoes) {
    openGigE(2);
    Removals removals;
    ASSERT_EQ(camera().QorZELT_RegisterCallback_DeviceRemove(&Removals::onRemoved, &removals),
              QOR_SUCCESS);
    // Registration is per station, so two stations make two library calls, and the single remove()
    // below gives two callbacks.
    EXPECT_EQ(faults().calls("CamDevRegisterCallback"), 2u);
    device().remove();
    ASSERT_TRUE(waitUntil([&] { return removals.calls.load() == 2; }, kWatchdog));
    EXPECT_EQ(removals.user.load(), &removals);

    // The removed stations count as closed from then on.
    LogCapture log;
    // Both stations are gone, yet only station 1 is reported, because the loop returns at the
    // first station that fails.
    EXPECT_EQ(camera().QorZELT_RegisterCallback_DeviceRemove(&Removals::onRemoved, &removals),
              QOR_NOT_OPEN);
    expectOneError(log, "Station:1, RegisterCallback_DeviceRemove() error, ret:26");
}

TEST_F(DeviceRemoveTest, UnregisteredStationsTellTheApplicationNothing) {
    openGigE(2);
    Removals removals;
    ASSERT_EQ(camera().QorZELT_RegisterCallback_DeviceRemove(&Removals::onRemoved, &removals),
              QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_UnRegisterCallback_DeviceRemove(), QOR_SUCCESS);
    EXPECT_EQ(faults().calls("CamDevUnregisterCallback"), 2u);
    // Both fields have to be cleared on each station, so that no pointer to the application's
    // record stays behind after unregistering.
    for (const auto& station : cameraPrivate().stations) {
        EXPECT_EQ(station->m_removeCallback, nullptr);
        EXPECT_EQ(station->m_removeUser, nullptr);
    }
    device().remove();
    // The library decides on the removing thread whom to tell; give a wrong call time to show.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(removals.calls.load(), 0);
}

TEST_F(DeviceRemoveTest, CameraLinkDevicesHaveNoRemovalEvent) {
    openCameraLink("QOR-ZELT-1590-CLM-3F", 0x62111, 3);
    LogCapture log;
    Removals removals;
    // The device has three stations, but the refusal comes at the first one, so a single
    // unsupported line and a single error for station 1 are expected.
    EXPECT_EQ(camera().QorZELT_RegisterCallback_DeviceRemove(&Removals::onRemoved, &removals),
              QOR_CAMERALINK_UNSUPPORTED);
    EXPECT_EQ(log.newLinesContaining("CameraLink is not supported DeviceRemove function").size(),
              1u);
    expectOneError(log, "Station:1, RegisterCallback_DeviceRemove() error, ret:57");
    EXPECT_EQ(cameraPrivate().stations.front()->m_removeCallback, nullptr);

    // The unregister call logs the same unsupported line as the register call. Without a new mark
    // the count below would be 2 instead of 1.
    log.mark();
    EXPECT_EQ(camera().QorZELT_UnRegisterCallback_DeviceRemove(), QOR_CAMERALINK_UNSUPPORTED);
    EXPECT_EQ(log.newLinesContaining("CameraLink is not supported DeviceRemove function").size(),
              1u);
    expectOneError(log, "Station:1, UnRegisterCallback_DeviceRemove() error, ret:57");
    // No library call was even tried: the CameraLink refusal comes before the camera library is
    // reached.
    EXPECT_EQ(faults().calls("CamDevRegisterCallback"), 0u);
    EXPECT_EQ(faults().calls("CamDevUnregisterCallback"), 0u);
}

TEST_F(DeviceRemoveTest, AClosedStationStopsTheLoopAndTheStationsBeforeItStayRegistered) {
    openGigE(3);
    // The vector counts from 0 and the messages from 1, so stations[1] is the one logged as
    // Station:2.
    Operator& second = *cameraPrivate().stations[1];
    second.m_isOpen = false;
    LogCapture log;
    Removals removals;
    EXPECT_EQ(camera().QorZELT_RegisterCallback_DeviceRemove(&Removals::onRemoved, &removals),
              QOR_NOT_OPEN);
    // Only the flag was changed, not the station itself, so it is put back before the device is
    // removed.
    second.m_isOpen = true;
    expectOneError(log, "Station:2, RegisterCallback_DeviceRemove() error, ret:26");
    // One call stands for station 1 alone: station 2 failed the open check before its call and
    // station 3 was not reached.
    EXPECT_EQ(faults().calls("CamDevRegisterCallback"), 1u);
    EXPECT_EQ(second.m_removeCallback, nullptr);

    device().remove();
    ASSERT_TRUE(waitUntil([&] { return removals.calls.load() == 1; }, kWatchdog));
    // The wait above ends at the first callback. The pause gives a second one, from station 2 or
    // 3, time to arrive and be counted.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(removals.calls.load(), 1) << "a station after the closed one was registered";
}

struct RefusalCase {
    // Names the library function both for failNext() and for the call counter, so the two refer to
    // the same call.
    const char* call;
    bool unregister;
    const char* message;
};

class DeviceRemoveRefusal : public DeviceRemoveTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DeviceRemoveRefusal, GivesThirtySixWithTheStationInTheMessage) {
    const RefusalCase& c = GetParam();
    openGigE(2);
    Removals removals;
    if (c.unregister) {
        // Unregistering needs something registered first. These calls are counted under the
        // register name and so do not disturb the count of c.call checked below.
        ASSERT_EQ(camera().QorZELT_RegisterCallback_DeviceRemove(&Removals::onRemoved, &removals),
                  QOR_SUCCESS);
    }
    // Set only after the preparing registration, so that the refusal hits the call under test.
    faults().failNext(c.call);
    LogCapture log;
    const QOR_Result result =
        c.unregister
            ? camera().QorZELT_UnRegisterCallback_DeviceRemove()
            : camera().QorZELT_RegisterCallback_DeviceRemove(&Removals::onRemoved, &removals);
    EXPECT_EQ(result, QOR_CALLBACK_REGISTER_FAILED);
    expectOneError(log, c.message);
    // The loop stopped at the refusing station.
    EXPECT_EQ(faults().calls(c.call), 1u);
    if (c.unregister) {
        // Still registered with the camera library: a removal still reaches the application.
        EXPECT_EQ(cameraPrivate().stations.front()->m_removeUser, &removals);
        device().remove();
        // At least one is enough: station 1 was refused and station 2 was not reached, so either
        // may still report the removal.
        EXPECT_TRUE(waitUntil([&] { return removals.calls.load() >= 1; }, kWatchdog));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DeviceRemoveRefusal,
    ::testing::Values(
        RefusalCase{"CamDevRegisterCallback", false,
                    "Station:1, RegisterCallback_DeviceRemove() error, ret:36"},
        RefusalCase{"CamDevUnregisterCallback", true,
                    "Station:1, UnRegisterCallback_DeviceRemove() error, ret:36"}),
    [](const auto& info) { return info.param.unregister ? "Unregister" : "Register"; });

}  // namespace
}  // namespace qorzelt::test
