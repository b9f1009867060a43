// The callback thread on a started camera: what it fires and in which order, when it runs at
// all, the status it hands over, and the lost-frame and time-out callbacks at their call count.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "interface/callback/callback_rig.h"
#include "interface/qor_zelt_callback_thread.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"

namespace qorzelt::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint32_t> sequence(std::size_t frames, bool withStart, bool withEnd) {
    std::vector<std::uint32_t> out;
    if (withStart) out.push_back(QOR_CALLBACK_START);
    out.insert(out.end(), frames, QOR_CALLBACK_FRAME);
    if (withEnd) out.push_back(QOR_CALLBACK_END);
    return out;
}

std::vector<std::int64_t> frameCounts(QorZELTCamera_p& camera, qorzelt::FrameCountList& list) {
    std::lock_guard lock(camera.frameCountMutex);
    return list.entries();
}

class CallbackThreadTest : public CallbackCameraTest {};

TEST_F(CallbackThreadTest, FiresStartOnceAFramePerImageAndEndOnceBeforeStopReturns) {
    openGigE(2);
    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_START, QOR_CALLBACK_FRAME, QOR_CALLBACK_END});
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliverTaken(recorder, 5);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);

    // END has run by the time Stop returns, and the thread is gone.
    EXPECT_EQ(recorder.kinds(), sequence(5, true, true));
    EXPECT_FALSE(cameraPrivate().callbackWorker.joinable());

    const std::vector<CallbackEvent> events = recorder.events();
    EXPECT_NE(events.front().thread, std::this_thread::get_id());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].thread, events.front().thread) << "event " << i;
        EXPECT_EQ(events[i].user, &recorder) << "event " << i;
    }
    EXPECT_EQ(events.front().status.acquireCalls, 0);
    std::uint64_t lastFrame = 0;
    for (std::size_t k = 1; k <= 5; ++k) {
        EXPECT_EQ(events[k].status.acquireCalls, static_cast<std::int64_t>(k));
        EXPECT_EQ(events[k].status.lastResult, QOR_SUCCESS);
        EXPECT_GT(events[k].frameNumber, lastFrame) << "frame " << k;
        lastFrame = events[k].frameNumber;
    }
    // END reports the last acquisition: the fifth, when Stop came before the thread asked for
    // another, else the one Stop released, which counts and failed.
    const CallbackStatus& end = events.back().status;
    ASSERT_TRUE(end.acquireCalls == 5 || end.acquireCalls == 6) << end.acquireCalls;
    EXPECT_EQ(end.lastResult, end.acquireCalls == 6 ? QOR_FAILED : QOR_SUCCESS);
}

TEST_F(CallbackThreadTest, RunsOnlyWhenAStartFindsAKindRegistered) {
    openGigE(1);
    CallbackRecorder recorder;
    // A registration without a function counts as none.
    ASSERT_EQ(camera().QorZELT_RegisterCallback(QOR_CALLBACK_FRAME, nullptr, &recorder),
              QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    EXPECT_FALSE(cameraPrivate().callbackWorker.joinable());
    EXPECT_EQ(cameraPrivate().callbackCount, 0);

    // Registering during a run without a thread takes effect at the next start.
    recorder.registerKinds(camera(), {QOR_CALLBACK_FRAME});
    deliver(2);
    EXPECT_FALSE(cameraPrivate().callbackWorker.joinable());
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(recorder.count(QOR_CALLBACK_FRAME), 0u);

    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    EXPECT_EQ(cameraPrivate().callbackCount, 1);
    deliverTaken(recorder, 2);
    // A kind registered while the thread runs is served from its next call on.
    recorder.registerKinds(camera(), {QOR_CALLBACK_END});
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(recorder.kinds(), sequence(2, false, true));
}

TEST_F(CallbackThreadTest, StatusCountsTheFramesOfTheLastSecondAndStationOnesRates) {
    // Three stations of 7448-byte rows on three ports at 16 kHz (12500 ticks a line):
    // 7448 * 16000 * 8 * 3 bits a second are 2727.5390625 mebibits.
    openGigE(3);
    ASSERT_EQ(camera().QorZELT_Set_Acq_Intern_TrigPeriod(16.0f, 100), QOR_SUCCESS);
    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_FRAME});
    struct Seen {
        double lineRate = 0;
        std::int32_t metadata = 0;
    };
    std::mutex seenMutex;
    std::vector<Seen> seen;
    QorZELTCamera_p& cameraP = cameraPrivate();
    recorder.onEvent(QOR_CALLBACK_FRAME, [&](QorZELTCamera&, const CallbackEvent&) {
        // Station 1 as this image left it (no other frame comes before the next delivery).
        const Operator& first = *cameraP.stations.front();
        {
            std::lock_guard lock(seenMutex);
            seen.push_back({first.m_lineRate.load(), first.m_param.m_metaDataState});
        }
        // One image every 20 ms of fake time.
        clock().advance(20ms);
    });
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliverTaken(recorder, 60);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);

    const std::vector<CallbackEvent> events = recorder.events();
    ASSERT_EQ(events.size(), 60u);
    for (std::size_t k = 1; k <= events.size(); ++k) {
        const CallbackStatus& status = events[k - 1].status;
        // Acquisitions begun less than 1000 ms before this one: 50 at 20 ms each.
        EXPECT_EQ(status.frameRate, static_cast<std::int32_t>(std::min<std::size_t>(k, 50)))
            << "image " << k;
        const Seen& s = seen[k - 1];
        EXPECT_EQ(status.lineRate, s.lineRate) << "image " << k;
        EXPECT_EQ(status.lineRate, 16000.0) << "image " << k;
        EXPECT_EQ(status.flag, s.metadata) << "image " << k;
        EXPECT_EQ(status.portCount, 3) << "image " << k;
        EXPECT_DOUBLE_EQ(status.dataRate, 2727.5390625) << "image " << k;
        EXPECT_EQ(status.errorCode, 0) << "image " << k;
    }
}

