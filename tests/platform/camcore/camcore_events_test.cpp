// Camera-library stand-in: "DeviceRemove" on the library's own event thread, and the promise
// that no handler runs after close or unregister returns.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "camcore_test_support.h"
#include "support/watchdog.h"

namespace {

using namespace std::chrono_literals;

// Polls a condition for at most two seconds.
bool eventually(const std::function<bool()>& pred) { return qorzelt::test::waitUntil(pred, 2s); }

// Context object for the handler. The test fills in the plain fields before it registers, and the
// event thread only reads them; results come back through atomics, so the two threads need no
// lock. The library is given a raw pointer to it, so it has to stay alive as long as a handler can
// run.
struct Recorder {
    std::atomic<int> calls{0};
    std::atomic<bool> running{false};
    std::atomic<bool> started{false};  // stays set once the handler began
    std::atomic<bool> onOtherThread{false};
    // Taken where the Recorder is constructed, which is the test's own thread; the handler
    // compares its thread id with this one.
    std::thread::id testThread = std::this_thread::get_id();
    std::chrono::milliseconds delay{0};
    CamHandle closeFromInside = nullptr;
    bool unregisterFromInside = false;
    std::atomic<CamStatus> insideResult{1};

    static void handler(void* context) {
        auto* r = static_cast<Recorder*>(context);
        r->running = true;
        r->started = true;
        r->onOtherThread = std::this_thread::get_id() != r->testThread;
        // Holds the handler open so that an unregister or close on the test thread has something
        // to wait for.
        if (r->delay.count() > 0) std::this_thread::sleep_for(r->delay);
        if (r->closeFromInside != nullptr) {
            r->insideResult = r->unregisterFromInside
                                  ? CamDevUnregisterCallback(r->closeFromInside, "DeviceRemove")
                                  : CamDevClose(r->closeFromInside);
        }
        // Counted after the inside call has returned, so a test that sees calls == 1 may also read
        // insideResult.
        r->calls.fetch_add(1);
        r->running = false;
    }
};

class CamEvents : public qorzelt::test::CamCoreTest {
protected:
    // The first device takes camera indexes 0 to 2, one for each of its three stations; the second
    // has a single station, which becomes index 3.
    void SetUp() override {
        CamCoreTest::SetUp();
        addDevice();
        qorzelt_sim::DeviceConfig other;
        other.serial = "QZ000000002";
        other.stations = 1;
        addDevice(other);
    }
};

TEST_F(CamEvents, RemovalIsReportedOnAnotherThreadToTheRemovedDevicesCamerasOnly) {
    Recorder removed, stays;
    CamHandle a = open(0);
    CamHandle b = open(3);  // station of the second device
    ASSERT_EQ(CamDevRegisterCallback(a, "DeviceRemove", &Recorder::handler, &removed), CAM_OK);
    ASSERT_EQ(CamDevRegisterCallback(b, "DeviceRemove", &Recorder::handler, &stays), CAM_OK);

    network().device(0).remove();
    ASSERT_TRUE(eventually([&] { return removed.calls == 1; }));
    EXPECT_TRUE(removed.onOtherThread);
    // That something does not happen can only be checked by waiting: a second report, or one to
    // the wrong camera, gets 20 ms to show up before the counts are read.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(removed.calls, 1) << "once per removal";
    EXPECT_EQ(stays.calls, 0);

    // Both cameras are closed before the recorders go out of scope, because the registrations
    // point at them.
    EXPECT_EQ(CamDevClose(a), CAM_OK);
    EXPECT_EQ(CamDevClose(b), CAM_OK);
}

// One station of a device goes alone: only its camera hears of it, and only its accesses fail.
TEST_F(CamEvents, StationRemovalIsReportedToThatStationsCameraOnly) {
    Recorder removed, sibling;
    CamHandle a = open(0);
    CamHandle b = open(1);  // the next station of the same device
    ASSERT_EQ(CamDevRegisterCallback(a, "DeviceRemove", &Recorder::handler, &sibling), CAM_OK);
    ASSERT_EQ(CamDevRegisterCallback(b, "DeviceRemove", &Recorder::handler, &removed), CAM_OK);

    // Stations are numbered from 1 and camera indexes from 0, so station 2 is index 1, the camera
    // opened as b.
    network().device(0).station(2).remove();
    ASSERT_TRUE(eventually([&] { return removed.calls == 1; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(removed.calls, 1) << "once per removal";
    EXPECT_EQ(sibling.calls, 0);
    std::uint32_t word = 0;
    EXPECT_EQ(CamDevPortRead(a, &word, 0x01000020, 4), CAM_OK);
    EXPECT_EQ(CamDevPortRead(b, &word, 0x01000020, 4), CAM_ERR_IO);
    EXPECT_TRUE(network().device(0).station(2).removed());
    EXPECT_FALSE(network().device(0).removed());

    EXPECT_EQ(CamDevClose(a), CAM_OK);
    EXPECT_EQ(CamDevClose(b), CAM_OK);
}

// All the refused registrations share one recorder, so the removal at the end would expose any of
// them that had taken effect after all.
TEST_F(CamEvents, RegistrationRefusals) {
    Recorder r;
    CamHandle h = open(0);
    EXPECT_EQ(CamDevRegisterCallback(h, "FrameReady", &Recorder::handler, &r), CAM_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CamDevRegisterCallback(h, "DeviceRemove", nullptr, &r), CAM_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CamDevRegisterCallback(nullptr, "DeviceRemove", &Recorder::handler, &r),
              CAM_ERR_INVALID_ARGUMENT);
    // The arguments of the next call are valid; it fails only because of the armed fault, and must
    // leave nothing registered either.
    network().callFaults().failNext("CamDevRegisterCallback");
    EXPECT_EQ(CamDevRegisterCallback(h, "DeviceRemove", &Recorder::handler, &r), CAM_ERR_INJECTED);
    network().device(0).remove();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(r.calls, 0) << "nothing was registered";
    EXPECT_EQ(CamDevClose(h), CAM_OK);
}

TEST_F(CamEvents, NoHandlerRunsAfterUnregisterOrCloseReturns) {
    enum class End { Unregister, Close };
    for (End end : {End::Unregister, End::Close}) {
        // The rounds vary the timing: even ones have a handler that takes 5 ms, odd ones a handler
        // without delay, and every fourth waits until the handler has begun. Round 0 therefore
        // ends during or just after the handler, round 2 may end before it starts, and round 1
        // races a short one.
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            // The previous round removed its device, so each round needs a new network, a new
            // device and the manager brought up again.
            qorzelt_sim::resetNetwork({});
            addDevice();
            ASSERT_EQ(CamManInitialize(), CAM_OK);
            Recorder r;
            r.delay = (round % 2 == 0) ? 5ms : 0ms;
            CamHandle h = open(0);
            ASSERT_EQ(CamDevRegisterCallback(h, "DeviceRemove", &Recorder::handler, &r), CAM_OK);
            network().device(0).remove();
            if (round % 4 == 0) {
                // Usually still inside its 5 ms delay; on a loaded machine it may be done already.
                ASSERT_TRUE(eventually([&] { return r.started.load(); }));
            }

            if (end == End::Unregister) {
                ASSERT_EQ(CamDevUnregisterCallback(h, "DeviceRemove"), CAM_OK);
            } else {
                ASSERT_EQ(CamDevClose(h), CAM_OK);
            }
            // Checked straight after the call, before any sleep: a handler that was still running
            // would otherwise have time to finish unnoticed.
            EXPECT_FALSE(r.running) << "returned while the handler still ran";
            // Either 0 or 1 is right here, depending on whether the handler got in before the
            // call; what matters is that the number no longer changes.
            const int seen = r.calls;
            std::this_thread::sleep_for(10ms);
            EXPECT_EQ(r.calls, seen) << "a handler ran after the call returned";
            // Unregistering leaves the camera open, so it still needs its close; in the other case
            // the handle is already gone.
            if (end == End::Unregister) {
                ASSERT_EQ(CamDevClose(h), CAM_OK);
            }
        }
    }
}

TEST_F(CamEvents, UnregisteredBeforeRemovalHearsNothing) {
    Recorder r;
    CamHandle h = open(0);
    ASSERT_EQ(CamDevRegisterCallback(h, "DeviceRemove", &Recorder::handler, &r), CAM_OK);
    ASSERT_EQ(CamDevUnregisterCallback(h, "DeviceRemove"), CAM_OK);
    network().device(0).remove();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(CamDevClose(h), CAM_OK);
}

// Close and unregister wait for a running handler, but here the caller is that handler, so waiting
// would mean waiting for itself.
TEST_F(CamEvents, HandlerMayCloseOrUnregisterItsOwnCamera) {
    for (bool unregister : {false, true}) {
        SCOPED_TRACE(unregister ? "unregister" : "close");
        qorzelt_sim::resetNetwork({});
        addDevice();
        ASSERT_EQ(CamManInitialize(), CAM_OK);
        Recorder r;
        CamHandle h = open(0);
        r.closeFromInside = h;
        r.unregisterFromInside = unregister;
        ASSERT_EQ(CamDevRegisterCallback(h, "DeviceRemove", &Recorder::handler, &r), CAM_OK);
        network().device(0).remove();
        // The count rises only after the inside call returns, so a deadlock shows up as the
        // two-second wait running out.
        ASSERT_TRUE(eventually([&] { return r.calls == 1; })) << "the handler deadlocked";
        EXPECT_EQ(r.insideResult, CAM_OK);
        const bool stillOpen = network().device(0).station(1).isOpen(qorzelt_sim::Resource::Camera);
        // Closing gives up the station's camera, while unregistering must leave it open; the
        // expected state is therefore the same as the loop's flag.
        EXPECT_EQ(stillOpen, unregister);
        if (unregister) {
            EXPECT_EQ(CamDevClose(h), CAM_OK);
        }
    }
}

// Each round after the first depends on the reset before it: the registration and removal made on
// the new network must be reported as on the first one.
TEST_F(CamEvents, ReportingResumesAfterAResetStoppedTheEventThread) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Recorder r;
        CamHandle h = open(0);
        ASSERT_EQ(CamDevRegisterCallback(h, "DeviceRemove", &Recorder::handler, &r), CAM_OK);
        network().device(0).remove();
        ASSERT_TRUE(eventually([&] { return r.calls == 1; }));
        ASSERT_EQ(CamDevClose(h), CAM_OK);
        qorzelt_sim::resetNetwork({});
        addDevice();
        ASSERT_EQ(CamManInitialize(), CAM_OK);
    }
}

}  // namespace
