// Acquisition under stress on free-running simulated devices: many start/stop cycles stopping at
// random points with the callback thread on every other cycle, removal of the device while a
// waiter blocks (the removal releases it), closing or destroying a camera that still acquires, a
// consumer slower than the ring, and an application waiter beside the callback thread. Frames
// here may be rewritten while they are looked at (the ring overwrites), so these tests read only
// the record fields, except under the frame mutex. The removal runs in step mode, so every
// station has sent its frames before it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/flow/flow_rig.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/catalogue.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network.h"

namespace qorzelt::test::flow {
namespace {

// Counts of the image callbacks of one run.
struct CallbackCounts {
    std::atomic<int> starts{0};
    std::atomic<int> frames{0};
    std::atomic<int> ends{0};
    std::atomic<std::uint64_t> lastFrameNumber{0};

    static void onStart(QorZELTCamera*, CallbackStatus*, QorZELT_Buffer*, void* user) {
        static_cast<CallbackCounts*>(user)->starts++;
    }
    static void onFrame(QorZELTCamera*, CallbackStatus*, QorZELT_Buffer* buffer, void* user) {
        auto& c = *static_cast<CallbackCounts*>(user);
        c.lastFrameNumber = buffer->FrameNumber;
        c.frames++;
    }
    static void onEnd(QorZELTCamera*, CallbackStatus*, QorZELT_Buffer*, void* user) {
        static_cast<CallbackCounts*>(user)->ends++;
    }