// The port count is the register map's NETWORK_PORTS of station 1, not the number of stations;
// the data rate is station 1's row pitch times its line rate in mebibits, times that count.
struct PortCase {
    const char* model;
    int stations;
    std::int32_t ports;
    float lineKhz;    // the internal line rate the test programs
    double dataRate;  // pitch (bytes) * kHz * 1000 * 8 * ports / 2^20
};

class CallbackStatusPorts : public CallbackCameraTest,
                            public ::testing::WithParamInterface<PortCase> {};

TEST_P(CallbackStatusPorts, ReportsTheRegisterMapsPortCount) {
    const PortCase& c = GetParam();
    qorzelt_sim::DeviceConfig config;
    config.model = c.model;
    openGigE(c.stations, config);
    ASSERT_EQ(camera().QorZELT_Set_Acq_Intern_TrigPeriod(c.lineKhz, 100), QOR_SUCCESS);
    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_START, QOR_CALLBACK_FRAME});
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliverTaken(recorder, 1);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    for (const CallbackEvent& e : recorder.events()) EXPECT_EQ(e.status.portCount, c.ports);
    const CallbackEvent frame = recorder.events().back();
    ASSERT_EQ(frame.kind, QOR_CALLBACK_FRAME);
    EXPECT_EQ(frame.status.lineRate, c.lineKhz * 1000.0);
    EXPECT_DOUBLE_EQ(frame.status.dataRate, c.dataRate);
}

INSTANTIATE_TEST_SUITE_P(
    Models, CallbackStatusPorts,
    ::testing::Values(PortCase{"QOR-ZELT-870-10GM-AA", 2, 2, 20.0f, 2272.94921875},    // 7448 B
                      PortCase{"QOR-ZELT-1590-10GM-AA", 3, 3, 10.0f, 1704.7119140625}, // 7448 B
                      PortCase{"QOR-ZELT-1380-10GM-AA1", 4, 4, 8.0f, 1216.796875}),    // 4984 B
    [](const auto& info) { return "Stations" + std::to_string(info.param.stations); });

TEST_F(CallbackThreadTest, LinesLostInFrameFiveFireFrameLostAfterCallFiveBeforeItsFrame) {
    qorzelt_sim::DeviceConfig config;
    // The first skipped identifier falls in the middle of frame 5, the next in frame 10.
    config.loseLineEvery = 4 * kFrameRows + kFrameRows / 2;
    openGigE(2, config);
    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_FRAME, QOR_CALLBACK_FRAME_LOST});
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliverTaken(recorder, 7);

    std::vector<std::uint32_t> expected = sequence(7, false, false);
    expected.insert(expected.begin() + 4, QOR_CALLBACK_FRAME_LOST);
    EXPECT_EQ(recorder.kinds(), expected);
    const std::vector<CallbackEvent> events = recorder.events();
    EXPECT_EQ(events[4].status.acquireCalls, 5);
    // The status of the image with the lost lines already counts them.
    EXPECT_GT(events[4].status.errorCode, 0);
    // The entry is gone once it fired.
    EXPECT_TRUE(frameCounts(cameraPrivate(), cameraPrivate().lostFrameCounts).empty());
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

