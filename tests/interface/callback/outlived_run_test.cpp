// Callbacks that outlive what they ended: a FRAME callback that stopped the camera and goes on
// reading its image while the application starts again (the start must not replace the ring
// under it), and a camera destroyed from inside one of its own callbacks (the thread it lets go
// must touch nothing of the camera, fire nothing more, free its own context and end), and
// restart after restart from inside FRAME.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "interface/callback/callback_rig.h"

namespace qorzelt::test {
namespace {

using namespace std::chrono_literals;

// How long the FRAME callback keeps reading its image after its Stop returned.
constexpr auto kReadAfterStop = 100ms;

// ---- Start while the last run's FRAME callback still reads ----------------------------------

struct RestartCase {
    const char* name;
    bool keepRegistered;  // false: the application unregisters every kind before it starts
};

class RestartWhileFrameReads : public CallbackCameraTest,
                               public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartWhileFrameReads, StartWaitsForTheCallbackBeforeItReplacesTheRing) {
    const RestartCase& c = GetParam();
    openGigE(2);
    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_START, QOR_CALLBACK_FRAME, QOR_CALLBACK_END});

    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    std::atomic<int> stopResult{-1};
    std::atomic<bool> bytesChanged{false};
    std::atomic<bool> readingDone{false};
    std::atomic<std::size_t> bytesRead{0};
    recorder.onEvent(QOR_CALLBACK_FRAME, [&](QorZELTCamera& cam, const CallbackEvent& e) {
        if (e.status.acquireCalls != 1) return;
        stopResult = cam.QorZELT_Cmd_Stop();
        const std::uint8_t* image = e.buffer.Image;
        const std::size_t bytes = image == nullptr ? 0
                                                   : static_cast<std::size_t>(e.buffer.Stride) *
                                                         static_cast<std::size_t>(e.buffer.Height);
        const std::vector<std::uint8_t> snapshot(image, image + bytes);
        {
            std::lock_guard lock(mutex);
            stopped = true;
        }
        changed.notify_all();
        // The image stays this run's until the callback returns: nobody may free or refill it.
        const auto until = std::chrono::steady_clock::now() + kReadAfterStop;
        do {
            if (bytes > 0 && std::memcmp(image, snapshot.data(), bytes) != 0) bytesChanged = true;
            std::this_thread::sleep_for(1ms);
        } while (std::chrono::steady_clock::now() < until);
        bytesRead = bytes;
        readingDone = true;
    });

    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliver(1);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kWatchdog, [&] { return stopped; }))
            << "the FRAME callback never stopped the camera";
    }
    EXPECT_EQ(stopResult.load(), QOR_SUCCESS);
    if (!c.keepRegistered) {
        for (const std::uint32_t kind :
             {QOR_CALLBACK_START, QOR_CALLBACK_FRAME, QOR_CALLBACK_END}) {
            ASSERT_EQ(camera().QorZELT_RegisterCallback(kind, nullptr, nullptr), QOR_SUCCESS);
        }
    }
    {
        Watchdog guard(kWatchdog, "Start while the last run's callback reads");
        ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    }
    // Start returned only once the callback was done with the old ring.
    EXPECT_TRUE(readingDone.load());
    EXPECT_FALSE(bytesChanged.load()) << "the image changed under the callback";
    EXPECT_GT(bytesRead.load(), 0u);

    if (c.keepRegistered) {
        deliverTaken(recorder, 1);
        ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
        // The old run's END comes before the new run's START, and the new run takes the frame.
        // (A joined thread's id may be given to the next one, so ids do not tell runs apart.)
        const std::vector<CallbackEvent> events = recorder.events();
        ASSERT_EQ(recorder.kinds(), (std::vector<std::uint32_t>{
                                        QOR_CALLBACK_START, QOR_CALLBACK_FRAME, QOR_CALLBACK_END,
                                        QOR_CALLBACK_START, QOR_CALLBACK_FRAME, QOR_CALLBACK_END}));
        EXPECT_EQ(events[4].status.acquireCalls, 1) << "the new run counts from its own start";
        EXPECT_EQ(events[4].status.lastResult, QOR_SUCCESS);
    } else {
        // No thread this run: the application acquires from the new ring itself.
        deliver(1);
        QorZELT_Buffer buffer{};
        EXPECT_EQ(camera().QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
        ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
        EXPECT_EQ(recorder.count(QOR_CALLBACK_START), 1u);
        EXPECT_EQ(recorder.count(QOR_CALLBACK_FRAME), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Registrations, RestartWhileFrameReads,
                         ::testing::Values(RestartCase{"KeepsItsCallbacks", true},
                                           RestartCase{"UnregistersThemFirst", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A camera destroyed from inside its own callback -----------------------------------------

// Set when the thread that last touched tThreadEnd has ended: its thread-local objects are
// destroyed only after the thread's function has returned (and freed what it frees).
struct ThreadEndSignal {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;

    bool waitEnded() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kWatchdog, [&] { return ended; });
    }
};

struct ThreadEndMark {
    ThreadEndSignal* signal = nullptr;
    ~ThreadEndMark() {
        if (signal == nullptr) return;
        // Notified under the lock: once it is released the waiter may destroy the signal.
        std::lock_guard lock(signal->mutex);
        signal->ended = true;
        signal->changed.notify_all();
    }
};

thread_local ThreadEndMark tThreadEnd;

// What the callbacks of the destroyed camera saw.
struct DestroyingRun {
    std::uint32_t destroyingKind = 0;
    ThreadEndSignal threadEnd;
    std::atomic<bool> destroyed{false};
    std::vector<std::uint32_t> kinds;  // only the callback thread writes it before it ends
    std::atomic<int> afterDestruction{0};
};

template <std::uint32_t Kind>
void destroyOnFirst(QorZELTCamera* camera, CallbackStatus*, QorZELT_Buffer*, void* user) {
    auto* run = static_cast<DestroyingRun*>(user);
    tThreadEnd.signal = &run->threadEnd;
    if (run->destroyed.load()) {
        run->afterDestruction.fetch_add(1);
        return;
    }
    run->kinds.push_back(Kind);
    if (Kind != run->destroyingKind) return;
    delete camera;
    run->destroyed = true;
}

struct DestroyCase {
    const char* name;
    std::uint32_t kind;
    std::uint32_t loseLineEvery;  // lines lost in the first frame fire FRAME_LOST before FRAME
    std::vector<std::uint32_t> kindsSeen;
};

class DestroyedFromItsCallback : public CallbackCameraTest,
                                 public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(DestroyedFromItsCallback, TheThreadFiresNothingMoreAndEndsByItself) {
    const DestroyCase& c = GetParam();
    qorzelt_sim::DeviceConfig config;
    config.loseLineEvery = c.loseLineEvery;
    auto* doomed = new QorZELTCamera;
    DestroyingRun run;
    run.destroyingKind = c.kind;
    openGigE(*doomed, 2, config);
    if (HasFatalFailure()) {
        delete doomed;
        return;
    }
    ASSERT_EQ(doomed->QorZELT_RegisterCallback(QOR_CALLBACK_FRAME_LOST,
                                               &destroyOnFirst<QOR_CALLBACK_FRAME_LOST>, &run),
              QOR_SUCCESS);
    ASSERT_EQ(doomed->QorZELT_RegisterCallback(QOR_CALLBACK_FRAME,
                                               &destroyOnFirst<QOR_CALLBACK_FRAME>, &run),
              QOR_SUCCESS);
    ASSERT_EQ(doomed->QorZELT_RegisterCallback(QOR_CALLBACK_END,
                                               &destroyOnFirst<QOR_CALLBACK_END>, &run),
              QOR_SUCCESS);
    ASSERT_EQ(doomed->QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliver(1);
    const bool ended = run.threadEnd.waitEnded();
    if (!run.destroyed.load()) {
        // The callback never destroyed it; the test still must not leave it running.
        delete doomed;
        FAIL() << "no callback destroyed the camera";
    }
    ASSERT_TRUE(ended) << "the callback thread did not end after the camera was destroyed";
    EXPECT_EQ(run.kinds, c.kindsSeen);
    EXPECT_EQ(run.afterDestruction.load(), 0) << "a callback came after the destruction";

    // The destroyed camera let go of every station: a new camera opens and runs the device.
    // (The fixture's end checks that nothing the stand-ins open was left open.)
    deliver(1);
    ASSERT_NO_FATAL_FAILURE(openFound());
    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_FRAME});
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliverTaken(recorder, 1);
    EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DestroyedFromItsCallback,
    ::testing::Values(DestroyCase{"Frame", QOR_CALLBACK_FRAME, 0, {QOR_CALLBACK_FRAME}},
                      DestroyCase{"FrameLost", QOR_CALLBACK_FRAME_LOST, kFrameRows / 2,
                                  {QOR_CALLBACK_FRAME_LOST}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Restart after restart from inside FRAME -------------------------------------------------

// Every FRAME callback stops the camera and starts it again, so each start launches the next
// thread from inside the callback of the last one; that thread may stop and start again before
// the start that launched it has returned. No context may go while its thread still runs (the
// sanitizers see it), and every stop and start succeeds.
struct Restarts {
    // Each restart reconfigures the stations; the sanitizer builds run fewer of them.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    static constexpr int kWanted = 500;
#else
    static constexpr int kWanted = 2000;
#endif
    std::atomic<int> claimed{0};  // taken before a restart, so no more than kWanted run
    std::atomic<int> done{0};     // restarts that have returned
    std::atomic<int> failed{0};
};

void restartFromFrame(QorZELTCamera* camera, CallbackStatus*, QorZELT_Buffer*, void* user) {
    auto& restarts = *static_cast<Restarts*>(user);
    if (restarts.claimed.fetch_add(1) >= Restarts::kWanted) return;
    if (camera->QorZELT_Cmd_Stop() != QOR_SUCCESS) restarts.failed.fetch_add(1);
    if (camera->QorZELT_Cmd_Start() != QOR_SUCCESS) restarts.failed.fetch_add(1);
    restarts.done.fetch_add(1);
}

TEST_F(CallbackCameraTest, RestartsFromInsideFrameNeverFreeARunningThreadsContext) {
    openGigE(1);
    Restarts restarts;
    ASSERT_EQ(camera().QorZELT_RegisterCallback(QOR_CALLBACK_FRAME, &restartFromFrame, &restarts),
              QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    {
        Watchdog watchdog(std::chrono::seconds(240), "restarts from inside FRAME");
        // A frame reaches only a run that grabs; one that comes during a restart is dropped.
        // The application's Stop comes once the last restart has returned: Start and Stop do
        // not run at the same time.
        while (restarts.done.load() < Restarts::kWanted) deliver(1);
        EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    }
    EXPECT_EQ(restarts.failed.load(), 0);
    EXPECT_EQ(camera().QorZELT_Cmd_Close(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test