    void registerOn(QorZELTCamera& camera) {
        EXPECT_EQ(camera.QorZELT_RegisterCallback(QOR_CALLBACK_START, &onStart, this), QOR_SUCCESS);
        EXPECT_EQ(camera.QorZELT_RegisterCallback(QOR_CALLBACK_FRAME, &onFrame, this), QOR_SUCCESS);
        EXPECT_EQ(camera.QorZELT_RegisterCallback(QOR_CALLBACK_END, &onEnd, this), QOR_SUCCESS);
    }
    static void unregisterOn(QorZELTCamera& camera) {
        for (std::uint32_t kind : {QOR_CALLBACK_START, QOR_CALLBACK_FRAME, QOR_CALLBACK_END}) {
            EXPECT_EQ(camera.QorZELT_UnRegisterCallback(kind), QOR_SUCCESS);
        }
    }
};

// Every start clears a ring of about 13 MB for the four stations, which the thread sanitizer
// makes some 80 ms long; fewer cycles keep that build at a few seconds too.
#if defined(__SANITIZE_THREAD__)
constexpr int kStartStopCycles = 60;
#else
constexpr int kStartStopCycles = 200;
#endif

// The catalogue entry with four stations.
qorzelt_sim::DeviceConfig fourStationDevice() {
    for (const qorzelt_sim::ModelGroup& group : qorzelt_sim::modelGroups()) {
        if (group.stations() == 4) return catalogueDevice(group);
    }
    ADD_FAILURE() << "the catalogue has no four-station model";
    return {};
}

using AcquisitionStress = FlowTest;

TEST_F(AcquisitionStress, StartStopCyclesStoppingAtRandomPoints) {
    constexpr int kCycles = kStartStopCycles;
    // Paced at 200 kHz: a frame of 64 lines every 320 us, so images come quickly while the
    // grabbers' threads leave the cycles the processor time.
    network().setDelivery(qorzelt_sim::Delivery::LinePeriod);
    addFlowDevice(fourStationDevice());
    Watchdog watchdog(std::chrono::seconds(120), "the start/stop cycles");
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    ASSERT_EQ(camera.QorZELT_Set_Acq_Intern_TrigPeriod(200.0F, 1000), QOR_SUCCESS);
    CallbackCounts counts;
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> point(0, 3);
    std::uniform_int_distribution<int> pauseUs(0, 2000);

    int callbackCycles = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const bool callbacks = cycle % 2 == 1;
        if (callbacks) {
            counts.registerOn(camera);
            ++callbackCycles;
        } else if (cycle > 0) {
            CallbackCounts::unregisterOn(camera);
        }
        const int framesBefore = counts.frames.load();
        ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
        switch (point(random)) {
            case 0:  // at once
                break;
            case 1:  // while the first frames arrive
                std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
                break;
            default: {  // after a few images
                const int images = 1 + pauseUs(random) % 3;
                if (callbacks) {
                    EXPECT_TRUE(waitUntil([&] { return counts.frames.load() >= framesBefore + images; }));
                } else {
                    for (int i = 0; i < images; ++i) {
                        QorZELT_Buffer buffer{};
                        ASSERT_EQ(camera.QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
                        EXPECT_EQ(buffer.Height, static_cast<std::int32_t>(kSmallHeight));
                    }
                }
            }
        }
        ASSERT_EQ(camera.QorZELT_Cmd_Stop(), QOR_SUCCESS);
        // The thread has fired END and ended before Stop returned.
        ASSERT_EQ(counts.starts.load(), callbackCycles);
        ASSERT_EQ(counts.ends.load(), callbackCycles);
        if (!callbacks) {
            EXPECT_EQ(counts.frames.load(), framesBefore) << "no thread runs without callbacks";
        }
    }
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

// A case of a table whose cases differ in one choice.
template <typename Choice>
struct NamedCase {
    const char* name;
    Choice choice;
};

template <typename Choice>
void PrintTo(const NamedCase<Choice>& c, std::ostream* out) {
    *out << c.name;
}

template <typename Choice>
std::string caseName(const ::testing::TestParamInfo<NamedCase<Choice>>& info) {
    return info.param.name;
}

// Who waits for the next image when the device goes away.
enum class Waiter { Application, CallbackThread };
using RemovalCase = NamedCase<Waiter>;

class RemovalTable : public FlowTest, public ::testing::WithParamInterface<RemovalCase> {};

void countRemoval(void* user) {
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

TEST_P(RemovalTable, TheWaiterEndsWith26AndCloseSucceeds) {
    // Step mode, so that every station has put out its frames before the device goes: deliver()
    // removes it once a station has sent remove_after_frames frames.
    constexpr std::uint32_t kFramesBeforeRemoval = 5;
    qorzelt_sim::setStepMode(true);
    const RemovalCase& c = GetParam();
    qorzelt_sim::DeviceConfig config = defaultDevice(2);
    config.removeAfterFrames = kFramesBeforeRemoval;
    qorzelt_sim::Device& device = addFlowDevice(config);
    Watchdog watchdog(std::chrono::seconds(40), c.name);
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    std::atomic<int> removals{0};
    ASSERT_EQ(camera.QorZELT_RegisterCallback_DeviceRemove(&countRemoval, &removals), QOR_SUCCESS);
    CallbackCounts counts;
    if (c.choice == Waiter::CallbackThread) counts.registerOn(camera);

    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
    std::optional<ApplicationWaiter> application;
    if (c.choice == Waiter::Application) application.emplace(camera);
    qorzelt_sim::deliver(device, kFramesBeforeRemoval);
    EXPECT_TRUE(device.removed());
    EXPECT_TRUE(waitUntil([&] { return removals.load() == device.stationCount(); }))
        << "removal callbacks: " << removals.load();

    // The removal itself releases the waiter: a station is closed.
    if (application) {
        EXPECT_TRUE(waitUntil([&] { return application->done(); }, std::chrono::seconds(2)))
            << "the removal left the acquisition waiting";
        application->join();
        EXPECT_EQ(application->result(), QOR_NOT_OPEN);
        EXPECT_EQ(application->images(), static_cast<int>(kFramesBeforeRemoval));
    } else {
        EXPECT_TRUE(waitUntil([&] { return counts.ends.load() == 1; }, std::chrono::seconds(2)))
            << "the callback thread did not end on the removal";
        EXPECT_EQ(counts.frames.load(), static_cast<int>(kFramesBeforeRemoval));
    }
    EXPECT_NE(camera.QorZELT_Cmd_Stop(), QOR_SUCCESS) << "the stations are gone";
    EXPECT_EQ(counts.ends.load(), c.choice == Waiter::CallbackThread ? 1 : 0);
    EXPECT_EQ(removals.load(), device.stationCount()) << "one removal callback per station";
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Removal, RemovalTable,
    ::testing::Values(RemovalCase{"applicationWaiter", Waiter::Application},
                      RemovalCase{"callbackThread", Waiter::CallbackThread}),
    caseName<Waiter>);

// How the application ends a running acquisition without calling Stop.
enum class Ending { Close, Destroy };
using EndingCase = NamedCase<Ending>;

class EndingTable : public FlowTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndingTable, StopsTheRunningAcquisitionFirst) {
    const EndingCase& c = GetParam();
    addFlowDevice(fourStationDevice());
    Watchdog watchdog(std::chrono::seconds(30), c.name);
    auto camera = std::make_unique<QorZELTCamera>();
    ASSERT_NO_FATAL_FAILURE(openFound(*camera));
    CallbackCounts counts;
    counts.registerOn(*camera);
    ASSERT_EQ(camera->QorZELT_Cmd_Start(), QOR_SUCCESS);
    EXPECT_TRUE(waitUntil([&] { return counts.frames.load() >= 3; }));

    if (c.choice == Ending::Close) {
        EXPECT_EQ(camera->QorZELT_Cmd_Close(), QOR_SUCCESS);
        EXPECT_EQ(camera->QorZELT_Cmd_Close(), QOR_NOT_OPEN);
    }
    camera.reset();
    // The thread fired END and was joined; every camera and board is closed (the fixture checks
    // that at its end).
    EXPECT_EQ(counts.starts.load(), 1);
    EXPECT_EQ(counts.ends.load(), 1);
    EXPECT_TRUE(network().openResources().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ending, EndingTable,
    ::testing::Values(EndingCase{"closeWithoutStop", Ending::Close},
                      EndingCase{"destroyWithoutStopOrClose", Ending::Destroy}),
    caseName<Ending>);

TEST_F(AcquisitionStress, SlowConsumerKeepsGettingNewerFrames) {
    // Paced delivery: 64 lines of 50 us are 3.2 ms a frame, so the ring of ten lasts 32 ms and
    // every pause below lets it wrap.
    network().setDelivery(qorzelt_sim::Delivery::LinePeriod);
    addFlowDevice(defaultDevice(2));
    Watchdog watchdog(std::chrono::seconds(30), "the slow consumer");
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);

    std::uint64_t first = 0;
    std::uint64_t previous = 0;
    for (int i = 0; i < 8; ++i) {
        QorZELT_Buffer buffer{};
        ASSERT_EQ(camera.QorZELT_AcquireImage(&buffer), QOR_SUCCESS) << "image " << i;
        if (i > 0) {
            EXPECT_GT(buffer.FrameNumber, previous) << "frames keep coming while nobody takes them";
        }
        if (i == 0) first = buffer.FrameNumber;
        previous = buffer.FrameNumber;
        EXPECT_EQ(buffer.Height, static_cast<std::int32_t>(kSmallHeight));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    EXPECT_GT(previous, first + 10) << "the ring of ten slots wrapped meanwhile";
    EXPECT_EQ(camera.QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

// A consumer that works 20 ms per image on the default device, whose stations send a frame
// every 3.2 ms: the ring wraps all the time, yet numbers only rise and a composite whose
// stations agree on its frame holds that frame in every strip. The image is checked under the
// frame mutex, where no station can begin to refill it, unless a station is refilling it
// already.
TEST_F(AcquisitionStress, ASlowConsumerGetsWholeFramesNamedByTheirNumber) {
    constexpr int kImages = 300;
    network().setDelivery(qorzelt_sim::Delivery::LinePeriod);
    qorzelt_sim::Device& device = addFlowDevice(defaultDevice(3));
    Watchdog watchdog(std::chrono::seconds(60), "the 20 ms consumer");
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    const CompositeLayout layout = layoutOf(device, deviceTypeOf(camera));
    QorZELTCamera_p& camera_p = privateOf(camera);
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);

    int checked = 0;
    int apart = 0;
    std::uint64_t first = 0;
    std::uint64_t previous = 0;
    std::uint64_t gaps = 0;
    for (int i = 0; i < kImages; ++i) {
        QorZELT_Buffer buffer{};
        ASSERT_EQ(camera.QorZELT_AcquireImage(&buffer), QOR_SUCCESS) << "image " << i;
        if (i == 0) first = buffer.FrameNumber;
        if (i > 0) {
            ASSERT_GT(buffer.FrameNumber, previous) << "image " << i;
            gaps += buffer.FrameNumber - previous - 1;
        }
        previous = buffer.FrameNumber;
        {
            std::lock_guard lock(camera_p.frameMutex);
            const auto& buffers = camera_p.stations.front()->m_buffers;
            const auto slot = std::find(buffers.begin(), buffers.end(), buffer.Image);
            ASSERT_NE(slot, buffers.end());
            const auto k = static_cast<std::int32_t>(slot - buffers.begin());
            bool refilling = false;
            for (const auto& op : camera_p.stations) refilling = refilling || op->m_writeIndex == k;
            // The simulated stations pace their frames each on its own: on a loaded machine one
            // may fall a ring behind, and its slots are then handed out after the bound with
            // strips of different frames. Checked are the images whose stations agree.
            bool agree = true;
            for (const auto& op : camera_p.stations) {
                agree = agree && op->m_slotRecords[static_cast<std::size_t>(k)].frame ==
                                     buffer.FrameNumber;
            }
            if (!agree) ++apart;
            if (!refilling && agree) {
                const std::uint64_t firstLine = (buffer.FrameNumber - 1) * kSmallHeight;
                ASSERT_EQ(compositeFault(buffer.Image, layout, buffer.Height,
                                         [&](std::int64_t y) {
                                             return device.lines().lineId(
                                                 firstLine + static_cast<std::uint64_t>(y));
                                         }),
                          "")
                    << "image " << i << ", frame " << buffer.FrameNumber;
                ++checked;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(camera.QorZELT_Cmd_Stop(), QOR_SUCCESS);
    // The frames between the first and the last image that were not handed out are the gaps.
    EXPECT_EQ(previous - first + 1, kImages + gaps);
    EXPECT_GT(gaps, 0u) << "the consumer was slower than the camera";
    // Images whose slot was already being refilled when looked at cannot be checked; on a slow
    // (sanitized, loaded) machine that is many of them, but enough must remain to mean something.
    // Under the thread sanitizer the simulated stations drift apart by whole rings, so almost
    // none can be: there the run checks the hand-over for races only.
#if !defined(__SANITIZE_THREAD__)
    EXPECT_GE(checked, kImages / 10) << "too few images could be checked";
#endif
    RecordProperty("checked", checked);
    RecordProperty("apart", apart);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

TEST_F(AcquisitionStress, ApplicationWaiterBesideTheCallbackThread) {
    network().setDelivery(qorzelt_sim::Delivery::LinePeriod);
    addFlowDevice(defaultDevice(3));
    Watchdog watchdog(std::chrono::seconds(30), "the two waiters");
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    CallbackCounts counts;
    counts.registerOn(camera);
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
    ApplicationWaiter application(camera);
    EXPECT_TRUE(waitUntil([&] { return counts.frames.load() >= 5; }));

    EXPECT_EQ(camera.QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(counts.ends.load(), 1) << "the callback thread ended before Stop returned";
    const int framesAtStop = counts.frames.load();
    if (!waitUntil([&] { return application.done(); }, std::chrono::seconds(5))) {
        ADD_FAILURE() << "Stop left the application's acquisition waiting";
        (void)camera.QorZELT_Cmd_Stop();  // release it, so the thread can be joined
    }
    application.join();
    EXPECT_EQ(application.result(), QOR_FAILED);
    EXPECT_FALSE(application.frameNumberDecreased());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(counts.frames.load(), framesAtStop) << "no callback after Stop";
    EXPECT_EQ(counts.starts.load(), 1);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test::flow