TEST_F(CallbackThreadTest, TimeOutFiresAtTheCallCountItWasNotedAtBeforeThatFrame) {
    qorzelt_sim::Device& sim = openGigE(2);
    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_FRAME, QOR_CALLBACK_TIMEOUT});
    // The thread waits inside FRAME 3 until the next two frames (the second a time-out) are in.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool gateOpen = false;
    recorder.onEvent(QOR_CALLBACK_FRAME, [&](QorZELTCamera&, const CallbackEvent& e) {
        if (e.status.acquireCalls != 3) return;
        std::unique_lock lock(gateMutex);
        gateChanged.wait_for(lock, kWatchdog, [&] { return gateOpen; });
    });
    for (int p = 1; p <= 2; ++p) {
        qorzelt_sim::setFrameFaults(sim.station(p), {.timeoutEvery = 5});
    }
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliverTaken(recorder, 2);
    deliver(1);
    ASSERT_TRUE(recorder.waitFor(QOR_CALLBACK_FRAME, 3));
    deliver(2);
    const std::vector<std::int64_t> noted =
        frameCounts(cameraPrivate(), cameraPrivate().timeoutFrameCounts);
    ASSERT_EQ(noted.size(), 1u);
    const std::int64_t at = noted.front();
    ASSERT_GT(at, 3) << "noted at a call already made";
    {
        std::lock_guard lock(gateMutex);
        gateOpen = true;
    }
    gateChanged.notify_all();
    ASSERT_TRUE(recorder.waitFor(QOR_CALLBACK_FRAME, static_cast<std::size_t>(at)));

    std::vector<std::uint32_t> expected = sequence(static_cast<std::size_t>(at), false, false);
    expected.insert(expected.begin() + (at - 1), QOR_CALLBACK_TIMEOUT);
    EXPECT_EQ(recorder.kinds(), expected);
    EXPECT_EQ(recorder.events()[static_cast<std::size_t>(at - 1)].status.acquireCalls, at);
    EXPECT_TRUE(frameCounts(cameraPrivate(), cameraPrivate().timeoutFrameCounts).empty());
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

TEST_F(CallbackThreadTest, ARestartForgetsTheFrameCountsOfTheRunBefore) {
    qorzelt_sim::DeviceConfig config;
    config.loseLineEvery = 4 * kFrameRows + kFrameRows / 2;
    openGigE(1, config);
    // A run without a thread leaves its lost frame in the list.
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliver(6);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    ASSERT_EQ(frameCounts(cameraPrivate(), cameraPrivate().lostFrameCounts),
              std::vector<std::int64_t>{5});

    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_FRAME, QOR_CALLBACK_FRAME_LOST});
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    EXPECT_TRUE(frameCounts(cameraPrivate(), cameraPrivate().lostFrameCounts).empty());
    EXPECT_TRUE(frameCounts(cameraPrivate(), cameraPrivate().timeoutFrameCounts).empty());
    deliverTaken(recorder, 4);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(recorder.kinds(), sequence(4, false, false)) << "a stale entry fired";
}

TEST_F(CallbackThreadTest, AThrowingCallbackIsLoggedAndTheThreadGoesOn) {
    openGigE(1);
    LogCapture log;
    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_FRAME, QOR_CALLBACK_END});
    recorder.onEvent(QOR_CALLBACK_FRAME, [](QorZELTCamera&, const CallbackEvent& e) {
        if (e.status.acquireCalls == 1) throw std::runtime_error("application fault");
    });
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliverTaken(recorder, 3);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(recorder.kinds(), sequence(3, false, true));
    const auto lines = log.newLinesContaining("application fault");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().level, "error");
}

// Two registrations that must never mix: each function expects its own user record.
struct Registration {
    int tag = 0;
    std::atomic<int>* calls = nullptr;
    std::atomic<int>* mixed = nullptr;
};

template <int Tag>
void taggedFrame(QorZELTCamera*, CallbackStatus*, QorZELT_Buffer*, void* user) {
    const auto* registration = static_cast<const Registration*>(user);
    if (registration->tag != Tag) registration->mixed->fetch_add(1);
    registration->calls->fetch_add(1);
}

TEST_F(CallbackThreadTest, EveryCallSeesTheFunctionAndUserPointerOfOneRegistration) {
    openGigE(1);
    std::atomic<int> calls{0};
    std::atomic<int> mixed{0};
    Registration first{0, &calls, &mixed};
    Registration second{1, &calls, &mixed};
    ASSERT_EQ(camera().QorZELT_RegisterCallback(QOR_CALLBACK_FRAME, &taggedFrame<0>, &first),
              QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);

    std::atomic<bool> done{false};
    std::thread application([&] {
        for (int i = 0; !done.load(); ++i) {
            const bool odd = i % 2 != 0;
            (void)camera().QorZELT_RegisterCallback(
                QOR_CALLBACK_FRAME, odd ? &taggedFrame<1> : &taggedFrame<0>,
                odd ? &second : &first);
        }
    });
    constexpr int kFrames = 200;
    for (int k = 1; k <= kFrames; ++k) {
        deliver(1);
        if (!waitUntil([&] { return calls.load() >= k; }, kWatchdog)) break;
    }
    done = true;
    application.join();
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(calls.load(), kFrames);
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
}  // namespace qorzelt::test
